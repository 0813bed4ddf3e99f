#include "core/docs_server.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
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

// Local clients can be slow, idle or hostile; none may keep Help from answering. The HTTP
// library reads and bounds every request; these are its figures.
constexpr unsigned kThreads = 4;
constexpr unsigned kMaxConnections = 128;
constexpr std::size_t kConnectionMemory = 16 * 1024;  // a head of up to about 15 KiB, a larger one gets 431
constexpr std::size_t kMaxHeaderLines = 100;
constexpr unsigned kHeadSeconds = 5;    // silence while a head is awaited closes the connection
constexpr unsigned kReplySeconds = 10;  // the same while a reply is being written
constexpr unsigned kBacklog = 64;
// The kernel's buffer for a reply: a client that never reads holds this much, not megabytes.
constexpr int kSendBuffer = 64 * 1024;
// When the process has no descriptor left for a new connection the library would retry at once,
// for as long as that lasts; each retry waits this long instead.
constexpr auto kDescriptorWait = std::chrono::milliseconds(200);

constexpr const char* kAllowed = "GET, HEAD";
// A request's body is read and dropped before its answer (a client that is still sending when
// the connection closes would lose the answer to a reset), up to this size; a larger one
// announced is answered at once, and one that grows past it unannounced closes the connection.
constexpr std::uint64_t kMaxBody = std::uint64_t{1} << 20;
// When the process has fewer descriptors free than the connections need, the connections are
// capped: each may hold its socket and the file it sends, and these stay for the rest of the
// program.
constexpr long kSpareDescriptors = 16;
constexpr unsigned kMinConnections = 2;

// What the library knows of one request: its target as the client sent it (the handler is
// handed it decoded and without its query) and where the library holds it, the status a head
// that breaks the protocol gets, the body read so far, and whether its answer was logged.
struct Request {
  std::string target;
  const char* target_at = nullptr;
  bool head_seen = false;
  bool logged = false;
  int refusal = 0;
  std::uint64_t body = 0;
};

// The connections the server takes: 128, or fewer when the process has fewer descriptors free.
unsigned connection_cap() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kMaxConnections;
  long open = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++open;
  if (ec || open == 0) return kMaxConnections;
  const long free = static_cast<long>(std::min<rlim_t>(lim.rlim_cur, 1 << 20)) - open;
  const long cap = (free - kSpareDescriptors) / 2;
  return static_cast<unsigned>(std::clamp<long>(cap, kMinConnections, kMaxConnections));
}

// How many header lines of the request carry `name` (compared without regard to case).
std::size_t header_count(MHD_Connection* c, const char* name) {
  struct Count {
    const char* name;
    std::size_t n = 0;
  } count{name};
  MHD_get_connection_values(
      c, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char*) {
        auto& k = *static_cast<Count*>(cls);
        if (key && ::strcasecmp(key, k.name) == 0) ++k.n;
        return MHD_YES;
      },
      &count);
  return count.n;
}

bool strncasecmp_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A field name is a token: a blank before its colon, or any other separator, makes it none.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
  });
}

// A field value holds visible characters, blanks and tabs; no other control character.
bool is_field_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return (u < 0x20 && ch != '\t') || u == 0x7f;
  });
}

// The header fields of a request, in the order sent.
struct Field {
  std::string_view name, value;
};
std::vector<Field> header_fields(MHD_Connection* c) {
  std::vector<Field> out;
  MHD_get_connection_values_n(
      c, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, std::size_t key_size, const char* value, std::size_t value_size) {
        static_cast<std::vector<Field>*>(cls)->push_back(
            {{key ? key : "", key ? key_size : 0}, {value ? value : "", value ? value_size : 0}});
        return MHD_YES;
      },
      &out);
  return out;
}

// Whether the header fields are exactly the lines the client sent. The library reads a head in
// place: it ends the version, each name (at its colon), each value and each line with a NUL and
// hands out pointers into that buffer, and it cuts a value at a NUL byte without a word, joins a
// folded line into a name it copies elsewhere, and ends the head at the first empty line. So the
// head between the end of the version and its own end must be, field by field: a line end (one
// or two bytes), the name, the colon, blanks, the value, and at last two line ends. Anything else
// there (text after a NUL, a continuation line, a name outside the head) is a field the library
// did not show whole.
bool fields_are_whole(MHD_Connection* c, const char* method, const char* version, const std::vector<Field>& fields) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (!info || !method || !version) return false;
  const auto begin = reinterpret_cast<std::uintptr_t>(method);
  const auto end = begin + info->header_size;
  const auto ver = reinterpret_cast<std::uintptr_t>(version);
  if (ver < begin || ver >= end) return false;
  const auto at = [&](std::uintptr_t p) { return method[p - begin]; };
  std::uintptr_t pos = ver + std::strlen(version);
  // One line end: the NUL the library wrote over CR or LF, and a second over the LF of a CRLF.
  const auto line_end = [&](std::uintptr_t next) {
    const std::uintptr_t gap = next - pos;
    if (next < pos || gap < 1 || gap > 2) return false;
    for (std::uintptr_t p = pos; p < next; ++p)
      if (at(p) != '\0') return false;
    return true;
  };
  for (const Field& f : fields) {
    const auto name = reinterpret_cast<std::uintptr_t>(f.name.data());
    const auto value = reinterpret_cast<std::uintptr_t>(f.value.data());
    if (name < pos || name >= end || value >= end || !line_end(name)) return false;
    const std::uintptr_t colon = name + f.name.size();
    if (value <= colon || at(colon) != '\0') return false;
    for (std::uintptr_t p = colon + 1; p < value; ++p)
      if (at(p) != ' ' && at(p) != '\t') return false;
    pos = value + f.value.size();
    if (pos > end) return false;
  }
  // The last line's end and the empty line's.
  const std::uintptr_t rest = end - pos;
  if (rest < 2 || rest > 4) return false;
  for (std::uintptr_t p = pos; p < end; ++p)
    if (at(p) != '\0') return false;
  return true;
}

// The status a head whose header fields break HTTP's rules gets, or 0: a field the library did
// not show as sent (a NUL in it, a folded line), a name that is no token (a blank before the
// colon: the library would keep "Transfer-Encoding " as a name of its own and read what follows
// as a second request) or a control character in a value, 400; a transfer coding the server does
// not read, 501 (the library would wait for a body it cannot delimit).
int field_refusal(MHD_Connection* c, const char* method, const char* version) {
  const std::vector<Field> fields = header_fields(c);
  if (!fields_are_whole(c, method, version, fields)) return 400;
  for (const Field& f : fields)
    if (!is_token(f.name) || !is_field_value(f.value)) return 400;
  for (const Field& f : fields) {
    if (!strncasecmp_equal(f.name, MHD_HTTP_HEADER_TRANSFER_ENCODING)) continue;
    // The library reads a chunked body only where the value is that one word, blanks after it
    // included; anything else it would wait on.
    if (!strncasecmp_equal(f.value, "chunked")) return 501;
  }
  return 0;
}

// The status a request head that breaks HTTP's rules gets, or 0. The library takes the first of
// two Host or Content-Length headers, answers any HTTP/1.x, and ends a target at a NUL byte
// (the rest is no longer seen, so a target that ends where the library holds it before its
// version is whole).
int head_refusal(MHD_Connection* c, const Request& r, const char* version) {
  const std::string_view v = version ? version : "";
  if (v.empty()) return 400;
  if (v != "HTTP/1.1" && v != "HTTP/1.0") return 505;
  if (r.target_at && version) {
    const auto at = reinterpret_cast<std::uintptr_t>(r.target_at), ver = reinterpret_cast<std::uintptr_t>(version);
    if (ver > at && ver - at <= kConnectionMemory && ver - at - 1 > r.target.size()) return 400;
  }
  if (header_count(c, MHD_HTTP_HEADER_HOST) > 1) return 400;
  const std::size_t lengths = header_count(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (lengths > 1) return 400;
  if (lengths == 1 && header_count(c, MHD_HTTP_HEADER_TRANSFER_ENCODING) > 0) return 400;
  return 0;
}

// The announced length of the body, none when none is announced or it cannot be read.
std::optional<std::uint64_t> announced_body(MHD_Connection* c) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (!v) return std::nullopt;
  std::uint64_t n = 0;
  for (const char* p = v; *p; ++p) {
    if (*p < '0' || *p > '9' || n > (std::uint64_t{1} << 50)) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  return n;
}

const char* status_text(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "";
  }
}

}  // namespace

struct DocsServer::Impl {
  // A connection as the server watches it: waiting for a head, or answering one since `since`.
  struct Watched {
    int fd = -1;
    bool answering = false;
    bool closing = false;
    Clock::time_point since;
  };

  fs::path root;
  unsigned max_connections = kMaxConnections;  // set before the library starts
  std::atomic<int> port{0};                    // known once the library has bound; read by its threads
  bool stopped = false;
  MHD_Daemon* daemon = nullptr;

  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  bool out_of_descriptors = false;
  std::unordered_map<MHD_Connection*, Watched> connections;

  // The library keeps an idle connection until its time-out and a new one waits while all are
  // taken. Each new connection first closes the connections past their time (a head awaited
  // 5 s, a reply written 10 s, however slowly they trickle) and, when the server is then still
  // full, the one that has waited longest for a request (or, when every one is being answered,
  // the reply that has taken longest), so slow, idle, unread or flooding local clients cannot
  // keep Help out. A connection is closed by shutting its socket down: the library sees the end
  // on its own thread and frees it there; the descriptor stays valid until the library reports
  // the connection closed, which it does before it closes the descriptor, under the same lock.
  void make_room(Clock::time_point now) {
    std::size_t live = 0;
    for (auto& [c, w] : connections) {
      if (w.closing) continue;
      const auto limit = std::chrono::seconds(w.answering ? kReplySeconds : kHeadSeconds);
      if (now - w.since >= limit) close_watched(w);
      else ++live;
    }
    while (live + 1 >= max_connections) {
      Watched* oldest = nullptr;
      for (auto& [c, w] : connections) {
        if (w.closing) continue;
        const bool better = !oldest || (oldest->answering && !w.answering) ||
                            (oldest->answering == w.answering && w.since < oldest->since);
        if (better) oldest = &w;
      }
      if (!oldest) break;
      close_watched(*oldest);
      --live;
    }
  }
  static void close_watched(Watched& w) {
    w.closing = true;
    ::shutdown(w.fd, SHUT_RDWR);
  }

  static void on_connection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
    auto& s = *static_cast<Impl*>(cls);
    std::lock_guard lock(s.mutex);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      s.connections.erase(c);
      return;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return;
    s.out_of_descriptors = false;
    ::setsockopt(info->connect_fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    const Clock::time_point now = Clock::now();
    s.make_room(now);
    s.connections[c] = {info->connect_fd, false, false, now};
  }

  void set_answering(MHD_Connection* c, bool answering) {
    std::lock_guard lock(mutex);
    const auto it = connections.find(c);
    if (it == connections.end()) return;
    it->second.answering = answering;
    it->second.since = Clock::now();
  }

  static void* on_request_line(void*, const char* uri, MHD_Connection*) {
    auto* r = new Request;
    r->target = uri ? uri : "";
    r->target_at = uri;
    return r;
  }

  static void on_completed(void* cls, MHD_Connection* c, void** request_cls, MHD_RequestTerminationCode code) {
    auto& s = *static_cast<Impl*>(cls);
    auto* req = static_cast<Request*>(*request_cls);
    *request_cls = nullptr;
    if (req && !req->logged && code == MHD_REQUEST_TERMINATED_WITH_ERROR) {
      // The library refused the request itself (a head too large or unreadable).
      const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_HTTP_STATUS);
      module_log<"docs_server">()->info("HTTP: 127.0.0.1 \"{}\" {} (refused while its head was read)",
                                        escape_for_log(req->target), info ? info->http_status : 400);
    }
    delete req;
    MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, kHeadSeconds);
    s.set_answering(c, false);
  }

  // The library's own messages. Running out of descriptors for new connections is said once,
  // and each retry of the accept waits (see kDescriptorWait).
  static void on_library_message(void* cls, const char* format, va_list args) {
    auto& s = *static_cast<Impl*>(cls);
    const std::string_view f(format);
    if (f.starts_with("Hit process or system resource limit")) {
      std::unique_lock lock(s.mutex);
      if (!s.out_of_descriptors) {
        s.out_of_descriptors = true;
        module_log<"docs_server">()->warn(
            "The docs server has no free descriptor for a new connection; "
            "it takes new connections again when one is free");
      }
      s.wake.wait_for(lock, kDescriptorWait, [&] { return s.stopping; });
      return;
    }
    if (f.starts_with("Error accepting connection")) {
      // Comes before each of the above; said once with it.
      std::lock_guard lock(s.mutex);
      if (s.out_of_descriptors) return;
    }
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string_view t(text);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    module_log<"docs_server">()->warn("HTTP library: {}", escape_for_log(t));
  }

  static MHD_Response* text_response(int status) {
    const char* text = status_text(status);
    MHD_Response* r =
        MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    return r;
  }

  // The file of a 200, sent from its descriptor; 404 when it cannot be opened, 503 when the
  // process has no descriptor for it.
  static MHD_Response* file_response(const DocsPathResult& p, int& status) {
    const int fd = ::open(p.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      status = errno == EMFILE || errno == ENFILE || errno == ENOMEM ? 503 : 404;
      return text_response(status);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      status = 404;
      return text_response(status);
    }
    MHD_Response* r = MHD_create_response_from_fd64(static_cast<std::uint64_t>(st.st_size), fd);
    if (!r) {
      ::close(fd);
      status = 503;
      return text_response(status);
    }
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, p.type.c_str());
    status = 200;
    return r;
  }

  MHD_Response* answer(MHD_Connection* c, std::string_view method, const std::string& target, int& status) {
    if (method != "GET" && method != "HEAD") {
      status = 405;
      MHD_Response* r = text_response(status);
      MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, kAllowed);
      return r;
    }
    if (static_cast<std::size_t>(MHD_get_connection_values(c, MHD_HEADER_KIND, nullptr, nullptr)) > kMaxHeaderLines) {
      status = 431;
      return text_response(status);
    }
    const char* host = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    if (!docs_host_allowed(host ? host : "", port)) {
      status = 403;
      return text_response(status);
    }
    const DocsPathResult p = resolve_docs_path(root, target);
    if (p.status == 301) {
      status = 301;
      MHD_Response* r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
      MHD_add_response_header(r, MHD_HTTP_HEADER_LOCATION, p.location.c_str());
      return r;
    }
    if (p.status != 200) {
      status = p.status;
      return text_response(status);
    }
    return file_response(p, status);
  }

  static MHD_Result on_request(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                               const char*, std::size_t* upload_size, void** request_cls) {
    auto& s = *static_cast<Impl*>(cls);
    auto* req = static_cast<Request*>(*request_cls);
    if (!req) {
      *request_cls = req = new Request;
      req->target = url ? url : "";
    }
    if (req->logged) return MHD_YES;
    if (!req->head_seen) {
      req->head_seen = true;
      s.set_answering(c, true);
      MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, kReplySeconds);
      req->refusal = head_refusal(c, *req, version);
      // A head whose fields are not what was sent leaves unknown where its body ends: it is
      // answered at once, and the connection closed.
      const int fields = req->refusal ? 0 : field_refusal(c, method, version);
      if (fields) req->refusal = fields;
      // The answer comes at the library's next call, after the body (if any) has been read, so
      // the connection can be kept for the next request and a client still sending its body
      // reads the answer. A body announced larger than the server reads is answered at once.
      const std::optional<std::uint64_t> body = announced_body(c);
      if (!fields && !(body && *body > kMaxBody)) return MHD_YES;
      if (!req->refusal) {
        const std::string_view m(method);
        req->refusal = m == "GET" || m == "HEAD" ? 413 : 0;
      }
    } else if (upload_size && *upload_size > 0) {
      // A body is read and dropped; one that goes on past the bound closes the connection.
      req->body += *upload_size;
      *upload_size = 0;
      return req->body > kMaxBody ? MHD_NO : MHD_YES;
    }
    int status = 500;
    MHD_Response* r = nullptr;
    if (req->refusal) {
      status = req->refusal;
      r = text_response(status);
      // A head that breaks the protocol leaves it unclear where the next request would start.
      MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
    } else {
      r = s.answer(c, method, req->target, status);
    }
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(status), r);
    MHD_destroy_response(r);
    req->logged = true;
    module_log<"docs_server">()->info("HTTP: 127.0.0.1 \"{} {} {}\" {}", escape_for_log(method),
                                      escape_for_log(req->target), escape_for_log(version), status);
    return queued;
  }

  // Targets reach the path rule exactly as sent; it decodes them once itself.
  static std::size_t keep_escapes(void*, MHD_Connection*, char* s) { return std::strlen(s); }
};

DocsServer::DocsServer(const fs::path& docs_dir) : impl_(std::make_unique<Impl>()) {
  module_log<"docs_server">()->info("Preparing to start docs server...");
  std::error_code ec;
  if (!fs::is_directory(docs_dir, ec)) throw DocsServerError("Docs directory not found: " + docs_dir.string());
  impl_->root = fs::canonical(docs_dir, ec);
  if (ec) throw DocsServerError("Docs directory cannot be resolved: " + docs_dir.string() + ": " + ec.message());

  Impl& s = *impl_;
  s.max_connections = connection_cap();
  if (s.max_connections < kMaxConnections)
    module_log<"docs_server">()->info(
        "The docs server takes at most {} connections: the process has few descriptors free", s.max_connections);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  errno = 0;
  s.daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG, 0, nullptr, nullptr, &Impl::on_request, &s,
      MHD_OPTION_EXTERNAL_LOGGER, &Impl::on_library_message, &s, MHD_OPTION_SOCK_ADDR, &addr,
      MHD_OPTION_THREAD_POOL_SIZE, kThreads, MHD_OPTION_CONNECTION_LIMIT, s.max_connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, s.max_connections,  // every client is this machine
      MHD_OPTION_CONNECTION_TIMEOUT, kHeadSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_LISTEN_BACKLOG_SIZE, kBacklog, MHD_OPTION_NOTIFY_CONNECTION, &Impl::on_connection, &s,
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::on_request_line, &s, MHD_OPTION_NOTIFY_COMPLETED, &Impl::on_completed, &s,
      MHD_OPTION_UNESCAPE_CALLBACK, &Impl::keep_escapes, &s, MHD_OPTION_END);
  const MHD_DaemonInfo* bound = s.daemon ? MHD_get_daemon_info(s.daemon, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
  if (!bound || bound->port == 0) {
    const std::string why = errno ? std::strerror(errno) : "the HTTP library could not start";
    if (s.daemon) MHD_stop_daemon(s.daemon);
    s.daemon = nullptr;
    s.stopped = true;
    throw DocsServerError("The docs server could not bind 127.0.0.1: " + why);
  }
  s.port = bound->port;

  std::string names;
  for (fs::directory_iterator it(impl_->root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!names.empty()) names += ", ";
    names += "'" + it->path().filename().string() + "'";
  }
  module_log<"docs_server">()->info("Docs dir contents: [{}]", escape_for_log(names));
  module_log<"docs_server">()->info("Docs server running at http://127.0.0.1:{}, serving {}", s.port.load(),
                                    impl_->root.string());
}

DocsServer::~DocsServer() { stop(); }

int DocsServer::port() const { return impl_->port; }

unsigned DocsServer::connection_limit() const { return impl_->max_connections; }

void DocsServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  module_log<"docs_server">()->info("Stopping docs server...");
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.wake.notify_all();
  MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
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
