// An exception in a callback is caught at the boundary, logged, handed to the hook, and the
// interpreter goes on.
#include <gtest/gtest.h>

#include "tk/variable.h"
#include "tk/widgets.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

using gui_tk_errors = TkTest;

// Collects what the error handler receives, as pairs of context and message. The handler captures
// this object's address, so the object must stay in place for as long as a callback may still
// fail.
struct Reported {
  std::vector<std::pair<std::string, std::string>> errors;
  void install() {
    interp().set_error_handler([this](const std::string& c, const std::string& m) { errors.emplace_back(c, m); });
  }
};

TEST_F(gui_tk_errors, ExceptionInButtonCallbackIsLoggedAndHandedToHook) {
  Reported r;
  r.install();
  LogCapture log;
  ttk::Button b(Widget::from_path(top_));
  int after_throw = 0;
  b.on_command([&] {
    throw std::runtime_error("boom");
    // Not reached, since the throw leaves the callback first. The counter therefore stays at 0
    // until the second callback raises it to 1.
    ++after_throw;
  });
  EXPECT_NO_THROW(b.invoke());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].second, "boom");
  // The context names the widget by its path, and the log line checked next is built from the same
  // context and message.
  EXPECT_NE(r.errors[0].first.find(b.path()), std::string::npos) << r.errors[0].first;
  EXPECT_NE(log.text().find(" - tk - ERROR - " + r.errors[0].first + ": boom"), std::string::npos) << log.text();
  EXPECT_EQ(after_throw, 0);
  // Still running: commands work and the same button can be used again.
  EXPECT_EQ(tcl().call({"expr", "6*7"}), "42");
  b.on_command([&] { ++after_throw; });
  b.invoke();
  EXPECT_EQ(after_throw, 1);
}

TEST_F(gui_tk_errors, EveryKindOfCallbackIsGuarded) {
  Reported r;
  r.install();
  const Widget top = Widget::from_path(top_);
  Frame f(top);
  f.bind("<<Boom>>", [](Event&) { throw std::runtime_error("in binding"); });
  // The binding runs during this call, and the trace below runs during set. The timer, idle and
  // posted calls wait for the event loop.
  f.event_generate("<<Boom>>");
  tcl().after(0, [] { throw std::runtime_error("in timer"); });
  // An int carries no what() text, so this one is reported as "unknown exception".
  tcl().after_idle([] { throw 42; });
  tcl().dispatcher().post([] { throw std::out_of_range("in posted call"); });
  Variable v;
  v.on_write([] { throw std::runtime_error("in trace"); });
  v.set("x");
  // The value is stored although the trace on it threw.
  EXPECT_EQ(v.get_str(), "x");
  pump_until([&] { return r.errors.size() >= 5; });
  std::vector<std::string> messages;
  for (const auto& e : r.errors) messages.push_back(e.second);
  // Sorted because the test does not fix the order in which timer, idle and posted calls run.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages,
            (std::vector<std::string>{"in binding", "in posted call", "in timer", "in trace", "unknown exception"}));
}

TEST_F(gui_tk_errors, TclBackgroundErrorReachesHook) {
  Reported r;
  r.install();
  // A Tcl script failing inside the event loop (as Tk's own library code might).
  tcl().cmd("after", 0, "error {script failed}");
  pump_until([&] { return !r.errors.empty(); });
  ASSERT_EQ(r.errors.size(), 1u);
  // No C++ callback is involved here, so there is no widget to name and a fixed context takes its
  // place.
  EXPECT_EQ(r.errors[0], (std::pair<std::string, std::string>{"Tcl background error", "script failed"}));
}

TEST_F(gui_tk_errors, FailingHandlerIsLoggedNotPropagated) {
  LogCapture log;
  // The hook itself throws here. That second exception must end in the log, since letting it out
  // would carry it through Tcl's C code.
  tcl().set_error_handler([](const std::string&, const std::string&) { throw std::runtime_error("hook broke"); });
  ttk::Button b(Widget::from_path(top_));
  b.on_command([] { throw std::runtime_error("first"); });
  EXPECT_NO_THROW(b.invoke());
  EXPECT_NE(log.text().find("hook broke"), std::string::npos) << log.text();
  EXPECT_EQ(tcl().call({"expr", "1+1"}), "2");
}

TEST_F(gui_tk_errors, TclErrorInsideCallbackIsReportedWithTclsMessage) {
  Reported r;
  r.install();
  ttk::Button b(Widget::from_path(top_));
  // The TclError thrown by the nested command crosses the same boundary as any other exception,
  // and its message arrives as Tcl worded it.
  b.on_command([] { Interp::get().cmd("no_such_proc"); });
  b.invoke();
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].second, "invalid command name \"no_such_proc\"");
}

}  // namespace
}  // namespace tvx::tk::testing
