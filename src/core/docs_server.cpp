#include "core/docs_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/docs_path.h"
#include "core/log.h"
#include "core/log_escape.h"
#include "core/process_state.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::atomic<int> g_running_port{0};

// Local clients can be slow, idle or hostile; none may keep Help from answering. Requests are
// read by one thread that waits on every connection at once, so a slow or idle client costs a
// few bytes and no thread; a request's head must arrive whole, within its bounds, before a
// worker sees it; a reply must be taken within its time.
constexpr std::size_t kDocsWorkers = 4;
constexpr std::size_t kMaxConnections = 128;  // past it the oldest waiting connection is closed
constexpr std::size_t kMaxHeadBytes = 16 * 1024;
constexpr std::size_t kMaxHeaderLines = 100;
constexpr auto kHeadTime = std::chrono::seconds(5);    // from accept (or the last reply) to a whole head
constexpr auto kReplyTime = std::chrono::seconds(10);  // to write a whole reply
constexpr int kMaxRequestsPerConnection = 100;

bool read_whole(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  out = std::move(s).str();
  return true;
}

struct Reply {
  int status = 200;
  std::string type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

Reply plain_reply(int status, const char* text) {
  Reply r;
  r.status = status;
  r.body = text;
  return r;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view http_trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A request head: the request line and the header lines, without the blank line.
struct RequestHead {
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;
  const std::string* header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (iequals(k, name)) return &v;
    return nullptr;
  }
};

bool parse_head(std::string_view head, RequestHead& out) {
  std::size_t eol = head.find('\n');
  const std::string_view line = http_trimmed(head.substr(0, eol));
  const std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return false;
  out.method = line.substr(0, sp1);
  out.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  out.version = line.substr(sp2 + 1);
  if (out.method.empty() || out.target.empty() || !out.version.starts_with("HTTP/1.")) return false;
  while (eol != std::string_view::npos && eol + 1 < head.size()) {
    const std::size_t start = eol + 1;
    eol = head.find('\n', start);
    const std::string_view h =
        http_trimmed(head.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start));
    if (h.empty()) continue;
    const std::size_t colon = h.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    out.headers.emplace_back(std::string(http_trimmed(h.substr(0, colon))),
                             std::string(http_trimmed(h.substr(colon + 1))));
  }
  return true;
}

// The end of a request head in buf (the index after its blank line), or npos.
std::size_t head_end(const std::string& buf) {
  const std::size_t crlf = buf.find("\r\n\r\n");
  const std::size_t lf = buf.find("\n\n");
  const std::size_t a = crlf == std::string::npos ? std::string::npos : crlf + 4;
  const std::size_t b = lf == std::string::npos ? std::string::npos : lf + 2;
  return std::min(a, b);
}

// Writes all of `data` to a non-blocking socket by the deadline.
bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace

struct DocsServer::Impl {
  struct Connection {
    int fd = -1;
    std::string buf;  // what has come of the next request
    Clock::time_point deadline;
    int served = 0;
  };

  fs::path root;
  int port = 0;
  bool stopped = false;
  int listen_fd = -1;
  int wake[2] = {-1, -1};
  std::thread loop;
  std::vector<std::thread> workers;
  std::atomic<bool> stopping{false};

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Connection> jobs;       // a whole head waits for a worker
  std::vector<Connection> returned;  // kept alive after a reply, back to the reading thread

  Reply handle(const RequestHead& req) {
    Reply r;
    if (req.method != "GET" && req.method != "HEAD") {
      r = plain_reply(405, "Method Not Allowed");
      r.headers.emplace_back("Allow", "GET, HEAD");
      return r;
    }
    const std::string* host = req.header("Host");
    if (!docs_host_allowed(host ? *host : std::string(), port)) return plain_reply(403, "Forbidden");
    const DocsPathResult p = resolve_docs_path(root, req.target);
    if (p.status == 301) {
      r.status = 301;
      r.body.clear();
      r.headers.emplace_back("Location", p.location);
    } else if (p.status != 200) {
      r = plain_reply(p.status, p.status == 400 ? "Bad Request" : p.status == 403 ? "Forbidden" : "Not Found");
    } else if (!read_whole(p.file, r.body)) {
      r = plain_reply(404, "Not Found");
    } else {
      r.status = 200;
      r.type = p.type;
    }
    return r;
  }

  static void log_request(const RequestHead& req, int status) {
    module_log<"docs_server">()->info("HTTP: {} \"{} {} {}\" {}", "127.0.0.1", escape_for_log(req.method),
                                      escape_for_log(req.target), escape_for_log(req.version), status);
  }

  // Answers the request at the front of c.buf; true when the connection may carry another.
  bool serve(Connection& c) {
    const std::size_t end = head_end(c.buf);
    RequestHead req;
    Reply reply;
    bool keep = false;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < end; ++i) lines += c.buf[i] == '\n';
    if (lines > kMaxHeaderLines + 2) {
      reply = plain_reply(431, "Request Header Fields Too Large");
    } else if (!parse_head(std::string_view(c.buf).substr(0, end), req)) {
      reply = plain_reply(400, "Bad Request");
    } else {
      reply = handle(req);
      const std::string* connection = req.header("Connection");
      // A request with a body is answered, and its connection closed rather than the body read.
      keep = req.version == "HTTP/1.1" && !(connection && iequals(*connection, "close")) &&
             !req.header("Content-Length") && !req.header("Transfer-Encoding") &&
             ++c.served < kMaxRequestsPerConnection;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.type + "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (req.method != "HEAD") out += reply.body;
    const bool sent = send_all(c.fd, out, Clock::now() + kReplyTime);
    if (!req.method.empty()) log_request(req, reply.status);
    else module_log<"docs_server">()->info("HTTP: 127.0.0.1 (unreadable request) {}", reply.status);
    c.buf.erase(0, end);
    return sent && keep;
  }

  void work() {
    while (true) {
      Connection c;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (stopping) return;
        c = std::move(jobs.front());
        jobs.pop_front();
      }
      if (serve(c)) {
        c.deadline = Clock::now() + kHeadTime;
        std::lock_guard lock(mutex);
        returned.push_back(std::move(c));
        const char b = 1;
        (void)!::write(wake[1], &b, 1);
      } else {
        ::close(c.fd);
      }
    }
  }

  void refuse_head(Connection& c) {
    const std::string out =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::send(c.fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    module_log<"docs_server">()->info("HTTP: 127.0.0.1 (request head over {} bytes) 431", kMaxHeadBytes);
  }

  // The reading thread: accepts, gathers request heads, hands whole ones to the workers.
  void run() {
    std::vector<Connection> reading;
    std::vector<pollfd> fds;
    while (!stopping) {
      {
        std::lock_guard lock(mutex);
        for (Connection& c : returned) reading.push_back(std::move(c));
        returned.clear();
      }
      // A kept connection may already hold its next request.
      for (std::size_t i = 0; i < reading.size();) {
        if (head_end(reading[i].buf) != std::string::npos) {
          std::lock_guard lock(mutex);
          jobs.push_back(std::move(reading[i]));
          ready.notify_one();
          reading.erase(reading.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
      fds.assign({{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}});
      Clock::time_point next = Clock::now() + std::chrono::seconds(1);
      for (const Connection& c : reading) {
        fds.push_back({c.fd, POLLIN, 0});
        next = std::min(next, c.deadline);
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0) + 1));
      if (n < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake[0], drain, sizeof drain) > 0) {
        }
      }
      const Clock::time_point now = Clock::now();
      std::vector<Connection> still;
      still.reserve(reading.size());
      for (std::size_t i = 0; i < reading.size(); ++i) {
        Connection& c = reading[i];
        const short ev = fds[i + 2].revents;
        bool close_it = false;
        if (ev & (POLLIN | POLLHUP | POLLERR)) {
          char chunk[4096];
          const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, 0);
          if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) {
            close_it = true;
          } else if (got > 0) {
            c.buf.append(chunk, static_cast<std::size_t>(got));
            const std::size_t end = head_end(c.buf);
            if (end == std::string::npos ? c.buf.size() > kMaxHeadBytes : end > kMaxHeadBytes) {
              refuse_head(c);
              close_it = true;
            } else if (end != std::string::npos) {
              std::lock_guard lock(mutex);
              jobs.push_back(std::move(c));
              ready.notify_one();
              continue;
            }
          }
        }
        if (!close_it && now >= c.deadline) close_it = true;
        if (close_it) ::close(c.fd);
        else still.push_back(std::move(c));
      }
      reading = std::move(still);
      if (fds[0].revents & POLLIN) {
        while (true) {
          const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd < 0) break;
          const int one = 1;
          // Without it a small reply waits for the client's delayed acknowledgement.
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          if (reading.size() >= kMaxConnections) {
            // The connection that has waited longest without a whole request makes room.
            auto oldest =
                std::min_element(reading.begin(), reading.end(),
                                 [](const Connection& a, const Connection& b) { return a.deadline < b.deadline; });
            ::close(oldest->fd);
            reading.erase(oldest);
          }
          reading.push_back({fd, {}, Clock::now() + kHeadTime, 0});
        }
      }
    }
    for (Connection& c : reading) ::close(c.fd);
  }
};

DocsServer::DocsServer(const fs::path& docs_dir) : impl_(std::make_unique<Impl>()) {
  module_log<"docs_server">()->info("Preparing to start docs server...");
  std::error_code ec;
  if (!fs::is_directory(docs_dir, ec)) throw DocsServerError("Docs directory not found: " + docs_dir.string());
  impl_->root = fs::canonical(docs_dir, ec);
  if (ec) throw DocsServerError("Docs directory cannot be resolved: " + docs_dir.string() + ": " + ec.message());

  Impl& s = *impl_;
  s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (s.listen_fd < 0 || ::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s.listen_fd, 64) != 0 || ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    const std::string why = std::strerror(errno);
    if (s.listen_fd >= 0) ::close(s.listen_fd);
    throw DocsServerError("The docs server could not bind 127.0.0.1: " + why);
  }
  s.port = ntohs(addr.sin_port);
  for (std::size_t i = 0; i < kDocsWorkers; ++i) s.workers.emplace_back([&s] { s.work(); });
  s.loop = std::thread([&s] { s.run(); });

  std::string names;
  for (const auto& entry : fs::directory_iterator(impl_->root, ec)) {
    if (!names.empty()) names += ", ";
    names += "'" + entry.path().filename().string() + "'";
  }
  module_log<"docs_server">()->info("Docs dir contents: [{}]", escape_for_log(names));
  module_log<"docs_server">()->info("Docs server running at http://127.0.0.1:{}, serving {}", s.port,
                                    impl_->root.string());
}

DocsServer::~DocsServer() { stop(); }

int DocsServer::port() const { return impl_->port; }

void DocsServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  module_log<"docs_server">()->info("Stopping docs server...");
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.ready.notify_all();
  const char b = 1;
  (void)!::write(s.wake[1], &b, 1);
  if (s.loop.joinable()) s.loop.join();
  for (std::thread& t : s.workers) t.join();
  for (auto& c : s.jobs) ::close(c.fd);
  for (auto& c : s.returned) ::close(c.fd);
  s.jobs.clear();
  s.returned.clear();
  ::close(s.listen_fd);
  ::close(s.wake[0]);
  ::close(s.wake[1]);
  int expected = impl_->port;
  g_running_port.compare_exchange_strong(expected, 0);
  module_log<"docs_server">()->info("Docs server stopped");
}

std::unique_ptr<DocsServer> start_docs_server(const fs::path& docs_dir) {
  auto server = std::make_unique<DocsServer>(docs_dir);
  set_docs_port(server->port());
  g_running_port = server->port();
  return server;
}

int running_docs_port() { return g_running_port.load(); }

std::string docs_help_url(int port, const std::string& language) {
  const std::string lang = language == "de" ? "de" : "en";
  return "http://127.0.0.1:" + std::to_string(port) + "/" + lang + "/";
}

}  // namespace tvx
