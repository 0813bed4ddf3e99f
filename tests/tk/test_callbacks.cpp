/*
 * Drives Tk widgets through their C++ wrappers and checks that C++ callbacks run, receive the
 * right event fields and are released at the right time. Each callback is reached through a named
 * Tcl command, so the tests read that name from the widget or binding, then ask the interpreter
 * whether the command still exists. Events are mostly synthesised with event_generate, with
 * update() calls where Tk has to process pending work first. Handlers capture locals by reference
 * and record what they saw, and the assertions read those locals afterwards.
 */
#include <gtest/gtest.h>

#include "tk/widgets.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

using gui_tk_callbacks = TkTest;

TEST_F(gui_tk_callbacks, ButtonCommandRunsAndIsReleasedWithItsWidget) {
  const Widget top = Widget::from_path(top_);
  ttk::Frame frame(top);
  ttk::Button button(frame, {{"-text", "Go"}});
  int presses = 0;
  button.on_command([&] { ++presses; });
  // The name has to be read now: once on_command runs again, -command holds the new command's name
  // and the old one can no longer be looked up from the button.
  const std::string name = button.cget_str("-command");
  ASSERT_TRUE(tcl().command_exists(name)) << name;
  button.invoke();
  button.invoke();
  EXPECT_EQ(presses, 2);
  // A second on_command replaces the first and releases it.
  button.on_command([&] { presses += 10; });
  EXPECT_FALSE(tcl().command_exists(name));
  const std::string second = button.cget_str("-command");
  button.invoke();
  // 2 + 10 = 12; a first callback still attached would have made it 13.
  EXPECT_EQ(presses, 12);
  // Destroying the parent destroys the button and releases its command.
  frame.destroy();
  EXPECT_FALSE(button.exists());
  EXPECT_FALSE(tcl().command_exists(second));
}

TEST_F(gui_tk_callbacks, CallbackMayDestroyItsOwnWindow) {
  const Widget top = Widget::from_path(top_);
  ttk::Button button(top);
  bool ran_to_end = false;
  button.on_command([&] {
    // The callback goes on using its own string and the captured ran_to_end after destroy(), so
    // the closure must stay alive until the call returns, even though its widget is gone.
    const std::string captured = button.path();
    button.destroy();
    ran_to_end = !captured.empty();
  });
  button.invoke();
  EXPECT_TRUE(ran_to_end);
  EXPECT_FALSE(button.exists());
}

TEST_F(gui_tk_callbacks, VirtualEventReachesBinding) {
  const Toplevel top = Toplevel::from_path(top_);
  std::vector<std::string> got;
  top.bind("<<SAVE_AND_CLOSE>>", [&](Event& e) { got.push_back(e.widget); });
  top.event_generate("<<SAVE_AND_CLOSE>>");
  EXPECT_EQ(got, std::vector<std::string>{top_});
}

TEST_F(gui_tk_callbacks, EventFieldsComeFromSubstitutions) {
  const Toplevel top = Toplevel::from_path(top_);
  Frame f(top, {{"-width", 50}, {"-height", 40}});
  f.pack();
  tcl().update();
  Event button, wheel, configure, key;
  f.bind("<ButtonPress-1>", [&](Event& e) { button = e; });
  f.bind("<MouseWheel>", [&](Event& e) { wheel = e; });
  f.bind("<Configure>", [&](Event& e) { configure = e; });
  f.bind("<KeyPress>", [&](Event& e) { key = e; });
  f.event_generate("<ButtonPress-1>", {{"-x", 5}, {"-y", 7}});
  f.event_generate("<MouseWheel>", {{"-delta", -120}});
  f.event_generate("<Configure>", {{"-width", 120}, {"-height", 80}});
  // Tk delivers key events to the window that has the focus, so the frame must hold it before the
  // KeyPress is generated.
  f.focus_force();
  tcl().update();
  f.event_generate("<KeyPress>", {{"-keysym", "Return"}});
  tcl().update();
  EXPECT_EQ(button.widget, f.path());
  EXPECT_EQ(button.x, 5);
  EXPECT_EQ(button.y, 7);
  EXPECT_EQ(button.num, 1);
  EXPECT_EQ(wheel.delta, -120);
  EXPECT_EQ(configure.width, 120);
  EXPECT_EQ(configure.height, 80);
  EXPECT_EQ(key.keysym, "Return");
  EXPECT_EQ(button.keysym, "");  // "??" for a field that does not apply reads as empty
}

TEST_F(gui_tk_callbacks, WheelHelperBindsAllThreeEvents) {
  const Widget top = Widget::from_path(top_);
  Frame f(top);
  std::vector<std::pair<int, int>> seen;  // (num, delta)
  f.bind_wheel([&](Event& e) { seen.emplace_back(e.num, e.delta); });
  f.event_generate("<MouseWheel>", {{"-delta", 240}});
  f.event_generate("<Button-4>");
  f.event_generate("<Button-5>");
  tcl().update();
  // A field that does not apply reads as 0: the wheel event has no button number, and the button
  // events have no delta.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 240}, {4, 0}, {5, 0}}));
  tcl().unbind_wheel(f.path());
  f.event_generate("<Button-4>");
  tcl().update();
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(gui_tk_callbacks, RebindReplacesAndAddAppends) {
  const Widget top = Widget::from_path(top_);
  Frame f(top);
  std::string log;
  f.bind("<<Ping>>", [&](Event&) { log += "a"; });
  f.bind("<<Ping>>", [&](Event&) { log += "b"; });
  f.event_generate("<<Ping>>");
  EXPECT_EQ(log, "b");
  // The final true appends to the binding instead of replacing it, so the next event runs b and
  // then c, turning "b" into "bbc".
  f.bind(
      "<<Ping>>", [&](Event&) { log += "c"; }, true);
  f.event_generate("<<Ping>>");
  EXPECT_EQ(log, "bbc");
  f.unbind("<<Ping>>");
  f.event_generate("<<Ping>>");
  EXPECT_EQ(log, "bbc");
}

TEST_F(gui_tk_callbacks, StopEndsLaterBindingTags) {
  const Widget top = Widget::from_path(top_);
  Frame f(top);
  std::string log;
  // Captured by reference, so the one binding stops the first event and lets the second through.
  bool stop = true;
  f.bind("<<Ping>>", [&](Event& e) {
    log += "w";
    e.stop = stop;
  });
  // The "all" tag comes after the widget's own in Tk's default order. This binding belongs to no
  // single widget, so destroying the frame would not remove it; unbind_all does.
  tcl().bind_all("<<Ping>>", [&](Event&) { log += "A"; });
  f.event_generate("<<Ping>>");
  EXPECT_EQ(log, "w");
  stop = false;
  f.event_generate("<<Ping>>");
  EXPECT_EQ(log, "wwA");
  tcl().unbind_all("<<Ping>>");
  f.event_generate("<<Ping>>");
  EXPECT_EQ(log, "wwAw");
}

TEST_F(gui_tk_callbacks, BindingCommandsGoWithTheWindow) {
  const Widget top = Widget::from_path(top_);
  Frame f(top);
  f.bind("<<Ping>>", [](Event&) {});
  // With no script argument, bind returns the installed script; its first word is the callback's
  // command name.
  const std::string script = tcl().cmd("bind", f.path(), "<<Ping>>").str();
  const std::string name = script.substr(0, script.find(' '));
  ASSERT_TRUE(tcl().command_exists(name)) << script;
  EXPECT_EQ(name.rfind("::tvx::cb", 0), 0u);
  f.destroy();
  EXPECT_FALSE(tcl().command_exists(name));
}

TEST_F(gui_tk_callbacks, MenuAndCanvasAndTreeCallbacks) {
  const Widget top = Widget::from_path(top_);
  Menu menu(top, {{"-tearoff", 0}});
  std::string log;
  menu.add_command("Open", [&] { log += "open "; });
  menu.add_separator();
  menu.add_command("Quit", [&] { log += "quit "; });
  // The separator takes an index too: Open is 0, the separator 1 and Quit 2.
  EXPECT_EQ(menu.last_index(), 2);
  menu.invoke(2);
  menu.invoke(0);
  EXPECT_EQ(log, "quit open ");

  Canvas canvas(top, {{"-width", 100}, {"-height", 100}});
  canvas.pack();
  const int rect = canvas.create_rectangle(0, 0, 50, 50, {{"-fill", "red"}, {"-tags", "box"}});
  std::vector<int> clicks;
  canvas.tag_bind("box", "<ButtonPress-1>", [&](Event& e) { clicks.push_back(e.x); });
  EXPECT_EQ(canvas.itemcget(rect, "-tags").str(), "box");
  tcl().update();
  // The canvas picks the item under the pointer on motion; a press then goes to that item.
  canvas.event_generate("<Motion>", {{"-x", 10}, {"-y", 10}});
  canvas.event_generate("<ButtonPress-1>", {{"-x", 10}, {"-y", 10}});
  // (90, 90) lies outside the 50 x 50 box, so the second press reaches no item and only x = 10 is
  // recorded.
  canvas.event_generate("<Motion>", {{"-x", 90}, {"-y", 90}});
  canvas.event_generate("<ButtonPress-1>", {{"-x", 90}, {"-y", 90}});
  tcl().update();
  EXPECT_EQ(clicks, std::vector<int>{10});

  ttk::Treeview tree(top);
  tree.pack();
  tree.insert("", "end", {{"-text", "row"}, {"-tags", "r"}});
  int tree_hits = 0;
  tree.tag_bind("r", "<<TreeHit>>", [&](Event&) { ++tree_hits; });
  EXPECT_EQ(tcl().cmd(tree.path(), "tag", "bind", "r", "<<TreeHit>>").str().rfind("::tvx::cb", 0), 0u);
  canvas.destroy();
  EXPECT_TRUE(tree.exists());
}

}  // namespace
}  // namespace tvx::tk::testing
