#include "core/url_opener.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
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

#ifndef _WIN32
// The threads that reap started openers, one an opener. A reaper that has ended is joined at the
// next start; stop() ends the waits still under way and joins every reaper, which the program
// does at its exit (an opener may wait for the browser it started, as xdg-open does for one it
// starts itself, so its end is not waited for).
class Reapers {
 public:
  ~Reapers() { stop(); }

  void start(pid_t pid, std::string program, OpenerFailed failed) {
    const std::lock_guard lock(mutex_);
    for (auto it = reapers_.begin(); it != reapers_.end();) {
      if (!it->ended) {
        ++it;
        continue;
      }
      it->thread.join();
      it = reapers_.erase(it);
    }
    Reaper& r = reapers_.emplace_back();
    r.thread = std::thread(
        [this, &r, pid, program = std::move(program), failed = std::move(failed)] { reap(r, pid, program, failed); });
  }

  void stop() {
    std::list<Reaper> all;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      all.splice(all.end(), reapers_);
    }
    changed_.notify_all();
    for (Reaper& r : all) r.thread.join();
    const std::lock_guard lock(mutex_);
    stopping_ = false;
  }

 private:
  struct Reaper {
    std::thread thread;
    bool ended = false;  // under mutex_: set last, so the thread can be joined at once
  };

  void reap(Reaper& r, pid_t pid, const std::string& program, const OpenerFailed& failed) {
    // The opener's status is asked for at once and then every 100 ms, until it has ended or the
    // waits are stopped.
    constexpr auto kPoll = std::chrono::milliseconds(100);
    int status = 0;
    bool reaped = false;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      const pid_t got = waitpid(pid, &status, WNOHANG);
      const int error = errno;
      lock.lock();
      if (got == pid) {
        reaped = true;
        break;
      }
      if (got < 0 && error != EINTR) break;
      changed_.wait_for(lock, kPoll, [&] { return stopping_; });
    }
    if (reaped && !stopping_) {
      lock.unlock();
      report(status, program, failed);
      lock.lock();
    }
    r.ended = true;
  }

  static void report(int status, const std::string& program, const OpenerFailed& failed) {
    std::string error;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      error = program + " ended with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) error = program + " ended by signal " + std::to_string(WTERMSIG(status));
    if (error.empty()) return;
    module_log<"browser">()->error("{}", error);
    if (failed) failed(error);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::list<Reaper> reapers_;  // a list: each thread holds its own element
};

Reapers& reapers() {
  static Reapers r;
  return r;
}
#endif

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
  reapers().start(pid, program, failed);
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

void stop_url_openers() {
#ifndef _WIN32
  reapers().stop();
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
