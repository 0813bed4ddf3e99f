/*
 * Builds real widgets through the C++ wrappers and compares what Tk reports with what was asked
 * for. Widgets go under the fixture's toplevel, which is destroyed after each test, so tests share
 * none. Values are read back through the matching getter or by a raw Tcl command. Checks on window
 * attributes and focus first run the event loop, since Tk settles those through events.
 */
#include <gtest/gtest.h>

#include "tk/variable.h"
#include "tk/widgets.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

using gui_tk_widgets = TkTest;

TEST_F(gui_tk_widgets, EachClassMakesItsTkWidget) {
  const Widget top = Widget::from_path(top_);
  // Each pair keeps only the Widget part of a temporary wrapper, and the loop below queries it
  // after that temporary is gone: the end of a wrapper must not destroy its Tk widget.
  const std::vector<std::pair<Widget, std::string>> cases = {
      {Frame(top), "Frame"},
      {Label(top), "Label"},
      {Button(top), "Button"},
      {Canvas(top), "Canvas"},
      {Text(top), "Text"},
      {Listbox(top), "Listbox"},
      {Menu(top), "Menu"},
      {Toplevel(top), "Toplevel"},
      {ttk::Frame(top), "TFrame"},
      {ttk::Labelframe(top), "TLabelframe"},
      {ttk::Label(top), "TLabel"},
      {ttk::Separator(top), "TSeparator"},
      {ttk::Button(top), "TButton"},
      {ttk::Checkbutton(top), "TCheckbutton"},
      {ttk::Radiobutton(top), "TRadiobutton"},
      {ttk::Menubutton(top), "TMenubutton"},
      {ttk::Entry(top), "TEntry"},
      {ttk::Combobox(top), "TCombobox"},
      {ttk::Spinbox(top), "TSpinbox"},
      {ttk::Scrollbar(top), "TScrollbar"},
      {ttk::Progressbar(top), "TProgressbar"},
      {ttk::Notebook(top), "TNotebook"},
      {ttk::Panedwindow(top), "TPanedwindow"},
      {ttk::Treeview(top), "Treeview"},
  };
  std::vector<std::string> children;
  for (const auto& w : Widget::from_path(top_).winfo_children()) children.push_back(w.path());
  for (const auto& [w, klass] : cases) {
    EXPECT_EQ(w.winfo_class(), klass) << w.path();
    EXPECT_EQ(w.winfo_parent().path(), top_);
    EXPECT_NE(std::find(children.begin(), children.end(), w.path()), children.end()) << w.path();
  }
  // With each case found among the children, equal counts mean that no constructor left an extra
  // child in the toplevel.
  EXPECT_EQ(children.size(), cases.size());
}

TEST_F(gui_tk_widgets, ConfigureAndReadBack) {
  const Widget top = Widget::from_path(top_);
  Label plain(top, {{"-text", "Hello"}, {"-background", "#F5EBD4"}, {"-width", 12}});
  EXPECT_EQ(plain.cget_str("-background"), "#F5EBD4");
  EXPECT_EQ(plain.cget("-width").to_int(), 12);
  plain.configure({{"-text", "Bye"}, {"-foreground", "#002b4c"}});
  EXPECT_EQ(plain.cget_str("-text"), "Bye");
  EXPECT_EQ(plain.cget_str("-foreground"), "#002b4c");
  // The last argument names the child, which makes its path predictable. Ttk takes the part after
  // the dot as the parent style, so nav_not_selected.TButton works without being configured and
  // falls back to TButton.
  ttk::Button b(top, {{"-text", "OK"}, {"-style", "nav_not_selected.TButton"}}, "ok");
  EXPECT_EQ(b.path(), top_ + ".ok");
  EXPECT_EQ(b.cget_str("-style"), "nav_not_selected.TButton");
  try {
    b.configure({{"-no_such_option", 1}});
    FAIL() << "no exception";
  } catch (const TclError& e) {
    EXPECT_STREQ(e.what(), "unknown option \"-no_such_option\"");
  }
}

TEST_F(gui_tk_widgets, GeometryManagers) {
  const Toplevel top = Toplevel::from_path(top_);
  // One master per manager: Tk refuses grid and pack side by side in one master.
  ttk::Frame packed_in(top);
  // The empty options matter for b: packed_in is itself a ttk::Frame, so b(packed_in) would pick
  // the copy constructor and give a second handle to the same frame instead of a child. Place may
  // share a master with grid, so a and c can both sit in top.
  ttk::Frame a(top), b(packed_in, {}), c(top);
  a.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  top.grid_columnconfigure(0, {{"-weight", 1}});
  b.pack({{"-side", "left"}});
  c.place({{"-x", 5}, {"-y", 6}});
  EXPECT_EQ(a.winfo_manager(), "grid");
  EXPECT_EQ(b.winfo_manager(), "pack");
  EXPECT_EQ(c.winfo_manager(), "place");
  EXPECT_EQ(tcl().cmd("grid", "columnconfigure", top_, 0, "-weight").to_int(), 1);
  a.grid_remove();
  b.pack_forget();
  c.place_forget();
  EXPECT_EQ(a.winfo_manager(), "");
  EXPECT_EQ(b.winfo_manager(), "");
  EXPECT_EQ(c.winfo_manager(), "");
}

TEST_F(gui_tk_widgets, TreeviewItems) {
  ttk::Treeview tree(Widget::from_path(top_), {{"-columns", Obj::list({"n", "mean"})}, {"-show", "headings"}});
  tree.heading("n", {{"-text", "N"}});
  tree.column("mean", {{"-width", 80}, {"-anchor", "e"}});
  EXPECT_EQ(tree.heading_get("n", "-text").str(), "N");
  EXPECT_EQ(tree.column_get("mean", "-width").to_int(), 80);
  const std::string r1 = tree.insert("", "end", {{"-values", Obj::list({10, "1.5"})}, {"-tags", "odd"}});
  // Index 0 puts this row ahead of r1 although it was made later, so the children read r0, r1 and
  // r1 moves to index 1.
  const std::string r0 = tree.insert("", 0, {{"-values", Obj::list({3, "2.0"})}});
  EXPECT_EQ(tree.children(), (std::vector<std::string>{r0, r1}));
  EXPECT_EQ(tree.value(r1, "mean"), "1.5");
  tree.set(r1, "mean", "1.75");
  EXPECT_EQ(tree.value(r1, "mean"), "1.75");
  tree.tag_configure("odd", {{"-background", "#a3d9b1"}});
  EXPECT_EQ(tree.cmd("tag", "configure", "odd", "-background").str(), "#a3d9b1");
  tree.selection_set({r1});
  EXPECT_EQ(tree.selection(), std::vector<std::string>{r1});
  EXPECT_EQ(tree.index(r1), 1);
  EXPECT_TRUE(tree.has_item(r0));
  tree.erase({r0});
  EXPECT_FALSE(tree.has_item(r0));
  tree.clear();
  EXPECT_TRUE(tree.children().empty());
}

TEST_F(gui_tk_widgets, TextFieldsComboboxSpinbox) {
  const Widget top = Widget::from_path(top_);
  ttk::Combobox combo(top, {{"-state", "readonly"}});
  combo.values({"holm", "bonferroni", "none"});
  combo.current(1);
  EXPECT_EQ(combo.get(), "bonferroni");
  EXPECT_EQ(combo.current(), 1);
  combo.set("not listed");
  EXPECT_EQ(combo.current(), -1);
  EXPECT_EQ(combo.cmd("instate", "readonly").str(), "1");  // set() restored the state
  int selected = 0;
  combo.on_selected([&] { ++selected; });
  // A generated event runs its bindings before the call returns, so the count can be checked
  // without running the event loop.
  combo.event_generate("<<ComboboxSelected>>");
  EXPECT_EQ(selected, 1);

  ttk::Spinbox spin(top, {{"-from", 6}, {"-to", 30}});
  spin.set("12");
  EXPECT_EQ(spin.get(), "12");
  ttk::Entry entry(top);
  entry.insert(0, "world");
  entry.insert(0, "hello ");
  EXPECT_EQ(entry.get(), "hello world");
  // With one index, erase() removes from there to the end: the space at 5 and "world" both go.
  // Tk's own entry delete would remove a single character.
  entry.erase(5);
  EXPECT_EQ(entry.get(), "hello");
}

TEST_F(gui_tk_widgets, CanvasTextListboxNotebookProgress) {
  const Widget top = Widget::from_path(top_);
  Canvas canvas(top, {{"-width", 200}, {"-height", 100}});
  const int line = canvas.create_line({0, 0, 10, 20, 30, 40}, {{"-fill", "red"}});
  const int rect = canvas.create_rectangle(5, 5, 25, 15);
  EXPECT_EQ(canvas.coords(line), (std::vector<double>{0, 0, 10, 20, 30, 40}));
  canvas.set_coords(rect, {1, 2, 3, 4});
  EXPECT_EQ(canvas.coords(rect), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(canvas.itemcget(line, "-fill").str(), "red");
  // Tk lists items in stacking order, lowest first, which here is the order of creation.
  EXPECT_EQ(canvas.find_all(), (std::vector<int>{line, rect}));
  ASSERT_TRUE(canvas.bbox(rect).has_value());
  canvas.erase("all");
  EXPECT_TRUE(canvas.find_all().empty());
  EXPECT_FALSE(canvas.bbox("all").has_value());

  Text text(top);
  text.insert("end", "first\nsecond");
  // Tk ends a text widget with a newline of its own, which get() without arguments leaves out.
  EXPECT_EQ(text.get(), "first\nsecond");
  EXPECT_EQ(text.get("2.0", "2.3"), "sec");
  text.erase("1.0", "2.0");
  EXPECT_EQ(text.get(), "second");

  Listbox list(top);
  list.insert("end", {"a", "b", "c"});
  EXPECT_EQ(list.size(), 3);
  // Both ends are included here, unlike in the text widget. The erase(0) below removes one row,
  // not the rest of the list.
  list.selection_set(1, 2);
  EXPECT_EQ(list.curselection(), (std::vector<int>{1, 2}));
  list.erase(0);
  EXPECT_EQ(list.get_all(), (std::vector<std::string>{"b", "c"}));

  ttk::Notebook nb(top);
  ttk::Frame p1(nb), p2(nb);
  nb.add(p1, {{"-text", "One"}});
  nb.add(p2, {{"-text", "Two"}});
  // Tk selects the first tab added by itself, so picking the second one shows that select() acts.
  nb.select(p2);
  EXPECT_EQ(nb.selected(), p2.path());
  EXPECT_EQ(nb.tabs(), (std::vector<std::string>{p1.path(), p2.path()}));
  EXPECT_EQ(nb.index(p2), 1);

  ttk::Progressbar bar(top, {{"-maximum", 200}});
  bar.value(50);
  EXPECT_DOUBLE_EQ(bar.value(), 50);

  ttk::Scrollbar sb(top, {{"-orient", "vertical"}});
  link_scrollbar(canvas, sb);
  EXPECT_EQ(canvas.cget("-yscrollcommand").to_strings(), (std::vector<std::string>{sb.path(), "set"}));
  EXPECT_EQ(sb.cget("-command").to_strings(), (std::vector<std::string>{canvas.path(), "yview"}));
  sb.set(0.25, 0.5);
  EXPECT_EQ(sb.get(), (std::array<double, 2>{0.25, 0.5}));
}

TEST_F(gui_tk_widgets, WindowManagerHelpers) {
  const Toplevel top = Toplevel::from_path(top_);
  // Brackets would be a command substitution if the title were evaluated as a Tcl script; it must
  // reach Tk as one plain word.
  top.title("[INFO] Saved");
  EXPECT_EQ(top.title(), "[INFO] Saved");
  top.geometry("320x200+100+100");
  // Without a window manager (the test display) a state reads back once the window is mapped
  // after the request; later changes would wait for the manager's answer.
  top.attributes({{"-topmost", 1}});
  tcl().update();
  EXPECT_EQ(top.attribute("-topmost").to_int(), 1);
  EXPECT_EQ(top.geometry(), "320x200+100+100");
  // The {} asks for a new window under top; tip(top) would copy the handle, as with the frames in
  // GeometryManagers.
  Toplevel tip(top, {});
  tip.overrideredirect(true);
  EXPECT_TRUE(tip.overrideredirect());
  tip.transient(root());
  EXPECT_EQ(tip.transient(), ".");
  tip.withdraw();
  EXPECT_EQ(tip.state(), "withdrawn");
  int closes = 0;
  top.protocol("WM_DELETE_WINDOW", [&] { ++closes; });
  const std::string handler = tcl().cmd("wm", "protocol", top_, "WM_DELETE_WINDOW").str();
  tcl().cmd(handler);  // what the window manager's close request runs
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(top.exists());
  top.protocol("WM_DELETE_WINDOW", [&] { closes += 10; });
  // Replacing a handler must delete the Tcl command of the old one, or each replacement would
  // leave a command behind.
  EXPECT_FALSE(tcl().command_exists(handler));
  EXPECT_GT(tcl().screen_width(), 0);
  EXPECT_GT(tcl().screen_height(), 0);
}

TEST_F(gui_tk_widgets, FocusAndGrab) {
  const Toplevel top = Toplevel::from_path(top_);
  ttk::Entry e(top);
  e.pack();
  // Tk refuses a grab on a window that is not viewable, so the toplevel must be on screen first.
  top.wait_visibility();
  e.focus_force();
  // Focus changes arrive as events, which must be handled before focus_get() is asked.
  tcl().update();
  EXPECT_EQ(focus_get(), e.path());
  top.grab_set();
  EXPECT_EQ(grab_current(), top_);
  top.grab_release();
  EXPECT_EQ(grab_current(), "");
}

}  // namespace
}  // namespace tvx::tk::testing
