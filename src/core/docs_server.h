#pragma once
// The documentation server: serves the program's docs/ folder over HTTP to this machine only
// (127.0.0.1, a port the system chooses), for the Help buttons.
//
// Only GET and HEAD are answered (405 otherwise); the Host header must name 127.0.0.1 or
// localhost with the bound port (403 otherwise); paths follow docs_path.h. One thread reads the
// request heads of every connection at once (a head must arrive whole within 5 s, at most 16 KiB
// and 100 header lines, else 431 or the connection closes; past 128 connections the one waiting
// longest is closed), and four workers answer whole requests, each reply written within 10 s, so
// slow, idle or flooding local clients cannot keep Help from its answer. Each request leaves one
// INFO line beginning "HTTP: " in the log (module "docs_server"), control characters escaped.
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
