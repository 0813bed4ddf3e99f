#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/global_settings.h"
#include "core/themes.h"

namespace {

using tvx::ColorMap;

TEST(Themes, TableHoldsElevenThemesInOrderWithThirteenKeys) {
  const std::vector<std::string> names = {"Classic Cream",     "Violet & Green",   "Fresh Violet",
                                          "Petrol & Amber",    "Violet & Apricot", "Lavender & Eucalyptus",
                                          "Anthracite & Gold", "Ocean Dusk",       "Moss & Linen",
                                          "Warm Sienna",       "Slate & Sage"};
  const std::vector<std::string> keys = {"bg",
                                         "bg_dark",
                                         "primary",
                                         "accent",
                                         "progress",
                                         "text_fg",
                                         "tooltip_bg",
                                         "test_green",
                                         "test_green_hover",
                                         "test_yellow",
                                         "test_yellow_hover",
                                         "test_red",
                                         "test_red_hover"};
  ASSERT_EQ(tvx::themes().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& t = tvx::themes()[i];
    EXPECT_EQ(t.name, names[i]);
    ASSERT_EQ(t.colors.size(), keys.size()) << t.name;
    for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(t.colors.entries()[k].first, keys[k]) << t.name;
    // The suitability colours are the same everywhere.
    EXPECT_EQ(t.colors.at("test_green"), "#1e6b3c");
    EXPECT_EQ(t.colors.at("test_green_hover"), "#145228");
    EXPECT_EQ(t.colors.at("test_yellow"), "#9a6c00");
    EXPECT_EQ(t.colors.at("test_yellow_hover"), "#7a5500");
    EXPECT_EQ(t.colors.at("test_red"), "#7f1f1f");
    EXPECT_EQ(t.colors.at("test_red_hover"), "#5e1515");
  }
  // Colours keep the case they are written in.
  const auto& vg = *tvx::find_theme("Violet & Green");
  EXPECT_EQ(vg.at("primary"), "#34204C");
  EXPECT_EQ(vg.at("tooltip_bg"), "#F0EBF8");
  const auto& cc = *tvx::find_theme("Classic Cream");
  EXPECT_EQ(cc.at("primary"), "#002b4c");
  EXPECT_EQ(cc.at("progress"), "#01796f");
}

struct Shades {
  const char* theme;
  const char* accent_dark;
  const char* accent_divider;
  const char* accent_hover;
  const char* primary_path;
  const char* primary_faded;
};

// The derived shades of every theme, exact: they depend on truncation and on the double
// blend weight 1.4 - 1 = 0.3999999999999999.
const Shades kShades[] = {
    {"Classic Cream", "#49614f", "#8fbe9b", "#99cba6", "#657f93", "#8c9fae"},
    {"Violet & Green", "#2a4638", "#53896e", "#599276", "#857993", "#a39aae"},
    {"Fresh Violet", "#0d4836", "#1b8c6a", "#1d9671", "#9d7fb7", "#b59fc9"},
    {"Petrol & Amber", "#5f4523", "#ba8744", "#c79049", "#6e9d9c", "#93b6b5"},
    {"Violet & Apricot", "#68482f", "#cc8c5d", "#da9663", "#9280ab", "#ada0c0"},
    {"Lavender & Eucalyptus", "#3a4f49", "#729a90", "#7aa59a", "#9086ab", "#aca4c0"},
    {"Anthracite & Gold", "#574928", "#ab8f50", "#b79955", "#7f8286", "#9fa1a4"},
    {"Ocean Dusk", "#284959", "#5090af", "#559abb", "#7794af", "#99aec3"},
    {"Moss & Linen", "#584822", "#ac8e42", "#b89847", "#809982", "#a0b2a1"},
    {"Warm Sienna", "#523d2f", "#a1785d", "#ac8063", "#928279", "#ada19a"},
    {"Slate & Sage", "#36473e", "#6b8b79", "#729481", "#8592a2", "#a4adb9"},
};

TEST(Themes, FullColorMapOfEveryThemeHasTheExactDerivedShades) {
  ASSERT_EQ(std::size(kShades), tvx::themes().size());
  for (const auto& s : kShades) {
    const ColorMap* theme = tvx::find_theme(s.theme);
    ASSERT_NE(theme, nullptr) << s.theme;
    const ColorMap full = tvx::get_full_color_map(*theme);
    EXPECT_EQ(full.at("accent_dark"), s.accent_dark) << s.theme;
    EXPECT_EQ(full.at("accent_divider"), s.accent_divider) << s.theme;
    EXPECT_EQ(full.at("accent_hover"), s.accent_hover) << s.theme;
    EXPECT_EQ(full.at("primary_path"), s.primary_path) << s.theme;
    EXPECT_EQ(full.at("primary_faded"), s.primary_faded) << s.theme;
  }
}

TEST(Themes, FullColorMapListsEighteenKeysInOrder) {
  const ColorMap full = tvx::get_full_color_map(*tvx::find_theme("Ocean Dusk"));
  const std::vector<std::string> keys = {"bg",
                                         "bg_dark",
                                         "primary",
                                         "accent",
                                         "progress",
                                         "text_fg",
                                         "tooltip_bg",
                                         "test_green",
                                         "test_green_hover",
                                         "test_yellow",
                                         "test_yellow_hover",
                                         "test_red",
                                         "test_red_hover",
                                         "accent_dark",
                                         "accent_divider",
                                         "accent_hover",
                                         "primary_path",
                                         "primary_faded"};
  ASSERT_EQ(full.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(full.entries()[i].first, keys[i]);
  EXPECT_EQ(full.at("bg"), "#EAF0F5");
  EXPECT_EQ(full.at("text_fg"), "#1C2635");
}

TEST(Themes, FullColorMapFillsOptionalKeysAndRequiresTheOthers) {
  const ColorMap minimal{{"bg", "#ffffff"},     {"bg_dark", "#eeeeee"},  {"primary", "#000000"},
                         {"accent", "#808080"}, {"progress", "#00ff00"}, {"test_red", "#123456"}};
  const ColorMap full = tvx::get_full_color_map(minimal);
  EXPECT_EQ(full.size(), 18u);
  EXPECT_EQ(full.at("text_fg"), "#1a1a1a");
  EXPECT_EQ(full.at("tooltip_bg"), "#fffde7");
  EXPECT_EQ(full.at("test_green"), "#1e6b3c");
  EXPECT_EQ(full.at("test_red"), "#123456");  // the theme's own value is kept
  EXPECT_EQ(full.at("primary_path"), "#656565");

  for (const char* required : {"bg", "bg_dark", "primary", "accent", "progress"}) {
    ColorMap lacking;
    for (const auto& [k, v] : minimal.entries()) {
      if (k != required) lacking.set(k, v);
    }
    EXPECT_THROW(tvx::get_full_color_map(lacking), std::out_of_range) << required;
  }
}

TEST(Themes, HexAdjust) {
  struct Case {
    const char* in;
    double factor;
    const char* out;
  };
  const Case cases[] = {
      {"#a3d9b1", 0.45, "#49614f"}, {"#002b4c", 1.55, "#8c9fae"},
      {"#ffffff", 2.0, "#ffffff"},  // lightening never passes white
      {"#000000", 1.4, "#656565"},  // 0 + 255 * 0.3999999999999999 = 101.99..., truncated to 101
      {"#000000", 1.5, "#7f7f7f"},  // 127.5 truncated
      {"#002b4c", 1.4, "#657f93"},  {"#A3D9B1", 0.45, "#49614f"},  // upper-case input, lower-case output
      {"a3d9b1", 0.45, "#49614f"},                                 // the "#" is optional
      {"#F5EBD4", 1.0, "#f5ebd4"},                                 // factor 1 changes nothing
      {"#ff8000", 0.0, "#000000"},  {"#ff8000", -1.0, "#000000"},  // clamped below
      {"#102030", 3.0, "#ffffff"},                                 // clamped above
      {"#010101", 0.5, "#000000"},                                 // 0.5 truncated toward zero
  };
  for (const auto& c : cases) EXPECT_EQ(tvx::hex_adjust(c.in, c.factor), c.out) << c.in << " x " << c.factor;
}

TEST(Themes, HexAdjustRefusesMalformedColours) {
  for (const char* bad : {"", "#", "#fff", "#12345", "#1234567", "#12345g", "red", "##123456"})
    EXPECT_THROW(tvx::hex_adjust(bad, 0.5), std::invalid_argument) << bad;
  EXPECT_THROW(tvx::hex_adjust("#123456", std::nan("")), std::invalid_argument);
  EXPECT_THROW(tvx::hex_adjust("#123456", INFINITY), std::invalid_argument);
}

class ThemeSettings : public ::testing::Test {
 protected:
  void SetUp() override { tvx::GUISettings::reset_for_tests(); }
  void TearDown() override { tvx::GUISettings::reset_for_tests(); }
};

TEST_F(ThemeSettings, CurrentThemeFollowsColorSchemeWithFallback) {
  EXPECT_EQ(&tvx::GUISettings::get_theme_colors(), tvx::find_theme("Classic Cream"));
  tvx::GUISettings::modify([](tvx::SettingsValues& v) { v.COLOR_SCHEME = "Ocean Dusk"; });
  EXPECT_EQ(tvx::GUISettings::get_theme_colors().at("bg"), "#EAF0F5");
  tvx::GUISettings::modify([](tvx::SettingsValues& v) { v.COLOR_SCHEME = "No Such Theme"; });
  EXPECT_EQ(tvx::GUISettings::get_theme_colors(), *tvx::find_theme("Classic Cream"));
  tvx::GUISettings::modify([](tvx::SettingsValues& v) { v.COLOR_SCHEME = "ocean dusk"; });  // names are exact
  EXPECT_EQ(tvx::GUISettings::get_theme_colors().at("bg"), "#F5EBD4");
}

TEST(Themes, ColourSwapsFromClassicCreamToSlateAndSage) {
  const auto swaps = tvx::theme_color_swaps(*tvx::find_theme("Classic Cream"), *tvx::find_theme("Slate & Sage"));
  // A widget coloured with Classic Cream's bg, written in any case, is looked up lower-cased.
  ASSERT_TRUE(swaps.count("#f5ebd4"));
  EXPECT_EQ(swaps.at("#f5ebd4"), "#EAEEF2");
  EXPECT_EQ(swaps.at("#002b4c"), "#354A65");
  EXPECT_EQ(swaps.at("#657f93"), "#8592a2");  // derived shades swap too
  EXPECT_EQ(swaps.at("#8c9fae"), "#a4adb9");
  EXPECT_FALSE(swaps.count("#1e6b3c"));  // suitability colours never change
  EXPECT_FALSE(swaps.count("#123456"));  // not a theme colour
  EXPECT_EQ(swaps.size(), 12u);          // 7 own + 5 derived keys all differ
  for (const auto& [old_value, new_value] : swaps) {
    for (char c : old_value) EXPECT_FALSE(c >= 'A' && c <= 'Z') << old_value;
  }
  // What a plain label gets: its background in any case maps to the new bg; other colours stay.
  for (const char* bg : {"#F5EBD4", "#f5ebd4", "#F5ebD4"}) EXPECT_EQ(tvx::swapped_color(swaps, bg), "#EAEEF2") << bg;
  EXPECT_EQ(tvx::swapped_color(swaps, "#123456"), std::nullopt);
  EXPECT_EQ(tvx::swapped_color(swaps, "white"), std::nullopt);
  EXPECT_EQ(tvx::swapped_color(swaps, "#1E6B3C"), std::nullopt);
}

TEST(Themes, ColourSwapsIgnoreCaseAndLetTheLaterKeyWin) {
  EXPECT_TRUE(tvx::theme_color_swaps(*tvx::find_theme("Ocean Dusk"), *tvx::find_theme("Ocean Dusk")).empty());

  // bg and bg_dark share an old colour; bg_dark comes later and wins. primary differs only in
  // case and is not swapped.
  const ColorMap old_theme{{"bg", "#111111"},
                           {"bg_dark", "#111111"},
                           {"primary", "#ABCDEF"},
                           {"accent", "#808080"},
                           {"progress", "#444444"}};
  const ColorMap new_theme{{"bg", "#222222"},
                           {"bg_dark", "#333333"},
                           {"primary", "#abcdef"},
                           {"accent", "#808080"},
                           {"progress", "#555555"}};
  const auto swaps = tvx::theme_color_swaps(old_theme, new_theme);
  EXPECT_EQ(swaps.at("#111111"), "#333333");
  EXPECT_FALSE(swaps.count("#abcdef"));
  EXPECT_FALSE(swaps.count("#808080"));
  EXPECT_EQ(swaps.at("#444444"), "#555555");
  EXPECT_EQ(swaps.size(), 2u);  // text_fg etc. are filled equally on both sides
}

TEST(Screen, RecommendedTextSizesAtEveryBoundary) {
  struct Case {
    int w;
    int large, small;
  };
  const Case cases[] = {{3840, 15, 12}, {2560, 15, 12}, {2400, 15, 12}, {2399, 14, 11}, {1920, 14, 11},
                        {1900, 14, 11}, {1899, 13, 10}, {1600, 13, 10}, {1599, 12, 10}, {1400, 12, 10},
                        {1399, 11, 9},  {1366, 11, 9},  {0, 11, 9},     {-5, 11, 9}};
  for (const auto& c : cases) {
    EXPECT_EQ(tvx::recommended_text_sizes(c.w), std::make_pair(c.large, c.small)) << c.w;
    EXPECT_EQ(tvx::recommended_text_sizes(c.w, 99999), std::make_pair(c.large, c.small)) << c.w;  // height unused
  }
}

TEST(Screen, UiScale) {
  EXPECT_DOUBLE_EQ(tvx::ui_scale(2560, 1440), 1.0);
  EXPECT_DOUBLE_EQ(tvx::ui_scale(1920, 1080), 0.75);
  EXPECT_NEAR(tvx::ui_scale(1366, 768), 0.5333, 5e-5);
  EXPECT_DOUBLE_EQ(tvx::ui_scale(1366, 768), 768.0 / 1440.0);  // the smaller of the two ratios
  EXPECT_DOUBLE_EQ(tvx::ui_scale(3840, 2160), 1.25);
  EXPECT_DOUBLE_EQ(tvx::ui_scale(1024, 600), 0.5);
  EXPECT_DOUBLE_EQ(tvx::ui_scale(2560, 720), 0.5);
  EXPECT_DOUBLE_EQ(tvx::ui_scale(2048), 0.8);  // no height counts as 1440
  EXPECT_DOUBLE_EQ(tvx::ui_scale(2048, 0), 0.8);
  EXPECT_DOUBLE_EQ(tvx::ui_scale(3000, 1440), 1.0);  // height limits
  EXPECT_DOUBLE_EQ(tvx::ui_scale(0, 1440), 0.5);
}

TEST(Screen, CompactAndScreenKey) {
  EXPECT_FALSE(tvx::is_compact(1600));
  EXPECT_TRUE(tvx::is_compact(1599));
  EXPECT_TRUE(tvx::is_compact(1366));
  EXPECT_FALSE(tvx::is_compact(2560));
  EXPECT_EQ(tvx::screen_key(1920, 1080), "1920x1080");
  EXPECT_EQ(tvx::screen_key(0, 1080), "");
  EXPECT_EQ(tvx::screen_key(1920, 0), "");
}

}  // namespace
