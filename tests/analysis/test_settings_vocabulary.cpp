// A settings file names only what the settings dialog offers: every analysis's figure kinds and
// its post-hoc procedures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "analysis/posthoc.h"
#include "analysis/settings_vocabulary.h"
#include "analysis/stat_analysis.h"
#include "analysis/test_spec.h"
#include "core/global_settings.h"

namespace tvx {
namespace {

TEST(SettingsVocabulary, EveryOfferedKindAndProcedureIsTakenAndNothingElse) {
  const SettingsVocabulary v = analysis_settings_vocabulary();
  ASSERT_EQ(test_specs().size(), 30u);
  for (const TestSpec* spec : test_specs()) {
    const std::vector<std::string> kinds = settings_plot_kinds(spec->name);
    ASSERT_FALSE(kinds.empty()) << spec->name;
    for (const auto& kind : kinds) EXPECT_TRUE(v.offers_plot_kind(spec->name, kind)) << spec->name << " " << kind;
    EXPECT_FALSE(v.offers_plot_kind(spec->name, "No Such Kind")) << spec->name;
    for (const posthoc::PostHoc* p : posthoc::available(spec->name))
      EXPECT_TRUE(v.offers_posthoc(spec->name, p->key)) << spec->name << " " << p->key;
    EXPECT_FALSE(v.offers_posthoc(spec->name, "no_such_method")) << spec->name;
  }
  EXPECT_FALSE(v.offers_plot_kind("No Such Test", "Boxplot"));
  EXPECT_TRUE(settings_plot_kinds("No Such Test").empty());
  // A kind of another analysis is no kind of this one, nor a kind no result of it draws.
  EXPECT_FALSE(v.offers_plot_kind(StatAnalysis::TEST_TTEST, "Pie Chart"));
  EXPECT_FALSE(v.offers_plot_kind(StatAnalysis::TEST_TTEST, "Boxplot"));
  EXPECT_FALSE(v.offers_plot_kind(StatAnalysis::TEST_MANNWHITNEYUTEST, "Means Bar"));
  EXPECT_TRUE(v.offers_plot_kind(StatAnalysis::TEST_ANOVA, "Means Bar"));
  EXPECT_TRUE(v.offers_posthoc(StatAnalysis::TEST_ANOVA, "tukey"));
}

TEST(SettingsVocabulary, AFileWithAnotherAnalysisKindKeepsTheOthers) {
  GUISettings::reset_for_tests();
  GUISettings::set_vocabulary(analysis_settings_vocabulary());
  const std::string ttest(StatAnalysis::TEST_TTEST), anova(StatAnalysis::TEST_ANOVA),
      wilcoxon(StatAnalysis::TEST_WILCOXON), friedman(StatAnalysis::TEST_FRIEDMAN);
  nlohmann::ordered_json d;
  d["DEFAULT_PLOTS"][ttest] = "Pie Chart";
  d["DEFAULT_PLOTS"][anova] = "Multi-Violin";
  // The means line needs the groups' statistics: a Friedman result holds them, a Wilcoxon result
  // never does.
  d["DEFAULT_PLOTS"][wilcoxon] = "Means Line";
  d["DEFAULT_PLOTS"][friedman] = "Means Line";
  d["DEFAULT_POSTHOCS"][anova] = "tukey";
  d["DEFAULT_POSTHOCS"][ttest] = "tukey";
  const auto refused = GUISettings::apply_dict(d);
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0].key, "DEFAULT_PLOTS[" + ttest + "]");
  EXPECT_EQ(refused[1].key, "DEFAULT_PLOTS[" + wilcoxon + "]");
  EXPECT_EQ(refused[2].key, "DEFAULT_POSTHOCS[" + ttest + "]");
  EXPECT_EQ(GUISettings::default_plots(),
            (std::map<std::string, std::string>{{anova, "Multi-Violin"}, {friedman, "Means Line"}}));
  EXPECT_EQ(GUISettings::get_default_posthoc(anova), "tukey");
  EXPECT_FALSE(GUISettings::get_default_posthoc(ttest));
  GUISettings::reset_for_tests();
}

// A spaghetti plot joins subjects across conditions: a file naming it for the t test of two
// independent groups keeps the test's default, one naming it for the paired test is taken.
TEST(SettingsVocabulary, ASpaghettiPlotIsTakenOnlyForAPairedDesign) {
  GUISettings::reset_for_tests();
  GUISettings::set_vocabulary(analysis_settings_vocabulary());
  const std::string ttest(StatAnalysis::TEST_TTEST), paired(StatAnalysis::TEST_PAIREDTTEST),
      repeated(StatAnalysis::TEST_REPEATEDANOVA);
  nlohmann::ordered_json d;
  d["DEFAULT_PLOTS"][ttest] = "Spaghetti Plot";
  d["DEFAULT_PLOTS"][paired] = "Spaghetti Plot";
  d["DEFAULT_PLOTS"][repeated] = "Spaghetti Plot";
  const auto refused = GUISettings::apply_dict(d);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].key, "DEFAULT_PLOTS[" + ttest + "]");
  EXPECT_EQ(GUISettings::default_plots(),
            (std::map<std::string, std::string>{{paired, "Spaghetti Plot"}, {repeated, "Spaghetti Plot"}}));
  GUISettings::reset_for_tests();
}

}  // namespace
}  // namespace tvx
