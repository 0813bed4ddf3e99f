// The documentation server on a free loopback port, asked over real HTTP (libcurl).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/docs_path.h"
#include "core/docs_server.h"
#include "core/process_state.h"
#include "net_test_support.h"
#include "settings_test_support.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;
using tvx_test::http_request;

constexpr const char* kSecret = "SECRET-OUTSIDE-DOCS";

// docs/ with pages of each kind, a folder without index, files named like Windows devices, and
// two symbolic links that lead out of docs/ to a file beside it.
class DocsTree {
 public:
  DocsTree() {
    const fs::path d = docs();
    fs::create_directories(d / "en");
    fs::create_directories(d / "empty");
    tvx_test::write_file(d / "index.html", "<html><body>root</body></html>");
    tvx_test::write_file(d / "en" / "index.html", "<html><body>english</body></html>");
    tvx_test::write_file(d / "guide.md", "# Guide\n");
    tvx_test::write_file(d / "style.css", "body{}");
    tvx_test::write_file(d / "pic.png", "\x89PNG");
    tvx_test::write_file(d / "data.bin", "raw");
    tvx_test::write_file(d / "con.txt", "device");
    tvx_test::write_file(d / "CON", "device");
    tvx_test::write_file(dir_.path() / "secret.txt", kSecret);
    fs::create_directories(dir_.path() / "outside");
    tvx_test::write_file(dir_.path() / "outside" / "secret.txt", kSecret);
    fs::create_symlink(dir_.path() / "secret.txt", d / "link.txt");
    fs::create_directory_symlink(dir_.path() / "outside", d / "out");
    // Links that stay inside are followed; a sibling folder whose name begins with the folder's
    // own name is still outside; a folder whose index.html is a link out has no page.
    fs::create_symlink(d / "guide.md", d / "en" / "again.md");
    fs::create_directory_symlink(d / "en", d / "english");
    fs::create_directories(dir_.path() / "docs2");
    tvx_test::write_file(dir_.path() / "docs2" / "secret.txt", kSecret);
    fs::create_directory_symlink(dir_.path() / "docs2", d / "near");
    fs::create_directories(d / "leaky");
    fs::create_symlink(dir_.path() / "secret.txt", d / "leaky" / "index.html");
  }
  fs::path docs() const { return dir_.path() / "docs"; }
  fs::path root() const { return fs::canonical(docs()); }

 private:
  tvx_test::TempDir dir_;
};

TEST(DocsPath, HostilePathsAreRefusedAndPagesFound) {
  DocsTree t;
  struct Case {
    const char* target;
    int status;
  };
  const Case cases[] = {
      {"/", 200},
      {"/index.html", 200},
      {"/en/", 200},
      {"/guide.md?x=1#top", 200},
      {"/en", 301},
      {"/../secret.txt", 400},
      {"/%2e%2e/secret.txt", 400},
      {"/..%2fsecret.txt", 400},
      {"/en/%2E%2E/%2E%2E/secret.txt", 400},
      {"/en\\..\\..\\secret.txt", 400},
      {"/%5c..%5csecret.txt", 400},
      {"/guide.md%00.html", 400},
      {"/./index.html", 400},
      {"//etc/passwd", 404},
      {"/link.txt", 403},
      {"/out/secret.txt", 403},
      {"/out/", 403},
      {"/CON", 400},
      {"/con.txt", 400},
      {"/Lpt1.md", 400},
      {"/guide.md::$DATA", 400},
      {"/guide.md.", 400},
      {"/guide.md%20", 400},
      {"/empty/", 404},
      {"/missing.html", 404},
      {"/%zz", 400},
      {"/%4", 400},
      {"index.html", 400},
      {"/%0d%0aSet-Cookie:x", 400},
      {"/en/again.md", 200},
      {"/english/index.html", 200},
      {"/english/", 200},
      {"/english/again.md", 200},
      {"/near/secret.txt", 403},
      {"/near/", 403},
      {"/leaky/", 403},
      {"/index.html/x", 404},
      {"/style.css/", 404},
  };
  const fs::path root = t.root();
  for (const Case& c : cases) {
    const DocsPathResult r = resolve_docs_path(root, c.target);
    EXPECT_EQ(r.status, c.status) << c.target << " (" << r.reason << ")";
    if (r.status == 200) {
      const std::string rel = fs::relative(r.file, root).generic_string();
      EXPECT_FALSE(rel.starts_with("..")) << c.target;
    }
  }
  // A file reached through a link is sent by its own name, inside the folder.
  EXPECT_EQ(resolve_docs_path(root, "/english/again.md").file, root / "guide.md");
  EXPECT_EQ(resolve_docs_path(root, "/en/").file, root / "en" / "index.html");
  EXPECT_EQ(resolve_docs_path(root, "/en").location, "/en/");
  // A folder reached through "//" is redirected to its own path, never to "//en/" (another host).
  EXPECT_EQ(resolve_docs_path(root, "//en").location, "/en/");
}

TEST(DocsPath, TypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.md", "text/markdown; charset=utf-8"},
      {"a.HTML", "text/html; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},
      {"a.js", "application/javascript; charset=utf-8"},
      {"a.json", "application/json; charset=utf-8"},
      {"a.txt", "text/plain; charset=utf-8"},
      {"a.png", "image/png"},
      {"a.svg", "image/svg+xml"},
      {"a.jpg", "image/jpeg"},
      {"a.gif", "image/gif"},
      {"a.ico", "image/x-icon"},
      {"a.exe", "application/octet-stream"},
      {"noext", "application/octet-stream"},
  };
  for (const auto& [file, type] : cases) EXPECT_EQ(docs_content_type(file), type) << file;
}

TEST(DocsPath, HostHeaderMustNameThisServer) {
  EXPECT_TRUE(docs_host_allowed("127.0.0.1:5000", 5000));
  EXPECT_TRUE(docs_host_allowed("LocalHost:5000", 5000));
  for (const char* h : {"", "127.0.0.1", "127.0.0.1:5001", "localhost", "evil.example:5000", "127.0.0.1:5000.evil",
                        "[::1]:5000", "127.0.0.1:5000 "})
    EXPECT_FALSE(docs_host_allowed(h, 5000)) << h;
}

class DocsServerTest : public ::testing::Test {
 protected:
  void SetUp() override { server_ = std::make_unique<DocsServer>(tree_.docs()); }
  int port() const { return server_->port(); }
  DocsTree tree_;
  std::unique_ptr<DocsServer> server_;
};

TEST_F(DocsServerTest, ServesPagesWithTheirTypes) {
  struct Case {
    const char* target;
    const char* type;
    const char* body;
  };
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", "<html><body>root</body></html>"},
      {"/en/", "text/html; charset=utf-8", "<html><body>english</body></html>"},
      {"/guide.md", "text/markdown; charset=utf-8", "# Guide\n"},
      {"/style.css", "text/css; charset=utf-8", "body{}"},
      {"/pic.png", "image/png", "\x89PNG"},
      {"/data.bin", "application/octet-stream", "raw"},
  };
  for (const Case& c : cases) {
    const auto r = http_request("GET", port(), c.target);
    ASSERT_TRUE(r.ok) << c.target;
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(tvx_test::header_value(r.headers, "Content-Type"), c.type) << c.target;
    EXPECT_EQ(tvx_test::header_value(r.headers, "X-Content-Type-Options"), "nosniff") << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
  }
  const auto moved = http_request("GET", port(), "/en");
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(tvx_test::header_value(moved.headers, "Location"), "/en/");
  const auto head = http_request("HEAD", port(), "/guide.md");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
}

TEST_F(DocsServerTest, NothingOutsideDocsIsEverSent) {
  const std::pair<const char*, int> cases[] = {
      {"/../secret.txt", 400}, {"/%2e%2e/secret.txt", 400}, {"/..%2fsecret.txt", 400}, {"/en\\..\\..\\secret.txt", 400},
      {"/guide.md%00", 400},   {"//etc/passwd", 404},       {"/link.txt", 403},        {"/out/secret.txt", 403},
      {"/CON", 400},           {"/con.txt", 400},           {"/empty/", 404},          {"/missing.html", 404},
  };
  for (const auto& [target, status] : cases) {
    const auto r = http_request("GET", port(), target);
    EXPECT_EQ(r.status, status) << target;
    EXPECT_EQ(r.body.find(kSecret), std::string::npos) << target;
    EXPECT_EQ(r.body.find("root:"), std::string::npos) << target;
  }
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A connection to the server (-1 when it failed). With `wait` false the connect is not waited
// for; `receive_buffer` (bytes) makes the client's window small.
int connect_to(int port, bool wait = true, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  const sockaddr_in addr = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && wait) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends on fd until it closes the connection. The receive time-out only
// ends a hang.
std::string read_to_close(int fd) {
  timeval tv{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// Sends raw bytes on a new connection and returns all the server answers; with end_writing the
// client then says it sends no more.
std::string raw_exchange(int port, const std::string& bytes, bool end_writing = false) {
  const int fd = connect_to(port);
  if (fd < 0) return {};
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (end_writing) ::shutdown(fd, SHUT_WR);
  std::string reply = read_to_close(fd);
  ::close(fd);
  return reply;
}

// The status codes of every reply in a raw answer, in order.
std::vector<int> statuses(const std::string& raw) {
  std::vector<int> out;
  for (std::size_t at = raw.find("HTTP/1.1 "); at != std::string::npos; at = raw.find("HTTP/1.1 ", at + 1))
    out.push_back(std::atoi(raw.c_str() + at + 9));
  return out;
}

// True when the server has closed fd: what has arrived is read (at most 1 MiB) without waiting,
// and the end or a reset follows it.
bool closed_by_server(int fd) {
  char buf[4096];
  for (std::size_t got = 0; got < (std::size_t{1} << 20);) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    got += static_cast<std::size_t>(n);
  }
  return false;
}

std::size_t still_open(const std::vector<int>& fds) {
  return static_cast<std::size_t>(std::count_if(fds.begin(), fds.end(), [](int fd) { return !closed_by_server(fd); }));
}

// Help, asked three times while other clients hold the server, gets its page each time.
void expect_help_answered(int port) {
  for (int round = 0; round < 3; ++round) {
    const auto r = http_request("GET", port, "/en/");
    EXPECT_EQ(r.status, 200) << round;
    EXPECT_EQ(r.body, "<html><body>english</body></html>") << round;
  }
}

TEST_F(DocsServerTest, HostFormsAndMethods) {
  const std::string p = std::to_string(port());
  const std::pair<std::string, int> hosts[] = {
      {"127.0.0.1:" + p, 200},
      {"localhost:" + p, 200},
      {"LocalHost:" + p, 200},
      {"evil.example:" + p, 403},
      {"127.0.0.1:1", 403},
      {"127.0.0.1", 403},
      {"localhost", 403},
      {"[::1]:" + p, 403},
      {"127.0.0.1:" + p + ".evil", 403},
      {"127.0.0.2:" + p, 403},
      {"", 403},
  };
  for (const auto& [host, status] : hosts)
    EXPECT_EQ(http_request("GET", port(), "/", {"Host: " + host}).status, status) << host;
  // Without any Host header.
  EXPECT_EQ(statuses(raw_exchange(port(), "GET / HTTP/1.1\r\nConnection: close\r\n\r\n")), std::vector<int>{403});
  for (const char* m : {"POST", "PUT", "DELETE", "OPTIONS", "TRACE", "PATCH", "BREW"}) {
    const auto r = http_request(m, port(), "/index.html");
    EXPECT_EQ(r.status, 405) << m;
    EXPECT_EQ(tvx_test::header_value(r.headers, "Allow"), "GET, HEAD") << m;
    EXPECT_EQ(r.body.find("root"), std::string::npos) << m;
  }
  // A request announcing a body larger than the server reads is answered without it being read.
  const std::string post = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nContent-Length: 100000000\r\n\r\nabc";
  EXPECT_EQ(statuses(raw_exchange(port(), post)), std::vector<int>{405});
  // Whatever is not HTTP gets no page.
  for (const char* junk : {"HELLO\r\n\r\n", "GET\r\n\r\n", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"}) {
    const std::string reply = raw_exchange(port(), junk, true);
    EXPECT_EQ(reply.find("root"), std::string::npos) << junk;
    for (const int status : statuses(reply)) EXPECT_EQ(status / 100, 4) << junk;
  }
}

// Requests that break HTTP's rules are refused with their status, read by the client, and never
// served: the library alone would cut a target at a NUL byte, take the first of two Host or
// Content-Length headers, and answer any HTTP/1.x version.
TEST_F(DocsServerTest, MalformedRequestsAreRefusedWithTheirStatus) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  static constexpr char kNulLine[] = "GET /index.html\0/../secret HTTP/1.1\r\n";
  const Case cases[] = {
      {"a NUL byte in the target", std::string(kNulLine, sizeof kNulLine - 1) + host + "\r\n", 400},
      {"a second Host header", "GET /index.html HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n", 400},
      {"a second Host header naming this server too", "GET /index.html HTTP/1.1\r\n" + host + host + "\r\n", 400},
      {"HTTP/1.9", "GET /index.html HTTP/1.9\r\n" + host + "\r\n", 505},
      {"HTTP/2.0 in a text request", "GET /index.html HTTP/2.0\r\n" + host + "\r\n", 505},
      {"two Content-Length headers",
       "GET /index.html HTTP/1.1\r\n" + host + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n", 400},
      {"two Content-Length headers that differ",
       "GET /index.html HTTP/1.1\r\n" + host + "Content-Length: 0\r\nContent-Length: 4\r\n\r\nabcd", 400},
      {"a chunked POST",
       "POST /index.html HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + "ea60\r\n" +
           std::string(60000, 'c') + "\r\n0\r\n\r\n",
       405},
  };
  for (const Case& c : cases) {
    const std::string reply = raw_exchange(port(), c.request);
    EXPECT_EQ(statuses(reply), std::vector<int>{c.status}) << c.what << "\n" << reply;
    EXPECT_EQ(reply.find("root"), std::string::npos) << c.what;
  }
  // A POST whose body comes after its head, as clients send it: the body is read (and dropped)
  // before the answer, so the connection is not reset under the client before it reads the 405.
  {
    const int fd = connect_to(port());
    ASSERT_GE(fd, 0);
    const std::string head =
        "POST /index.html HTTP/1.1\r\n" + host + "Content-Length: 1000000\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    // The client sends its whole body, as an HTTP client does before it reads the answer.
    const std::string piece(50000, 'b');
    std::size_t sent = 0;
    for (int i = 0; i < 20; ++i) {
      const ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    const std::string reply = read_to_close(fd);
    ::close(fd);
    EXPECT_EQ(sent, 1000000u) << "the connection was closed under the client's body";
    EXPECT_EQ(statuses(reply), std::vector<int>{405}) << reply;
  }
  // The same requests made right are served.
  EXPECT_EQ(statuses(raw_exchange(port(), "GET /index.html HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n")),
            std::vector<int>{200});
  EXPECT_EQ(statuses(raw_exchange(port(), "GET /index.html HTTP/1.0\r\n" + host + "\r\n")), std::vector<int>{200});
  EXPECT_EQ(statuses(raw_exchange(port(), "GET /index.html?v=2 HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n")),
            std::vector<int>{200});
  // A GET announcing a body larger than the server reads is refused at once.
  EXPECT_EQ(statuses(raw_exchange(port(), "GET /index.html HTTP/1.1\r\n" + host + "Content-Length: 2000000\r\n\r\n")),
            std::vector<int>{413});
}

// Header fields the HTTP library alone would misread: it keeps a name with a blank before its
// colon as a name of its own (so a chunked body is read as a second request), cuts a value at a
// NUL, joins a folded line, and waits for a body in a transfer coding it cannot read. Each is
// refused with its status, and the request behind it on the same connection gets no reply.
TEST_F(DocsServerTest, HeaderFieldsTheLibraryWouldMisreadAreRefused) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  const std::string next = "GET /guide.md HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  const auto nul = [](const char* before, const char* after) { return std::string(before) + '\0' + after; };
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"a blank before the colon of Transfer-Encoding",
       "GET /index.html HTTP/1.1\r\n" + host + "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n", 400},
      {"a tab before the colon", "GET /index.html HTTP/1.1\r\n" + host + "X-Note\t: a\r\n\r\n", 400},
      {"a NUL inside the Host value",
       "GET /index.html HTTP/1.1\r\n" + nul("Host: 127.0.0.1:", (std::to_string(port()) + "\r\n\r\n").c_str()), 400},
      {"a NUL inside the last field's value", "GET /index.html HTTP/1.1\r\n" + host + nul("X-Note: a", "b\r\n\r\n"),
       400},
      {"a NUL at the end of a value", "GET /index.html HTTP/1.1\r\n" + host + nul("X-Note: a", "\r\n\r\n"), 400},
      {"a NUL inside a value before another field",
       "GET /index.html HTTP/1.1\r\n" + nul("X-Note: a", "evil\r\n") + host + "\r\n", 400},
      {"a folded field line", "GET /index.html HTTP/1.1\r\n" + host + "X-Note: a\r\n  folded\r\n\r\n", 400},
      {"a folded line with a tab", "GET /index.html HTTP/1.1\r\nX-Note: a\r\n\tfolded\r\n" + host + "\r\n", 400},
      {"a control character in a value",
       "GET /index.html HTTP/1.1\r\n" + host +
           "X-Note: a\x01"
           "b\r\n\r\n",
       400},
      {"an unknown transfer coding", "GET /index.html HTTP/1.1\r\n" + host + "Transfer-Encoding: xchunked\r\n\r\n",
       501},
      {"a blank after chunked, which the library would not read as chunked",
       "GET /index.html HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked \r\n\r\n0\r\n\r\n", 501},
      {"a coding before chunked",
       "GET /index.html HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
  };
  for (const Case& c : cases) {
    const std::string reply = raw_exchange(port(), c.request + next);
    EXPECT_EQ(statuses(reply), std::vector<int>{c.status}) << c.what << "\n" << reply;
    EXPECT_EQ(reply.find("root"), std::string::npos) << c.what;
    EXPECT_EQ(reply.find("# Guide"), std::string::npos) << c.what;
  }
  // Fields as clients write them are served, each request of the connection in turn: blanks and
  // tabs around a value, an empty value, bare LF line ends, a chunked GET.
  const std::string plain[] = {
      "GET /index.html HTTP/1.1\r\n" + host + "X-Note:\t a b \t\r\nX-Empty:\r\nX-Blank:   \r\n\r\n",
      "GET /index.html HTTP/1.1\n" + host.substr(0, host.size() - 2) + "\nAccept: */*\n\n",
      "GET /index.html HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
      "GET /index.html HTTP/1.1\r\n" + host + "Transfer-Encoding: Chunked\r\n\r\n0\r\n\r\n",
  };
  for (const std::string& request : plain) {
    const std::string reply = raw_exchange(port(), request + next);
    EXPECT_EQ(statuses(reply), (std::vector<int>{200, 200})) << request << "\n" << reply;
    EXPECT_NE(reply.find("root"), std::string::npos) << request;
    EXPECT_NE(reply.find("# Guide"), std::string::npos) << request;
  }
}

TEST_F(DocsServerTest, PipelinedAndKeptAliveRequestsAreAnsweredInOrder) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  const std::string reply =
      raw_exchange(port(), "GET /guide.md HTTP/1.1\r\n" + host + "\r\n" + "GET /missing.html HTTP/1.1\r\n" + host +
                               "\r\n" + "HEAD /en/ HTTP/1.1\r\n" + host + "\r\n" + "GET /style.css HTTP/1.1\r\n" +
                               host + "Connection: close\r\n\r\n");
  EXPECT_EQ(statuses(reply), (std::vector<int>{200, 404, 200, 200})) << reply;
  const std::size_t guide = reply.find("# Guide\n"), css = reply.find("body{}");
  ASSERT_NE(guide, std::string::npos);
  ASSERT_NE(css, std::string::npos);
  EXPECT_LT(guide, css);
  // HEAD sends no body: the English page's text never appears.
  EXPECT_EQ(reply.find("english"), std::string::npos);

  // One request after the other on one connection, each reply read whole by its length.
  const int fd = connect_to(port());
  ASSERT_GE(fd, 0);
  timeval tv{60, 0};  // only ends a hang
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  for (const char* target : {"/guide.md", "/style.css", "/en/"}) {
    const std::string request = std::string("GET ") + target + " HTTP/1.1\r\n" + host + "\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string got;
    char buf[4096];
    std::size_t end = std::string::npos;
    while (end == std::string::npos || got.size() < end) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      ASSERT_GT(n, 0) << target << ": the connection ended after " << got;
      got.append(buf, static_cast<std::size_t>(n));
      const std::size_t blank = got.find("\r\n\r\n");
      if (blank != std::string::npos && end == std::string::npos)
        end = blank + 4 + std::stoul(tvx_test::header_value(got.substr(0, blank + 2), "Content-Length"));
    }
    EXPECT_EQ(statuses(got), std::vector<int>{200}) << target;
    EXPECT_EQ(tvx_test::header_value(got, "Connection"), "") << target;
  }
  ::close(fd);
}

TEST_F(DocsServerTest, EachRequestLeavesOneEscapedLogLine) {
  tvx_test::LineCapture log;
  http_request("GET", port(), "/");
  http_request("GET", port(), "/missing.html");
  http_request("POST", port(), "/");
  // A control character in the request line, sent as raw bytes.
  const std::string raw =
      "GET /a\x1b[31mb HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(statuses(raw_exchange(port(), raw)), std::vector<int>{400});
  server_->stop();
  const auto lines = log.lines_starting("HTTP: ");
  ASSERT_EQ(lines.size(), 4u);
  // A request's line is written when its answer has gone out, by one of the server's threads, so
  // the next request's line may come first: each is looked for, not taken by its place.
  auto count = [&](std::initializer_list<const char*> parts) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return std::all_of(parts.begin(), parts.end(), [&](const char* p) { return l.find(p) != std::string::npos; });
    });
  };
  EXPECT_EQ(count({"\"GET / HTTP/1.1\" 200"}), 1);
  EXPECT_EQ(count({"\"GET /missing.html HTTP/1.1\" 404"}), 1);
  EXPECT_EQ(count({"\"POST / HTTP/1.1\" 405"}), 1);
  EXPECT_EQ(count({"\\x1b[31mb"}), 1);
  for (const auto& l : lines)
    for (const char c : l) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << l;
}

long resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST_F(DocsServerTest, SlowAndIdleClientsNeverKeepHelpWaiting) {
  // Clients sending a head a byte at a time once made a normal request wait 23 s, and 200 idle
  // connections made one time out. Here more clients than the server takes at once (128) stay
  // connected: 150 that keep trickling a head that never ends, so no time-out of silence ever
  // frees their place, and 100 more that connect and send nothing.
  const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\nX-Slow: ";
  std::vector<int> slow, idle;
  for (int i = 0; i < 150; ++i) {
    const int fd = connect_to(port());
    ASSERT_GE(fd, 0);
    (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (const int fd : slow) (void)::send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Not waited for: a server that lets a full queue stand would hold these connects, not fail them.
  for (int i = 0; i < 100; ++i) idle.push_back(connect_to(port(), false));
  expect_help_answered(port());
  done = true;
  trickle.join();
  // The server never holds more connections than its limit, however many clients wait.
  EXPECT_LE(still_open(slow), 128u);
  for (const int fd : slow) ::close(fd);
  for (const int fd : idle) ::close(fd);
}

TEST_F(DocsServerTest, ClientsThatReadTheirRepliesSlowlyNeverKeepHelpWaiting) {
  // Clients that ask for a page and do not read it once held every worker, and with 300 of them
  // a request timed out. Here more of them than the server takes at once read a large page a
  // little at a time: each reply goes on for minutes and never falls silent.
  tvx_test::write_file(tree_.docs() / "big.html", std::string(8 << 20, 'b'));
  const std::string request = "GET /big.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n";
  std::vector<int> readers;
  for (int i = 0; i < 140; ++i) {
    // A small window, so the reply waits at the server.
    const int fd = connect_to(port(), true, 4096);
    ASSERT_GE(fd, 0);
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    readers.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread read_slowly([&] {
    char buf[4096];
    while (!done) {
      for (const int fd : readers) (void)::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  expect_help_answered(port());
  done = true;
  read_slowly.join();
  EXPECT_LE(still_open(readers), 128u);
  for (const int fd : readers) ::close(fd);
}

TEST_F(DocsServerTest, AHeaderFloodIsRefusedAndCostsNoMemory) {
  // Three million header lines once took the server to 459 MB and it never answered.
  const int fd = connect_to(port());
  ASSERT_GE(fd, 0);
  timeval tv{60, 0};  // only ends a hang
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "X-Flood-" + std::to_string(i) + ": yes\r\n";
  const long before = resident_kib();
  (void)::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
  // Sent until the server closes the connection, at most 51 MB.
  std::size_t sent = 0;
  for (int i = 0; i < 3000; ++i) {
    const ssize_t n = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  const std::string reply = read_to_close(fd);
  ::close(fd);
  // The server stopped reading after its bound; what more went out sat in the sockets' buffers.
  EXPECT_LT(sent, std::size_t{8} << 20);
  // The refusal may be lost when the connection is reset under the flood; when it came, it is this.
  if (!reply.empty()) {
    EXPECT_EQ(reply.rfind("HTTP/1.1 431 ", 0), 0u) << reply.substr(0, 80);
  }
  EXPECT_LT(resident_kib() - before, 16 * 1024);
  // Heads by their size and their count of lines: within the bounds they are answered.
  struct Case {
    std::size_t value_bytes;
    int lines;
    int status;
  };
  const Case cases[] = {{8 * 1024, 1, 200},   {12 * 1024, 1, 200}, {20 * 1024, 1, 431},
                        {256 * 1024, 1, 431}, {10, 90, 200},       {10, 120, 431}};
  for (const Case& c : cases) {
    std::vector<std::string> headers;
    for (int i = 0; i < c.lines; ++i)
      headers.push_back("X-Some-" + std::to_string(i) + ": " + std::string(c.value_bytes, 'v'));
    const auto r = http_request("GET", port(), "/", headers);
    // A head far over the bound may be cut off by a reset before its refusal is read.
    if (c.status == 200 || r.status != 0) {
      EXPECT_EQ(r.status, c.status) << c.value_bytes << " x " << c.lines;
    }
    EXPECT_EQ(r.body.find("root") != std::string::npos, c.status == 200) << c.value_bytes << " x " << c.lines;
  }
}

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Waits until the log holds a line containing `part`; the bound only ends a hang.
bool wait_for_line(const tvx_test::LineCapture& log, const std::string& part) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < limit) {
    for (const auto& l : log.lines())
      if (l.find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(DocsServerTest, OutOfDescriptorsItWaitsWithoutSpinningAndAnswersAgain) {
  // With the descriptor limit lowered to 40 the server once spent 2.83 CPU-seconds in 3 s
  // retrying an accept that kept failing.
  tvx_test::LineCapture log;
  // Under the sanitizers the first check of an object's dynamic type opens a pipe, which a full
  // descriptor table refuses, and the check then reports a fault that is not there: the capture
  // is first read here, while descriptors are free. (A request would leave the server a
  // connection whose closing frees a descriptor while the table is meant to be full.)
  EXPECT_TRUE(log.lines().empty());
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 64);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> taken;  // every descriptor left under the limit
  for (int fd; (fd = ::dup(client)) >= 0;) taken.push_back(fd);
  ASSERT_EQ(errno, EMFILE);
  const sockaddr_in addr = loopback(port());
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // The server has met the full table ...
  const bool said = wait_for_line(log, "no free descriptor");
  // ... and while it lasts, it waits: a server retrying at once spends a CPU-second a second.
  const double before = cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double spent = cpu_seconds() - before;
  for (const int fd : taken) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(said);
  EXPECT_LT(spent, 0.2);
  std::size_t said_times = 0;
  for (const auto& l : log.lines()) said_times += l.find("no free descriptor") != std::string::npos;
  EXPECT_EQ(said_times, 1u);
  // Descriptors free again: the waiting connection is taken and answered.
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  const std::string reply = read_to_close(client);
  ::close(client);
  EXPECT_EQ(statuses(reply), std::vector<int>{200});
  EXPECT_NE(reply.find("<html><body>root</body></html>"), std::string::npos);
  EXPECT_EQ(http_request("GET", port(), "/en/").status, 200);
}

// The descriptors this process holds; when not even the count can be had, the table is full.
std::size_t open_descriptors() {
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  rlimit lim{};
  if (ec && ::getrlimit(RLIMIT_NOFILE, &lim) == 0) return static_cast<std::size_t>(lim.rlim_cur);
  return n;
}

// Holds `count` connections to the port from a process of its own and opens a new one at once
// whenever the server closes one, until `stop` can be read. Runs after fork: system calls only.
[[noreturn]] void hold_and_reconnect(int port, int stop, rlimit own_limit) {
  ::setrlimit(RLIMIT_NOFILE, &own_limit);
  constexpr int kCount = 150;
  pollfd fds[kCount + 1];
  const sockaddr_in addr = loopback(port);
  const auto open_one = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd >= 0) ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    return fd;
  };
  for (int i = 0; i < kCount; ++i) fds[i] = {open_one(), POLLIN, 0};
  fds[kCount] = {stop, POLLIN, 0};
  for (;;) {
    if (::poll(fds, kCount + 1, 100) < 0) continue;
    if (fds[kCount].revents) ::_exit(0);
    char buf[256];
    for (int i = 0; i < kCount; ++i) {
      if (!fds[i].revents && fds[i].fd >= 0) continue;
      if (fds[i].fd >= 0 && ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT) > 0) continue;
      if (fds[i].fd >= 0) ::close(fds[i].fd);
      fds[i].fd = open_one();
      fds[i].revents = 0;
    }
  }
}

TEST(DocsServer, FewDescriptorsCapTheConnectionsAndPagesAreStillServed) {
  // With 80 descriptors free and clients that take every connection back at once, pages once got
  // 503 after seconds: the connections had taken the descriptors their files need.
  DocsTree t;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, open_descriptors() + 80);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::optional<DocsServer> server;
  server.emplace(t.docs());
  EXPECT_LT(server->connection_limit(), 40u);
  EXPECT_GE(server->connection_limit(), 2u);
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  // Counted before the holder starts: once it runs, the server may take its connections before
  // this thread is scheduled again. The read end of the pipe is closed below.
  const std::size_t base = open_descriptors() - 1;
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(stop[1]);
    hold_and_reconnect(server->port(), stop[0], saved);
  }
  ::close(stop[0]);
  // The holder's connections are taken first: at least half of what the server admits, or all
  // that the descriptors allow. The server closes the oldest as new ones come, so the count
  // moves: what counts is the most seen at once. The count of rounds only ends a hang.
  const std::size_t held = std::min<std::size_t>(server->connection_limit() - 1, 60) / 2;
  std::size_t most = 0;
  for (int i = 0; i < 3000 && most < base + held; ++i) {
    most = std::max(most, open_descriptors());
    if (most < base + held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(most, base + held);
  // A full server makes room by closing the connection that has waited longest for its request,
  // so on a slow machine the flood can close a page's connection before its request is read (no
  // reply at all, as a browser sees a reset and asks again). A page that is answered must be
  // answered whole: a 503 for want of a descriptor is the fault. The count of tries only ends a
  // hang.
  std::vector<int> statuses_seen;
  for (int round = 0; round < 5; ++round) {
    auto r = http_request("GET", server->port(), "/en/");
    for (int again = 0; again < 50 && r.status == 0; ++again) r = http_request("GET", server->port(), "/en/");
    statuses_seen.push_back(static_cast<int>(r.status));
    if (r.status == 200) {
      EXPECT_EQ(r.body, "<html><body>english</body></html>");
    }
  }
  ::close(stop[1]);
  ::waitpid(holder, nullptr, 0);
  server.reset();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(statuses_seen, std::vector<int>(5, 200));
  // With descriptors to spare the server takes its 128.
  EXPECT_EQ(DocsServer(t.docs()).connection_limit(), 128u);
}

TEST(DocsServer, TwoServersTwoPortsNeverTheConfiguredOne) {
  DocsTree t;
  reset_process_state_for_tests();
  set_docs_port("8082");
  auto a = start_docs_server(t.docs());
  DocsServer b(t.docs());
  EXPECT_NE(a->port(), b.port());
  EXPECT_NE(a->port(), 8082);
  EXPECT_NE(b.port(), 8082);
  EXPECT_EQ(get_docs_port(), std::to_string(a->port()));
  EXPECT_EQ(running_docs_port(), a->port());
  EXPECT_EQ(http_request("GET", a->port(), "/").status, 200);
  EXPECT_EQ(http_request("GET", b.port(), "/").status, 200);
  a->stop();
  EXPECT_EQ(running_docs_port(), 0);
  EXPECT_FALSE(http_request("GET", a->port(), "/").ok);
  reset_process_state_for_tests();
}

TEST(DocsServer, MissingFolderFailsWithoutServing) {
  tvx_test::TempDir dir;
  reset_process_state_for_tests();
  set_docs_port("8082");
  try {
    start_docs_server(dir.path() / "docs");
    FAIL() << "a server started without its folder";
  } catch (const DocsServerError& e) {
    EXPECT_EQ(std::string(e.what()), "Docs directory not found: " + (dir.path() / "docs").string());
  }
  EXPECT_EQ(running_docs_port(), 0);
  EXPECT_EQ(get_docs_port(), "8082");
  reset_process_state_for_tests();
}

TEST(DocsServer, HelpAddressFollowsTheLanguage) {
  EXPECT_EQ(docs_help_url(4321, "en"), "http://127.0.0.1:4321/en/");
  EXPECT_EQ(docs_help_url(4321, "de"), "http://127.0.0.1:4321/de/");
  EXPECT_EQ(docs_help_url(4321, "fr"), "http://127.0.0.1:4321/en/");
}

}  // namespace
}  // namespace tvx
