#include "core/docs_server.h"

#include <httplib.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/docs_path.h"
#include "core/log.h"
#include "core/log_escape.h"
#include "core/process_state.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;

std::atomic<int> g_running_port{0};

bool read_whole(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  out = std::move(s).str();
  return true;
}

void plain_reply(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

struct DocsServer::Impl {
  fs::path root;
  httplib::Server server;
  std::thread loop;
  int port = 0;
  bool stopped = false;
  std::atomic<bool> loop_done{false};

  httplib::Server::HandlerResponse handle(const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      plain_reply(res, 405, "Method Not Allowed");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!docs_host_allowed(req.get_header_value("Host"), port)) {
      plain_reply(res, 403, "Forbidden");
      return httplib::Server::HandlerResponse::Handled;
    }
    const DocsPathResult r = resolve_docs_path(root, req.target);
    std::string body;
    if (r.status == 301) {
      res.status = 301;
      res.set_header("Location", r.location);
    } else if (r.status != 200) {
      plain_reply(res, r.status, r.status == 400 ? "Bad Request" : r.status == 403 ? "Forbidden" : "Not Found");
    } else if (!read_whole(r.file, body)) {
      plain_reply(res, 404, "Not Found");
    } else {
      res.status = 200;
      res.set_content(std::move(body), r.type.c_str());
    }
    return httplib::Server::HandlerResponse::Handled;
  }
};

DocsServer::DocsServer(const fs::path& docs_dir) : impl_(std::make_unique<Impl>()) {
  module_log<"docs_server">()->info("Preparing to start docs server...");
  std::error_code ec;
  if (!fs::is_directory(docs_dir, ec)) throw DocsServerError("Docs directory not found: " + docs_dir.string());
  impl_->root = fs::canonical(docs_dir, ec);
  if (ec) throw DocsServerError("Docs directory cannot be resolved: " + docs_dir.string() + ": " + ec.message());

  Impl& s = *impl_;
  s.server.new_task_queue = [] { return new httplib::ThreadPool(4); };
  s.server.set_read_timeout(5);
  s.server.set_write_timeout(5);
  s.server.set_keep_alive_timeout(5);
  // Without it a small reply waits for the client's delayed acknowledgement (tens of ms a page).
  s.server.set_tcp_nodelay(true);
  s.server.set_payload_max_length(64 * 1024);
  s.server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) { return s.handle(req, res); });
  s.server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    module_log<"docs_server">()->info("HTTP: {} \"{} {} {}\" {}", escape_for_log(req.remote_addr),
                                      escape_for_log(req.method), escape_for_log(req.target),
                                      escape_for_log(req.version), res.status);
  });
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) throw DocsServerError("The docs server could not bind 127.0.0.1");
  s.loop = std::thread([&s] {
    s.server.listen_after_bind();
    s.loop_done = true;
  });
  // stop() only reaches a server that is already in its loop: wait for it, so that a stop right
  // after the start cannot leave the loop running for ever.
  while (!s.server.is_running() && !s.loop_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));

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
  impl_->server.stop();
  if (impl_->loop.joinable()) impl_->loop.join();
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
