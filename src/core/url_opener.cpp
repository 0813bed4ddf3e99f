#include "core/url_opener.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/log_escape.h"

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace tvx {
namespace {

std::mutex& opener_mutex() {
  static std::mutex m;
  return m;
}

UrlOpenerFn& replaced_opener() {
  static UrlOpenerFn fn;
  return fn;
}

#ifdef _WIN32
// Untested here: the tests run on Linux. ShellExecuteW takes the address as one parameter and
// starts the registered handler; no command line is built.
OpenResult system_open(const std::string& url, const OpenerFailed&) {
  const int wide_len =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), static_cast<int>(url.size()), nullptr, 0);
  if (wide_len <= 0) return {false, "the address is not valid UTF-8"};
  std::wstring wide(static_cast<std::size_t>(wide_len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, url.data(), static_cast<int>(url.size()), wide.data(), wide_len);
  const auto rc =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc <= 32) return {false, "ShellExecuteW failed with code " + std::to_string(rc)};
  return {true, {}};
}
#else
OpenResult system_open(const std::string& url, const OpenerFailed& failed) {
  const std::string program = system_opener_program();
  // argv holds the program and the address, each one argument; nothing is parsed by a shell.
  std::string arg0 = program, arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return {false, program + ": " + std::strerror(rc)};
  // Reaping on a thread of its own keeps the caller (the Tk thread) from waiting for the opener,
  // which may take a while to hand the address to a browser.
  std::thread([pid, program, failed] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string error;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      error = program + " ended with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) error = program + " ended by signal " + std::to_string(WTERMSIG(status));
    if (error.empty()) return;
    module_log<"browser">()->error("{}", error);
    if (failed) failed(error);
  }).detach();
  return {true, {}};
}
#endif

}  // namespace

std::string system_opener_program() {
#if defined(_WIN32)
  return {};
#elif defined(__APPLE__)
  return "open";
#else
  return "xdg-open";
#endif
}

void set_url_opener_for_tests(UrlOpenerFn fn) {
  std::lock_guard lock(opener_mutex());
  replaced_opener() = std::move(fn);
}

OpenResult open_url(const std::string& url_or_path, OpenerFailed failed) {
  UrlOpenerFn fn;
  {
    std::lock_guard lock(opener_mutex());
    fn = replaced_opener();
  }
  OpenResult r = fn ? fn(url_or_path) : system_open(url_or_path, failed);
  if (!r.ok)
    module_log<"browser">()->error("The web browser could not be opened for {}: {}", escape_for_log(url_or_path),
                                   r.error);
  return r;
}

}  // namespace tvx
