// The post-hoc registry, its grading of procedures and the post-hoc state of a result.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/posthoc.h"
#include "analysis/project_state.h"
#include "analysis/stat_analysis.h"
#include "analysis_test_support.h"
#include "core/global_settings.h"
#include "core/language.h"

namespace tvx {
namespace {

using namespace analysis_test;

using SA = StatAnalysis;

// Sets the preferred procedures for the duration of a test and restores the user's own after.
class PreferredPosthocs {
 public:
  explicit PreferredPosthocs(std::map<std::string, std::string> keys) {
    GUISettings::modify([&](SettingsValues& v) {
      saved_ = v.DEFAULT_POSTHOCS;
      v.DEFAULT_POSTHOCS = std::move(keys);
    });
  }
  ~PreferredPosthocs() {
    GUISettings::modify([&](SettingsValues& v) { v.DEFAULT_POSTHOCS = saved_; });
  }

 private:
  std::map<std::string, std::string> saved_;
};

using PosthocState = English;

std::map<std::string, posthoc::Grade> by_key(const std::vector<posthoc::Grade>& grades) {
  std::map<std::string, posthoc::Grade> out;
  for (const auto& g : grades) out[g.key] = g;
  return out;
}

TEST_F(PosthocState, RegistryIsConsistent) {
  EXPECT_TRUE(posthoc::verify_posthoc_registry().empty());
  EXPECT_EQ(posthoc::methods().size(), 31u);
  const std::vector<std::pair<std::string_view, std::string>> defaults{
      {SA::TEST_ANOVA, "welch_bonferroni"},      {SA::TEST_KRUSKALWALLIS, "dunn_bonferroni"},
      {SA::TEST_TWOAWAYANOVA, "tukey"},          {SA::TEST_SCHEIRERRAYHARE, "dunn_bonferroni"},
      {SA::TEST_REPEATEDANOVA, "paired_t_holm"}, {SA::TEST_FRIEDMAN, "wilcoxon_holm"},
      {SA::TEST_ANCOVA, "emm_bonferroni"}};
  for (const auto& [test, key] : defaults) EXPECT_EQ(posthoc::default_key(test), key) << test;
  EXPECT_FALSE(posthoc::default_key(SA::TEST_MANOVA));
  EXPECT_TRUE(posthoc::available(SA::TEST_MANOVA).empty());
  EXPECT_EQ(posthoc::available(SA::TEST_ANOVA).size(), 9u);
  EXPECT_EQ(posthoc::available(SA::TEST_FRIEDMAN).size(), 8u);
  int corrected = 0;
  for (const auto& m : posthoc::methods()) corrected += posthoc::correction_of(m.key).has_value();
  EXPECT_EQ(corrected, 20);
  EXPECT_TRUE(posthoc::needs_control("dunnett"));
  EXPECT_FALSE(posthoc::needs_control("tukey"));
  EXPECT_FALSE(posthoc::needs_control("no_such"));
  EXPECT_EQ(posthoc::label_of("no_such"), "no_such");
  EXPECT_EQ(posthoc::header_for("tukey"), "Pairwise Comparisons (Tukey HSD):");
}

TEST_F(PosthocState, RulesApplyInOrderAndAbsentFactsStaySilent) {
  // No facts: only the rules that need none speak.
  for (const auto& [key, g] : by_key(posthoc::assess(SA::TEST_ANOVA, nullptr))) {
    const bool yellow = key == "dunnett" || key == "scheffe" || key == "welch_fdr_bh";
    EXPECT_EQ(g.status, yellow ? "yellow" : "green") << key;
  }
  EXPECT_EQ(
      by_key(posthoc::assess(SA::TEST_ANOVA, nullptr))["dunnett"].reason.find("(0 comparisons)") != std::string::npos,
      true);
  // Levene rejects: Tukey and Scheffé red with p to three decimals; the unequal-variance procedures green.
  posthoc::DataFacts unequal;
  unequal.homogeneous = false;
  unequal.levene_p = 0.01;
  unequal.k = 3;
  auto g = by_key(posthoc::assess_facts(SA::TEST_ANOVA, unequal));
  EXPECT_EQ(g["tukey"].status, "red");
  EXPECT_NE(g["tukey"].reason.find("(p = 0.010)"), std::string::npos) << g["tukey"].reason;
  EXPECT_NE(g["tukey"].reason.find("Tukey HSD assumes"), std::string::npos);
  EXPECT_EQ(g["scheffe"].status, "red");
  EXPECT_EQ(g["games_howell"].status, "green");
  EXPECT_EQ(g["tamhane"].status, "green");
  EXPECT_NE(g["dunnett"].reason.find("(2 comparisons)"), std::string::npos);
  // A group of two values with equal variances: every parametric procedure red with n = 2 ...
  posthoc::DataFacts tiny;
  tiny.homogeneous = true;
  tiny.levene_p = 0.4;
  tiny.min_n = 2;
  for (const auto& [key, grade] : by_key(posthoc::assess_facts(SA::TEST_ANOVA, tiny))) {
    EXPECT_EQ(grade.status, "red") << key;
    EXPECT_NE(grade.reason.find("only 2 observation"), std::string::npos) << key;
  }
  // ... with unequal ones, Tukey and Scheffé red by the variance rule, which comes first.
  tiny.homogeneous = false;
  g = by_key(posthoc::assess_facts(SA::TEST_ANOVA, tiny));
  EXPECT_NE(g["tukey"].reason.find("Levene"), std::string::npos);
  EXPECT_NE(g["games_howell"].reason.find("only 2"), std::string::npos);
  // Homogeneous variances cost the unequal-variance procedures power; non-normal groups warn the rest.
  posthoc::DataFacts skewed;
  skewed.homogeneous = true;
  skewed.levene_p = 0.5;
  skewed.normal = false;
  skewed.min_n = 10;
  g = by_key(posthoc::assess_facts(SA::TEST_ANOVA, skewed));
  EXPECT_NE(g["games_howell"].reason.find("(Levene p = 0.500)"), std::string::npos);
  EXPECT_EQ(g["tukey"].status, "yellow");
  EXPECT_NE(g["tukey"].reason.find("not normally distributed"), std::string::npos);
  // Kruskal-Wallis: Nemenyi always yellow; Friedman's Nemenyi is another procedure.
  g = by_key(posthoc::assess_facts(SA::TEST_KRUSKALWALLIS, skewed));
  EXPECT_EQ(g["nemenyi"].status, "yellow");
  EXPECT_EQ(g["dunn_fdr_bh"].status, "yellow");
  EXPECT_EQ(g["dscf"].status, "green");
  posthoc::DataFacts paired;
  paired.diff_normal = false;
  g = by_key(posthoc::assess_facts(SA::TEST_FRIEDMAN, paired));
  EXPECT_EQ(g["nemenyi_friedman"].status, "green");
  EXPECT_EQ(g["paired_t_holm"].status, "yellow");
  EXPECT_EQ(g["wilcoxon_holm"].status, "green");
}

TEST_F(PosthocState, DescriptionNamesTheProcedureShown) {
  const std::string generic = posthoc::description_for(SA::TEST_MANOVA);
  EXPECT_EQ(generic.rfind("The pairwise table displays p-values", 0), 0u);
  const std::string anova = posthoc::description_for(SA::TEST_ANOVA, std::string_view("tukey"));
  EXPECT_EQ(anova.rfind("The ANOVA above says", 0), 0u);
  const std::string tail = "Currently showing: Tukey HSD. Use the dropdown to change it.";
  EXPECT_EQ(anova.substr(anova.size() - tail.size()), tail);
  EXPECT_EQ(posthoc::description_for(SA::TEST_ANOVA, std::string_view("no_such")),
            posthoc::description_for(SA::TEST_ANOVA));
}

TEST_F(PosthocState, AssessmentOfAResultUsesTheAnovasLeveneAndKeepsItsFacts) {
  SA a(dataset_variable("PlantGrowth", "weight", "continuous"),
       dataset_variable("PlantGrowth", "group", "categorical"));
  ASSERT_TRUE(a.run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false));
  ASSERT_TRUE(a.posthoc_context);
  const auto facts = posthoc::data_facts(&*a.posthoc_context);
  ASSERT_TRUE(facts.levene_p && facts.k && facts.min_n);
  EXPECT_NEAR(*facts.levene_p, *a.numbers.find("levene_p"), 1e-15);
  EXPECT_EQ(*facts.k, 3);
  EXPECT_EQ(*facts.min_n, 10);
  // The kept facts grade a repeated assessment as the first.
  const auto first = posthoc::assess(SA::TEST_ANOVA, &*a.posthoc_context);
  const auto again = posthoc::assess(SA::TEST_ANOVA, &*a.posthoc_context);
  const auto direct = posthoc::assess_facts(SA::TEST_ANOVA, facts);
  ASSERT_EQ(first.size(), 9u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].status, again[i].status);
    EXPECT_EQ(first[i].reason, direct[i].reason);
  }
}

// The kept facts never keep data alive: once the result and its variables are gone (a new data
// file opened), their columns are freed although the assessment saw them.
TEST_F(PosthocState, KeptFactsHoldNoColumnsOfDataThatIsGone) {
  std::weak_ptr<const Column> values, groups;
  {
    SA a(dataset_variable("PlantGrowth", "weight", "continuous"),
         dataset_variable("PlantGrowth", "group", "categorical"));
    ASSERT_TRUE(a.run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false));
    ASSERT_TRUE(a.posthoc_context);
    values = a.posthoc_context->columns.at("values");
    groups = a.posthoc_context->columns.at("groups");
    posthoc::assess(SA::TEST_ANOVA, &*a.posthoc_context);
  }
  EXPECT_TRUE(values.expired());
  EXPECT_TRUE(groups.expired());
  // New columns (perhaps at the freed addresses) are assessed afresh, not matched to the old entry.
  SA b(variable("weight", "continuous", Column::floats({1, 2, 3, 10, 11, 12, 20, 21, 22})),
       variable("group", "categorical", Column::texts({"a", "a", "a", "b", "b", "b", "c", "c", "c"})));
  ASSERT_TRUE(b.run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false));
  ASSERT_TRUE(b.posthoc_context);
  EXPECT_EQ(*posthoc::data_facts(&*b.posthoc_context).min_n, 3);
  const auto graded = by_key(posthoc::assess(SA::TEST_ANOVA, &*b.posthoc_context));
  EXPECT_EQ(
      graded.at("dunnett").reason,
      by_key(posthoc::assess_facts(SA::TEST_ANOVA, posthoc::data_facts(&*b.posthoc_context))).at("dunnett").reason);
}

TEST_F(PosthocState, ResultStateRecomputesAndKeepsItsTableOnFailure) {
  PreferredPosthocs none({});
  SA a(dataset_variable("PlantGrowth", "weight", "continuous"),
       dataset_variable("PlantGrowth", "group", "categorical"));
  ASSERT_TRUE(a.run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false));
  EXPECT_EQ(a.current_posthoc(), "welch_bonferroni");  // the ANOVA's tag
  EXPECT_EQ(a.available_posthocs().size(), 9u);
  EXPECT_EQ(a.available_posthocs().front().first, "welch_bonferroni");
  EXPECT_EQ(a.posthoc_control_choices(), (std::vector<std::string>{"ctrl", "trt1", "trt2"}));
  // The default key recomputed gives the run's own numbers.
  const Table own = std::get<Table>(*a.pairwise_table);
  ASSERT_TRUE(a.recompute_pairwise("welch_bonferroni"));
  const Table again = std::get<Table>(*a.pairwise_table);
  for (const char* col : {"Mean Diff.", "Std Err", "Lower CI", "Upper CI", "P-Value"})
    for (std::size_t r = 0; r < own.rows(); ++r)
      EXPECT_DOUBLE_EQ(own.find(col)->as_double(r), again.find(col)->as_double(r)) << col << " " << r;
  ASSERT_TRUE(a.recompute_pairwise("dunnett", std::string("trt2")));
  EXPECT_EQ(a.current_posthoc(), "dunnett");
  EXPECT_EQ(a.posthoc_control, "trt2");
  EXPECT_EQ(a.pairwise_test, "Pairwise Comparisons (Dunnett (vs control)):");
  const Table dunnett = std::get<Table>(*a.pairwise_table);
  // Failures change nothing: an unknown key, a procedure of another family.
  EXPECT_FALSE(a.recompute_pairwise("no_such"));
  EXPECT_FALSE(a.recompute_pairwise("wilcoxon_holm"));
  EXPECT_EQ(a.current_posthoc(), "dunnett");
  EXPECT_EQ(a.posthoc_control, "trt2");
  EXPECT_EQ(std::get<Table>(*a.pairwise_table).rows(), dunnett.rows());
  EXPECT_EQ(a.pairwise_test, "Pairwise Comparisons (Dunnett (vs control)):");
}

TEST_F(PosthocState, PreferenceAppliesOnlyWhereTheRunMadeATable) {
  PreferredPosthocs pref({{std::string(SA::TEST_ANOVA), "tukey"}, {std::string(SA::TEST_KRUSKALWALLIS), "tukey"}});
  SA a(dataset_variable("PlantGrowth", "weight", "continuous"),
       dataset_variable("PlantGrowth", "group", "categorical"));
  ASSERT_TRUE(a.run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false));
  EXPECT_EQ(a.current_posthoc(), "tukey");
  EXPECT_EQ(a.pairwise_test, "Pairwise Comparisons (Tukey HSD):");
  // A preference the test does not offer is ignored: Kruskal-Wallis keeps Dunn.
  SA k(dataset_variable("PlantGrowth", "weight", "continuous"),
       dataset_variable("PlantGrowth", "group", "categorical"));
  ASSERT_TRUE(k.run_specifc_test(SA::TEST_KRUSKALWALLIS, 800, 0.6).value_or(false));
  EXPECT_EQ(k.current_posthoc(), "dunn_bonferroni");
  // A non-significant ANOVA has no table, and the preference makes none.
  SA n(dataset_variable("warpbreaks", "breaks", "continuous"), dataset_variable("warpbreaks", "wool", "categorical"));
  ASSERT_TRUE(n.run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false));
  EXPECT_FALSE(n.pairwise_table);
  EXPECT_TRUE(n.available_posthocs().empty());
}

TEST_F(PosthocState, AReopenedProjectKeepsTheProcedureAndRecomputes) {
  PreferredPosthocs none({});
  ProjectState state;
  state.variables = {dataset_variable("PlantGrowth", "weight", "continuous"),
                     dataset_variable("PlantGrowth", "group", "categorical")};
  auto a = std::make_shared<SA>(state.variables[0], state.variables[1]);
  ASSERT_TRUE(a->run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false));
  ASSERT_TRUE(a->recompute_pairwise("dunnett", std::string("trt1")));
  state.qstats.push_back(a);
  const ProjectState back = decode_project(encode_project(state));
  ASSERT_EQ(back.qstats.size(), 1u);
  SA& r = *back.qstats[0];
  // The table, its procedure and its control come back as saved.
  EXPECT_EQ(r.current_posthoc(), "dunnett");
  EXPECT_EQ(r.posthoc_control, "trt1");
  EXPECT_EQ(r.pairwise_test, a->pairwise_test);
  const Table& saved = std::get<Table>(*a->pairwise_table);
  const Table& loaded = std::get<Table>(*r.pairwise_table);
  ASSERT_EQ(loaded.rows(), saved.rows());
  for (std::size_t i = 0; i < saved.rows(); ++i)
    EXPECT_DOUBLE_EQ(loaded.find("P-Value")->as_double(i), saved.find("P-Value")->as_double(i));
  // The recorded context came back too: the reopened result offers and recomputes every procedure,
  // and a recomputation there gives what it gives on the original.
  EXPECT_EQ(r.available_posthocs().size(), 9u);
  EXPECT_EQ(r.posthoc_control_choices(), (std::vector<std::string>{"ctrl", "trt1", "trt2"}));
  ASSERT_TRUE(r.recompute_pairwise("games_howell"));
  ASSERT_TRUE(a->recompute_pairwise("games_howell"));
  const Table& x = std::get<Table>(*r.pairwise_table);
  const Table& y = std::get<Table>(*a->pairwise_table);
  ASSERT_EQ(x.rows(), y.rows());
  for (std::size_t i = 0; i < x.rows(); ++i)
    for (const char* col : {"Mean Diff.", "Std Err", "P-Value"}) {
      ASSERT_TRUE(x.find(col) && y.find(col)) << col;
      EXPECT_DOUBLE_EQ(x.find(col)->as_double(i), y.find(col)->as_double(i)) << col << " " << i;
    }
  EXPECT_FALSE(r.posthoc_control);
}

TEST_F(PosthocState, PairedBoundsSurviveSmallScaleData) {
  // Differences of about 1e-4: rounding the difference and its error to three decimals first
  // left the bounds at 0 or blank.
  std::vector<double> v;
  std::vector<std::string> c;
  const double base[6] = {0.0101, 0.0102, 0.0099, 0.0100, 0.0103, 0.0098};
  for (int s = 0; s < 6; ++s)
    for (int t = 0; t < 3; ++t) {
      v.push_back(base[s] + 1e-4 * t + 1e-6 * ((s * 7 + t * 3) % 5));
      c.push_back("t" + std::to_string(t + 1));
    }
  SA a(variable("score", "continuous", Column::floats(v)), variable("time", "categorical", Column::texts(c)));
  ASSERT_TRUE(a.run_specifc_test(SA::TEST_REPEATEDANOVA, 800, 0.6).value_or(false));
  ASSERT_TRUE(a.pairwise_table);
  const Table& t = std::get<Table>(*a.pairwise_table);
  for (std::size_t r = 0; r < t.rows(); ++r) {
    const double lo = t.find("Lower CI")->as_double(r), hi = t.find("Upper CI")->as_double(r);
    const double d = t.find("Mean Diff.")->as_double(r);
    EXPECT_LT(lo, d) << r;
    EXPECT_GT(hi, d) << r;
    EXPECT_GT(std::fabs(d), 5e-5) << r;
  }
}

// A concentration that falls over time, as Indometh's: every paired row reads Group1 - Group2,
// the earlier time minus the later, so the differences are positive. R: t.test(t1, t2,
// paired = TRUE) estimates the mean of t1 - t2, here 1.26 (t1 - t3 1.74, t2 - t3 0.48).
TEST_F(PosthocState, PairedTablesReadGroup1MinusGroup2) {
  PreferredPosthocs none({});
  const double conc[5][3] = {{2.0, 1.1, 0.5}, {2.4, 0.9, 0.6}, {1.8, 0.7, 0.3}, {2.2, 1.2, 0.4}, {2.6, 0.8, 0.5}};
  std::vector<double> v;
  std::vector<std::string> time;
  for (const auto& subject : conc)
    for (int t = 0; t < 3; ++t) {
      v.push_back(subject[t]);
      time.push_back("t" + std::to_string(t + 1));
    }
  SA a(variable("conc", "continuous", Column::floats(v)), variable("time", "categorical", Column::texts(time)));
  ASSERT_TRUE(a.run_specifc_test(SA::TEST_REPEATEDANOVA, 800, 0.6).value_or(false));
  const double want[] = {1.26, 1.74, 0.48};
  const auto check = [&](const std::string& what) {
    ASSERT_TRUE(a.pairwise_table) << what;
    const Table& t = std::get<Table>(*a.pairwise_table);
    ASSERT_EQ(t.rows(), 3u) << what;
    for (std::size_t r = 0; r < 3; ++r) {
      EXPECT_EQ(value_to_text(t.find("Group1")->value(r)), "t" + std::to_string(r < 2 ? 1 : 2)) << what;
      EXPECT_NEAR(t.find("Mean Diff.")->as_double(r), want[r], 1e-12) << what << " " << r;
      if (const Column* lo = t.find("Lower CI")) {
        EXPECT_LT(lo->as_double(r), want[r]) << what << " " << r;
        EXPECT_GT(t.find("Upper CI")->as_double(r), want[r]) << what << " " << r;
      }
    }
  };
  check("the run's own table");
  for (const char* key : {"paired_t_bonferroni", "wilcoxon_holm"}) {
    ASSERT_TRUE(a.recompute_pairwise(key)) << key;
    check(key);
  }
  // The Friedman family's tables show the mean difference too.
  SA f(variable("conc", "continuous", Column::floats(v)), variable("time", "categorical", Column::texts(time)));
  ASSERT_TRUE(f.run_specifc_test(SA::TEST_FRIEDMAN, 800, 0.6).value_or(false));
  for (const char* key : {"nemenyi_friedman", "conover_friedman"}) {
    ASSERT_TRUE(f.recompute_pairwise(key)) << key;
    std::swap(a.pairwise_table, f.pairwise_table);
    check(key);
    std::swap(a.pairwise_table, f.pairwise_table);
  }
}

// A recomputed table of a repeated design lists its pairs as the test's own table does: the
// repeated-measures ANOVA in the columns' order (late before early, not alphabetically), the
// Friedman test by ascending condition value (3 before 10, not by text).
TEST_F(PosthocState, RecomputedRepeatedTablesKeepTheTestsConditionOrder) {
  PreferredPosthocs none({});
  const double conc[5][3] = {{2.0, 1.1, 0.5}, {2.4, 0.9, 0.6}, {1.8, 0.7, 0.3}, {2.2, 1.2, 0.4}, {2.6, 0.8, 0.5}};
  struct Case {
    std::string_view test;
    Column conditions;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> keys;
  };
  std::vector<std::string> names;
  std::vector<std::int64_t> hours;
  std::vector<double> v;
  for (const auto& subject : conc)
    for (int t = 0; t < 3; ++t) {
      v.push_back(subject[t]);
      names.push_back(std::vector<std::string>{"late", "early", "mid"}[t]);
      hours.push_back(std::vector<std::int64_t>{20, 3, 10}[t]);
    }
  const std::vector<Case> cases{
      {SA::TEST_REPEATEDANOVA,
       Column::texts(names),
       {{"late", "early"}, {"late", "mid"}, {"early", "mid"}},
       {"paired_t_bonferroni", "wilcoxon_holm"}},
      {SA::TEST_FRIEDMAN,
       Column::ints(hours),
       {{"3", "10"}, {"3", "20"}, {"10", "20"}},
       {"nemenyi_friedman", "conover_friedman"}},
  };
  for (const Case& c : cases) {
    SA a(variable("conc", "continuous", Column::floats(v)), variable("time", "categorical", c.conditions));
    ASSERT_TRUE(a.run_specifc_test(c.test, 800, 0.6).value_or(false)) << c.test;
    const auto check = [&](const std::string& what) {
      ASSERT_TRUE(a.pairwise_table) << what;
      const Table& t = std::get<Table>(*a.pairwise_table);
      ASSERT_EQ(t.rows(), c.pairs.size()) << what;
      for (std::size_t r = 0; r < t.rows(); ++r) {
        EXPECT_EQ(value_to_text(t.find("Group1")->value(r)), c.pairs[r].first) << what << " " << r;
        EXPECT_EQ(value_to_text(t.find("Group2")->value(r)), c.pairs[r].second) << what << " " << r;
      }
    };
    check(std::string(c.test) + ": the run's own table");
    for (const std::string& key : c.keys) {
      ASSERT_TRUE(a.recompute_pairwise(key)) << key;
      check(key);
    }
  }
}

}  // namespace
}  // namespace tvx
