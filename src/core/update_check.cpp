/*
 * Turns a server's version reply into a decision whether to offer an update, and gathers the lines
 * it logs in a list for the caller. run_update_check drives the path: it tests the configured
 * address, builds the query, fetches it over HTTPS, parses the body and hands version and download
 * address to decide_update. A failed fetch, an unusable reply or a refusal leaves the remote
 * version unset, so the same decision code runs and answers none. The functions keep no state
 * between calls; everything travels in the returned structs.
 */
#include "core/update_check.h"

#include <curl/curl.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "core/https_client.h"
#include "core/json_limited.h"
#include "core/log.h"
#include "core/log_escape.h"
#include "core/number_format.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

namespace tvx {
namespace {

// Strips only the space character. A tab stays in the part and then fails the digit test in
// version_tuple.
std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// A value as the log shows it: quoted like Python's repr, or False for a failed check.
std::string quoted_version(const std::optional<std::string>& v) {
  if (!v) return "False";
  return "'" + escape_for_log(*v) + "'";
}

void log_line(std::vector<std::string>& lines, std::string line) {
  // Logged before the move, because push_back takes the text out of line.
  module_log<"update">()->info("{}", line);
  lines.push_back(std::move(line));
}

}  // namespace

std::optional<std::vector<std::uint64_t>> version_tuple(std::string_view value) {
  std::vector<std::uint64_t> parts;
  std::size_t pos = 0;
  while (true) {
    // find gives npos, the largest value, when no dot is left; min turns that into the end of the
    // text, so the last part takes the same path as the others. For "1.4" dot is 1, then 3.
    const std::size_t dot = std::min(value.find('.', pos), value.size());
    const std::string part = trim(value.substr(pos, dot - pos));
    // A closing dot brings one more round with pos at the end of the text: "1." yields the part
    // "1", then an empty part, and is refused here.
    if (part.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tested before multiplying, since unsigned arithmetic would wrap silently. With n =
      // 1844674407370955161 a digit 5 still fits (the 64-bit maximum ends in 5), while a digit 6
      // is refused.
      if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
      n = n * 10 + digit;
    }
    parts.push_back(n);
    if (dot == value.size()) break;
    pos = dot + 1;
  }
  return parts;
}

namespace {

// Shared by is_newer_version, which passes no list, and decide_update, whose list also receives
// the line about unreadable versions. log_line is not used here because lines may be null.
bool newer(const std::optional<std::string>& remote, const std::string& local, std::vector<std::string>* lines) {
  const auto r = remote ? version_tuple(*remote) : std::nullopt;
  const auto l = version_tuple(local);
  if (!r || !l) {
    std::string line =
        "Update check: cannot compare versions local=" + quoted_version(local) + " remote=" + quoted_version(remote);
    module_log<"update">()->info("{}", line);
    if (lines) lines->push_back(std::move(line));
    return false;
  }
  // The first differing part decides. For remote 2.0.1 and local 2 the pairs are 2/2, 0/0 and 1/0,
  // so the third answers true; equal versions run through to false.
  const std::size_t n = std::max(r->size(), l->size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t a = i < r->size() ? (*r)[i] : 0, b = i < l->size() ? (*l)[i] : 0;
    if (a != b) return a > b;
  }
  return false;
}

}  // namespace

bool is_newer_version(const std::optional<std::string>& remote, const std::string& local) {
  return newer(remote, local, nullptr);
}

// decide_update compares this text exactly: "windows" alone leads to the offer window, so a
// changed spelling would turn offers into mere log lines.
std::string get_os_type() {
#ifdef _WIN32
  return "windows";
#else
  utsname u{};
  if (uname(&u) != 0) return "unknown";
  const std::string name = u.sysname;
  if (name == "Linux") return "linux";
  if (name == "Darwin") return "macos";
  if (name == "Windows") return "windows";
  return "unknown";
#endif
}

// Joined as given, with no slash added and nothing percent-encoded: the endpoint must bring its
// own leading slash, as the default does.
std::string update_check_url(const std::string& domain, const std::string& endpoint, const std::string& os) {
  return domain + endpoint + "?os=" + os;
}

// The result starts as a failure, so an early return only has to fill in message. Fields read
// before a later one fails stay filled, so callers must look at kind first.
UpdateReply parse_update_reply(std::string_view body) {
  UpdateReply r;
  nlohmann::json doc;
  try {
    doc = parse_json_limited<nlohmann::json>(body);
  } catch (const JsonTooDeep& e) {
    r.message = std::string("the reply is refused: ") + e.what();
    return r;
  } catch (const nlohmann::json::exception&) {
    r.message = "the reply is not JSON";
    return r;
  }
  if (!doc.is_object()) {
    r.message = "the reply is a JSON " + std::string(doc.type_name()) + ", not an object";
    return r;
  }
  auto text_of = [&](const char* key, std::string& out) -> bool {
    const auto it = doc.find(key);
    if (it == doc.end()) {
      r.message = std::string("the reply has no '") + key + "'";
      return false;
    }
    if (!it->is_string()) {
      r.message = std::string("'") + key + "' is not a text";
      return false;
    }
    out = it->get<std::string>();
    return true;
  };
  // The presence of "version" alone separates an offer from a refusal: an object with both
  // "version" and "error" is read as an offer.
  if (const auto v = doc.find("version"); v != doc.end()) {
    // Numbers become text so that version_tuple can read them. 1.10 and 1.1 are the same number
    // once parsed, so a version with a trailing zero survives only as a JSON text.
    if (v->is_string()) r.version = v->get<std::string>();
    else if (v->is_number_integer() || v->is_number_unsigned()) r.version = v->dump();
    else if (v->is_number_float()) r.version = python_repr(v->get<double>());
    else {
      r.message = "'version' is neither a text nor a number";
      return r;
    }
    if (!text_of("download_url", r.download_url) || !text_of("changelog", r.changelog)) return r;
    r.kind = UpdateReply::Kind::offer;
    return r;
  }
  // An error that is not a text is kept as its JSON form: 42 becomes "42".
  r.kind = UpdateReply::Kind::refusal;
  const auto e = doc.find("error");
  if (e == doc.end()) r.message = "Unknown error";
  else r.message = e->is_string() ? e->get<std::string>() : e->dump();
  return r;
}

UpdateAction decide_update(const std::optional<std::string>& remote_version, const std::string& download_url,
                           const std::string& local_version, const std::string& os,
                           std::vector<std::string>& log_lines) {
  // newer() comes first so that its line about unreadable versions precedes the decision line. A
  // true answer also proves that remote_version is set, which the dereference below relies on.
  if (newer(remote_version, local_version, &log_lines) && !download_url.empty()) {
    log_line(log_lines, "Update check: " + escape_for_log(local_version) + " -> " + escape_for_log(*remote_version) +
                            ", offering update");
    return os == "windows" ? UpdateAction::offer_window : UpdateAction::log_only;
  }
  log_line(log_lines, "Update check: local=" + escape_for_log(local_version) + " server=" +
                          (remote_version ? escape_for_log(*remote_version) : "False") + ", no update offered");
  return UpdateAction::none;
}

std::string https_address_fault(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return "the address cannot be read";
  std::string fault;
  // With flags 0 libcurl guesses no scheme, so a bare host name fails here already.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    fault = "the address cannot be read";
  } else {
    char* part = nullptr;
    // part is set back to null before each query, so curl_free gets either libcurl's own text or
    // null, which it ignores.
    if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) != CURLUE_OK || !part || std::string(part) != "https")
      fault = "the address is not https";
    curl_free(part);
    part = nullptr;
    // Success is the fault here, since libcurl returns an error code when the address has no user
    // part. The fault.empty() test keeps the first reason found.
    if (fault.empty() && curl_url_get(u, CURLUPART_USER, &part, 0) == CURLUE_OK)
      fault = "the address holds a user name";
    curl_free(part);
    part = nullptr;
    if (fault.empty() && curl_url_get(u, CURLUPART_PASSWORD, &part, 0) == CURLUE_OK)
      fault = "the address holds a password";
    curl_free(part);
    part = nullptr;
    if (fault.empty() && (curl_url_get(u, CURLUPART_HOST, &part, 0) != CURLUE_OK || !part || !*part))
      fault = "the address names no host";
    curl_free(part);
  }
  curl_url_cleanup(u);
  return fault;
}

std::string address_for_log(const std::string& url) {
  // By hand rather than through the URL parser: an address it refuses may still hold a password.
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start || at >= end) return escape_for_log(url);
  return escape_for_log(url.substr(0, start) + "***" + url.substr(at));
}

UpdateCheckResult run_update_check(const UpdateCheckInput& in) {
  UpdateCheckResult out;
  if (in.domain.empty()) {
    log_line(out.log, "Update check: no update server configured");
    return out;
  }
  if (const std::string fault = https_address_fault(in.domain); !fault.empty()) {
    log_line(out.log,
             "Update check: DOMAIN '" + address_for_log(in.domain) + "' refused (" + fault + "), no check made");
    return out;
  }
  out.url = update_check_url(in.domain, in.endpoint, in.os);
  HttpsGet get;
  get.url = out.url;
  get.connect_timeout_ms = in.connect_timeout_ms;
  get.stall_timeout_s = 5;
  get.deadline_ms = in.deadline_ms;
  get.ca_file = in.ca_file;
  get.abort = in.abort;
  get.max_bytes = 1 << 20;  // a version reply is a few hundred bytes
  const HttpsResult res = https_get(get);
  // Both stay empty unless the reply is an offer. After a refusal the log therefore holds three
  // lines: the error, the failed comparison and "no update offered".
  std::optional<std::string> remote;
  std::string download;
  if (!res.ok) {
    out.parsed.message = res.error;
    log_line(out.log, "Failed to check for updates: " + escape_for_log(res.error));
  } else {
    // Stored before parsing, so the caller can still see a body that could not be used.
    out.reply = res.body;
    out.parsed = parse_update_reply(res.body);
    switch (out.parsed.kind) {
      case UpdateReply::Kind::offer:
        log_line(out.log, "Latest version: " + escape_for_log(out.parsed.version));
        log_line(out.log, "Download: " + address_for_log(out.parsed.download_url));
        log_line(out.log, "Changelog:\n" + escape_for_log(out.parsed.changelog));
        remote = out.parsed.version;
        download = out.parsed.download_url;
        break;
      case UpdateReply::Kind::refusal: log_line(out.log, "Error: " + escape_for_log(out.parsed.message)); break;
      case UpdateReply::Kind::failure:
        log_line(out.log, "Failed to check for updates: " + escape_for_log(out.parsed.message));
        break;
    }
  }
  // The comparison's own line (unreadable versions) goes to the log; the driver reads it there.
  out.action = decide_update(remote, download, in.local_version, in.os, out.log);
  return out;
}

}  // namespace tvx
