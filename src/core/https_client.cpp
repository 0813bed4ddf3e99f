/*
 * Performs one blocking https GET through libcurl and turns the outcome into a result holding
 * either ok or an error text. https_get keeps a Transfer on its stack and hands its address to
 * three callbacks: on_header notes the status line, on_write checks the limits and delivers the
 * body, on_xfer polls the flags. A callback that stops the transfer stores its reason there first,
 * and https_get reads it once the transfer is over, since libcurl's own code would tell no more
 * than that a callback gave up.
 */
#include "core/https_client.h"

#include <curl/curl.h>

#include <mutex>

namespace tvx {
namespace {

// call_once lets several threads start their first transfer together: one runs the initialisation,
// the others wait for it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const HttpsGet* req = nullptr;
  HttpsResult* res = nullptr;
  CURL* curl = nullptr;
  std::string stop_reason;  // set when we stop the transfer ourselves
  std::string status_line;  // the last "HTTP/x 404 Not Found" line
  // Whether HttpsResult::total has been read for the response now arriving.
  bool total_known = false;
};

// A null pointer counts as a flag that is not set, so callers may leave either one out.
bool flag_set(const std::atomic<bool>* f) { return f && f->load(); }

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    const auto sp = s.find(' ');
    t.status_line = sp == std::string::npos ? s : s.substr(sp + 1);
    // A redirect brings a further response with its own status line and length, so the next body
    // chunk must read the length again.
    t.total_known = false;
  }
  return size * n;
}

std::size_t on_write(char* data, std::size_t size, std::size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  if (!t.total_known) {
    t.total_known = true;
    curl_off_t cl = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    // libcurl reports -1 for an unknown length; that becomes 0 here, and such a body is bounded by
    // the running count below.
    t.res->total = cl > 0 ? static_cast<std::uint64_t>(cl) : 0;
    if (t.res->total > t.req->max_bytes) {
      t.stop_reason = "the file is larger than " + std::to_string(t.req->max_bytes) + " bytes";
      return CURL_WRITEFUNC_ERROR;
    }
  }
  if (flag_set(t.req->abort)) {
    t.stop_reason = t.req->abort_message;
    return CURL_WRITEFUNC_ERROR;
  }
  if (flag_set(t.req->cancel)) {
    t.stop_reason = t.req->cancel_message;
    return CURL_WRITEFUNC_ERROR;
  }
  // Checked before delivery, so a chunk that would cross the cap is refused whole: with max_bytes
  // 1000, 900 received and 200 arriving, on_data sees none of the 200.
  if (t.res->received + len > t.req->max_bytes) {
    t.stop_reason = "the file is larger than " + std::to_string(t.req->max_bytes) + " bytes";
    return CURL_WRITEFUNC_ERROR;
  }
  if (t.req->on_data) {
    std::string err;
    if (!t.req->on_data(data, len, err)) {
      t.stop_reason = err.empty() ? "the file could not be written" : err;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    t.res->body.append(data, len);
  }
  t.res->received += len;
  if (t.req->on_progress && len > 0) t.req->on_progress(t.res->received, t.res->total);
  return len;
}

// Runs while the transfer waits, too, so a stalled server does not delay an abort.
int on_xfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (flag_set(t.req->abort)) {
    t.stop_reason = t.req->abort_message;
    return 1;
  }
  if (flag_set(t.req->cancel)) {
    t.stop_reason = t.req->cancel_message;
    return 1;
  }
  return 0;
}

}  // namespace

HttpsResult https_get(const HttpsGet& req) {
  global_init();
  HttpsResult res;
  CURL* curl = curl_easy_init();
  if (!curl) {
    res.error = "the network library could not be started";
    return res;
  }
  Transfer t{&req, &res, curl, {}, {}, false};
  // Zeroed so that an empty buffer afterwards means libcurl left no text of its own.
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!req.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, req.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, req.connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, req.stall_timeout_s);
  if (req.deadline_ms > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, req.deadline_ms);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, req.fail_on_http_error ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // Progress calls are off by default; without this line on_xfer would not run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_xfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // No credentials from a .netrc or the environment are ever sent.
  curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));

  const CURLcode rc = curl_easy_perform(curl);
  // Read before the error is chosen, because the deadline case needs it: status 0 means no reply
  // had begun.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &res.status);
  if (rc == CURLE_OK) {
    // With fail_on_http_error off, a 404 also ends here with ok set, so the caller has to look at
    // status.
    res.ok = true;
  } else if (!t.stop_reason.empty()) {
    res.error = t.stop_reason;
  } else if (rc == CURLE_OPERATION_TIMEDOUT && req.deadline_ms > 0 && res.status != 0) {
    // The reply began but did not end in time (a server that trickles it).
    res.error = "the reply did not end within " + std::to_string(req.deadline_ms) + " ms";
  } else if (rc == CURLE_HTTP_RETURNED_ERROR) {
    res.error = t.status_line.empty() ? "HTTP status " + std::to_string(res.status) : t.status_line;
  } else {
    res.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    while (!res.error.empty() && res.error.back() == '\n') res.error.pop_back();
  }
  curl_easy_cleanup(curl);
  return res;
}

}  // namespace tvx
