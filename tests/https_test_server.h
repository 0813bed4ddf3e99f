#pragma once
// A local HTTPS server for the update tests: GNU libmicrohttpd with TLS (GnuTLS) on 127.0.0.1 at
// a port the system picks, with a certificate for 127.0.0.1 made at test time by openssl. Every
// connection has a thread of its own, so a route may wait (a stalled server) without holding up
// the others; stop() releases every wait before it joins them.
#include <microhttpd.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace tvx_test {

// Writes key.pem and cert.pem (an EC key, a certificate for 127.0.0.1 valid two days) into dir.
inline bool make_test_certificate(const std::filesystem::path& dir) {
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

struct HttpsRequest {
  std::string path;
  std::map<std::string, std::string> query;
};

struct HttpsReply {
  int status = 200;
  std::string type = "application/octet-stream";
  std::string body{};      // sent whole, unless `stream` is set
  std::string location{};  // a Location header, for a redirect
  // A body made piece by piece: called with the bytes sent so far, returns the next piece, empty
  // at the end. Sent with `announced` as its Content-Length, or chunked without one.
  std::function<std::string(std::uint64_t sent)> stream{};
  std::uint64_t announced = MHD_SIZE_UNKNOWN;
};

class HttpsTestServer {
 public:
  using Route = std::function<HttpsReply(const HttpsRequest&)>;

  // Serves with dir's cert.pem and key.pem (make_test_certificate).
  explicit HttpsTestServer(const std::filesystem::path& dir)
      : cert_(read_text(dir / "cert.pem")), key_(read_text(dir / "key.pem")) {}
  ~HttpsTestServer() { stop(); }
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // Routes are set before start(). A path without a route is answered 404.
  void route(const std::string& path, Route r) { routes_[path] = std::move(r); }

  bool start() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    daemon_ = MHD_start_daemon(MHD_USE_TLS | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD, 0,
                               nullptr, nullptr, &HttpsTestServer::on_request, this, MHD_OPTION_SOCK_ADDR, &addr,
                               MHD_OPTION_HTTPS_MEM_CERT, cert_.c_str(), MHD_OPTION_HTTPS_MEM_KEY, key_.c_str(),
                               MHD_OPTION_END);
    if (!daemon_) return false;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info ? info->port : 0;
    return port_ > 0;
  }

  int port() const { return port_; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // For a route that stalls: waits until the server stops or `limit` has passed (a safety bound
  // that only ends a hang); true when the server is stopping.
  bool wait_for_stop(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return stopped_cv_.wait_for(lock, limit, [&] { return stopping_; });
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_cv_.notify_all();
    if (daemon_) MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }

 private:
  static std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A stream's state: what the route has given and not yet been sent.
  struct Stream {
    std::function<std::string(std::uint64_t)> next;
    std::string pending;
    std::size_t pending_at = 0;
  };

  static ssize_t read_stream(void* cls, std::uint64_t pos, char* buf, std::size_t max) {
    auto& s = *static_cast<Stream*>(cls);
    if (s.pending_at == s.pending.size()) {
      s.pending = s.next(pos);
      s.pending_at = 0;
      if (s.pending.empty()) return MHD_CONTENT_READER_END_OF_STREAM;
    }
    const std::size_t n = std::min(max, s.pending.size() - s.pending_at);
    std::memcpy(buf, s.pending.data() + s.pending_at, n);
    s.pending_at += n;
    return static_cast<ssize_t>(n);
  }

  static MHD_Result on_request(void* cls, MHD_Connection* c, const char* url, const char*, const char*, const char*,
                               std::size_t*, void**) {
    auto& self = *static_cast<HttpsTestServer*>(cls);
    HttpsRequest req{url, {}};
    MHD_get_connection_values(
        c, MHD_GET_ARGUMENT_KIND,
        [](void* q, MHD_ValueKind, const char* k, const char* v) {
          (*static_cast<std::map<std::string, std::string>*>(q))[k] = v ? v : "";
          return MHD_YES;
        },
        &req.query);
    const auto it = self.routes_.find(req.path);
    HttpsReply reply;
    if (it == self.routes_.end()) {
      reply.status = 404;
      reply.type = "text/plain";
      reply.body = "Not Found";
    } else {
      reply = it->second(req);
    }
    MHD_Response* r = nullptr;
    if (reply.stream)
      r = MHD_create_response_from_callback(reply.announced, 16 * 1024, &HttpsTestServer::read_stream,
                                            new Stream{std::move(reply.stream), {}, 0},
                                            [](void* s) { delete static_cast<Stream*>(s); });
    else r = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type.c_str());
    if (!reply.location.empty()) MHD_add_response_header(r, MHD_HTTP_HEADER_LOCATION, reply.location.c_str());
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(reply.status), r);
    MHD_destroy_response(r);
    return queued;
  }

  std::string cert_, key_;
  std::map<std::string, Route> routes_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_cv_;
  bool stopping_ = false;
};

}  // namespace tvx_test
