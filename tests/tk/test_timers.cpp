/*
 * Runs timers, idle callbacks and variables linked to widgets against a live Tk interpreter.
 * Callbacks append to a local string or vector captured by reference, and its expected contents
 * show which ones ran and in what order. Timers need the event loop, which pump_until() and
 * settle() drive; variable writes reach their callback without it.
 */
#include <gtest/gtest.h>

#include "tk/variable.h"
#include "tk/widgets.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

using gui_tk_timers = TkTest;

TEST_F(gui_tk_timers, TimersFireInDueOrderAndCancelledOnesNever) {
  std::string order;
  tcl().after(40, [&] { order += "a"; });
  // Timers of equal delay run in the order they were made, so b comes before c, while the 40 ms
  // one made first comes last.
  tcl().after(10, [&] { order += "b"; });
  tcl().after(10, [&] { order += "c"; });
  const TimerId cancelled = tcl().after(5, [&] { order += "x"; });
  tcl().after_idle([&] { order += "i"; });
  const TimerId idle_cancelled = tcl().after_idle([&] { order += "y"; });
  EXPECT_TRUE(tcl().timer_pending(cancelled));
  tcl().after_cancel(cancelled);
  tcl().after_cancel(idle_cancelled);
  tcl().after_cancel(cancelled);  // twice: ignored
  EXPECT_FALSE(tcl().timer_pending(cancelled));
  // Idle work runs on `update idletasks`, which runs no timers, however late this line comes.
  tcl().update_idletasks();
  EXPECT_EQ(order, "i");
  // The four letters are i, b, c and a. settle() then runs the loop until no timer is left, so a
  // cancelled one that survived would still show in order.
  ASSERT_TRUE(pump_until([&] { return order.size() == 4; }));
  settle();
  EXPECT_EQ(order, "ibca");
}

TEST_F(gui_tk_timers, WidgetTimerSkipsDestroyedWidget) {
  const Widget top = Widget::from_path(top_);
  Frame f(top);
  std::string ran;
  f.after(5, [&] { ran += "dead"; });
  f.after_idle([&] { ran += "dead-idle"; });
  // Due after the 5 ms timer, so once this has run, a callback of the destroyed frame would
  // already have left its text in ran.
  tcl().after(15, [&] { ran += "plain"; });
  f.destroy();
  ASSERT_TRUE(pump_until([&] { return !ran.empty(); }));
  EXPECT_EQ(ran, "plain");
}

using gui_tk_variables = TkTest;

TEST_F(gui_tk_variables, VariableFollowsWidgetAndTracesWrites) {
  const Widget top = Widget::from_path(top_);
  Variable flag(0);
  std::vector<std::string> writes;
  flag.on_write([&] { writes.push_back(flag.get_str()); });
  ttk::Checkbutton check(top, {{"-variable", flag.name()}, {"-onvalue", 1}, {"-offvalue", 0}});
  check.invoke();
  EXPECT_TRUE(flag.get_bool());
  check.invoke();
  EXPECT_EQ(flag.get_int(), 0);
  flag.set(1);
  EXPECT_EQ(check.cmd("instate", "selected").str(), "1");
  // A write from Tcl (as a widget does) is seen too.
  tcl().cmd("set", flag.name(), 0);
  // In order: the two invokes, set(1) and the write from Tcl.
  EXPECT_EQ(writes, (std::vector<std::string>{"1", "0", "1", "0"}));

  Variable text("start");
  ttk::Entry entry(top, {{"-textvariable", text.name()}});
  EXPECT_EQ(entry.get(), "start");
  entry.set("typed");
  EXPECT_EQ(text.get_str(), "typed");
}

TEST_F(gui_tk_variables, TypedReadsFailWithTclsMessageAndVariableGoesWithObject) {
  std::string name;
  {
    Variable v("abc");
    name = v.name();
    EXPECT_EQ(tcl().cmd("info", "exists", name).str(), "1");
    try {
      (void)v.get_int();
      FAIL() << "no exception";
    } catch (const TclError& e) {
      EXPECT_STREQ(e.what(), "expected integer but got \"abc\"");
    }
    v.set(2.5);
    EXPECT_DOUBLE_EQ(v.get_double(), 2.5);
    // The Tcl variable keeps its name through the move and is unset when the block ends.
    Variable moved = std::move(v);
    EXPECT_EQ(moved.name(), name);
  }
  EXPECT_EQ(tcl().cmd("info", "exists", name).str(), "0");
}

}  // namespace
}  // namespace tvx::tk::testing
