/*
 * Runs the program's single Tcl/Tk interpreter and ties C++ callbacks to it. Callbacks become
 * generated Tcl commands through add_command; command_proc runs them behind guarded, and bindings
 * are such commands with Tk's event fields as arguments. A WindowLife record, made when a window
 * is first referred to, collects what must go with that window, and window_event releases it on
 * destruction. Timers are held in a map by id until they fire or are cancelled. Evaluation goes
 * through Impl::invoke, which insists on the Tk thread and turns Tcl errors into TclError; other
 * threads come in through the dispatcher.
 */
#include "tk/interp.h"

#include <stdexcept>

#include "core/log.h"
#include "tk/interp_impl.h"

namespace tvx::tk {

namespace {

// Set once Tk has started and cleared at the very end of the destructor, so callbacks that run
// while the windows are being destroyed can still use Interp::get().
Interp* g_interp = nullptr;

// ---- commands -------------------------------------------------------------------------------

int command_proc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  // A copy keeps the entry alive while it runs: the callback may destroy its own window, which
  // deletes this very command.
  std::shared_ptr<CommandEntry> entry = *static_cast<std::shared_ptr<CommandEntry>*>(cd);
  // objv[0] is the command's own name and is left out: a call with objc 3 gives the callback two
  // arguments.
  std::vector<Obj> args;
  args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
  for (int i = 1; i < objc; ++i) args.push_back(Obj::adopt(objv[i]));
  Obj result;
  bool brk = false;
  const bool ok = entry->owner->guarded(entry->context.empty() ? entry->name : entry->context,
                                        [&] { result = entry->fn(args, brk); });
  // A failure has been reported already; raising a Tcl error as well would report it twice
  // (through the background-error handler) or abort Tk's own processing of the event.
  if (!ok) {
    Tcl_ResetResult(interp);
    return TCL_OK;
  }
  Tcl_SetObjResult(interp, result.get());
  // For a binding, TCL_BREAK makes Tk skip the bindings of the tags that follow; bind_event sets
  // brk from Event::stop.
  return brk ? TCL_BREAK : TCL_OK;
}

// Tcl calls this however the command goes: by name, by its window's end or with the interpreter.
// Taking the name off the window's list keeps that list to commands that still exist. Once
// `closing` is set the window map is left alone.
void command_deleted(ClientData cd) {
  auto* holder = static_cast<std::shared_ptr<CommandEntry>*>(cd);
  CommandEntry& entry = **holder;
  if (!entry.owner_path.empty() && entry.owner && !entry.owner->closing) {
    auto it = entry.owner->windows.find(entry.owner_path);
    if (it != entry.owner->windows.end()) std::erase(it->second->commands, entry.name);
  }
  // This drops only the command's own reference. If the callback is running, the copy in
  // command_proc keeps the entry until it returns.
  delete holder;
}

// ---- windows --------------------------------------------------------------------------------

void window_event(ClientData cd, XEvent* ev) {
  // StructureNotifyMask also brings resize, map and unmap events, which do not matter here.
  if (ev->type != DestroyNotify) return;
  auto* life = static_cast<WindowLife*>(cd);
  Interp::Impl* impl = life->owner;
  auto it = impl->windows.find(life->path);
  if (it == impl->windows.end() || it->second.get() != life) return;
  // The record leaves the map before anything is released. command_deleted then finds no window
  // under this path and cannot alter the command list walked below, while `owned` keeps the record
  // itself valid until the function returns.
  std::unique_ptr<WindowLife> owned = std::move(it->second);
  impl->windows.erase(it);
  Tk_DeleteEventHandler(owned->window, StructureNotifyMask, window_event, owned.get());
  // Tokens read dead from here on, before the commands are deleted. The release store pairs with
  // the acquire load in WindowToken::alive, which other threads may call.
  owned->alive->store(false, std::memory_order_release);
  // Only the bookkeeping goes here; the commands behind a window's own bindings are in its
  // `commands` list and are deleted next.
  for (auto b = impl->bindings.begin(); b != impl->bindings.end();) {
    if (b->first.first == owned->path) b = impl->bindings.erase(b);
    else ++b;
  }
  const std::vector<std::string> commands = std::move(owned->commands);
  for (const auto& name : commands) Tcl_DeleteCommand(impl->interp, name.c_str());
  // `kept` objects (photo images) go with `owned` here.
}

// ---- timers ---------------------------------------------------------------------------------

void run_timer(ClientData cd) {
  // Serves both timers and idle calls. The entry is taken out of the map before the callback runs,
  // so inside it timer_pending(id) is already false and after_cancel(id) does nothing, while
  // `owned` keeps the closure alive to the end.
  auto* t = static_cast<Timer*>(cd);
  Interp::Impl* impl = t->owner;
  auto it = impl->timers.find(t->id);
  if (it == impl->timers.end()) return;
  std::unique_ptr<Timer> owned = std::move(it->second);
  impl->timers.erase(it);
  // Destroying the owner window does not cancel its timers. They stay pending until due and are
  // dropped here without running.
  if (owned->has_target && !owned->target.alive()) return;
  impl->guarded(owned->idle ? "after idle callback" : "after callback", [&] { owned->fn(); });
}

// ---- events ---------------------------------------------------------------------------------

// The % codes a binding passes, in the order parse_event reads them. The binding script is our
// command name followed by these codes only; Tk quotes each substituted value as one word.
constexpr const char* kPercentCodes = " %W %T %x %y %X %Y %D %b %w %h %s %k %N %K %A %d";

int as_int(const Obj& o) {
  const std::string s = o.str();
  if (s.empty() || s == "??") return 0;
  try {
    return o.to_int();
  } catch (const TclError&) {
    return 0;
  }
}

std::string as_text(const Obj& o) {
  std::string s = o.str();
  return s == "??" ? std::string() : s;
}

Event parse_event(const std::vector<Obj>& a) {
  Event e;
  // One argument for each of the 16 codes in kPercentCodes. The indices below follow that order,
  // so a code added, removed or moved there needs the same change here; with fewer arguments the
  // event keeps its defaults.
  if (a.size() < 16) return e;
  e.widget = as_text(a[0]);
  e.type = as_int(a[1]);
  e.x = as_int(a[2]);
  e.y = as_int(a[3]);
  e.x_root = as_int(a[4]);
  e.y_root = as_int(a[5]);
  e.delta = as_int(a[6]);
  e.num = as_int(a[7]);
  e.width = as_int(a[8]);
  e.height = as_int(a[9]);
  e.state = as_int(a[10]);
  e.keycode = as_int(a[11]);
  e.keysym_num = as_int(a[12]);
  e.keysym = as_text(a[13]);
  e.char_text = as_text(a[14]);
  e.detail = as_text(a[15]);
  return e;
}

}  // namespace

// ---- Impl -----------------------------------------------------------------------------------

Interp::Impl& current_impl() { return Interp::get().impl(); }

// A Tcl interpreter may be used only by the thread that created it, so a call from elsewhere is a
// programming error and is stopped before it reaches Tcl.
void Interp::Impl::check_thread() const {
  if (Tcl_GetCurrentThread() != thread)
    throw std::logic_error("Tcl called outside the Tk thread: workers must post to the dispatcher");
}

// The words go to Tcl as separate objects and are not parsed as a script: spaces, `$` or brackets
// inside a word stay plain text. `words` must outlive the evaluation, since objv only borrows its
// pointers.
Obj Interp::Impl::invoke(const std::vector<Obj>& words) {
  check_thread();
  if (words.empty()) throw std::invalid_argument("Interp::invoke: no command given");
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const Obj& w : words) objv.push_back(w.get());
  const int rc = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  // The result has to be taken before the reset, which makes the interpreter let go of it. The
  // reset keeps an old result or error message from showing up in a later call.
  Obj result = Obj::adopt(Tcl_GetObjResult(interp));
  Tcl_ResetResult(interp);
  if (rc == TCL_ERROR) throw TclError(result.str());
  return result;
}

// Returns the window's record, creating it at first use; later calls for the same path get the
// same one until the window is destroyed. Throws TclError if there is no such window or the main
// window is gone.
WindowLife& Interp::Impl::life_of(const std::string& path) {
  check_thread();
  if (auto it = windows.find(path); it != windows.end()) return *it->second;
  Tk_Window main = Tk_MainWindow(interp);
  Tk_Window win = main ? Tk_NameToWindow(interp, path.c_str(), main) : nullptr;
  if (!win) {
    const std::string msg = Tcl_GetStringResult(interp);
    Tcl_ResetResult(interp);
    throw TclError(msg.empty() ? "bad window path name \"" + path + "\"" : msg);
  }
  auto life = std::make_unique<WindowLife>();
  life->owner = this;
  life->path = path;
  life->window = win;
  // Tk keeps the raw pointer. Moving the unique_ptr into the map leaves the record at the same
  // address, so the pointer holds until window_event removes the handler.
  Tk_CreateEventHandler(win, StructureNotifyMask, window_event, life.get());
  WindowLife& ref = *life;
  windows.emplace(path, std::move(life));
  return ref;
}

std::string Interp::Impl::add_command(std::function<Obj(const std::vector<Obj>&, bool&)> fn, std::string_view owner,
                                      std::string_view context) {
  check_thread();
  // Looked up before the command is made, so a bad owner path throws with nothing registered.
  WindowLife* life = owner.empty() ? nullptr : &life_of(std::string(owner));
  auto entry = std::make_shared<CommandEntry>();
  entry->owner = this;
  // Timers draw on the same counter. If next_id is 7, the command is "::tvx::cb7" and a timer made
  // next gets id 8.
  entry->name = "::tvx::cb" + std::to_string(next_id++);
  entry->owner_path = std::string(owner);
  entry->context = std::string(context);
  entry->fn = std::move(fn);
  // The heap-allocated shared_ptr belongs to the Tcl command and is freed by command_deleted.
  Tcl_CreateObjCommand(interp, entry->name.c_str(), command_proc, new std::shared_ptr<CommandEntry>(entry),
                       command_deleted);
  if (life) life->commands.push_back(entry->name);
  return entry->name;
}

// `key` is the event sequence under which the commands are remembered, and `owned` says that the
// tag is a window whose end should delete the command. Commands bound to other tags last until
// they are replaced or unbound.
void Interp::Impl::bind_event(std::vector<Obj> bind_words, const std::string& tag, const std::string& key, bool owned,
                              EventCallback fn, bool add, const std::string& context) {
  const std::string name = add_command(
      [fn = std::move(fn)](const std::vector<Obj>& args, bool& brk) {
        Event e = parse_event(args);
        fn(e);
        brk = e.stop;
        return Obj();
      },
      owned ? std::string_view(tag) : std::string_view(), context);
  // With add and a command named ::tvx::cb12, the script is "+::tvx::cb12 %W %T ..."; the leading
  // + tells Tk to append to the existing script instead of replacing it.
  bind_words.emplace_back((add ? "+" : "") + name + kPercentCodes);
  try {
    invoke(bind_words);
  } catch (...) {
    // Tk refused the binding, for example over a malformed sequence, so nothing would ever call
    // the new command. Earlier bindings and their commands are untouched.
    Tcl_DeleteCommand(interp, name.c_str());
    throw;
  }
  auto& names = bindings[{tag, key}];
  // Tk has just replaced the old script, so the commands it named can go. Deleting them only now
  // means that a failed bind leaves the old binding working.
  if (!add) {
    const std::vector<std::string> old = std::move(names);
    names.clear();
    for (const auto& n : old) Tcl_DeleteCommand(interp, n.c_str());
  }
  names.push_back(name);
}

void Interp::Impl::forget_bindings(const std::string& tag, const std::string& key) {
  auto it = bindings.find({tag, key});
  if (it == bindings.end()) return;
  const std::vector<std::string> old = std::move(it->second);
  bindings.erase(it);
  for (const auto& n : old) Tcl_DeleteCommand(interp, n.c_str());
}

// Exceptions from the error handler are logged and go no further: this can run inside a Tcl
// callback, where a C++ exception must not unwind through C frames. They are not handed to the
// handler again, which could fail the same way without end.
void Interp::Impl::report(const std::string& context, const std::string& message) {
  log->error("{}: {}", context, message);
  if (!on_error) return;
  try {
    on_error(context, message);
  } catch (const std::exception& e) {
    log->error("error handler failed on '{}': {}", context, e.what());
  } catch (...) {
    log->error("error handler failed on '{}'", context);
  }
}

// ---- Interp ---------------------------------------------------------------------------------

Interp::Interp() : impl_(std::make_unique<Impl>()) {
  if (g_interp) throw std::logic_error("Interp: the program has one Tcl interpreter, and it exists");
  impl_->log = get_logger("tk");
  // Tcl wants this called before the first interpreter is created; it sets up the library's own
  // state.
  Tcl_FindExecutable(nullptr);
  impl_->interp = Tcl_CreateInterp();
  // The constructing thread becomes the Tk thread that check_thread and the dispatcher refer to.
  impl_->thread = Tcl_GetCurrentThread();
  if (Tcl_Init(impl_->interp) != TCL_OK || Tk_Init(impl_->interp) != TCL_OK) {
    const std::string msg = Tcl_GetStringResult(impl_->interp);
    // A constructor that throws does not get its destructor run, so the interpreter is deleted
    // here, after its message has been copied.
    Tcl_DeleteInterp(impl_->interp);
    impl_->interp = nullptr;
    throw std::runtime_error("Tk could not start: " + msg);
  }
  g_interp = this;
  impl_->dispatch->thread = impl_->thread;
  impl_->dispatch->owner = impl_.get();
  Tcl_CreateNamespace(impl_->interp, "::tvx", nullptr, nullptr);
  // Errors of Tcl scripts run from the event loop (Tk's own bindings, library code) reach the
  // same report as C++ exceptions instead of Tk's default dialog.
  const std::string bg = impl_->add_command(
      [this](const std::vector<Obj>& args, bool&) {
        std::string trace;
        if (args.size() > 1) {
          try {
            const Obj key("-errorinfo");
            const auto opts = args[1].to_list();
            for (std::size_t i = 0; i + 1 < opts.size(); i += 2)
              if (opts[i].str() == key.str()) trace = opts[i + 1].str();
          } catch (const TclError&) {
          }
        }
        // An options list that cannot be read just leaves the trace empty, and the error itself is
        // still reported.
        if (!trace.empty()) impl_->log->debug("Tcl background error trace: {}", trace);
        impl_->report("Tcl background error", args.empty() ? std::string() : args[0].str());
        return Obj();
      },
      {}, "Tcl background error handler");
  impl_->invoke({"interp", "bgerror", "", bg});
  impl_->invoke({"ttk::style", "theme", "use", "clam"});
}

Interp::~Interp() {
  {
    // A post that holds the lock finishes queueing first and is removed by drop_posted_events; one
    // that comes later sees `open` false. Dispatcher copies may outlive this object because they
    // share the state.
    std::lock_guard lock(impl_->dispatch->mutex);
    impl_->dispatch->open = false;
    impl_->dispatch->owner = nullptr;
  }
  drop_posted_events();
  for (auto& [id, t] : impl_->timers) {
    // Tcl holds raw pointers to the Timer objects, so each call must be cancelled before the map
    // frees them.
    if (t->idle) Tcl_CancelIdleCall(run_timer, t.get());
    else Tcl_DeleteTimerHandler(t->token);
  }
  impl_->timers.clear();
  if (impl_->interp) {
    // Destroying the windows first runs their release steps while the interpreter is whole.
    if (Tk_MainWindow(impl_->interp)) {
      // Evaluated directly, not through invoke, so that a Tcl error here is ignored and does not
      // throw out of the destructor. The references taken below keep the words alive during the
      // evaluation.
      Tcl_Obj* words[2] = {Tcl_NewStringObj("destroy", -1), Tcl_NewStringObj(".", -1)};
      for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
      Tcl_EvalObjv(impl_->interp, 2, words, TCL_EVAL_GLOBAL);
      for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    }
    // Set only after the windows are gone, so their destruction still does its normal bookkeeping.
    // Deleting the interpreter then deletes the remaining commands, for which command_deleted just
    // frees the holder.
    impl_->closing = true;
    Tcl_DeleteInterp(impl_->interp);
  }
  g_interp = nullptr;
}

Interp& Interp::get() {
  if (!g_interp) throw std::logic_error("no Tcl interpreter exists");
  return *g_interp;
}

bool Interp::exists() { return g_interp != nullptr; }

std::string Interp::call(const std::vector<std::string>& words) {
  std::vector<Obj> objs(words.begin(), words.end());
  return impl_->invoke(objs).str();
}

Obj Interp::invoke(const std::vector<Obj>& words) { return impl_->invoke(words); }

// Options are appended as name and value words: an option -data with value 5 adds the two words
// "-data" and "5".
Obj Interp::invoke(std::vector<Obj> words, const Options& options) {
  for (const auto& [name, value] : options) {
    words.emplace_back(name);
    words.push_back(value);
  }
  return impl_->invoke(words);
}

// Sleeps in Tcl until an event, timer or idle call is due, and returns once the thread's last main
// window has been destroyed.
void Interp::main_loop() {
  impl_->check_thread();
  while (Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

// Without `wait` it returns false at once when nothing is ready; with it, it blocks until
// something has been handled.
bool Interp::do_one_event(bool wait) {
  impl_->check_thread();
  return Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0;
}

// This handles all waiting events, so posted closures, timers and bindings can run inside the
// call. update_idletasks runs idle calls only, and run_posted declines to run under it.
void Interp::update() { impl_->invoke({"update"}); }
void Interp::update_idletasks() { impl_->invoke({"update", "idletasks"}); }

// Returns the name to give Tk as a callback. With an owner the command goes when that window does;
// without one it stays until delete_command or the interpreter's end.
std::string Interp::create_command(std::function<void()> fn, std::string_view owner, std::string_view context) {
  return impl_->add_command(
      [fn = std::move(fn)](const std::vector<Obj>&, bool&) {
        fn();
        return Obj();
      },
      owner, context);
}

// What the function returns becomes the command's Tcl result, for widgets that ask their callback
// for a value.
std::string Interp::create_command_with_args(std::function<Obj(const std::vector<Obj>&)> fn, std::string_view owner,
                                             std::string_view context) {
  return impl_->add_command([fn = std::move(fn)](const std::vector<Obj>& args, bool&) { return fn(args); }, owner,
                            context);
}

bool Interp::command_exists(const std::string& name) {
  impl_->check_thread();
  Tcl_CmdInfo info;
  return Tcl_GetCommandInfo(impl_->interp, name.c_str(), &info) != 0;
}

void Interp::delete_command(const std::string& name) {
  impl_->check_thread();
  Tcl_DeleteCommand(impl_->interp, name.c_str());
}

void Interp::bind(const std::string& tag, const std::string& sequence, EventCallback fn, bool add) {
  impl_->check_thread();
  // Only the path of an existing window makes the command owned. For a class tag such as "Entry"
  // or for "all", no single window's end may remove it.
  const bool is_window = !tag.empty() && tag[0] == '.' && window_exists(tag);
  impl_->bind_event({"bind", tag, sequence}, tag, sequence, is_window, std::move(fn), add,
                    "binding " + sequence + " on " + tag);
}

// Tk's binding goes first, so no active script names a deleted command. Every callback added for
// this tag and sequence goes, not just the latest.
void Interp::unbind(const std::string& tag, const std::string& sequence) {
  impl_->invoke({"bind", tag, sequence, ""});
  impl_->forget_bindings(tag, sequence);
}

// Wheel turns arrive as <MouseWheel> with a delta, or on X11 as presses of button 4 or 5, so the
// callback has to look at both `delta` and `num`. Each binding gets its own copy of `fn`.
void Interp::bind_wheel(const std::string& tag, EventCallback fn, bool add) {
  bind(tag, "<MouseWheel>", fn, add);
  bind(tag, "<Button-4>", fn, add);
  bind(tag, "<Button-5>", std::move(fn), add);
}

void Interp::unbind_wheel(const std::string& tag) {
  unbind(tag, "<MouseWheel>");
  unbind(tag, "<Button-4>");
  unbind(tag, "<Button-5>");
}

void Interp::event_generate(const std::string& window, const std::string& event, const Options& options) {
  impl_->check_thread();
  // Tk drops events for a window that has no X window yet (one never mapped); make it, so that
  // an event such as <<SAVE_AND_CLOSE>> fired right after a window is built still arrives.
  if (Tk_Window main = Tk_MainWindow(impl_->interp)) {
    // A failed lookup leaves its message in the interpreter, so it is cleared; `event generate`
    // below then reports the bad window itself.
    if (Tk_Window win = Tk_NameToWindow(impl_->interp, window.c_str(), main)) Tk_MakeWindowExist(win);
    else Tcl_ResetResult(impl_->interp);
  }
  invoke({"event", "generate", window, event}, options);
}

TimerId Interp::after(int ms, std::function<void()> fn, std::string_view owner) {
  impl_->check_thread();
  auto t = std::make_unique<Timer>();
  t->owner = impl_.get();
  t->id = impl_->next_id++;
  t->fn = std::move(fn);
  if (!owner.empty()) {
    t->has_target = true;
    // This throws if the window does not exist, before any timer has been handed to Tcl.
    t->target = impl_->life_of(std::string(owner)).token();
  }
  // Tcl gets the raw pointer, which stays valid when the unique_ptr moves into the map. A negative
  // delay counts as 0.
  t->token = Tcl_CreateTimerHandler(ms < 0 ? 0 : ms, run_timer, t.get());
  const TimerId id = t->id;
  impl_->timers.emplace(id, std::move(t));
  return id;
}

TimerId Interp::after_idle(std::function<void()> fn, std::string_view owner) {
  impl_->check_thread();
  auto t = std::make_unique<Timer>();
  t->owner = impl_.get();
  t->id = impl_->next_id++;
  t->idle = true;
  t->fn = std::move(fn);
  if (!owner.empty()) {
    t->has_target = true;
    t->target = impl_->life_of(std::string(owner)).token();
  }
  // Runs once, when the event loop next has no events waiting or during update_idletasks.
  Tcl_DoWhenIdle(run_timer, t.get());
  const TimerId id = t->id;
  impl_->timers.emplace(id, std::move(t));
  return id;
}

// An id that has already fired or been cancelled is ignored. The Tcl side is cancelled before the
// erase frees the Timer it points to.
void Interp::after_cancel(TimerId id) {
  impl_->check_thread();
  auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return;
  if (it->second->idle) Tcl_CancelIdleCall(run_timer, it->second.get());
  else Tcl_DeleteTimerHandler(it->second->token);
  impl_->timers.erase(it);
}

bool Interp::timer_pending(TimerId id) const { return impl_->timers.count(id) != 0; }

std::size_t Interp::pending_timers() const { return impl_->timers.size(); }

// Must be called on the Tk thread, and throws if the window does not exist; the token itself may
// then be copied to other threads.
WindowToken Interp::window_token(const std::string& path) { return impl_->life_of(path).token(); }

// Holds a reference to the object until the window is destroyed, as a photo image shown in it
// needs.
void Interp::keep_with_window(const std::string& path, std::shared_ptr<void> object) {
  impl_->life_of(path).kept.push_back(std::move(object));
}

bool Interp::window_exists(const std::string& path) {
  // Once the main window is destroyed (the user closed it), Tk's commands answer only "application
  // has been destroyed": no window exists any more, and the teardown that follows asks this.
  if (!Tk_MainWindow(impl_->interp)) {
    Tcl_ResetResult(impl_->interp);
    return false;
  }
  return impl_->invoke({"winfo", "exists", path}).to_bool();
}

int Interp::screen_width() { return impl_->invoke({"winfo", "screenwidth", "."}).to_int(); }
int Interp::screen_height() { return impl_->invoke({"winfo", "screenheight", "."}).to_int(); }

Dispatcher Interp::dispatcher() const { return Dispatcher(impl_->dispatch); }

bool Interp::on_tk_thread() const { return Tcl_GetCurrentThread() == impl_->thread; }

void Interp::set_error_handler(ErrorHandler handler) { impl_->on_error = std::move(handler); }

void Interp::report_error(const std::string& context, const std::string& message) { impl_->report(context, message); }

}  // namespace tvx::tk
