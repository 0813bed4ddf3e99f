// The settings dialog's rules that need no display: the analyses and their figure kinds, reading
// the size boxes, what Apply writes, the wheel units and the start-up fit of the text sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "analysis/stat_analysis.h"
#include "analysis/stat_analysis_figure.h"
#include "core/i18n.h"
#include "figures/plot_types.h"
#include "gui/settings_dialog.h"

namespace tvx::gui {
namespace {

TEST(settings_rules, ThirtyAnalysesInRowOrderWithKnownKindsAndLabels) {
  const auto& options = analysis_plot_options();
  ASSERT_EQ(options.size(), 30u);
  std::set<std::string_view> tests;
  for (const auto& o : options) {
    EXPECT_TRUE(tests.insert(o.test).second) << "twice: " << o.test;
    ASSERT_FALSE(o.kinds.empty()) << o.test;
    // Every kind is a value of the figure catalogue, so a stored preference can be drawn.
    for (std::string_view k : o.kinds) EXPECT_TRUE(is_plot_type(k)) << o.test << ": " << k;
  }
  // Spot checks of the order, the labels and the default kinds.
  EXPECT_EQ(options[0].test, StatAnalysis::TEST_CHISQUARE);
  EXPECT_EQ(options[0].label, "Chi-square");
  EXPECT_EQ(options[0].kinds.back(), "Mosaic Plot");
  // The t test's row lacks the single-variable box plot, which no result draws, and the spaghetti
  // plot, which needs values paired by subject.
  EXPECT_EQ(options[1].kinds.size(), 6u);
  EXPECT_EQ(std::count(options[1].kinds.begin(), options[1].kinds.end(), PlotTypes::MEAN_SPAGHETTI), 0);
  EXPECT_EQ(options[6].label, "Two-way ANOVA");
  EXPECT_EQ(options[6].kinds.front(), "Grouped Mean Bars");
  EXPECT_EQ(options[15].test, StatAnalysis::TEST_KAPLANMEIER);
  EXPECT_EQ(options[18].label, "Multiple logistic regression");
  EXPECT_EQ(options[18].test, "Multiple Logical Regression");
  EXPECT_EQ(options[23].kinds, options[11].kinds) << "Theil-Sen shares the correlation kinds";
  EXPECT_EQ(options[27].kinds.front(), "Contingency Heatmap");
  EXPECT_EQ(options[29].test, StatAnalysis::TEST_PERCENTAGREEMENT);
  EXPECT_EQ(options[29].kinds.front(), "Agreement Metric Bars");
  EXPECT_EQ(find_analysis_plot_option("T-Test"), &options[1]);
  EXPECT_EQ(find_analysis_plot_option("No Such Test"), nullptr);
}

TEST(settings_rules, StoredKindShownOnlyWhenTheAnalysisAllowsIt) {
  const auto& ttest = *find_analysis_plot_option("T-Test");
  // Without a preference the row shows what a T-Test run draws, not the first of its kinds.
  EXPECT_EQ(initial_plot_kind(ttest, {}), PlotTypes::MEAN_BAR);
  EXPECT_EQ(initial_plot_kind(ttest, {{"T-Test", "Raincloud"}}), "Raincloud");
  // A kind of another analysis, or no kind at all, falls back to the kind runs draw.
  EXPECT_EQ(initial_plot_kind(ttest, {{"T-Test", "Pie Chart"}}), PlotTypes::MEAN_BAR);
  EXPECT_EQ(initial_plot_kind(ttest, {{"T-Test", "raincloud"}}), PlotTypes::MEAN_BAR);
  EXPECT_EQ(initial_plot_kind(ttest, {{"ANOVA (Analysis of Variance)", "Raincloud"}}), PlotTypes::MEAN_BAR);
  // An analysis this build does not run shows its first kind.
  const auto& km = *find_analysis_plot_option(StatAnalysis::TEST_KAPLANMEIER);
  EXPECT_EQ(initial_plot_kind(km, {}), std::string(km.kinds.front()));
}

TEST(settings_rules, EveryRowShowsTheKindARunDraws) {
  for (const auto& o : analysis_plot_options()) {
    const std::string shown = initial_plot_kind(o, {});
    // What the row shows can be chosen in it, so Apply stores the kind that was drawn.
    EXPECT_NE(std::find(o.kinds.begin(), o.kinds.end(), shown), o.kinds.end()) << o.test;
    if (const auto drawn = default_figure_kind(o.test)) {
      EXPECT_EQ(shown, std::string(*drawn)) << o.test;
    }
  }
  // The rank tests draw a grouped box plot, which their own lists lack: it leads their rows.
  const auto& mwu = find_analysis_plot_option(StatAnalysis::TEST_MANNWHITNEYUTEST)->kinds;
  EXPECT_EQ(mwu.front(), PlotTypes::MULTI_BOX);
}

TEST(settings_rules, TheDialogNeverOpensLargerThanTheMainWindow) {
  struct Case {
    int req_w, req_h, main_w, main_h;
    std::pair<int, int> want;
  };
  for (const Case& c : {
           Case{1100, 700, 1536, 864, {1100, 700}},     // fits
           Case{1700, 950, 1536, 864, {1536, 864}},     // German texts: kept to the main window
           Case{2000, 1000, 1, 1, {1860, 960}},         // main window not laid out: the screen less margins
           Case{2000, 1200, 2500, 1400, {1920, 1080}},  // a main window larger than the screen
       }) {
    EXPECT_EQ(settings_window_size(c.req_w, c.req_h, c.main_w, c.main_h, 1920, 1080), c.want)
        << c.req_w << "x" << c.req_h << " over " << c.main_w << "x" << c.main_h;
  }
}

TEST(settings_rules, SizeBoxTexts) {
  struct Case {
    const char* text;
    std::optional<int> want;
  } cases[] = {
      {"12", 12},
      {" 14 ", 14},
      {"12.7", 12},
      {"12.", 12},
      {".5", 0},
      {"-3", -3},
      {"+9", 9},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12pt", std::nullopt},
      {"1e2", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1.2.3", std::nullopt},
      {"-", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_size(c.text), c.want) << "'" << c.text << "'";
}

SettingsChoices choices_from(const SettingsValues& v) {
  SettingsChoices c;
  c.font = v.FONT;
  c.font_results = v.FONT_RESULTS;
  c.small_text = std::to_string(v.SMALL_TEXT);
  c.large_text = std::to_string(v.LARGE_TEXT);
  c.image_font_size = std::to_string(v.IMAGE_FONT_SIZE);
  c.color_scheme = v.COLOR_SCHEME;
  c.language_name = std::string(language_name(v.LANGUAGE));
  c.image_font = v.IMAGE_FONT;
  for (const auto& o : analysis_plot_options())
    c.plots.emplace_back(std::string(o.test), initial_plot_kind(o, v.DEFAULT_PLOTS));
  return c;
}

TEST(settings_rules, ApplyWritesEveryFieldAndAllThirtyPreferences) {
  SettingsValues current;
  current.DEFAULT_PLOTS = {{"T-Test", "Pie Chart"}, {"Some Older Test", "Histogram"}};
  current.RECENT_FILES = {"/data/a.csv"};
  SettingsChoices c = choices_from(current);
  c.font = "DejaVu Sans";
  c.font_results = "DejaVu Sans Mono";
  c.small_text = "10.9";
  c.large_text = "13";
  c.image_font_size = "20";
  c.color_scheme = "Ocean Dusk";
  c.language_name = "Deutsch";
  c.image_font = "Liberation Sans";
  c.plots[5].second = "Raincloud";  // ANOVA

  const ApplyPlan plan = plan_apply(current, c, 1920, 1080);
  ASSERT_EQ(plan.check, ApplyCheck::ok);
  const SettingsValues& v = plan.values;
  EXPECT_EQ(v.FONT, "DejaVu Sans");
  EXPECT_EQ(v.FONT_RESULTS, "DejaVu Sans Mono");
  EXPECT_EQ(v.SMALL_TEXT, 10);
  EXPECT_EQ(v.LARGE_TEXT, 13);
  EXPECT_EQ(v.IMAGE_FONT, "Liberation Sans");
  EXPECT_EQ(v.IMAGE_FONT_SIZE, 20);
  EXPECT_EQ(v.COLOR_SCHEME, "Ocean Dusk");
  EXPECT_EQ(v.LANGUAGE, "de");
  EXPECT_EQ(v.FONT_SCREEN, "1920x1080");
  EXPECT_TRUE(v.FONTS_CUSTOM) << "13/10 is not what a 1920 screen recommends";
  // The stored kind that T-Test does not allow became the kind its runs draw; all 30 are stored;
  // an entry of no dialog row is kept.
  EXPECT_EQ(v.DEFAULT_PLOTS.at("T-Test"), PlotTypes::MEAN_BAR);
  EXPECT_EQ(v.DEFAULT_PLOTS.at("ANOVA (Analysis of Variance)"), "Raincloud");
  EXPECT_EQ(v.DEFAULT_PLOTS.at("Some Older Test"), "Histogram");
  EXPECT_EQ(v.DEFAULT_PLOTS.size(), 31u);
  EXPECT_EQ(v.RECENT_FILES, current.RECENT_FILES) << "Apply touches nothing else";
}

TEST(settings_rules, RecommendedPairIsNotCustomAndAnUnknownSchemeKeepsTheTheme) {
  SettingsValues current;
  current.COLOR_SCHEME = "Moss & Linen";
  SettingsChoices c = choices_from(current);
  c.large_text = "14";
  c.small_text = "11";
  c.color_scheme = "No Such Theme";
  const ApplyPlan plan = plan_apply(current, c, 1920, 1200);
  ASSERT_EQ(plan.check, ApplyCheck::ok);
  EXPECT_FALSE(plan.values.FONTS_CUSTOM);
  EXPECT_EQ(plan.values.FONT_SCREEN, "1920x1200");
  EXPECT_EQ(plan.values.COLOR_SCHEME, "Moss & Linen");
  // The same pair on a narrower screen is a hand-picked one.
  EXPECT_TRUE(plan_apply(current, c, 1366, 768).values.FONTS_CUSTOM);
}

TEST(settings_rules, RefusedSizes) {
  const SettingsValues current;
  struct Case {
    const char *small, *large, *image;
    ApplyCheck want;
  } cases[] = {
      {"12", "12", "16", ApplyCheck::small_not_below_large},
      {"13", "12", "16", ApplyCheck::small_not_below_large},
      {"12.9", "12.2", "16", ApplyCheck::small_not_below_large},  // both cut to 12
      {"abc", "12", "16", ApplyCheck::not_a_number},
      {"11", "", "16", ApplyCheck::not_a_number},
      {"11", "14", "x", ApplyCheck::not_a_number},
      {"0", "14", "16", ApplyCheck::out_of_range},
      {"11", "400", "16", ApplyCheck::out_of_range},
      {"11", "14", "81", ApplyCheck::out_of_range},
      {"8", "10", "8", ApplyCheck::ok},
      {"24", "40", "80", ApplyCheck::ok},
  };
  for (const auto& k : cases) {
    SettingsChoices c = choices_from(current);
    c.small_text = k.small;
    c.large_text = k.large;
    c.image_font_size = k.image;
    EXPECT_EQ(plan_apply(current, c, 1920, 1080).check, k.want) << k.small << "/" << k.large << "/" << k.image;
  }
}

TEST(settings_rules, WheelUnits) {
  EXPECT_EQ(settings_wheel_units(120, 0), -1);
  EXPECT_EQ(settings_wheel_units(-240, 0), 2);
  EXPECT_EQ(settings_wheel_units(60, 0), 0);
  EXPECT_EQ(settings_wheel_units(-119, 0), 0);
  EXPECT_EQ(settings_wheel_units(-360, 0), 3);
  EXPECT_EQ(settings_wheel_units(0, 4), -3);
  EXPECT_EQ(settings_wheel_units(0, 5), 3);
  EXPECT_EQ(settings_wheel_units(0, 1), 0);
}

TEST(settings_rules, StartUpFitOnlyForANewScreenAndSizesNotChosenByHand) {
  SettingsValues v;
  EXPECT_EQ(fitted_text_sizes(v, "1920x1080"), std::make_optional(std::make_pair(14, 11)));
  EXPECT_EQ(fitted_text_sizes(v, "1366x768"), std::make_optional(std::make_pair(11, 9)));
  EXPECT_EQ(fitted_text_sizes(v, ""), std::nullopt);
  v.FONT_SCREEN = "1920x1080";
  EXPECT_EQ(fitted_text_sizes(v, "1920x1080"), std::nullopt) << "already fitted to this screen";
  EXPECT_EQ(fitted_text_sizes(v, "2560x1440"), std::make_optional(std::make_pair(15, 12)));
  v.FONTS_CUSTOM = true;
  EXPECT_EQ(fitted_text_sizes(v, "2560x1440"), std::nullopt) << "hand-picked sizes stay";
}

TEST(settings_rules, FontFamiliesSortedWithoutDuplicates) {
  EXPECT_EQ(sorted_font_families({"Liberation Sans", "DejaVu Sans", "Liberation Sans", "C059"}),
            (std::vector<std::string>{"C059", "DejaVu Sans", "Liberation Sans"}));
}

}  // namespace
}  // namespace tvx::gui
