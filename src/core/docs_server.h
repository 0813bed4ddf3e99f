#pragma once
// The documentation server: serves the program's docs/ folder over HTTP to this machine only
// (127.0.0.1, a port the system chooses), for the Help buttons, on GNU libmicrohttpd.
//
// The library reads and bounds the requests: a small pool of 4 threads, at most 128 connections
// (fewer when the process has fewer descriptors free: two for each, and some for the rest of the
// program), 16 KiB of memory a connection (a larger head gets 431), 5 s of silence while a head
// is awaited and 10 s while a reply is written close a connection. On top of it the server keeps
// its own rules: a head that breaks HTTP's rules is refused and the connection closed (a NUL
// byte in the target, two Host or Content-Length headers, or a length beside a chunked body:
// 400; a version other than HTTP/1.0 and 1.1: 505); only GET and HEAD are answered (405
// otherwise), after a body of up to 1 MiB has been read and dropped, so the client reads the
// answer (a larger announced body is answered at once: 405, or 413 for GET and HEAD); more than
// 100 header lines get 431; the Host header must name 127.0.0.1 or localhost with the bound port
// (403 otherwise); paths follow docs_path.h. Each new connection closes those past their time (a head awaited 5 s, a
// reply written 10 s, however slowly they trickle) and, when all places are taken, the one that has waited longest, so
// slow, idle or flooding local clients cannot keep Help from its answer. When the process runs out of descriptors, new
// connections wait in the queue and the server retries five times a second, so it takes no CPU meanwhile and answers
// again once one is free. Each request leaves one INFO line beginning "HTTP: " in the log (module "docs_server"),
// control characters escaped.
//
// Use: start_docs_server on the Tk thread at start-up, stop() (or the destructor) after the main
// loop; stop joins the serving threads. The process-wide running_docs_port() tells Help whether
// a server of this program listens.
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tvx {

class DocsServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DocsServer {
 public:
  // Binds 127.0.0.1:0 and serves docs_dir. Throws DocsServerError ("Docs directory not found:
  // {path}", or why the bind failed). Logs the Part's start lines.
  explicit DocsServer(const std::filesystem::path& docs_dir);
  ~DocsServer();
  DocsServer(const DocsServer&) = delete;
  DocsServer& operator=(const DocsServer&) = delete;

  int port() const;
  // The connections the server takes at once.
  unsigned connection_limit() const;
  // Stops serving and joins every thread of the server; safe to call twice.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts the program's server, records its port with set_docs_port(int) and as
// running_docs_port(); the returned server clears running_docs_port() when it stops.
std::unique_ptr<DocsServer> start_docs_server(const std::filesystem::path& docs_dir);

// The port of the program's running documentation server, or 0 when none runs (it failed to
// start or has stopped).
int running_docs_port();

// The address Help opens for an interface language ("en", "de"; any other falls back to "en").
std::string docs_help_url(int port, const std::string& language);

}  // namespace tvx
