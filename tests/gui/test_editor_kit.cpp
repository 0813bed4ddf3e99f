// The plot editor's controls on a real display: what they commit, the colour swatch through the
// injectable dialogs, and the page's wheel of both kinds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/global_settings.h"
#include "gui/editor_kit.h"
#include "gui/pellor_style.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"

namespace tvx::gui::ped {
namespace {

using testing::interp;
using testing::pump_until;
using testing::settle;

// Fixture for the control tests: its helpers change a control's text and then generate the Tk
// event that ends an edit, so the callbacks under test run through the control's own bindings and
// not by a direct call.
class gui_editor_kit : public testing::WindowTest {
 protected:
  // Replaces the whole text without committing it; the commit comes with the Return or FocusOut
  // that follows.
  void type_into(const tk::Widget& w, const std::string& text) {
    w.cmd("delete", 0, "end");
    w.cmd("insert", 0, text);
  }
  // Key events go to the window with the focus.
  void press_return(const tk::Widget& w) {
    w.focus_force();
    // The focus change has to be processed before the key is generated, or the key could miss the
    // widget.
    interp().update();
    interp().event_generate(w.path(), "<Return>");
    interp().update();
  }
  // Generates the event alone and moves no focus, so a test can send it to the same widget several
  // times running.
  void lose_focus(const tk::Widget& w) { interp().event_generate(w.path(), "<FocusOut>"); }
};

TEST_F(gui_editor_kit, EntryCommitsChangesOnReturnAndFocusLoss) {
  std::vector<std::string> got;
  const auto e = entry(top(), std::string("Title"), [&](const std::string& t) { got.push_back(t); }, {0, 1, {}});
  // The text is still the starting "Title", so leaving the field has nothing to commit.
  lose_focus(e);
  EXPECT_TRUE(got.empty());
  // The brackets and the semicolon are Tcl syntax: were the text evaluated as a script, [exit]
  // would end the application.
  type_into(e, "A <b>title</b>; [exit]");
  press_return(e);
  EXPECT_EQ(got, std::vector<std::string>{"A <b>title</b>; [exit]"});
  // Return has already committed this text, so the focus loss after it must not add a second
  // commit.
  lose_focus(e);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(interp().cmd("winfo", "exists", top().path()).to_bool());  // the text ran nothing
}

TEST_F(gui_editor_kit, SpinBoxCommaTextAndEmpty) {
  std::vector<std::optional<double>> got;
  const Spin s = spin(top(), 12.0, [&](std::optional<double> v) { got.push_back(v); }, {0, 1, {}});
  EXPECT_EQ(s.var->get_str(), "12.0");
  // A decimal comma is read as a point: "12,5" commits 12.5, while the field keeps the text as it
  // was typed.
  s.var->set(tk::Obj("12,5"));
  press_return(*s.box);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], 12.5);
  // Text that is no number commits nothing, and the field goes back to the last accepted text,
  // "12,5" with its comma and not a reformatted "12.5".
  s.var->set(tk::Obj("abc"));
  lose_focus(*s.box);
  EXPECT_EQ(s.var->get_str(), "12,5");
  EXPECT_EQ(got.size(), 1u);
  // An empty field is a valid entry, unlike "abc": it commits nullopt, so the count rises from 1
  // to 2.
  s.var->set(tk::Obj(""));
  press_return(*s.box);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], std::nullopt);
}

TEST_F(gui_editor_kit, EditableComboCommitsOnEveryFocusLoss) {
  std::vector<std::string> got;
  // The trailing false makes this drop-down editable; the one further down leaves it out and is
  // read-only.
  const auto c = combo(
      top(), {"Arial", "Courier New"}, std::string("Arial"), [&](const std::string& t) { got.push_back(t); },
      {0, 1, {}}, {}, false);
  // Nothing was typed, yet both losses commit "Arial". The entry differs here, as it stays silent
  // while its text is unchanged.
  lose_focus(c);
  lose_focus(c);
  EXPECT_EQ(got, (std::vector<std::string>{"Arial", "Arial"}));
  const auto ro =
      combo(top(), {"a", "b"}, std::string("a"), [&](const std::string& t) { got.push_back(t); }, {1, 1, {}});
  // A focus loss on the read-only drop-down commits nothing, so the count stays at the two from
  // above.
  lose_focus(ro);
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(gui_editor_kit, SwatchAlphaWithoutAColourWaitsForTheChooser) {
  // Declared before the swatch that is given it, so it is destroyed after the swatch.
  tk::FakeDialogs dialogs;
  std::vector<std::pair<std::string, double>> got;
  ColorSwatch sw(
      top(), std::nullopt, std::nullopt, [&](const std::string& h, double a) { got.emplace_back(h, a); }, {0, 1, {}},
      dialogs);
  EXPECT_EQ(sw.swatch().cget_str("-text"), "…");
  // The callback takes a colour and an alpha together. With no colour yet, the 0.4 is held back
  // and goes out later with the chosen "#112233".
  sw.alpha_box()->var->set(tk::Obj("0.4"));
  press_return(*sw.alpha_box()->box);
  EXPECT_TRUE(got.empty());
  // An empty answer stands for a cancelled chooser: no commit follows, and the typed alpha must
  // survive it.
  dialogs.answer_color(std::nullopt);
  sw.click();
  EXPECT_TRUE(got.empty());
  dialogs.answer_color(std::string("#112233"));
  sw.click();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::pair<std::string, double>{"#112233", 0.4}));
  EXPECT_EQ(sw.swatch().cget_str("-background"), "#112233");
  EXPECT_EQ(sw.swatch().cget_str("-text"), "");
}

TEST_F(gui_editor_kit, PageScrollsByBothKindsOfWheel) {
  VScrollFrame page(top());
  page.pack({{"-fill", "both"}, {"-expand", true}});
  top().configure({{"-width", 300}, {"-height", 200}});
  interp().cmd("wm", "geometry", top().path(), "300x200");
  for (int i = 0; i < 60; ++i) label(page.inner, "Row " + std::to_string(i), {i, 0, {}});
  interp().update();
  // The second number of yview is the fraction of the page at the lower edge of the view. Below
  // 1.0 there are rows further down, without which no wheel event could move anything.
  ASSERT_TRUE(pump_until([&] { return page.canvas.cmd("yview").to_list()[1].to_double() < 1.0; }));
  const auto first = [&] { return page.canvas.cmd("yview").to_list()[0].to_double(); };
  tk::Event down;
  // On X11 the wheel arrives as mouse buttons, 5 for down and 4 for up. Here the handler is called
  // directly, before the bindings are tried.
  down.num = 5;
  page.on_wheel(down);
  const double after_down = first();
  EXPECT_GT(after_down, 0.0);
  tk::Event up;
  up.num = 4;
  page.on_wheel(up);
  EXPECT_LT(first(), after_down);
  // Through the bindings: entering the page installs the wheel for the whole application.
  interp().event_generate(page.canvas.path(), "<Enter>");
  interp().event_generate(page.canvas.path(), "<Button-5>");
  interp().update();
  EXPECT_GT(first(), 0.0);
  interp().event_generate(page.canvas.path(), "<Leave>");
  // With the handler removed by <Leave>, the next notch must leave the position exactly as it is.
  const double before = first();
  interp().event_generate(page.canvas.path(), "<Button-5>");
  interp().update();
  EXPECT_EQ(first(), before);
}

// A drop-down on a page, read-only or editable, never takes the wheel: the page scrolls past it
// and its value stays, with nothing committed.
TEST_F(gui_editor_kit, TheWheelOverADropDownScrollsThePage) {
  VScrollFrame page(top());
  page.pack({{"-fill", "both"}, {"-expand", true}});
  interp().cmd("wm", "geometry", top().path(), "300x200");
  std::vector<std::string> commits;
  const auto note = [&](const std::string& t) { commits.push_back(t); };
  // Both drop-downs start on the middle one of three values, so a wheel step in either direction
  // would change the value and be noticed.
  const auto kind = combo(page.inner, {"Box", "Violin", "Strip"}, std::string("Violin"), note, {0, 1, {}});
  const auto font =
      combo(page.inner, {"Arial", "Courier New", "Times"}, std::string("Courier New"), note, {1, 1, {}}, {}, false);
  for (int i = 2; i < 60; ++i) label(page.inner, "Row " + std::to_string(i), {i, 0, {}});
  interp().update();
  ASSERT_TRUE(pump_until([&] { return page.canvas.cmd("yview").to_list()[1].to_double() < 1.0; }));
  const auto first = [&] { return page.canvas.cmd("yview").to_list()[0].to_double(); };
  interp().event_generate(page.canvas.path(), "<Enter>");
  for (const tk::Widget& box : {tk::Widget(kind), tk::Widget(font)}) {
    SCOPED_TRACE(box.path());
    for (const bool x11 : {true, false}) {
      // Starting from the top lets the checks below tell the directions apart: a notch down must
      // leave 0.0, and a notch up must return to it.
      page.canvas.cmd("yview", "moveto", 0);
      if (x11) interp().event_generate(box.path(), "<Button-5>");
      else interp().event_generate(box.path(), "<MouseWheel>", {{"-delta", -120}});
      interp().update();
      EXPECT_GT(first(), 0.0);
      if (x11) interp().event_generate(box.path(), "<Button-4>");
      else interp().event_generate(box.path(), "<MouseWheel>", {{"-delta", 120}});
      interp().update();
      EXPECT_EQ(first(), 0.0);
    }
  }
  EXPECT_EQ(kind.cmd("get").str(), "Violin");
  EXPECT_EQ(font.cmd("get").str(), "Courier New");
  EXPECT_TRUE(commits.empty());
  // No <Leave> was sent, so the application-wide binding is still installed and would outlast this
  // page.
  VScrollFrame::unbind_wheel();
}

// A page taller than its window, with a spin box among its rows; the pointer is moved onto the
// spin box by the display itself, so the page sees the crossing a user's pointer makes.
class gui_editor_kit_wheel : public gui_editor_kit {
 protected:
  // The page is built after the base set-up because it needs the window; this is why page_ and
  // other_ are optional.
  void SetUp() override {
    gui_editor_kit::SetUp();
    page_.emplace(top());
    page_->pack({{"-fill", "both"}, {"-expand", true}});
    interp().cmd("wm", "geometry", top().path(), "300x200+0+0");
    label(page_->inner, "Size", {0, 0, {}});
    box_ = spin(page_->inner, 10.0, [this](std::optional<double> v) { commits_.push_back(v); }, {0, 1, {}});
    other_ = entry(page_->inner, std::string("x"), [](const std::string&) {}, {1, 1, {}});
    for (int i = 2; i < 60; ++i) label(page_->inner, "Row " + std::to_string(i), {i, 0, {}});
    interp().update();
    ASSERT_TRUE(pump_until([&] { return page_->canvas.cmd("yview").to_list()[1].to_double() < 1.0; }));
    const tk::Widget box = *box_.box;
    // Warping moves the real pointer. The offsets are relative to the window: a box at root x 60
    // in a window at root x 10 gives 60 - 10 + 5 = 55, five pixels inside the box.
    interp().event_generate(top().path(), "<Motion>",
                            {{"-warp", 1},
                             {"-x", box.winfo_rootx() - top().winfo_rootx() + 5},
                             {"-y", box.winfo_rooty() - top().winfo_rooty() + 5}});
    // The crossing comes back from the display with a delay. A binding for <Button-5> on "all"
    // shows that the page has seen it and installed its wheel.
    ASSERT_TRUE(pump_until([] { return !interp().cmd("bind", "all", "<Button-5>").str().empty(); }));
  }
  void TearDown() override {
    VScrollFrame::unbind_wheel();
    gui_editor_kit::TearDown();
  }
  // Fraction of the page above the view; 0.0 means scrolled to the top.
  double first() const { return page_->canvas.cmd("yview").to_list()[0].to_double(); }
  // One notch of the wheel of either kind over the spin box, up or down.
  void wheel(bool x11_buttons, bool up) {
    const std::string path = box_.box->path();
    if (x11_buttons) interp().event_generate(path, up ? "<Button-4>" : "<Button-5>");
    else interp().event_generate(path, "<MouseWheel>", {{"-delta", up ? 120 : -120}});
    interp().update();
  }

  std::optional<VScrollFrame> page_;
  Spin box_;
  std::optional<tk::ttk::Entry> other_;
  std::vector<std::optional<double>> commits_;
};

TEST_F(gui_editor_kit_wheel, OverAnUnfocusedSpinBoxScrollsThePageAndLeavesTheValue) {
  for (const bool x11 : {true, false}) {
    SCOPED_TRACE(x11 ? "buttons 4 and 5" : "MouseWheel");
    page_->canvas.cmd("yview", "moveto", 0);
    // Another widget takes the focus, since a focused spin box would step its value instead.
    other_->focus_force();
    interp().update();
    wheel(x11, false);
    EXPECT_GT(first(), 0.0);
    wheel(x11, true);
    // One notch more than was scrolled down: the page must stop at the top.
    wheel(x11, true);
    EXPECT_EQ(first(), 0.0);
    // A step rewrites the text without decimals, as "11" in the next test, so an unchanged "10.0"
    // shows that the box was not stepped.
    EXPECT_EQ(box_.var->get_str(), "10.0");
  }
  EXPECT_TRUE(commits_.empty());
}

TEST_F(gui_editor_kit_wheel, AFocusedSpinBoxStepsAndThePageStays) {
  box_.box->focus_force();
  interp().update();
  // If the focus had not arrived, the notches would scroll the page and the checks below would
  // mislead.
  ASSERT_EQ(tk::focus_get(), box_.box->path());
  wheel(true, true);
  EXPECT_EQ(box_.var->get_str(), "11");
  wheel(false, true);
  EXPECT_EQ(box_.var->get_str(), "12");
  wheel(false, false);
  EXPECT_EQ(box_.var->get_str(), "11");
  EXPECT_EQ(first(), 0.0);
  // Stepping by wheel commits at once, with no Return or focus loss: 10 goes to 11, 12 and back to
  // 11.
  EXPECT_EQ(commits_, (std::vector<std::optional<double>>{11.0, 12.0, 11.0}));
}

TEST_F(gui_editor_kit, TheWheelAfterThePageIsGoneReportsNothing) {
  std::vector<std::string> errors;
  // Collects the errors raised in Tk callbacks, so that the test can check for them at the end.
  interp().set_error_handler([&](const std::string& c, const std::string& m) { errors.push_back(c + ": " + m); });
  {
    tk::Toplevel gone(top(), tk::Options{});
    VScrollFrame page(gone);
    page.pack({{"-fill", "both"}, {"-expand", true}});
    for (int i = 0; i < 40; ++i) label(page.inner, "Row " + std::to_string(i), {i, 0, {}});
    interp().update();
    // The pointer is over the page when its window closes: no <Leave> removes the handler.
    interp().event_generate(page.canvas.path(), "<Enter>");
    gone.destroy();
  }
  interp().update();
  // Sent to the window that is still there, whose events also reach the application-wide binding
  // left by the closed page.
  for (const char* seq : {"<Button-4>", "<Button-5>"}) interp().event_generate(top().path(), seq);
  interp().event_generate(top().path(), "<MouseWheel>", {{"-delta", 120}});
  interp().update();
  // The handler refers to the local list of errors, so it must be taken off before the test
  // returns.
  interp().set_error_handler(nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{});
  VScrollFrame::unbind_wheel();
}

// Every control of the kit on one page in the program's styles: no text is cut, and with
// TVX_SCREENSHOT_DIR set the page is written as editor-kit.png (tools/editor-kit-screenshot).
TEST_F(gui_editor_kit, EveryControlOnAPageInTheProgramsLook) {
  PellorStyle style(AppSettings::setting(), top());
  tk::FakeDialogs dialogs;
  interp().cmd("wm", "geometry", top().path(), "460x420+0+0");
  VScrollFrame page(top());
  page.pack({{"-fill", "both"}, {"-expand", true}});
  Group text(page.inner, "Title and fonts");
  // Each call of row() moves on to a new row, so the number is kept in r for the label and its
  // control to share.
  int r = text.row();
  label(text, "Title", {r, 0, {}});
  entry(text, std::string("Mean score by group"), [](const std::string&) {}, {r, 1, {}});
  r = text.row();
  label(text, "Font family", {r, 0, {}});
  combo(
      text, {"Arial", "Courier New", "DejaVu Sans"}, std::string("Arial"), [](const std::string&) {}, {r, 1, {}}, {},
      false);
  r = text.row();
  label(text, "Base size", {r, 0, {}});
  spin(
      text, 12.0, [](std::optional<double>) {}, {r, 1, {}}, SpinOptions{5, 60, 1, 6, "%.0f"});
  r = text.row();
  check(text, "Show the legend", true, [](bool) {}, {r, 0, {{"-columnspan", 2}}});
  Group colours(page.inner, "Colours");
  r = colours.row();
  label(colours, "Bars", {r, 0, {}});
  ColorSwatch bars(
      colours, std::string("#1f77b4"), 0.8, [](const std::string&, double) {}, {r, 1, {}}, dialogs);
  r = colours.row();
  label(colours, "Per point", {r, 0, {}});
  ColorSwatch mixed(
      colours, std::nullopt, std::nullopt, [](const std::string&, double) {}, {r, 1, {}}, dialogs);
  r = colours.row();
  button(colours, "Apply to all series", [] {}, {r, 0, {{"-columnspan", 3}}});
  // These rows make the page taller than its window, which the wait below depends on; their widths
  // are not checked.
  Group more(page.inner, "Further rows");
  for (int i = 0; i < 10; ++i) label(more, "Row " + std::to_string(i), {more.row(), 0, {}});
  interp().update();
  ASSERT_TRUE(pump_until([&] { return page.canvas.cmd("yview").to_list()[1].to_double() < 1.0; }));
  std::vector<tk::Widget> all{text, colours};
  for (const auto& g : {tk::Widget(text), tk::Widget(colours)})
    for (const auto& c : g.winfo_children()) all.push_back(c);
  for (const auto& c : all) {
    SCOPED_TRACE(c.winfo_class() + " " + c.path());
    // A control narrower than the width it requests would have its text cut.
    EXPECT_GE(c.winfo_width(), c.winfo_reqwidth());
    // Its right edge must also stay within the visible canvas, with one pixel of tolerance.
    EXPECT_LE(c.winfo_rootx() + c.winfo_width(), page.canvas.winfo_rootx() + page.canvas.winfo_width() + 1);
  }
  EXPECT_EQ(text.cget_str("-style"), "PlotEditor.TLabelframe");
  if (const char* dir = std::getenv("TVX_SCREENSHOT_DIR")) {
    // Raised and settled first, so that the picture shows the finished page and not a window lying
    // over it.
    top().lift();
    settle();
    const std::string cmd = "import -window " + interp().cmd("winfo", "id", top().path()).str() + " '" +
                            (std::filesystem::path(dir) / "editor-kit.png").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
}

}  // namespace
}  // namespace tvx::gui::ped
