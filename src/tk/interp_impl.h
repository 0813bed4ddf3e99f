#pragma once
// Private to src/tk: the interpreter's state. Includes the Tcl/Tk headers.
#include <spdlog/logger.h>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <tcl.h>
#include <tk.h>

#include "tk/interp.h"

namespace tvx::tk {

// What this layer ties to one Tk window: its liveness flag, the commands and objects released
// with it. Found again through Tk's DestroyNotify (a C event handler, so no script binding of
// the program's own can displace it).
struct WindowLife {
  Interp::Impl* owner = nullptr;
  std::string path;
  Tk_Window window = nullptr;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::vector<std::string> commands;
  std::vector<std::shared_ptr<void>> kept;

  WindowToken token() const { return WindowToken(alive); }
};

struct CommandEntry {
  Interp::Impl* owner = nullptr;
  std::string name;
  std::string owner_path;
  std::string context;
  // Returns the command's result; sets `brk` to end the command with TCL_BREAK.
  std::function<Obj(const std::vector<Obj>&, bool& brk)> fn;
};

struct Timer {
  Interp::Impl* owner = nullptr;
  TimerId id = 0;
  bool idle = false;
  bool has_target = false;
  WindowToken target;
  Tcl_TimerToken token = nullptr;
  std::function<void()> fn;
};

struct DispatchState {
  std::mutex mutex;
  bool open = true;  // written under mutex on the Tk thread; workers read it under mutex
  Tcl_ThreadId thread = nullptr;
  Interp::Impl* owner = nullptr;  // valid while open
  // Tk thread only: the slice of posted calls run since the event loop was last idle, and
  // whether the idle call that ends the slice is waiting.
  bool in_slice = false;
  std::chrono::steady_clock::time_point slice_start;
  bool slice_end_armed = false;
};

struct Interp::Impl {
  Tcl_Interp* interp = nullptr;
  Tcl_ThreadId thread = nullptr;
  std::shared_ptr<spdlog::logger> log;
  ErrorHandler on_error;
  std::unordered_map<std::string, std::unique_ptr<WindowLife>> windows;
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> bindings;
  std::unordered_map<TimerId, std::unique_ptr<Timer>> timers;
  std::shared_ptr<DispatchState> dispatch = std::make_shared<DispatchState>();
  std::uint64_t next_id = 1;
  bool closing = false;

  void check_thread() const;
  Obj invoke(const std::vector<Obj>& words);
  // The life record of a window, made on first use; throws TclError for an unknown path.
  WindowLife& life_of(const std::string& path);
  std::string add_command(std::function<Obj(const std::vector<Obj>&, bool&)> fn, std::string_view owner,
                          std::string_view context);
  // Runs `bind_words... script` where the script calls fn with the event's fields. Bindings this
  // layer made before under (owner-or-tag, key) are replaced unless `add`; an owner window path
  // releases the command with the window.
  void bind_event(std::vector<Obj> bind_words, const std::string& tag, const std::string& key, bool owned,
                  EventCallback fn, bool add, const std::string& context);
  void forget_bindings(const std::string& tag, const std::string& key);
  void report(const std::string& context, const std::string& message);
  // Runs fn behind the exception barrier; returns false when it threw.
  template <class F>
  bool guarded(const std::string& context, F&& fn) {
    try {
      fn();
      return true;
    } catch (const std::exception& e) {
      report(context, e.what());
    } catch (...) {
      report(context, "unknown exception");
    }
    return false;
  }
};

// Discards the closures still queued for the Tk thread (at the end of the interpreter).
void drop_posted_events();

// The Impl of the program's interpreter (for this layer's sources); throws when there is none.
Interp::Impl& current_impl();

}  // namespace tvx::tk
