/*
 * Checks the one Tcl interpreter the toolkit works with and the Obj values that pass in and out of
 * it. Most tests get the shared instance from interp(), so each has to leave it usable for the
 * next. They cover Tcl failures turned into exceptions, the refusal of a second interpreter and of
 * calls from another thread, and conversions between C++ values and Tcl lists.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

TEST(gui_tk_interp, TclIsThreadedAndTtkUsesClam) {
  EXPECT_EQ(interp().call({"info", "exists", "tcl_platform(threaded)"}), "1");
  EXPECT_EQ(interp().cmd("ttk::style", "theme", "use").str(), "clam");
  EXPECT_TRUE(Interp::exists());
  EXPECT_EQ(&Interp::get(), &interp());
}

TEST(gui_tk_interp, FailedCommandThrowsTclsMessage) {
  try {
    interp().cmd("no_such_command", 1);
    FAIL() << "no exception";
  } catch (const TclError& e) {
    EXPECT_STREQ(e.what(), "invalid command name \"no_such_command\"");
  }
  // The result of the failure does not leak into the next call.
  EXPECT_EQ(interp().call({"string", "length", "abc"}), "3");
  EXPECT_THROW(interp().call({"expr", "1/0"}), std::runtime_error);
}

TEST(gui_tk_interp, SecondInterpreterIsRefused) {
  // Makes sure an interpreter exists; otherwise the one below would be the first and not the
  // second.
  interp();
  EXPECT_THROW(Interp second, std::logic_error);
  EXPECT_EQ(interp().call({"set", "::x", "still here"}), "still here");
}

TEST(gui_tk_interp, CallFromWorkerThreadIsRefused) {
  Interp& tcl = interp();
  std::string error;
  std::thread worker([&] {
    // Caught inside the worker because an exception that leaves a thread function ends the
    // process. The text is read only after the join, so it needs no lock.
    try {
      tcl.call({"set", "::from_worker", "1"});
    } catch (const std::logic_error& e) {
      error = e.what();
    }
  });
  worker.join();
  EXPECT_NE(error.find("outside the Tk thread"), std::string::npos) << error;
  // The variable was not created, so the call was refused before Tcl ran it.
  EXPECT_EQ(tcl.call({"info", "exists", "::from_worker"}), "0");
}

TEST(gui_tk_interp, ObjConversionsAndLists) {
  interp();
  EXPECT_EQ(Obj(42).to_int(), 42);
  EXPECT_DOUBLE_EQ(Obj("2.5").to_double(), 2.5);
  EXPECT_TRUE(Obj("yes").to_bool());
  EXPECT_FALSE(Obj(false).to_bool());
  try {
    (void)Obj("abc").to_int();
    FAIL() << "no exception";
  } catch (const TclError& e) {
    EXPECT_STREQ(e.what(), "expected integer but got \"abc\"");
  }
  // Each item needs quoting in a Tcl list: spaces, lone braces, a backslash, an empty string. The
  // round trip must return the same six.
  const std::vector<std::string> items{"a b", "{", "}", "\\", "", "[x]"};
  EXPECT_EQ(Obj(items).to_strings(), items);
  const Obj nested = Obj::list({1, Obj::list({"x y", 2})});
  ASSERT_EQ(nested.to_list().size(), 2u);
  EXPECT_EQ(nested.to_list()[1].to_strings(), (std::vector<std::string>{"x y", "2"}));
  EXPECT_THROW((void)Obj("{unbalanced").to_list(), TclError);
  Obj moved("text");
  Obj target = std::move(moved);
  EXPECT_EQ(target.str(), "text");
  EXPECT_TRUE(moved.empty());  // NOLINT: a moved-from Obj stays usable
}

}  // namespace
}  // namespace tvx::tk::testing
