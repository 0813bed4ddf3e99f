// The message window on a real display: sizing, symbols, buttons, closing and hostile text.
#include <gtest/gtest.h>

#include <string>

#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/language.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui_fixture.h"
#include "tk/style.h"

namespace tvx::gui {
namespace {

using testing::interp;
using testing::pump_until;

class gui_message_window : public testing::WindowTest {
 protected:
  // The results font at 11 pixels: its "0" is narrow enough that 40 characters fit the narrowest
  // window, as with the program's default font sizes.
  void SetUp() override {
    testing::WindowTest::SetUp();
    AppSettings::setting()["result_text_font"] = FontSpec{"DejaVu Sans Mono", -11, {}};
  }

  // Waits until the window was sized and shown at the next idle moment.
  static void wait_shown(const CustomMessageWindow& w) {
    ASSERT_TRUE(pump_until([&] { return w.winfo_ismapped(); }));
    interp().update();
  }
  static std::string lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + (i < n ? "\n" : "");
    return text;
  }
  static int text_height(const CustomMessageWindow& w) { return w.text_area().cget("-height").to_int(); }
};

TEST_F(gui_message_window, ShortMessageGetsTheMinimumWindowAndNoScrollbar) {
  CustomMessageWindow w(top(), "Load", "File not found.");
  EXPECT_FALSE(w.winfo_ismapped());  // built hidden, shown when idle
  wait_shown(w);
  // The minimum size, or on a small screen (640 x 480) the most the screen allows.
  EXPECT_EQ(w.winfo_width(), std::min(520, w.MAX_W()));
  EXPECT_GE(w.winfo_height(), std::min(240, w.MAX_H()));
  EXPECT_EQ(text_height(w), 6);
  EXPECT_FALSE(w.scrollbar_shown());
  EXPECT_EQ(w.title(), "[ERROR] Load");
  EXPECT_EQ(w.text_area().get(), "File not found.");
  EXPECT_EQ(w.text_area().cget_str("-state"), "disabled");
  EXPECT_EQ(w.btn_close().cget_str("-text"), "Close");
  EXPECT_EQ(w.btn_close().cget_str("-style"), "nav_not_selected.TButton");
  EXPECT_FALSE(w.extra_button().valid());
  // Centred over its parent (800 x 600 at 100, 100).
  const int cx = w.winfo_rootx() + w.winfo_width() / 2;
  const int pcx = top().winfo_rootx() + top().winfo_width() / 2;
  EXPECT_NEAR(cx, pcx, 2);
}

TEST_F(gui_message_window, TheButtonsAndCaptionsFollowTheInterfaceLanguage) {
  set_language("de");
  CustomMessageWindow w(top(), "Laden", "Datei nicht gefunden.");
  w.show_address("/tmp/a b.html");
  wait_shown(w);
  EXPECT_EQ(w.btn_close().cget_str("-text"), "Schlie\u00dfen");
  EXPECT_EQ(w.address_entry().cget_str("-state"), "readonly");
  set_language("en");
}

// An address under the message, to be copied: whole in a read-only entry below the text, and
// kept when the message turns into another in place (a notice that became a failure).
TEST_F(gui_message_window, AnAddressStaysSelectableWhenTheMessageChangesInPlace) {
  const std::string address = "http://127.0.0.1:40123/en/";
  CustomMessageWindow w(top(), "Help", "Opening the guide.", "INFO");
  w.show_address(address);
  wait_shown(w);
  const tk::Widget entry = w.address_entry();
  ASSERT_TRUE(entry.valid());
  EXPECT_EQ(entry.cmd("get").str(), address);
  EXPECT_EQ(entry.cget_str("-state"), "readonly");
  entry.cmd("selection", "range", 0, "end");  // a read-only entry still selects and copies
  EXPECT_TRUE(entry.cmd("selection", "present").to_bool());
  EXPECT_GT(entry.winfo_rooty(), w.text_area().winfo_rooty());
  EXPECT_LE(entry.winfo_rooty() + entry.winfo_height(), w.btn_close().winfo_rooty());
  EXPECT_GE(entry.winfo_width(), tk::font_measure(entry.cget("-font"), address));

  w.change_message("ERROR", "Error", "The web browser could not be opened:\nxdg-open ended with status 4");
  interp().update();
  EXPECT_EQ(w.title(), "[ERROR] Error");
  EXPECT_EQ(w.text_area().get(), "The web browser could not be opened:\nxdg-open ended with status 4");
  EXPECT_EQ(w.text_area().cget_str("-state"), "disabled");
  EXPECT_EQ(w.symbol_label().cget_str("-foreground"), message_type_look("ERROR").fallback_color);
  EXPECT_EQ(w.address_entry().cmd("get").str(), address);
  EXPECT_TRUE(w.winfo_ismapped());
}

TEST_F(gui_message_window, HundredLinesShowTwentyAndTheScrollbar) {
  CustomMessageWindow w(top(), "Long", lines(100), "WARNING");
  wait_shown(w);
  EXPECT_EQ(text_height(w), 20);
  EXPECT_TRUE(w.scrollbar_shown());
  EXPECT_LE(w.winfo_height(), w.MAX_H());
}

TEST_F(gui_message_window, TenLinesShowAllWithoutScrollbar) {
  CustomMessageWindow w(top(), "Ten", lines(10), "INFO");
  wait_shown(w);
  EXPECT_EQ(text_height(w), 10);
  EXPECT_FALSE(w.scrollbar_shown());
  const auto view = w.text_area().cmd("yview").to_list();
  EXPECT_DOUBLE_EQ(view[0].to_double(), 0.0);
  EXPECT_DOUBLE_EQ(view[1].to_double(), 1.0);
}

TEST_F(gui_message_window, LineWiderThanTheScreenIsWrappedInTheWidestWindow) {
  std::string wide;
  for (int i = 0; i < 120; ++i) wide += "word" + std::to_string(i) + " ";
  CustomMessageWindow w(top(), "Wide", wide);
  wait_shown(w);
  EXPECT_EQ(w.MAX_W(), interp().screen_width() * 3 / 4);
  // The text is as wide as the widest window allows; the requested width decides the last pixels.
  EXPECT_LE(w.winfo_width(), w.MAX_W());
  EXPECT_GE(w.winfo_width(), w.MAX_W() - 64);
  // Wrapped: more display lines than the one logical line.
  EXPECT_GT(w.text_area().cmd("count", "-displaylines", "1.0", "end-1c").to_int(), 1);
}

TEST_F(gui_message_window, InfoShowsAGreenCheckAndUnknownTypesTheRedWarning) {
  CustomMessageWindow info(top(), "Saved", "Project saved.", "INFO");
  CustomMessageWindow note(top(), "Odd", "Something.", "NOTE");
  wait_shown(info);
  wait_shown(note);
  EXPECT_EQ(info.symbol_label().cget_str("-text"), "\u2714");
  EXPECT_EQ(info.symbol_label().cget_str("-foreground"), "#1e6b3c");
  EXPECT_EQ(note.symbol_label().cget_str("-text"), "\u26A0");
  EXPECT_EQ(note.symbol_label().cget_str("-foreground"), "#7f1f1f");
  EXPECT_EQ(note.title(), "[NOTE] Odd");
  // Several windows open at once and none grabs the input.
  EXPECT_EQ(tk::grab_current(), "");
}

TEST_F(gui_message_window, ParentNotLaidOutCentresOnTheScreen) {
  tk::ttk::Frame unplaced(top());  // never packed: 1 x 1
  CustomMessageWindow w(unplaced, "Early", "Before layout.");
  wait_shown(w);
  const int expected_x = std::max(0, (interp().screen_width() - w.winfo_width()) / 2);
  const int expected_y = std::max(0, (interp().screen_height() - w.winfo_height()) / 2);
  EXPECT_NEAR(w.winfo_rootx(), expected_x, 2);
  EXPECT_NEAR(w.winfo_rooty(), expected_y, 40);  // a window manager may add a title bar
}

TEST_F(gui_message_window, ExtraButtonCallsEveryTimeAndLeavesTheWindowOpen) {
  int calls = 0;
  CustomMessageWindow w(top(), "Confirm", "Run anyway?", "WARNING", std::string("Run anyway"), [&] { ++calls; });
  wait_shown(w);
  const tk::Widget extra = w.extra_button();
  ASSERT_TRUE(extra.valid());
  EXPECT_EQ(extra.cget_str("-text"), "Run anyway");
  extra.cmd("invoke");
  extra.cmd("invoke");
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(w.exists());
  // The extra button stands left of Close.
  EXPECT_LT(extra.winfo_rootx(), w.btn_close().winfo_rootx());
  w.close_window();
  EXPECT_FALSE(w.exists());
}

TEST_F(gui_message_window, CloseFiresSaveAndCloseBeforeTheWindowGoes) {
  CustomMessageWindow w(top(), "Bye", "Closing.");
  wait_shown(w);
  int fired = 0;
  bool existed = false;
  const std::string path = w.path();
  w.bind("<<SAVE_AND_CLOSE>>", [&](tk::Event&) {
    ++fired;
    existed = interp().window_exists(path);
  });
  w.btn_close().cmd("invoke");
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(existed);
  EXPECT_FALSE(interp().window_exists(path));
  w.close_window();  // a second close is harmless
  EXPECT_EQ(fired, 1);
}

TEST_F(gui_message_window, HandleGoingAwayLeavesAWorkingWindow) {
  std::string path;
  int calls = 0;
  {
    CustomMessageWindow w(top(), "Kept", "The handle goes first.", "WARNING", std::string("Again"), [&] { ++calls; });
    path = w.path();
  }
  ASSERT_TRUE(pump_until([&] { return tk::Widget::from_path(path).winfo_ismapped(); }));
  interp().update();
  // The buttons still work through the window's own state.
  bool found_extra = false;
  std::vector<tk::Widget> pending{tk::Widget::from_path(path)};
  while (!pending.empty()) {
    const tk::Widget w = pending.back();
    pending.pop_back();
    if (w.winfo_class() == "TButton" && w.cget_str("-text") == "Again") {
      w.cmd("invoke");
      found_extra = true;
    }
    for (const auto& c : w.winfo_children()) pending.push_back(c);
  }
  EXPECT_TRUE(found_extra);
  EXPECT_EQ(calls, 1);
  // The close box closes it.
  const std::string handler = interp().cmd("wm", "protocol", path, "WM_DELETE_WINDOW").str();
  ASSERT_FALSE(handler.empty());
  interp().invoke({tk::Obj(handler)});
  EXPECT_FALSE(interp().window_exists(path));
}

TEST_F(gui_message_window, HostileTextIsShownAsTextAndRunsNothing) {
  const std::string hostile = "[set ::pwned 1] $x { \\ } [exit]\n\"quoted\" ;# comment";
  CustomMessageWindow w(top(), "[set ::pwned 2] {", hostile, "[exit]", std::string("$x ["), [] {});
  wait_shown(w);
  EXPECT_EQ(w.text_area().get(), hostile);
  EXPECT_EQ(w.title(), "[[exit]] [set ::pwned 2] {");
  EXPECT_EQ(w.extra_button().cget_str("-text"), "$x [");
  EXPECT_EQ(interp().cmd("info", "exists", "::pwned").to_int(), 0);
  // An unknown type looks like an error.
  EXPECT_EQ(w.symbol_label().cget_str("-foreground"), "#7f1f1f");
}

}  // namespace
}  // namespace tvx::gui
