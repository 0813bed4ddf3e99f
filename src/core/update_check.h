#pragma once
// The update check without a network: version values, the server's reply, and what follows from
// them on each system. The network part is run_update_check (on a worker thread, libcurl).
//
// The server is untrusted: its reply is read strictly (one JSON object; texts where texts
// belong), its texts reach the log only with control characters escaped, and nothing it says
// is run. The check is made only when DOMAIN names an https address.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// The parts of a version value ("1.4.2" -> {1, 4, 2}); blanks around a part are ignored. None
// for an empty text, an empty part, or any character other than digits, dots and blanks
// ("1.2-beta", "1..2", "1.", "+1"), and for a part too large to hold.
std::optional<std::vector<std::uint64_t>> version_tuple(std::string_view value);

// Whether remote is strictly newer than local, the shorter padded with zeros (1.1 == 1.1.0,
// 1.10 > 1.9). A remote of none stands for a failed check. When either is unreadable, logs
// "Update check: cannot compare versions local=%r remote=%r" and answers false.
bool is_newer_version(const std::optional<std::string>& remote, const std::string& local);

// "windows", "linux", "macos" or "unknown", for the query's os parameter.
std::string get_os_type();

// The address of the check: DOMAIN, the endpoint path, "?os=" and the system.
std::string update_check_url(const std::string& domain, const std::string& endpoint, const std::string& os);

// What a reply body says. An offer holds version, download_url and changelog together.
struct UpdateReply {
  enum class Kind { offer, refusal, failure } kind = Kind::failure;
  std::string version;  // a JSON number is taken as its text
  std::string download_url;
  std::string changelog;
  std::string message;  // the server's error (refusal), or why the reply is unusable (failure)
};
UpdateReply parse_update_reply(std::string_view body);

enum class UpdateAction {
  none,          // nothing offered
  offer_window,  // newer, with a download address, on Windows: the offer window opens
  log_only,      // newer, with a download address, elsewhere: only the log line
};
// The decision after the check; its line goes into log_lines.
UpdateAction decide_update(const std::optional<std::string>& remote_version, const std::string& download_url,
                           const std::string& local_version, const std::string& os,
                           std::vector<std::string>& log_lines);

// Whether an address may be fetched by the update code: https, a host, no user name or password.
// Returns "" when it may, else why not.
std::string https_address_fault(const std::string& url);

// An address as it may go to the log: a user name and password in it (typed into DOMAIN, or in
// a reply's download address) become "***", the rest stays, control characters escaped.
std::string address_for_log(const std::string& url);

struct UpdateCheckInput {
  std::string domain;  // DOMAIN; empty means no update server is configured
  std::string endpoint = "/check_version";
  std::string local_version{};
  std::string os = get_os_type();
  std::string ca_file{};                     // trust for a local test server only; empty: the system's store
  const std::atomic<bool>* abort = nullptr;  // set at program exit: the transfer stops
  // Until the connection is set up, TLS handshake included. The program's checks keep the default,
  // so a slow server never delays anything; tests against a server in their own process, on a
  // loaded machine, wait longer for its handshake.
  long connect_timeout_ms = 1000;
  // The whole check ends by then, however the server sends its reply: one that trickles a byte
  // now and then never stalls, and would otherwise keep the check running for days.
  long deadline_ms = 20000;
};

struct UpdateCheckResult {
  std::string url;    // the address asked ("" when no check was made)
  std::string reply;  // the body as received (capped), for the driver
  UpdateReply parsed;
  UpdateAction action = UpdateAction::none;
  std::vector<std::string> log;  // the lines this check wrote to the log, in order
};

// Runs the whole check (request, reply, comparison, decision), logging as the "update" module.
// Never throws.
UpdateCheckResult run_update_check(const UpdateCheckInput& in);

}  // namespace tvx
