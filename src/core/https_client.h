#pragma once
// One https GET on libcurl, as the update code needs it: https only (redirects too, at most 5),
// certificate and host checked, a connect time-out, a stall time-out (less than one byte a
// second for that long fails), an optional deadline for the whole transfer, a size cap, and an
// abort flag read between chunks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace tvx {

struct HttpsGet {
  std::string url;
  long connect_timeout_ms = 1000;
  long stall_timeout_s = 5;
  // The whole transfer, connection included, ends by then; 0: no deadline (a download of any
  // size, which the stall rule and the cancel flag bound).
  long deadline_ms = 0;
  std::string ca_file;                        // empty: the system's trust store
  std::uint64_t max_bytes = 1 << 20;          // a larger body (announced or received) fails
  bool fail_on_http_error = false;            // a status of 400 or more fails the transfer
  const std::atomic<bool>* abort = nullptr;   // fails the transfer with abort_message
  const std::atomic<bool>* cancel = nullptr;  // the same, with cancel_message
  std::string abort_message = "the program is closing";
  std::string cancel_message = "Download cancelled by user";
  // Receives the body chunk by chunk; returns false to stop with write_error. Without it the
  // body is collected in HttpsResult::body.
  std::function<bool(const char* data, std::size_t size, std::string& write_error)> on_data;
  // After each chunk: bytes so far and the announced total (0 when none was announced).
  std::function<void(std::uint64_t done, std::uint64_t total)> on_progress;
};

struct HttpsResult {
  bool ok = false;
  long status = 0;
  std::string error;  // why the transfer failed
  std::string body;   // when no on_data was given
  std::uint64_t received = 0;
  std::uint64_t total = 0;  // announced Content-Length, 0 when none
};

HttpsResult https_get(const HttpsGet& request);

}  // namespace tvx
