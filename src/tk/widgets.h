#pragma once
// The widget classes, named as in Tk: tk::Label is the plain label, tk::ttk::Label the themed
// one. Constructors take the parent, the options and optionally the window's own name:
//   ttk::Button ok(frame, {{"-text", tr("btn_ok")}, {"-style", "nav_not_selected.TButton"}});
//   ok.on_command([&] { save(); });
//   ok.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}});
// What a class does not wrap is one cmd() away: tree.cmd("tag", "has", tag, item).
//
// The classes cannot be copy-constructed: `ttk::Frame inner(outer)` must make a new frame inside
// `outer`, and with a copy constructor C++ would silently pick the copy instead. To share a
// handle, copy it as a Widget (or keep the path); moving and assigning work as usual.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tk/photo.h"
#include "tk/widget.h"

// Copy construction deleted (see above), the rest of a value type kept.
#define TVX_TK_WIDGET_HANDLE(Class)         \
  Class(const Class&) = delete;             \
  Class(Class&&) = default;                 \
  Class& operator=(const Class&) = default; \
  Class& operator=(Class&&) = default;

namespace tvx::tk {

// --- Shared behaviour ----------------------------------------------------------------------------

// Widgets with a -command option and an invoke subcommand.
class Invokable : public Widget {
 public:
  using Widget::Widget;
  // Sets -command to fn (the command is released with the widget; a new one replaces it).
  void on_command(std::function<void()> fn) const;
  Obj invoke() const { return cmd("invoke"); }
};

// Widgets holding an editable line of text (entry, combobox, spinbox).
class TextField : public Widget {
 public:
  using Widget::Widget;
  std::string get() const { return cmd("get").str(); }
  // Replaces the whole text (also in a read-only field, whose state is restored).
  void set(const std::string& text) const;
  void insert(const Obj& index, const std::string& text) const { cmd("insert", index, text); }
  void erase(const Obj& first, const Obj& last = Obj("end")) const { cmd("delete", first, last); }
};

// --- Plain Tk widgets ----------------------------------------------------------------------------

class Frame : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Frame)
  Frame(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "frame", options, name) {}
};

class Label : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Label)
  Label(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "label", options, name) {}
};

class Button : public Invokable {
 public:
  TVX_TK_WIDGET_HANDLE(Button)
  Button(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Invokable(parent, "button", options, name) {}
};

class Canvas : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Canvas)
  Canvas(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "canvas", options, name) {}
  // `create type coords... options...`; returns the item id.
  int create(const std::string& type, const std::vector<double>& coords, const Options& options = {}) const;
  int create_line(const std::vector<double>& coords, const Options& options = {}) const {
    return create("line", coords, options);
  }
  int create_rectangle(double x1, double y1, double x2, double y2, const Options& options = {}) const {
    return create("rectangle", {x1, y1, x2, y2}, options);
  }
  int create_oval(double x1, double y1, double x2, double y2, const Options& options = {}) const {
    return create("oval", {x1, y1, x2, y2}, options);
  }
  int create_text(double x, double y, const Options& options = {}) const { return create("text", {x, y}, options); }
  int create_image(double x, double y, const Options& options = {}) const { return create("image", {x, y}, options); }
  int create_window(double x, double y, const Options& options = {}) const { return create("window", {x, y}, options); }
  std::vector<double> coords(const Obj& item) const;
  void set_coords(const Obj& item, const std::vector<double>& coords) const;
  void itemconfigure(const Obj& item, const Options& options) const { call({"itemconfigure", item}, options); }
  Obj itemcget(const Obj& item, const std::string& option) const { return cmd("itemcget", item, option); }
  void move(const Obj& item, double dx, double dy) const { cmd("move", item, dx, dy); }
  void erase(const Obj& item) const { cmd("delete", item); }  // `delete`
  // The bounding box (x1, y1, x2, y2) of the items, none when they have no extent.
  std::optional<std::array<int, 4>> bbox(const Obj& item) const;
  std::vector<int> find_all() const;
  double canvasx(double screen_x) const { return cmd("canvasx", screen_x).to_double(); }
  double canvasy(double screen_y) const { return cmd("canvasy", screen_y).to_double(); }
  void xview_moveto(double fraction) const { cmd("xview", "moveto", fraction); }
  void yview_moveto(double fraction) const { cmd("yview", "moveto", fraction); }
  void yview_scroll(int number, const std::string& what = "units") const { cmd("yview", "scroll", number, what); }
  void xview_scroll(int number, const std::string& what = "units") const { cmd("xview", "scroll", number, what); }
  // Binds fn to events on the items with this tag or id (released with the canvas).
  void tag_bind(const Obj& item, const std::string& sequence, EventCallback fn) const;
};

class Text : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Text)
  Text(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "text", options, name) {}
  void insert(const Obj& index, const std::string& text, const Obj& tags = Obj()) const;
  std::string get(const Obj& first = Obj("1.0"), const Obj& last = Obj("end-1c")) const {
    return cmd("get", first, last).str();
  }
  void erase(const Obj& first, const Obj& last = Obj("end")) const { cmd("delete", first, last); }
  void see(const Obj& index) const { cmd("see", index); }
  void tag_configure(const std::string& tag, const Options& options) const { call({"tag", "configure", tag}, options); }
  // `count -option first last`, e.g. count("-displaylines", "1.0", "end").
  int count(const std::string& option, const Obj& first, const Obj& last) const;
  std::string index(const Obj& index) const { return cmd("index", index).str(); }
};

class Listbox : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Listbox)
  Listbox(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "listbox", options, name) {}
  void insert(const Obj& index, const std::vector<std::string>& items) const;
  std::string get(int index) const { return cmd("get", index).str(); }
  std::vector<std::string> get_all() const { return cmd("get", 0, "end").to_strings(); }
  int size() const { return cmd("size").to_int(); }
  void erase(const Obj& first, const Obj& last = Obj()) const;
  std::vector<int> curselection() const;
  void selection_set(int first, int last = -1) const;
  void selection_clear() const { cmd("selection", "clear", 0, "end"); }
  void itemconfigure(int index, const Options& options) const { call({"itemconfigure", index}, options); }
  void see(int index) const { cmd("see", index); }
};

class Menu : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Menu)
  Menu(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "menu", options, name) {}
  void add_command(const std::string& label, std::function<void()> fn, const Options& options = {}) const;
  void add_separator() const { cmd("add", "separator"); }
  void add_cascade(const std::string& label, const Menu& submenu, const Options& options = {}) const;
  void add_checkbutton(const std::string& label, const std::string& variable, const Options& options = {}) const;
  void add_radiobutton(const std::string& label, const std::string& variable, const Obj& value,
                       const Options& options = {}) const;
  void entryconfigure(const Obj& index, const Options& options) const { call({"entryconfigure", index}, options); }
  Obj entrycget(const Obj& index, const std::string& option) const { return cmd("entrycget", index, option); }
  void invoke(const Obj& index) const { cmd("invoke", index); }
  void erase(const Obj& first, const Obj& last = Obj("end")) const { cmd("delete", first, last); }
  // The index of the last entry, -1 when the menu is empty.
  int last_index() const;
  void post(int x, int y) const { cmd("post", x, y); }
  void unpost() const { cmd("unpost"); }
  void popup(int x, int y) const;  // tk_popup
};

class Toplevel : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Toplevel)
  Toplevel(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "toplevel", options, name) {}
  // A handle on an existing toplevel, e.g. the root ".".
  static Toplevel from_path(std::string path) { return Toplevel(std::move(path)); }

  // wm, in the order the windows use it.
  void title(const std::string& text) const;
  std::string title() const;
  void geometry(const std::string& spec) const;  // "900x600", "+100+100"
  std::string geometry() const;
  void state(const std::string& state) const;  // "normal", "withdrawn", "iconic", "zoomed"
  std::string state() const;
  void withdraw() const;
  void deiconify() const;
  void attributes(const Options& options) const;  // {{"-topmost", 1}, {"-alpha", 0.9}}
  Obj attribute(const std::string& option) const;
  void overrideredirect(bool on) const;
  bool overrideredirect() const;
  void transient(const Widget& master) const;
  std::string transient() const;  // the master's path, "" for none
  void resizable(bool width, bool height) const;
  void minsize(int width, int height) const;
  // `wm maxsize`: the largest size the window may take; its content shrinks to fit.
  void maxsize(int width, int height) const;
  std::pair<int, int> maxsize() const;
  // `wm protocol window name command`: fn runs instead of the default (WM_DELETE_WINDOW destroys).
  void protocol(const std::string& name, std::function<void()> fn) const;
  // Sets the window's icon (and, with as_default, the icon of later toplevels); the image is kept
  // alive as long as this window.
  void iconphoto(const Photo& photo, bool as_default = false) const;
  void iconbitmap(const std::string& file) const;
  // Waits (running the event loop) until the window is visible.
  void wait_visibility() const;

 protected:
  explicit Toplevel(std::string path) : Widget(std::move(path)) {}
};

// The root window ".".
Toplevel root();

namespace ttk {

class Frame : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Frame)
  Frame(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::frame", options, name) {}
};

class Labelframe : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Labelframe)
  Labelframe(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::labelframe", options, name) {}
};

class Label : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Label)
  Label(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::label", options, name) {}
};

class Separator : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Separator)
  Separator(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::separator", options, name) {}
};

class Button : public Invokable {
 public:
  TVX_TK_WIDGET_HANDLE(Button)
  Button(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Invokable(parent, "ttk::button", options, name) {}
};

class Checkbutton : public Invokable {
 public:
  TVX_TK_WIDGET_HANDLE(Checkbutton)
  Checkbutton(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Invokable(parent, "ttk::checkbutton", options, name) {}
};

class Radiobutton : public Invokable {
 public:
  TVX_TK_WIDGET_HANDLE(Radiobutton)
  Radiobutton(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Invokable(parent, "ttk::radiobutton", options, name) {}
};

class Menubutton : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Menubutton)
  Menubutton(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::menubutton", options, name) {}
};

class Entry : public TextField {
 public:
  TVX_TK_WIDGET_HANDLE(Entry)
  Entry(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : TextField(parent, "ttk::entry", options, name) {}
};

class Combobox : public TextField {
 public:
  TVX_TK_WIDGET_HANDLE(Combobox)
  Combobox(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : TextField(parent, "ttk::combobox", options, name) {}
  void values(const std::vector<std::string>& items) const { configure({{"-values", Obj(items)}}); }
  std::vector<std::string> values() const { return cget("-values").to_strings(); }
  // The index of the shown value among the values, -1 when it is none of them.
  int current() const { return cmd("current").to_int(); }
  void current(int index) const { cmd("current", index); }
  // fn runs on <<ComboboxSelected>> (a choice from the list).
  void on_selected(std::function<void()> fn) const;
};

class Spinbox : public TextField {
 public:
  TVX_TK_WIDGET_HANDLE(Spinbox)
  Spinbox(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : TextField(parent, "ttk::spinbox", options, name) {}
};

class Scrollbar : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Scrollbar)
  Scrollbar(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::scrollbar", options, name) {}
  void set(double first, double last) const { cmd("set", first, last); }
  std::array<double, 2> get() const;
};

// Connects a scrollable widget and a scrollbar both ways: the view reports to the scrollbar
// (-xscrollcommand/-yscrollcommand) and the scrollbar moves the view (-command).
void link_scrollbar(const Widget& view, const Scrollbar& bar, bool vertical = true);

class Progressbar : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Progressbar)
  Progressbar(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::progressbar", options, name) {}
  void value(double v) const { configure({{"-value", v}}); }
  double value() const { return cget("-value").to_double(); }
  void maximum(double v) const { configure({{"-maximum", v}}); }
  void start(int interval_ms = 50) const { cmd("start", interval_ms); }
  void stop() const { cmd("stop"); }
  void step(double amount = 1.0) const { cmd("step", amount); }
};

class Notebook : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Notebook)
  Notebook(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::notebook", options, name) {}
  void add(const Widget& child, const Options& options = {}) const { call({"add", child.path()}, options); }
  void select(const Widget& child) const { cmd("select", child.path()); }
  std::string selected() const { return cmd("select").str(); }  // path of the selected tab's window
  std::vector<std::string> tabs() const { return cmd("tabs").to_strings(); }
  void tab(const Widget& child, const Options& options) const { call({"tab", child.path()}, options); }
  void hide(const Widget& child) const { cmd("hide", child.path()); }
  void forget(const Widget& child) const { cmd("forget", child.path()); }
  int index(const Widget& child) const { return cmd("index", child.path()).to_int(); }
};

class Panedwindow : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Panedwindow)
  Panedwindow(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::panedwindow", options, name) {}
  void add(const Widget& child, const Options& options = {}) const { call({"add", child.path()}, options); }
};

class Treeview : public Widget {
 public:
  TVX_TK_WIDGET_HANDLE(Treeview)
  Treeview(const Widget& parent, const Options& options = {}, std::string_view name = {})
      : Widget(parent, "ttk::treeview", options, name) {}
  // Inserts an item under `parent` ("" for the top level) at `index` ("end" or a number);
  // returns its id.
  std::string insert(const std::string& parent, const Obj& index, const Options& options = {}) const;
  void item(const std::string& id, const Options& options) const { call({"item", id}, options); }
  Obj item_get(const std::string& id, const std::string& option) const { return cmd("item", id, option); }
  std::vector<std::string> children(const std::string& id = "") const { return cmd("children", id).to_strings(); }
  void erase(const std::vector<std::string>& ids) const { cmd("delete", Obj(ids)); }  // `delete`
  void clear() const { erase(children()); }
  bool has_item(const std::string& id) const { return cmd("exists", id).to_bool(); }
  void set(const std::string& id, const std::string& column, const Obj& value) const { cmd("set", id, column, value); }
  std::string value(const std::string& id, const std::string& column) const { return cmd("set", id, column).str(); }
  void heading(const std::string& column, const Options& options) const { call({"heading", column}, options); }
  Obj heading_get(const std::string& column, const std::string& option) const { return cmd("heading", column, option); }
  void column(const std::string& column, const Options& options) const { call({"column", column}, options); }
  Obj column_get(const std::string& column, const std::string& option) const { return cmd("column", column, option); }
  void tag_configure(const std::string& tag, const Options& options) const { call({"tag", "configure", tag}, options); }
  void tag_bind(const std::string& tag, const std::string& sequence, EventCallback fn) const;
  std::vector<std::string> selection() const { return cmd("selection").to_strings(); }
  void selection_set(const std::vector<std::string>& ids) const { cmd("selection", "set", Obj(ids)); }
  void focus(const std::string& id) const { cmd("focus", id); }
  std::string focus() const { return cmd("focus").str(); }
  void see(const std::string& id) const { cmd("see", id); }
  void move(const std::string& id, const std::string& parent, const Obj& index) const {
    cmd("move", id, parent, index);
  }
  std::string identify_row(int y) const { return cmd("identify", "row", 0, y).str(); }
  int index(const std::string& id) const { return cmd("index", id).to_int(); }
};

}  // namespace ttk

}  // namespace tvx::tk
