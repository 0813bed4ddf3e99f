/*
 * Turns method calls on a window handle into Tcl commands that name the window by its path.
 * Creating a widget composes the path, stores it and runs the Tk creation command. After that
 * call() puts the path in front of a subcommand, while geometry, winfo, focus and stacking
 * requests hand it to Tk's own commands as an argument. Bindings, callbacks, timers and kept
 * objects go to the interpreter with the path, which ties them to the window. A handle holds
 * nothing but the path, so its copies act on the same window.
 */
#include "tk/widget.h"

#include <atomic>

namespace tvx::tk {

namespace {

// A given name is used as it stands. An empty one becomes "!", the last part of the command and a
// number, so "ttk::button" under ".f" may give ".f.!button7". One counter serves every widget kind
// and parent, so generated names do not repeat.
std::string child_path(const Widget& parent, const char* tk_command, std::string_view name) {
  static std::uint64_t counter = 0;
  std::string leaf(name);
  if (leaf.empty()) {
    std::string_view kind(tk_command);
    if (auto pos = kind.rfind(':'); pos != std::string_view::npos) kind.remove_prefix(pos + 1);
    leaf = "!" + std::string(kind) + std::to_string(++counter);
  }
  const std::string& p = parent.path();
  // The root path is itself ".", so its child must be ".ok" and not "..ok"; below ".f" the same
  // leaf gives ".f.ok".
  return (p == "." ? std::string() : p) + "." + leaf;
}

}  // namespace

Widget Widget::from_path(std::string path) { return Widget(std::move(path)); }

Widget::Widget(const Widget& parent, const char* tk_command, const Options& options, std::string_view name)
    : path_(child_path(parent, tk_command, name)) {
  tcl().invoke({tk_command, path_}, options);
}

// The path goes first because Tk names a widget's command after its window: {"see", "end"} on ".t"
// runs as .t see end.
Obj Widget::call(std::vector<Obj> words, const Options& options) const {
  words.insert(words.begin(), Obj(path_));
  return tcl().invoke(std::move(words), options);
}

void Widget::configure(const Options& options) const { call({"configure"}, options); }
Obj Widget::cget(const std::string& option) const { return cmd("cget", option); }

void Widget::grid(const Options& options) const { tcl().invoke({"grid", path_}, options); }
// Tk remembers the cell options here, so a later grid() without options puts the window back;
// after grid_forget() they are lost.
void Widget::grid_remove() const { tcl().cmd("grid", "remove", path_); }
void Widget::grid_forget() const { tcl().cmd("grid", "forget", path_); }
void Widget::grid_columnconfigure(int index, const Options& options) const {
  tcl().invoke({"grid", "columnconfigure", path_, index}, options);
}
void Widget::grid_rowconfigure(int index, const Options& options) const {
  tcl().invoke({"grid", "rowconfigure", path_, index}, options);
}
void Widget::pack(const Options& options) const { tcl().invoke({"pack", path_}, options); }
void Widget::pack_forget() const { tcl().cmd("pack", "forget", path_); }
void Widget::place(const Options& options) const { tcl().invoke({"place", path_}, options); }
void Widget::place_forget() const { tcl().cmd("place", "forget", path_); }

void Widget::bind(const std::string& sequence, EventCallback fn, bool add) const {
  tcl().bind(path_, sequence, std::move(fn), add);
}
void Widget::unbind(const std::string& sequence) const { tcl().unbind(path_, sequence); }
void Widget::bind_wheel(EventCallback fn, bool add) const { tcl().bind_wheel(path_, std::move(fn), add); }
void Widget::event_generate(const std::string& event, const Options& options) const {
  tcl().event_generate(path_, event, options);
}

// The window's path is passed along as the owner, and also serves as the context when the caller
// gives none.
std::string Widget::command(std::function<void()> fn, std::string_view context) const {
  return tcl().create_command(std::move(fn), path_, context.empty() ? std::string_view(path_) : context);
}
std::string Widget::command_with_args(std::function<Obj(const std::vector<Obj>&)> fn, std::string_view context) const {
  return tcl().create_command_with_args(std::move(fn), path_, context.empty() ? std::string_view(path_) : context);
}
TimerId Widget::after(int ms, std::function<void()> fn) const { return tcl().after(ms, std::move(fn), path_); }
TimerId Widget::after_idle(std::function<void()> fn) const { return tcl().after_idle(std::move(fn), path_); }
void Widget::keep(std::shared_ptr<void> object) const { tcl().keep_with_window(path_, std::move(object)); }
WindowToken Widget::token() const { return tcl().window_token(path_); }

void Widget::destroy() const {
  if (exists()) tcl().cmd("destroy", path_);
}
// valid() comes first so that an empty handle answers false without asking Tk; destroy() relies on
// this too.
bool Widget::exists() const { return valid() && tcl().window_exists(path_); }

// Tk reports a width and height of 1 until the window has been laid out; the reqwidth and
// reqheight queries give the size it asks for.
int Widget::winfo_width() const { return tcl().cmd("winfo", "width", path_).to_int(); }
int Widget::winfo_height() const { return tcl().cmd("winfo", "height", path_).to_int(); }
int Widget::winfo_reqwidth() const { return tcl().cmd("winfo", "reqwidth", path_).to_int(); }
int Widget::winfo_reqheight() const { return tcl().cmd("winfo", "reqheight", path_).to_int(); }
int Widget::winfo_rootx() const { return tcl().cmd("winfo", "rootx", path_).to_int(); }
int Widget::winfo_rooty() const { return tcl().cmd("winfo", "rooty", path_).to_int(); }
int Widget::winfo_x() const { return tcl().cmd("winfo", "x", path_).to_int(); }
int Widget::winfo_y() const { return tcl().cmd("winfo", "y", path_).to_int(); }
bool Widget::winfo_ismapped() const { return tcl().cmd("winfo", "ismapped", path_).to_bool(); }
bool Widget::winfo_viewable() const { return tcl().cmd("winfo", "viewable", path_).to_bool(); }
std::string Widget::winfo_class() const { return tcl().cmd("winfo", "class", path_).str(); }
std::string Widget::winfo_manager() const { return tcl().cmd("winfo", "manager", path_).str(); }
// The root has no parent: Tk answers "", and the handle returned is then not valid().
Widget Widget::winfo_parent() const { return Widget(tcl().cmd("winfo", "parent", path_).str()); }
Widget Widget::winfo_toplevel() const { return Widget(tcl().cmd("winfo", "toplevel", path_).str()); }
std::vector<Widget> Widget::winfo_children() const {
  std::vector<Widget> out;
  // The path constructor is protected, so the Widget is built here; emplace_back could not reach
  // it.
  for (auto& p : tcl().cmd("winfo", "children", path_).to_strings()) out.push_back(Widget(std::move(p)));
  return out;
}

void Widget::focus_set() const { tcl().cmd("focus", path_); }
void Widget::focus_force() const { tcl().cmd("focus", "-force", path_); }
void Widget::grab_set() const { tcl().cmd("grab", "set", path_); }
void Widget::grab_release() const { tcl().cmd("grab", "release", path_); }
void Widget::lift() const { tcl().cmd("raise", path_); }
void Widget::lower() const { tcl().cmd("lower", path_); }

std::string focus_get() { return Interp::get().cmd("focus").str(); }
std::string grab_current() { return Interp::get().cmd("grab", "current").str(); }

}  // namespace tvx::tk
