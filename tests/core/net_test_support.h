#pragma once
// Helpers of the network tests: a thread-safe log capture, and an HTTP client on libcurl that
// sends targets and headers exactly as given.
#include <curl/curl.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"

namespace tvx_test {

// The messages of every line logged while it lives, safe while servers log from their threads.
class LineCapture {
 public:
  LineCapture() : sink_(std::make_shared<Sink>()) { tvx::add_log_sink(sink_); }
  ~LineCapture() { tvx::remove_log_sink(sink_); }
  LineCapture(const LineCapture&) = delete;
  LineCapture& operator=(const LineCapture&) = delete;
  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->m);
    return sink_->lines;
  }
  std::vector<std::string> lines_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex m;
    std::vector<std::string> lines;
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(m);
      lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

struct HttpReply {
  long status = 0;
  std::string body;
  std::string headers;  // the raw header block
  bool ok = false;      // the transfer itself worked
};

// One plain HTTP request. The target is sent as it is (no dot-segment squashing); extra_headers
// replace curl's own (e.g. "Host: evil.example").
inline HttpReply http_request(const std::string& method, int port, const std::string& target,
                              const std::vector<std::string>& extra_headers = {}) {
  HttpReply r;
  CURL* c = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);  // only ends a hang
  if (method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  else if (method == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, "x=1");
  else if (method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_slist* hs = nullptr;
  for (const auto& h : extra_headers) hs = curl_slist_append(hs, h.c_str());
  if (hs) curl_easy_setopt(c, CURLOPT_HTTPHEADER, hs);
  auto append = +[](char* d, std::size_t s, std::size_t n, void* u) {
    static_cast<std::string*>(u)->append(d, s * n);
    return s * n;
  };
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, append);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
  r.ok = curl_easy_perform(c) == CURLE_OK;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  curl_slist_free_all(hs);
  curl_easy_cleanup(c);
  return r;
}

// The value of a header in a raw header block (case-insensitive name), or "".
inline std::string header_value(const std::string& headers, std::string name) {
  for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::size_t pos = 0;
  while (pos < headers.size()) {
    const std::size_t end = headers.find("\r\n", pos);
    std::string line = headers.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? headers.size() : end + 2;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    for (auto& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (key != name) continue;
    std::string v = line.substr(colon + 1);
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    return v;
  }
  return {};
}

}  // namespace tvx_test
