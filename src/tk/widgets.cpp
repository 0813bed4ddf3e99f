/*
 * Implements the widget operations that need more than one plain subcommand: converting lists and
 * coordinates, leaving out optional words, and replacing callbacks. Most methods build Tcl words
 * and send them through cmd() or call() on the widget's own command, while the Toplevel methods go
 * through wm with the path as an argument. Item and tag bindings go straight to the interpreter's
 * implementation, because their target is a part of the widget and not the window. Replacing a
 * callback follows a fixed order: read the old command, install the new one, then delete the old.
 */
#include "tk/widgets.h"

#include "tk/interp_impl.h"

namespace tvx::tk {

namespace {

// Packs the coordinates into a single Tcl list word, which the canvas accepts in place of separate
// numbers, so {0, 0, 10, 5} stays one argument ahead of any options.
Obj coord_list(const std::vector<double>& coords) {
  std::vector<Obj> items(coords.begin(), coords.end());
  return Obj::list(items);
}

std::vector<double> to_doubles(const Obj& list) {
  std::vector<double> out;
  for (const Obj& o : list.to_list()) out.push_back(o.to_double());
  return out;
}

}  // namespace

void Invokable::on_command(std::function<void()> fn) const {
  // The previous command (if this layer made it) is released, so repeated calls do not pile up.
  const std::string old = cget_str("-command");
  // The new command is in place before the old one is deleted, so the widget does not point at a
  // missing command in between, and a failed configure leaves the old one working.
  configure({{"-command", command(std::move(fn), path_ + " -command")}});
  // rfind with position 0 is a starts-with test. A command set by other means, or an empty option,
  // fails it and is left alone.
  if (old.rfind("::tvx::cb", 0) == 0) tcl().delete_command(old);
}

void TextField::set(const std::string& text) const {
  // ttk fields refuse edits in the readonly and disabled states; lift them for the change.
  const bool locked = cmd("instate", "readonly").to_bool() || cmd("instate", "disabled").to_bool();
  Obj saved;
  // The state subcommand returns the flags that undo its change, such as "readonly" for a
  // read-only field, so passing the result back below restores exactly what was lifted.
  if (locked) saved = cmd("state", "!readonly !disabled");
  cmd("delete", 0, "end");
  cmd("insert", 0, text);
  if (locked) cmd("state", saved);
}

int Canvas::create(const std::string& type, const std::vector<double>& coords, const Options& options) const {
  return call({"create", type, coord_list(coords)}, options).to_int();
}

std::vector<double> Canvas::coords(const Obj& item) const { return to_doubles(cmd("coords", item)); }

void Canvas::set_coords(const Obj& item, const std::vector<double>& coords) const {
  cmd("coords", item, coord_list(coords));
}

// Tk answers with an empty list when nothing matches or the items have no extent; that becomes
// nullopt.
std::optional<std::array<int, 4>> Canvas::bbox(const Obj& item) const {
  const auto v = cmd("bbox", item).to_list();
  if (v.size() != 4) return std::nullopt;
  return std::array<int, 4>{v[0].to_int(), v[1].to_int(), v[2].to_int(), v[3].to_int()};
}

std::vector<int> Canvas::find_all() const {
  std::vector<int> out;
  for (const Obj& o : cmd("find", "all").to_list()) out.push_back(o.to_int());
  return out;
}

// Widget::bind covers the whole window, so this builds the canvas's own bind subcommand instead.
// The text "item 3 <Enter>" tells this binding apart from those for other items or sequences.
void Canvas::tag_bind(const Obj& item, const std::string& sequence, EventCallback fn) const {
  current_impl().bind_event({path_, "bind", item, sequence}, path_, "item " + item.str() + " " + sequence, true,
                            std::move(fn), false, "canvas binding " + sequence + " on " + path_);
}

// Without a tags word Tk gives the new text the tags found on both sides of the insertion point,
// whereas an explicit empty list would give it none. An empty tags argument therefore means the
// former.
void Text::insert(const Obj& index, const std::string& text, const Obj& tags) const {
  if (tags.empty()) cmd("insert", index, text);
  else cmd("insert", index, text, tags);
}

// An empty answer counts as 0, since to_int() could not read it. The result is negative when last
// lies before first.
int Text::count(const std::string& option, const Obj& first, const Obj& last) const {
  const Obj r = cmd("count", option, first, last);
  return r.empty() ? 0 : r.to_int();
}

// Each item becomes its own word, so "a b" stays one entry, and {"a b", "c"} adds two. With no
// items the command adds nothing.
void Listbox::insert(const Obj& index, const std::vector<std::string>& items) const {
  std::vector<Obj> words{"insert", index};
  words.insert(words.end(), items.begin(), items.end());
  call(words);
}

void Listbox::erase(const Obj& first, const Obj& last) const {
  if (last.empty()) cmd("delete", first);
  else cmd("delete", first, last);
}

std::vector<int> Listbox::curselection() const {
  std::vector<int> out;
  for (const Obj& o : cmd("curselection").to_list()) out.push_back(o.to_int());
  return out;
}

// A negative last selects the single entry first. Entries selected earlier stay selected; call
// selection_clear() to start afresh.
void Listbox::selection_set(int first, int last) const {
  if (last < 0) cmd("selection", "set", first);
  else cmd("selection", "set", first, last);
}

// The callback belongs to the menu window and not to the entry. The caller's options come after
// the built-in ones, and Tk lets the later of two equal options win, so a "-label" in options
// overrides label. The other add methods use the same order.
void Menu::add_command(const std::string& label, std::function<void()> fn, const Options& options) const {
  Options all{{"-label", label}, {"-command", command(std::move(fn), path_ + " entry " + label)}};
  all.insert(all.end(), options.begin(), options.end());
  call({"add", "command"}, all);
}

void Menu::add_cascade(const std::string& label, const Menu& submenu, const Options& options) const {
  Options all{{"-label", label}, {"-menu", submenu.path()}};
  all.insert(all.end(), options.begin(), options.end());
  call({"add", "cascade"}, all);
}

// The entry stores the variable's name, not the object, so a Variable passed by name() must
// outlive its use here.
void Menu::add_checkbutton(const std::string& label, const std::string& variable, const Options& options) const {
  Options all{{"-label", label}, {"-variable", variable}};
  all.insert(all.end(), options.begin(), options.end());
  call({"add", "checkbutton"}, all);
}

void Menu::add_radiobutton(const std::string& label, const std::string& variable, const Obj& value,
                           const Options& options) const {
  Options all{{"-label", label}, {"-variable", variable}, {"-value", value}};
  all.insert(all.end(), options.begin(), options.end());
  call({"add", "radiobutton"}, all);
}

// For an empty menu Tk answers "none", which is not a number; with three entries the result is 2.
int Menu::last_index() const {
  const Obj r = cmd("index", "end");
  return r.str() == "none" ? -1 : r.to_int();
}

void Menu::popup(int x, int y) const { tcl().cmd("tk_popup", path_, x, y); }

void Toplevel::title(const std::string& text) const { tcl().cmd("wm", "title", path_, text); }
std::string Toplevel::title() const { return tcl().cmd("wm", "title", path_).str(); }
void Toplevel::geometry(const std::string& spec) const { tcl().cmd("wm", "geometry", path_, spec); }
std::string Toplevel::geometry() const { return tcl().cmd("wm", "geometry", path_).str(); }
void Toplevel::state(const std::string& state) const { tcl().cmd("wm", "state", path_, state); }
std::string Toplevel::state() const { return tcl().cmd("wm", "state", path_).str(); }
void Toplevel::withdraw() const { tcl().cmd("wm", "withdraw", path_); }
void Toplevel::deiconify() const { tcl().cmd("wm", "deiconify", path_); }
void Toplevel::attributes(const Options& options) const { tcl().invoke({"wm", "attributes", path_}, options); }
Obj Toplevel::attribute(const std::string& option) const { return tcl().cmd("wm", "attributes", path_, option); }
void Toplevel::overrideredirect(bool on) const { tcl().cmd("wm", "overrideredirect", path_, on); }
bool Toplevel::overrideredirect() const { return tcl().cmd("wm", "overrideredirect", path_).to_bool(); }
void Toplevel::transient(const Widget& master) const { tcl().cmd("wm", "transient", path_, master.path()); }
std::string Toplevel::transient() const { return tcl().cmd("wm", "transient", path_).str(); }
void Toplevel::resizable(bool width, bool height) const { tcl().cmd("wm", "resizable", path_, width, height); }
void Toplevel::minsize(int width, int height) const { tcl().cmd("wm", "minsize", path_, width, height); }

void Toplevel::maxsize(int width, int height) const { tcl().cmd("wm", "maxsize", path_, width, height); }

std::pair<int, int> Toplevel::maxsize() const {
  const std::vector<Obj> size = tcl().cmd("wm", "maxsize", path_).to_list();
  if (size.size() != 2) throw TclError("wm maxsize gave no width and height");
  return {size[0].to_int(), size[1].to_int()};
}

// Replaces the handler in the same order as Invokable::on_command. For WM_DELETE_WINDOW, fn must
// call destroy() itself if the window is to close.
void Toplevel::protocol(const std::string& name, std::function<void()> fn) const {
  const std::string old = tcl().cmd("wm", "protocol", path_, name).str();
  tcl().cmd("wm", "protocol", path_, name, command(std::move(fn), path_ + " " + name));
  if (old.rfind("::tvx::cb", 0) == 0) tcl().delete_command(old);
}

void Toplevel::iconphoto(const Photo& photo, bool as_default) const {
  if (as_default) tcl().cmd("wm", "iconphoto", path_, "-default", photo.name());
  else tcl().cmd("wm", "iconphoto", path_, photo.name());
  keep(photo.lifetime());
}

void Toplevel::iconbitmap(const std::string& file) const { tcl().cmd("wm", "iconbitmap", path_, file); }
// Callbacks and timers can run before this returns, so state read earlier may have changed.
void Toplevel::wait_visibility() const { tcl().cmd("tkwait", "visibility", path_); }

Toplevel root() { return Toplevel::from_path("."); }

namespace ttk {

void Combobox::on_selected(std::function<void()> fn) const {
  bind("<<ComboboxSelected>>", [fn = std::move(fn)](Event&) { fn(); });
}

// With fewer than two numbers the whole content is taken as visible, 0.0 to 1.0.
std::array<double, 2> Scrollbar::get() const {
  const auto v = cmd("get").to_list();
  if (v.size() < 2) return {0.0, 1.0};
  return {v[0].to_double(), v[1].to_double()};
}

// With view ".t" and bar ".s", the view runs .s set 0.0 0.4 when its visible part changes, and
// dragging the bar runs .t yview moveto 0.3. No C++ callback is involved, so there is nothing to
// release.
void link_scrollbar(const Widget& view, const Scrollbar& bar, bool vertical) {
  // Command prefixes as lists: Tk appends its arguments to them as separate words.
  view.configure({{vertical ? "-yscrollcommand" : "-xscrollcommand", Obj::list({bar.path(), "set"})}});
  bar.configure({{"-command", Obj::list({view.path(), vertical ? "yview" : "xview"})}});
}

// Tk makes up the id unless the options carry "-id".
std::string Treeview::insert(const std::string& parent, const Obj& index, const Options& options) const {
  return call({"insert", parent, index}, options).str();
}

void Treeview::tag_bind(const std::string& tag, const std::string& sequence, EventCallback fn) const {
  current_impl().bind_event({path_, "tag", "bind", tag, sequence}, path_, "tag " + tag + " " + sequence, true,
                            std::move(fn), false, "tree binding " + sequence + " on " + path_);
}

}  // namespace ttk

}  // namespace tvx::tk
