// The display-free rules: flow-bar wrapping, message-window sizing, wheel units and positions.
#include <gtest/gtest.h>

#include "gui/flow_bar.h"
#include "gui/message_window.h"
#include "gui/pellor_style.h"
#include "gui/scroll_units.h"
#include "gui/scrollable_frame.h"
#include "gui/splash.h"

namespace tvx::gui {
namespace {

using Rows = std::vector<std::vector<std::size_t>>;

TEST(gui_flow_rows, UnlaidBarPutsEverythingInOneRowRightItemsLast) {
  const std::vector<FlowItemSize> items{{300, false}, {500, true}, {400, false}, {900, false}};
  EXPECT_EQ(flow_rows(items, 1), (Rows{{0, 2, 3, 1}}));
  EXPECT_EQ(flow_rows(items, 0), (Rows{{0, 2, 3, 1}}));
}

TEST(gui_flow_rows, RightItemTakesARowOfItsOwnWhenTheLastRowIsFull) {
  const std::vector<FlowItemSize> items{{100, false}, {100, false}, {100, false}, {80, true}};
  EXPECT_EQ(flow_rows(items, 300), (Rows{{0, 1, 2}, {3}}));
  EXPECT_EQ(flow_rows(items, 390), (Rows{{0, 1, 2, 3}}));
  // Exactly full still fits (used + width <= bar width).
  EXPECT_EQ(flow_rows(items, 380), (Rows{{0, 1, 2, 3}}));
  EXPECT_EQ(flow_rows(items, 379), (Rows{{0, 1, 2}, {3}}));
}

TEST(gui_flow_rows, LeftItemsWrapAndAnOversizedItemGetsItsOwnRow) {
  const std::vector<FlowItemSize> items{{120, false}, {120, false}, {500, false}, {50, false}};
  EXPECT_EQ(flow_rows(items, 250), (Rows{{0, 1}, {2}, {3}}));
}

TEST(gui_flow_rows, RightItemsWiderThanTheBarWrapAmongThemselves) {
  const std::vector<FlowItemSize> items{{100, false}, {150, true}, {150, true}, {150, true}};
  EXPECT_EQ(flow_rows(items, 320), (Rows{{0}, {1, 2}, {3}}));
  // Only right items, together too wide: they wrap from an empty row.
  const std::vector<FlowItemSize> only_right{{150, true}, {150, true}, {150, true}};
  EXPECT_EQ(flow_rows(only_right, 320), (Rows{{0, 1}, {2}}));
  EXPECT_EQ(flow_rows(only_right, 450), (Rows{{0, 1, 2}}));
}

TEST(gui_flow_rows, NoItemsNoRows) { EXPECT_TRUE(flow_rows({}, 500).empty()); }

TEST(gui_flow_rows, ItemWidthAddsSpacingAndNeverCountsLessThanOnePixel) {
  EXPECT_EQ(flow_item_width(50, Spacing(4, 10)), 64);
  EXPECT_EQ(flow_item_width(50, Spacing(3)), 56);
  EXPECT_EQ(flow_item_width(50, Spacing()), 54);
  EXPECT_EQ(flow_item_width(0, Spacing(0)), 1);
}

TEST(gui_message_sizing, WidthRules) {
  // Short line: the minimum wins.
  EXPECT_EQ(message_target_width(100, 1440), 520);
  EXPECT_EQ(message_target_width(500, 1440), 676);
  // Wider than 75 % of the screen: the maximum wins.
  EXPECT_EQ(message_target_width(5000, message_max_w(1920)), 1440);
  // A screen so small that MAX_W < 520: the minimum still wins for the target width.
  EXPECT_EQ(message_target_width(5000, message_max_w(600)), 520);
  EXPECT_EQ(message_max_w(1920), 1440);
  EXPECT_EQ(message_max_h(1080), 756);
  EXPECT_EQ(message_max_w(1366), 1024);  // 1024.5 truncated
  EXPECT_EQ(message_max_h(768), 537);    // 537.6 truncated
}

TEST(gui_message_sizing, CharactersPerLine) {
  EXPECT_EQ(message_text_chars(520, 8), 43);  // (520 - 176) / 8
  EXPECT_EQ(message_text_chars(520, 5), 49);  // average character width at least 7
  EXPECT_EQ(message_text_chars(300, 8), 40);  // usable width at least 200, chars at least 40
  EXPECT_EQ(message_text_chars(1440, 9), 140);
}

TEST(gui_message_sizing, LineCountIsClampedAndEstimatedWhenUncounted) {
  EXPECT_EQ(message_text_lines(1, 10, 40), 6);
  EXPECT_EQ(message_text_lines(10, 10, 40), 10);
  EXPECT_EQ(message_text_lines(100, 10, 40), 20);
  EXPECT_EQ(message_text_lines(std::nullopt, 400, 40), 10);
  EXPECT_EQ(message_text_lines(std::nullopt, 100000, 40), 20);
  EXPECT_EQ(message_text_lines(std::nullopt, 0, 40), 6);
}

TEST(gui_message_sizing, WindowSizeUpperLimitsWinOnSmallScreens) {
  EXPECT_EQ(message_window_size(300, 100, 1440, 756), std::make_pair(520, 240));
  EXPECT_EQ(message_window_size(2000, 2000, 1440, 756), std::make_pair(1440, 756));
  EXPECT_EQ(message_window_size(300, 100, 480, 210), std::make_pair(480, 210));
}

TEST(gui_message_sizing, LinesSplitAtEveryKindOfBreak) {
  EXPECT_EQ(message_lines(""), std::vector<std::string>{""});
  EXPECT_EQ(message_lines("a\nbb\r\nccc\rd"), (std::vector<std::string>{"a", "bb", "ccc", "d"}));
  EXPECT_EQ(message_lines("end\n"), (std::vector<std::string>{"end", ""}));
}

TEST(gui_message_sizing, CentringOverParentOrScreen) {
  EXPECT_EQ(centred_position(100, 50, 800, 600, 520, 240, 1920, 1080), std::make_pair(240, 230));
  // A parent not laid out yet (1 x 1): the middle of the screen.
  EXPECT_EQ(centred_position(0, 0, 1, 1, 520, 240, 1920, 1080), std::make_pair(700, 420));
  // Left or above the screen edge becomes 0; an odd negative difference rounds down first.
  EXPECT_EQ(centred_position(0, 0, 200, 101, 521, 240, 1920, 1080), std::make_pair(0, 0));
  EXPECT_EQ(centred_position(300, 300, 200, 101, 521, 240, 1920, 1080), std::make_pair(139, 230));
}

TEST(gui_message_sizing, WrappingCountsDisplayLinesLikeTheTextWidget) {
  // Every character 10 pixels wide, lines of 100 pixels: 10 characters per line.
  const auto measure = [](const std::string& text) { return static_cast<int>(text.size()) * 10; };
  EXPECT_EQ(wrapped_line_count({""}, 100, measure), 1);
  EXPECT_EQ(wrapped_line_count({"short"}, 100, measure), 1);
  EXPECT_EQ(wrapped_line_count({"abcdefghij"}, 100, measure), 1);
  // Breaks after the last blank that fits: "aaaa bbbb " / "cccc".
  EXPECT_EQ(wrapped_line_count({"aaaa bbbb cccc"}, 100, measure), 2);
  // A word wider than the line is broken inside.
  EXPECT_EQ(wrapped_line_count({"abcdefghijklmnopqrstuvwxy"}, 100, measure), 3);
  EXPECT_EQ(wrapped_line_count({"a", "b", "", "c"}, 100, measure), 4);
  // Multi-byte characters count as one character each.
  EXPECT_EQ(wrapped_line_count({"\u00e4\u00e4\u00e4\u00e4\u00e4"}, 30, [](const std::string&) { return 10; }), 2);
}

TEST(gui_message_sizing, TypeLooks) {
  EXPECT_EQ(message_type_look("INFO").symbol, "\u2714");
  EXPECT_EQ(message_type_look("INFO").color_key, "test_green");
  EXPECT_EQ(message_type_look("WARNING").color_key, "test_yellow");
  EXPECT_EQ(message_type_look("WARNING").symbol, "\u26A0");
  EXPECT_EQ(message_type_look("ERROR").color_key, "test_red");
  EXPECT_EQ(message_type_look("NOTE").color_key, "test_red");
  EXPECT_EQ(message_type_look("NOTE").fallback_color, "#7f1f1f");
  EXPECT_EQ(message_type_look("info").color_key, "test_red");  // types are case-sensitive
}

TEST(gui_scroll_units, EveryPlatformGivesOneStep) {
  struct Case {
    int num;
    int delta;
    WheelPlatform platform;
    int expected;
  };
  const Case cases[] = {
      {4, 0, WheelPlatform::X11, -1},  {5, 0, WheelPlatform::X11, 1},        {4, 0, WheelPlatform::Windows, -1},
      {5, 0, WheelPlatform::MacOS, 1}, {0, 120, WheelPlatform::Windows, -1}, {0, -360, WheelPlatform::Windows, 1},
      {0, 3, WheelPlatform::MacOS, 1}, {0, -1, WheelPlatform::MacOS, -1},    {0, 0, WheelPlatform::Windows, 0},
      {0, 0, WheelPlatform::MacOS, 0}, {1, 0, WheelPlatform::X11, 0},        {0, 1, WheelPlatform::X11, -1},
  };
  for (const auto& c : cases) {
    tk::Event e;
    e.num = c.num;
    e.delta = c.delta;
    EXPECT_EQ(scroll_units_from_event(e, c.platform), c.expected) << c.num << " " << c.delta;
  }
}

TEST(gui_scroll_units, WheelDeltaRoundsDown) {
  EXPECT_EQ(wheel_delta_units(120), -1);
  EXPECT_EQ(wheel_delta_units(-120), 1);
  EXPECT_EQ(wheel_delta_units(60), 0);
  EXPECT_EQ(wheel_delta_units(-60), 1);
  EXPECT_EQ(wheel_delta_units(240), -2);
  EXPECT_EQ(wheel_delta_units(-121), 2);
  EXPECT_EQ(wheel_delta_units(0), 0);
  EXPECT_TRUE(view_is_partial(0.0, 0.5));
  EXPECT_TRUE(view_is_partial(0.2, 1.0));
  EXPECT_FALSE(view_is_partial(0.0, 1.0));
}

TEST(gui_style_sizes, PaddingFollowsTheTextSizeAndRowsTheLine) {
  struct Case {
    int size;
    std::pair<int, int> padding;
  };
  for (const Case& c : {Case{9, {5, 2}}, Case{12, {8, 4}}, Case{20, {16, 8}}, Case{4, {2, 2}}, Case{11, {7, 3}}}) {
    FontTable table{{"text_font", FontSpec{"Arial", c.size, {}}}};
    EXPECT_EQ(PellorStyle::_nav_padding(table), c.padding) << c.size;
  }
  // A row is its line and the air around it, never below 20 pixels.
  struct Row {
    int linespace;
    int row_height;
  };
  for (const Row& r : {Row{14, 20}, Row{16, 20}, Row{17, 21}, Row{20, 24}, Row{39, 43}, Row{66, 70}})
    EXPECT_EQ(PellorStyle::row_height_for_line(r.linespace), r.row_height) << r.linespace;
}

TEST(gui_splash_position, CentredAndRoundedDown) {
  EXPECT_EQ(splash_position(1920, 1080, 500, 500), std::make_pair(710, 290));
  EXPECT_EQ(splash_position(1921, 1081, 400, 120), std::make_pair(760, 480));
  EXPECT_EQ(splash_position(300, 300, 501, 500), std::make_pair(-101, -100));
}

}  // namespace
}  // namespace tvx::gui
