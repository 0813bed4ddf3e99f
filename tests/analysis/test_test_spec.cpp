// The rows of the thirty analyses: each name once, the places they give in the settings dialog and
// in Multiple Comparisons without gaps or repeats, and figure kinds the catalogue knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "analysis/multiplicity.h"
#include "analysis/stat_analysis.h"
#include "analysis/test_spec.h"
#include "figures/plot_types.h"

namespace tvx {
namespace {

using SA = StatAnalysis;

TEST(TestSpec, EveryNameHasOneRowFoundByItsName) {
  const auto& specs = test_specs();
  ASSERT_EQ(specs.size(), 30u);
  std::set<std::string_view> names;
  for (const TestSpec* spec : specs) {
    EXPECT_TRUE(names.insert(spec->name).second) << "twice: " << spec->name;
    EXPECT_EQ(test_spec(spec->name), spec);
  }
  EXPECT_EQ(test_spec("No Such Test"), nullptr);
  EXPECT_EQ(test_spec("t-test"), nullptr);
}

// A place given twice or skipped would drop or reorder a row of the dialog or the tab's list.
TEST(TestSpec, SettingsRowsAndCorrectionPlacesCountFromOneWithoutGaps) {
  std::vector<int> settings, corrections;
  for (const TestSpec* spec : test_specs()) {
    settings.push_back(spec->settings_row);
    if (spec->yields_one_p_value()) corrections.push_back(spec->correction_row);
    EXPECT_GE(spec->correction_row, 0) << spec->name;
  }
  std::sort(settings.begin(), settings.end());
  std::sort(corrections.begin(), corrections.end());
  for (std::size_t i = 0; i < settings.size(); ++i) EXPECT_EQ(settings[i], static_cast<int>(i) + 1);
  ASSERT_EQ(corrections.size(), 11u);
  for (std::size_t i = 0; i < corrections.size(); ++i) EXPECT_EQ(corrections[i], static_cast<int>(i) + 1);
}

TEST(TestSpec, TheTestsWithOnePValueStandInTheCorrectionTabsOrder) {
  const std::vector<std::string_view> expected = {SA::TEST_CHISQUARE,
                                                  SA::TEST_TTEST,
                                                  SA::TEST_MANNWHITNEYUTEST,
                                                  SA::TEST_WILCOXON,
                                                  SA::TEST_PAIREDTTEST,
                                                  SA::TEST_PEARSONCORRELATION,
                                                  SA::TEST_SPEARMANCORRELATION,
                                                  SA::TEST_PARTIALPEARSON,
                                                  SA::TEST_PARTIALSPEARMAN,
                                                  SA::TEST_SIMPLELINEARREG,
                                                  SA::TEST_THEILSEN};
  EXPECT_EQ(multiplicity::ELIGIBLE_TESTS, expected);
}

TEST(TestSpec, EveryRowDrawsAndOffersKindsOfTheCatalogue) {
  for (const TestSpec* spec : test_specs()) {
    SCOPED_TRACE(std::string(spec->name));
    EXPECT_TRUE(is_plot_type(spec->default_figure));
    ASSERT_FALSE(spec->editor_kinds.empty());
    ASSERT_FALSE(spec->settings_kinds.empty());
    for (const char* k : spec->editor_kinds) EXPECT_TRUE(is_plot_type(k)) << k;
    // The plot editor offers a result the kind a run draws it in.
    EXPECT_NE(std::find_if(spec->editor_kinds.begin(), spec->editor_kinds.end(),
                           [&](const char* k) { return std::string_view(k) == spec->default_figure; }),
              spec->editor_kinds.end())
        << spec->default_figure;
    for (const char* k : spec->settings_kinds) EXPECT_TRUE(is_plot_type(k)) << k;
    EXPECT_NE(std::string(spec->settings_label), "");
    EXPECT_NE(spec->explanation_key, nullptr);
  }
}

// Only the predictor search is started from a window of its own.
TEST(TestSpec, OnlyThePredictorSearchIsSetUpOutsideTheVariableTestWindow) {
  for (const TestSpec* spec : test_specs())
    EXPECT_EQ(spec->variable_test_window, spec->name != SA::TEST_AUTOPREDICTORSELECTION) << spec->name;
}

}  // namespace
}  // namespace tvx
