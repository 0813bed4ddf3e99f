#pragma once
// The one way the program hands an address or a file to the system's browser or viewer: Help,
// the update offer and the HTML pages of figures all open through open_url.
//
// The address goes to the system's opener (xdg-open on Linux and the BSDs, open on macOS,
// ShellExecuteW on Windows) as one argument of a started process, never through a shell, so no
// character of it (blanks, quotes, ";", "$(...)") can become a command. The started opener is
// reaped by a small thread of its own, owned here and joined; the caller never waits for the
// browser.
#include <functional>
#include <string>

namespace tvx {

struct OpenResult {
  bool ok = false;
  std::string error;  // why the opener could not be started (empty when ok)
};

// Called on the reaper's thread with the reason when a started opener ends with a failure
// status (xdg-open's 4 when no browser can be started) or by a signal.
using OpenerFailed = std::function<void(const std::string& error)>;

// Starts the system opener for the address or path. Returns at once; a failure to start is
// logged at ERROR (as the "browser" module) and returned, so the caller can show it with the
// message key msg_browser_failed. An opener that starts but exits with a failure status is
// logged when it has been reaped, and `failed` is told (the caller posts it to its own thread).
OpenResult open_url(const std::string& url_or_path, OpenerFailed failed = {});

// Stops waiting for the openers still running and joins every reaper: the program's exit, before
// the state that `failed` reaches goes. An opener still running is left to the system, and its
// failure is not reported. Openers started afterwards are reaped as before.
void stop_url_openers();

// The opener program that open_url starts on this system ("xdg-open", "open"; empty on Windows,
// which has no such program).
std::string system_opener_program();

// Replaces open_url's work by a function (tests, and the window tests' fake browser); an empty
// function restores the system opener.
using UrlOpenerFn = std::function<OpenResult(const std::string&)>;
void set_url_opener_for_tests(UrlOpenerFn fn);

}  // namespace tvx
