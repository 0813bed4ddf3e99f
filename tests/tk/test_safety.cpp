// Data shown in widgets is never run as script: every text reaches Tk as its own word.
#include <gtest/gtest.h>

#include "tk/variable.h"
#include "tk/widgets.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

// Each text means something to Tcl or Tk: command and variable substitution, unbalanced braces, a
// command separator, an option name, a binding's percent field. If one were run, "[exit]" would
// try to end the process and the canary texts would touch the variable checked after each round.
const std::vector<std::string> kHostile = {
    "[exit]",          "$x",     "{",     "}",  "\\", "\"",          "[set ::canary hacked]", "$::canary",
    ";set ::canary x", "a b {c", "-text", "%W", "",   "line\nbreak",
};

class gui_tk_safety : public TkTest {
 protected:
  // The canary is set anew for each test, so a change made in one cannot hide or cause a failure
  // in the next.
  void SetUp() override {
    TkTest::SetUp();
    tcl().call({"set", "::canary", "untouched"});
  }
  void expect_canary() { EXPECT_EQ(tcl().call({"set", "::canary"}), "untouched"); }
};

TEST_F(gui_tk_safety, TextsShowExactlyAndRunNothing) {
  const Widget top = Widget::from_path(top_);
  Variable var;
  for (const std::string& text : kHostile) {
    // Adds the current text to any failure message, as the checks are the same for all of them.
    SCOPED_TRACE(text);
    Label plain(top, {{"-text", text}});
    EXPECT_EQ(plain.cget_str("-text"), text);
    ttk::Label themed(top, {{"-text", text}});
    EXPECT_EQ(themed.cget_str("-text"), text);
    ttk::Entry entry(top);
    entry.set(text);
    EXPECT_EQ(entry.get(), text);
    ttk::Combobox combo(top, {{"-state", "readonly"}});
    // The second value shows that the text neither splits into several entries nor swallows its
    // neighbour.
    combo.values({text, "other"});
    EXPECT_EQ(combo.values(), (std::vector<std::string>{text, "other"}));
    combo.set(text);
    EXPECT_EQ(combo.get(), text);
    ttk::Treeview tree(top, {{"-columns", Obj::list({"c"})}});
    // The column values form a list, so the text is wrapped as its single element; "a b {c" on its
    // own would not even parse as a list.
    const std::string id = tree.insert("", "end", {{"-text", text}, {"-values", Obj::list({text})}});
    EXPECT_EQ(tree.item_get(id, "-text").str(), text);
    EXPECT_EQ(tree.value(id, "c"), text);
    Canvas canvas(top);
    const int item = canvas.create_text(1, 1, {{"-text", text}});
    EXPECT_EQ(canvas.itemcget(item, "-text").str(), text);
    Listbox list(top);
    list.insert("end", {text});
    EXPECT_EQ(list.get(0), text);
    Toplevel::from_path(top_).title(text);
    EXPECT_EQ(Toplevel::from_path(top_).title(), text);
    var.set(text);
    EXPECT_EQ(var.get_str(), text);
    expect_canary();
  }
}

TEST_F(gui_tk_safety, EventDataArrivesAsOneField) {
  const Widget top = Widget::from_path(top_);
  Frame f(top);
  std::vector<std::string> seen;
  f.bind("<<Data>>", [&](Event& e) { seen.push_back(e.detail); });
  // A text such as "%W" must reach the handler as it is, not replaced by the window's path, and
  // one with spaces must not spill into other event fields.
  for (const std::string& text : kHostile) f.event_generate("<<Data>>", {{"-data", text}});
  tcl().update();
  std::vector<std::string> expected;
  for (const auto& t : kHostile) expected.push_back(t == "??" ? "" : t);
  // Comparing whole vectors also checks that each text caused exactly one event, in order, the
  // empty one included.
  EXPECT_EQ(seen, expected);
  expect_canary();
}

}  // namespace
}  // namespace tvx::tk::testing
