#pragma once
// The embedded Tcl/Tk interpreter: one per program, on the main thread.
//
// Everything here runs on the Tk thread (the thread that created the Interp); calling Tcl from
// another thread throws std::logic_error. Workers use dispatcher() to post closures instead.
// Callbacks registered from C++ run behind one exception barrier: an exception is logged
// (logger "tk") with the callback's context and handed to the error handler, and never reaches Tcl.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tk/dispatcher.h"
#include "tk/event.h"
#include "tk/obj.h"

namespace tvx::tk {

using TimerId = std::uint64_t;  // 0 is never a valid timer

class Interp {
 public:
  // Creates the interpreter, loads Tk (needs a display) and switches ttk to the "clam" theme.
  // Throws std::runtime_error when Tk cannot start, std::logic_error when one already exists.
  Interp();
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // The program's interpreter; throws std::logic_error when there is none.
  static Interp& get();
  static bool exists();

  // Calls one Tcl command with each argument passed as its own object (never pasted into a
  // script). Returns the result text; throws TclError (a std::runtime_error) with Tcl's message.
  std::string call(const std::vector<std::string>& words);
  // The same with typed words, returning the result object.
  Obj invoke(const std::vector<Obj>& words);
  // `words` followed by each option's name and value.
  Obj invoke(std::vector<Obj> words, const Options& options);
  template <class... Words>
  Obj cmd(Words&&... words) {
    return invoke(std::vector<Obj>{Obj(std::forward<Words>(words))...});
  }

  // Runs the event loop until the root window is destroyed.
  void main_loop();
  // Processes one event; with wait=false returns false at once when none is pending.
  bool do_one_event(bool wait = true);
  void update();
  void update_idletasks();

  // --- Commands --------------------------------------------------------------------------------
  // Registers fn as a new Tcl command and returns its unique name (for -command options and the
  // like). With an owner window path, the command is deleted when that window is destroyed;
  // otherwise it lives until delete_command or the end of the interpreter. `context` names the
  // callback in error reports.
  std::string create_command(std::function<void()> fn, std::string_view owner = {}, std::string_view context = {});
  // A command that takes the words Tcl appends (e.g. scroll fractions) and returns a result.
  std::string create_command_with_args(std::function<Obj(const std::vector<Obj>& args)> fn, std::string_view owner = {},
                                       std::string_view context = {});
  bool command_exists(const std::string& name);
  void delete_command(const std::string& name);

  // --- Bindings --------------------------------------------------------------------------------
  // Binds fn to `sequence` on a binding tag (a window path, a class such as "TButton", or
  // "all"). Without add, any binding this layer made for the pair before is replaced and its
  // command released. A binding on a window path is released with the window.
  void bind(const std::string& tag, const std::string& sequence, EventCallback fn, bool add = false);
  void unbind(const std::string& tag, const std::string& sequence);
  void bind_all(const std::string& sequence, EventCallback fn, bool add = false) {
    bind("all", sequence, std::move(fn), add);
  }
  void unbind_all(const std::string& sequence) { unbind("all", sequence); }
  // The mouse wheel on every platform: <MouseWheel> (delta in Event::delta) and the X11
  // buttons <Button-4> and <Button-5> (Event::num).
  void bind_wheel(const std::string& tag, EventCallback fn, bool add = false);
  void unbind_wheel(const std::string& tag);
  // `event generate window event ?option value ...?`, e.g. ("<<SAVE_AND_CLOSE>>"); also reaches
  // a window that was never mapped.
  void event_generate(const std::string& window, const std::string& event, const Options& options = {});

  // --- Timers ----------------------------------------------------------------------------------
  // fn runs once after `ms` milliseconds (timers due at the same time run in the order made).
  // With an owner window path, it does not run when that window is gone by then.
  TimerId after(int ms, std::function<void()> fn, std::string_view owner = {});
  // fn runs once when the event loop is next idle.
  TimerId after_idle(std::function<void()> fn, std::string_view owner = {});
  // Cancels a pending timer; an unknown or finished id is ignored.
  void after_cancel(TimerId id);
  bool timer_pending(TimerId id) const;
  // Timers and idle callbacks made here that have neither run nor been cancelled (a test waits
  // for the program to have nothing left to do by itself).
  std::size_t pending_timers() const;

  // --- Windows ---------------------------------------------------------------------------------
  // A weak token of an existing window; throws TclError for a path that names no window.
  WindowToken window_token(const std::string& path);
  // Keeps `object` alive until the window is destroyed (an icon's photo image, a helper state).
  void keep_with_window(const std::string& path, std::shared_ptr<void> object);
  bool window_exists(const std::string& path);
  int screen_width();
  int screen_height();

  // --- Threads and errors ----------------------------------------------------------------------
  // The FIFO hand-over for workers (copy it into the thread).
  Dispatcher dispatcher() const;
  bool on_tk_thread() const;

  // Called on the Tk thread with the context and the message of every exception caught at the
  // callback boundary and every Tcl background error. Default: none (the error is only logged).
  using ErrorHandler = std::function<void(const std::string& context, const std::string& message)>;
  void set_error_handler(ErrorHandler handler);
  // Logs the error and hands it to the handler (an exception of the handler is logged too).
  void report_error(const std::string& context, const std::string& message);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tvx::tk
