// The documentation server on a free loopback port, asked over real HTTP (libcurl).
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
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

TEST_F(DocsServerTest, ForeignHostAndOtherMethodsAreRefused) {
  EXPECT_EQ(http_request("GET", port(), "/", {"Host: evil.example:" + std::to_string(port())}).status, 403);
  EXPECT_EQ(http_request("GET", port(), "/", {"Host: 127.0.0.1:1"}).status, 403);
  EXPECT_EQ(http_request("GET", port(), "/", {"Host: localhost:" + std::to_string(port())}).status, 200);
  for (const char* m : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    const auto r = http_request(m, port(), "/index.html");
    EXPECT_EQ(r.status, 405) << m;
    EXPECT_EQ(tvx_test::header_value(r.headers, "Allow"), "GET, HEAD") << m;
  }
}

TEST_F(DocsServerTest, EachRequestLeavesOneEscapedLogLine) {
  tvx_test::LineCapture log;
  http_request("GET", port(), "/");
  http_request("GET", port(), "/missing.html");
  http_request("POST", port(), "/");
  // A control character in the request line, sent as raw bytes.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string raw =
      "GET /a\x1b[31mb HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, raw.data(), raw.size(), 0), static_cast<ssize_t>(raw.size()));
  char buf[512];
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
  ::close(fd);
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

// A connection to the server, non-blocking so a flood never waits on it.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

long resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST_F(DocsServerTest, SlowAndIdleClientsNeverKeepHelpWaiting) {
  // Four clients sending a head a byte at a time once made a normal request wait 23 s, and 200
  // idle connections made one time out: neither may hold a thread.
  const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  std::vector<int> slow, idle;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(connect_to(port()));
    ASSERT_GE(slow.back(), 0);
    ASSERT_EQ(::send(slow.back(), head.data(), 5, MSG_NOSIGNAL), 5);
  }
  for (int i = 0; i < 200; ++i) {
    const int fd = connect_to(port());
    if (fd >= 0) idle.push_back(fd);
  }
  ASSERT_GT(idle.size(), 100u);
  for (int round = 0; round < 3; ++round) {
    for (const int fd : slow) (void)::send(fd, head.data() + 5 + round, 1, MSG_NOSIGNAL);
    const auto start = std::chrono::steady_clock::now();
    const auto r = http_request("GET", port(), "/en/");
    EXPECT_EQ(r.status, 200) << round;
    EXPECT_EQ(r.body, "<html><body>english</body></html>") << round;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << round;
  }
  for (const int fd : slow) ::close(fd);
  for (const int fd : idle) ::close(fd);
}

TEST_F(DocsServerTest, AHeaderFloodIsRefusedAndCostsNoMemory) {
  // Three million header lines once took the server to 459 MB and it never answered.
  const int fd = connect_to(port());
  ASSERT_GE(fd, 0);
  const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "X-Flood-" + std::to_string(i) + ": yes\r\n";
  const long before = resident_kib();
  (void)::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
  std::size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Sent until the server closes the connection (bounded in count and in time).
  for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < deadline; ++i) {
    const ssize_t n = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buf[1024];
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  EXPECT_LT(sent, std::size_t{64} << 20);
  // The refusal may be lost when the connection is reset under the flood; when it came, it is this.
  if (!reply.empty()) EXPECT_EQ(reply.rfind("HTTP/1.1 431 ", 0), 0u) << reply.substr(0, 80);
  EXPECT_LT(resident_kib() - before, 16 * 1024);
  // A head just within the bounds is still answered.
  std::vector<std::string> many;
  for (int i = 0; i < 90; ++i) many.push_back("X-Some-" + std::to_string(i) + ": value");
  EXPECT_EQ(http_request("GET", port(), "/", many).status, 200);
  many.resize(120, "X-More: value");
  EXPECT_EQ(http_request("GET", port(), "/", many).status, 431);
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
