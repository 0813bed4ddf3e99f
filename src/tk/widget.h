#pragma once
// The base of every widget class: a handle on a Tk window by its path name.
//
// A Widget is a cheap, copyable handle; the Tk window lives until destroy() (or its parent's
// destruction), not until the handle goes. Commands, bindings, timers and kept objects that a
// widget registers are released when its window is destroyed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tk/interp.h"

namespace tvx::tk {

class Widget {
 public:
  Widget() = default;  // refers to no window
  // A handle on an existing window (e.g. one Tk made itself); the path is not checked.
  static Widget from_path(std::string path);

  const std::string& path() const { return path_; }
  bool valid() const { return !path_.empty(); }
  bool operator==(const Widget& other) const { return path_ == other.path_; }

  // `path word...`, e.g. w.cmd("insert", "end", text).
  template <class... Words>
  Obj cmd(Words&&... words) const {
    return call(std::vector<Obj>{Obj(std::forward<Words>(words))...});
  }
  Obj call(std::vector<Obj> words, const Options& options = {}) const;

  void configure(const Options& options) const;
  Obj cget(const std::string& option) const;
  std::string cget_str(const std::string& option) const { return cget(option).str(); }

  // Geometry managers.
  void grid(const Options& options = {}) const;
  void grid_remove() const;
  void grid_forget() const;
  void grid_columnconfigure(int index, const Options& options) const;
  void grid_rowconfigure(int index, const Options& options) const;
  void pack(const Options& options = {}) const;
  void pack_forget() const;
  void place(const Options& options) const;
  void place_forget() const;

  // Bindings on this window (released with it). See Interp::bind.
  void bind(const std::string& sequence, EventCallback fn, bool add = false) const;
  void unbind(const std::string& sequence) const;
  void bind_wheel(EventCallback fn, bool add = false) const;
  void event_generate(const std::string& event, const Options& options = {}) const;

  // A Tcl command owned by this window, for options such as -command.
  std::string command(std::function<void()> fn, std::string_view context = {}) const;
  std::string command_with_args(std::function<Obj(const std::vector<Obj>&)> fn, std::string_view context = {}) const;
  // Timers that do nothing once this window is gone.
  TimerId after(int ms, std::function<void()> fn) const;
  TimerId after_idle(std::function<void()> fn) const;
  // Keeps `object` alive as long as the window.
  void keep(std::shared_ptr<void> object) const;
  WindowToken token() const;

  void destroy() const;  // no-op when the window is gone already
  bool exists() const;

  // winfo queries.
  int winfo_width() const;
  int winfo_height() const;
  int winfo_reqwidth() const;
  int winfo_reqheight() const;
  int winfo_rootx() const;
  int winfo_rooty() const;
  int winfo_x() const;
  int winfo_y() const;
  bool winfo_ismapped() const;
  bool winfo_viewable() const;
  std::string winfo_class() const;
  std::string winfo_manager() const;
  Widget winfo_parent() const;
  Widget winfo_toplevel() const;
  std::vector<Widget> winfo_children() const;

  void focus_set() const;
  void focus_force() const;
  void grab_set() const;
  void grab_release() const;
  void lift() const;  // `raise`
  void lower() const;

 protected:
  // Creates a new window: `tk_command parent.name options...`. An empty name picks a unique one.
  Widget(const Widget& parent, const char* tk_command, const Options& options, std::string_view name);
  explicit Widget(std::string path) : path_(std::move(path)) {}
  static Interp& tcl() { return Interp::get(); }
  std::string path_;
};

// The path of the window that has the keyboard focus, "" for none.
std::string focus_get();
// The path of the window holding the input grab, "" for none.
std::string grab_current();

}  // namespace tvx::tk
