// The plot editor's controls on a real display: what they commit, the colour swatch through the
// injectable dialogs, and the page's wheel of both kinds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/editor_kit.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"

namespace tvx::gui::ped {
namespace {

using testing::interp;
using testing::pump_until;

class gui_editor_kit : public testing::WindowTest {
 protected:
  void type_into(const tk::Widget& w, const std::string& text) {
    w.cmd("delete", 0, "end");
    w.cmd("insert", 0, text);
  }
  // Key events go to the window with the focus.
  void press_return(const tk::Widget& w) {
    w.focus_force();
    interp().update();
    interp().event_generate(w.path(), "<Return>");
    interp().update();
  }
  void lose_focus(const tk::Widget& w) { interp().event_generate(w.path(), "<FocusOut>"); }
};

TEST_F(gui_editor_kit, EntryCommitsChangesOnReturnAndFocusLoss) {
  std::vector<std::string> got;
  const auto e = entry(top(), std::string("Title"), [&](const std::string& t) { got.push_back(t); }, {0, 1, {}});
  lose_focus(e);
  EXPECT_TRUE(got.empty());
  type_into(e, "A <b>title</b>; [exit]");
  press_return(e);
  EXPECT_EQ(got, std::vector<std::string>{"A <b>title</b>; [exit]"});
  lose_focus(e);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(interp().cmd("winfo", "exists", top().path()).to_bool());  // the text ran nothing
}

TEST_F(gui_editor_kit, SpinBoxCommaTextAndEmpty) {
  std::vector<std::optional<double>> got;
  const Spin s = spin(top(), 12.0, [&](std::optional<double> v) { got.push_back(v); }, {0, 1, {}});
  EXPECT_EQ(s.var->get_str(), "12.0");
  s.var->set(tk::Obj("12,5"));
  press_return(*s.box);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], 12.5);
  s.var->set(tk::Obj("abc"));
  lose_focus(*s.box);
  EXPECT_EQ(s.var->get_str(), "12,5");
  EXPECT_EQ(got.size(), 1u);
  s.var->set(tk::Obj(""));
  press_return(*s.box);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], std::nullopt);
}

TEST_F(gui_editor_kit, EditableComboCommitsOnEveryFocusLoss) {
  std::vector<std::string> got;
  const auto c = combo(top(), {"Arial", "Courier New"}, std::string("Arial"),
                       [&](const std::string& t) { got.push_back(t); }, {0, 1, {}}, {}, false);
  lose_focus(c);
  lose_focus(c);
  EXPECT_EQ(got, (std::vector<std::string>{"Arial", "Arial"}));
  const auto ro = combo(top(), {"a", "b"}, std::string("a"), [&](const std::string& t) { got.push_back(t); },
                        {1, 1, {}});
  lose_focus(ro);
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(gui_editor_kit, SwatchAlphaWithoutAColourWaitsForTheChooser) {
  tk::FakeDialogs dialogs;
  std::vector<std::pair<std::string, double>> got;
  ColorSwatch sw(top(), std::nullopt, std::nullopt, [&](const std::string& h, double a) { got.emplace_back(h, a); },
                 {0, 1, {}}, dialogs);
  EXPECT_EQ(sw.swatch().cget_str("-text"), "…");
  sw.alpha_box()->var->set(tk::Obj("0.4"));
  press_return(*sw.alpha_box()->box);
  EXPECT_TRUE(got.empty());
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
  ASSERT_TRUE(pump_until([&] { return page.canvas.cmd("yview").to_list()[1].to_double() < 1.0; }));
  const auto first = [&] { return page.canvas.cmd("yview").to_list()[0].to_double(); };
  tk::Event down;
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
  const double before = first();
  interp().event_generate(page.canvas.path(), "<Button-5>");
  interp().update();
  EXPECT_EQ(first(), before);
}

}  // namespace
}  // namespace tvx::gui::ped
