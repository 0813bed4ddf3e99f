// What a result's sentences say follows its numbers, in both interface languages: the paired t
// test's mean difference, interval and df with Cohen's d of the same sign (against R), the
// log-rank verdict in words, an effect size held at its limit, the repeated-measures power on the
// test that stands, the Kruskal-Wallis effect by name, the order of the conditions, and the words
// of the group lines and the regression.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/failure_reasons.h"
#include "analysis/k_group_analyses.h"
#include "analysis/regression_analyses.h"
#include "analysis/result_texts.h"
#include "analysis/survival_analyses.h"
#include "analysis/two_sample_analyses.h"
#include "analysis_test_support.h"
#include "core/fileloader.h"
#include "core/i18n.h"
#include "core/number_format.h"
#include "stats/power.h"

namespace tvx {
namespace {

using namespace analysis_test;

const nlohmann::json& immer_reference() { return test_data::reference("paired_immer_reference.json"); }

// MASS::immer's yields of 1931 (Y1) and 1932 (Y2), stacked over a condition with the pair's row.
struct StackedPairs {
  Column condition, value, subject;
};
StackedPairs stacked_immer() {
  const auto y1 = nums(immer_reference()["Y1"]), y2 = nums(immer_reference()["Y2"]);
  std::vector<std::string> cond, subject;
  std::vector<double> v;
  for (std::size_t i = 0; i < y1.size(); ++i) {
    cond.insert(cond.end(), {"Y1", "Y2"});
    subject.insert(subject.end(), 2, "p" + std::to_string(i + 1));
    v.insert(v.end(), {y1[i], y2[i]});
  }
  return {Column::texts(cond), Column::floats(v), Column::texts(subject)};
}

TEST(ResultSentences, PairedTGivesTheMeanDifferenceItsIntervalAndDfAsR) {
  const auto& r = immer_reference();
  const StackedPairs d = stacked_immer();
  const std::string subject = "pair";
  struct Case {
    const char* lang;
    std::vector<std::string> lines;  // of the result text
    std::string report;              // a part of the report
  } cases[] = {
      {"en",
       {"T-statistic: 3.32", "Degrees of Freedom: 29", "Mean Difference (Y1 \u2212 Y2): 15.91, 95% CI [6.12, 25.70]",
        "Effect Size: 0.61 (Cohen's d)"},
       "The test yielded a T-statistic of 3.32 on 29 degrees of freedom, with p = 0.002.\nThe mean difference Y1 "
       "\u2212 Y2 was 15.91 (95% CI [6.12, 25.70]).\n"},
      {"de",
       {"T-Statistik: 3.32", "Freiheitsgrade: 29", "Mittlere Differenz (Y1 \u2212 Y2): 15.91, 95%-KI [6.12, 25.70]",
        "Effektstärke: 0.61 (Cohen's d)"},
       "Der Test ergab eine T-Statistik von 3.32 bei 29 Freiheitsgraden mit p = 0.002.\nDie mittlere Differenz Y1 "
       "\u2212 Y2 betrug 15.91 (95%-KI [6.12, 25.70]).\n"},
  };
  for (const Case& c : cases) {
    const LanguageGuard lang(c.lang);
    const AnalysisOutcome o =
        paired_t_test_analysis_with_ci(d.condition, "year", d.value, "Y1-Y2", Missing{}, &d.subject, &subject);
    ASSERT_TRUE(o.success()) << o.result_text();
    for (const std::string& line : c.lines)
      EXPECT_TRUE(has_line(o.result_text(), line)) << line << "\n" << o.result_text();
    EXPECT_TRUE(contains(*o.report_text(), c.report)) << *o.report_text();
    // The numbers behind the texts, against t.test(Y1, Y2, paired = TRUE); d has the sign of t.
    for (const auto& [key, ref] :
         std::vector<std::pair<std::string, std::string>>{{"statistic", "statistic"},
                                                          {"df", "df"},
                                                          {"p", "p"},
                                                          {"mean_difference", "mean_difference"},
                                                          {"mean_difference_ci_lower", "ci_lower"},
                                                          {"mean_difference_ci_upper", "ci_upper"},
                                                          {"cohens_d", "cohens_d"}})
      expect_near(number(o, key), num(r[ref]), 1e-10, key);
  }
}

// The log-rank verdict is said in words at the test's level, both ways.
TEST(ResultSentences, KaplanMeierReportSaysWhetherTheCurvesDiffer) {
  const Column time = Column::floats({2, 3, 4, 5, 6, 7, 8, 9, 20, 22, 24, 26, 28, 30, 32, 34});
  const Column event = Column::ints({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1});
  struct Case {
    Column group;
    const char* sentence;
  } cases[] = {
      {Column::texts({"a", "a", "a", "a", "a", "a", "a", "a", "b", "b", "b", "b", "b", "b", "b", "b"}),
       ", so the survival distributions differ significantly (\u03b1=0.05). "},
      {Column::texts({"a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b"}),
       ", so the survival distributions do not differ significantly (\u03b1=0.05). "},
  };
  for (const Case& c : cases) {
    const AnalysisOutcome o = kaplan_meier_analysis(time, event, &c.group);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_TRUE(contains(*o.report_text(), c.sentence)) << *o.report_text();
    EXPECT_FALSE(contains(*o.report_text(), "indicating whether")) << *o.report_text();
  }
}

// An effect held at the clamp reads as a bound, in both languages; below it the number stands.
TEST(ResultSentences, EffectHeldAtTheLimitSaysSo) {
  struct Case {
    const char* lang;
    double effect;
    const char* text;
  } cases[] = {
      {"en", 50.0, "at least 50.00 (held at the limit)"},
      {"en", -50.0, "at most -50.00 (held at the limit)"},
      {"en", 49.99, "49.99"},
      {"en", INFINITY, "unbounded (no variation within the groups)"},
      {"de", 50.0, "mindestens 50.00 (an der Grenze gehalten)"},
      {"de", -50.0, "höchstens -50.00 (an der Grenze gehalten)"},
  };
  for (const Case& c : cases) {
    const LanguageGuard lang(c.lang);
    EXPECT_EQ(effect_text(c.effect, ".2f"), c.text) << c.lang << " " << c.effect;
  }
  // Groups far apart with little spread within: Cohen's f = sqrt(F (k - 1) / (N - k)) is far above
  // 50 and is shown as held there.
  const Column g = Column::texts({"a", "a", "a", "a", "b", "b", "b", "b"});
  const Column y = Column::floats({1.0, 1.001, 1.002, 1.003, 9.0, 9.001, 9.002, 9.003});
  for (const char* lang : {"en", "de"}) {
    const LanguageGuard guard(lang);
    const AnalysisOutcome o = anova_analysis(g, "g", y, "y");
    ASSERT_TRUE(o.success()) << o.result_text();
    ASSERT_GT(std::sqrt(number(o, "statistic") / 6.0), 50.0);
    const std::string want = std::string(lang) == "en" ? "at least 50.000 (held at the limit) (Cohen's f)"
                                                       : "mindestens 50.000 (an der Grenze gehalten) (Cohen's f)";
    EXPECT_TRUE(contains(o.result_text(), want)) << o.result_text();
  }
}

// Long data of a wide design, the conditions in the order given, one subject per row.
struct LongRows {
  Column condition, value, subject;
};
LongRows long_rows(const std::vector<std::string>& conditions, const std::vector<std::vector<double>>& rows) {
  std::vector<std::string> cond, subject;
  std::vector<double> v;
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < conditions.size(); ++j) {
      cond.push_back(conditions[j]);
      subject.push_back("s" + std::to_string(i + 1));
      v.push_back(rows[i][j]);
    }
  return {Column::texts(cond), Column::floats(v), Column::texts(subject)};
}

// OBrienKaiser's pre.1-5: Mauchly's test rejects sphericity, so the Greenhouse-Geisser test
// decides, and the power is that of the corrected F test.
TEST(ResultSentences, RepeatedPowerFollowsTheCorrectedTest) {
  const Table ok = load_csv(std::string(TVX_TEST_DATA_DIR) + "/datasets/OBrienKaiser.csv");
  const std::vector<std::string> phases{"pre.1", "pre.2", "pre.3", "pre.4", "pre.5"};
  std::vector<std::vector<double>> rows(ok.rows());
  for (const auto& phase : phases)
    for (std::size_t i = 0; i < ok.rows(); ++i) rows[i].push_back(ok.find(phase)->as_double(i));
  const LongRows d = long_rows(phases, rows);
  const std::string subject = "id";
  const AnalysisOutcome o = repeated_measures_anova(d.condition, "phase", d.value, "score", &d.subject, &subject);
  ASSERT_TRUE(o.success()) << o.result_text();
  ASSERT_EQ(number(o, "sphericity.corrected"), 1.0);
  EXPECT_EQ(number(o, "power_df_num"), number(o, "sphericity.greenhouse_geisser.df_num"));
  EXPECT_EQ(number(o, "power_df_den"), number(o, "sphericity.greenhouse_geisser.df_den"));
  stats::PowerParams corrected, uncorrected;
  corrected.df_num = number(o, "sphericity.greenhouse_geisser.df_num");
  corrected.df_denom = number(o, "sphericity.greenhouse_geisser.df_den");
  uncorrected.df_num = number(o, "df_num");
  uncorrected.df_denom = number(o, "df_den");
  const double f = number(o, "effect_size");
  const double want = stats::power_of(stats::PowerAnalysis::FTest, f, corrected);
  expect_near(number(o, "power"), want, 1e-12, "power");
  // The two differ here, so the test tells which one was used.
  EXPECT_GT(std::fabs(want - stats::power_of(stats::PowerAnalysis::FTest, f, uncorrected)), 0.01);
  EXPECT_TRUE(has_line(o.result_text(), power_line(want))) << o.result_text();
}

// The conditions keep the order of the columns (h3 before h10), in the group lines and the pairs.
TEST(ResultSentences, RepeatedConditionsKeepTheirOrder) {
  const std::vector<std::string> order{"h3", "h5", "h10", "h15"};
  const std::vector<std::vector<double>> rows{
      {1.2, 2.9, 4.1, 6.3}, {1.9, 3.1, 5.2, 6.8}, {0.8, 2.2, 4.9, 5.9}, {1.5, 3.4, 4.4, 7.1}, {1.1, 2.5, 5.6, 6.2}};
  const LongRows d = long_rows(order, rows);
  const std::string subject = "id";
  const AnalysisOutcome o = repeated_measures_anova(d.condition, "hour", d.value, "y", &d.subject, &subject);
  ASSERT_TRUE(o.success()) << o.result_text();
  const auto& groups = *outcome_item<std::vector<GroupStat>>(o, GROUPED_OUTCOME_STATISTICS);
  std::vector<std::string> labels;
  for (const GroupStat& g : groups) labels.push_back(g.group);
  EXPECT_EQ(labels, order);
  const std::string& text = o.result_text();
  EXPECT_LT(text.find("  - h5:"), text.find("  - h10:")) << text;
  const Table& pairs = *outcome_item<Table>(o, GROUPED_OUTCOME_PAIRWISE);
  ASSERT_EQ(pairs.rows(), 6u);
  EXPECT_EQ(cell_text(pairs, 0, "Group1"), "h3");
  EXPECT_EQ(cell_text(pairs, 0, "Group2"), "h5");
  EXPECT_EQ(cell_text(pairs, 5, "Group1"), "h10");
  EXPECT_EQ(cell_text(pairs, 5, "Group2"), "h15");
  // Group1 minus Group2: h3 lies below h5.
  EXPECT_LT(cell_number(pairs, 0, "Mean Diff."), 0.0);
}

// The Kruskal-Wallis effect is named and rounded as the ANOVA's: Cohen's f from eta squared of H.
TEST(ResultSentences, KruskalEffectIsNamedAndRounded) {
  const Column g = Column::texts({"a", "a", "a", "a", "b", "b", "b", "b", "c", "c", "c", "c"});
  const Column y = Column::floats({1.1, 2.3, 1.7, 2.9, 3.5, 4.2, 2.8, 4.9, 6.1, 5.4, 7.2, 5.8});
  const AnalysisOutcome o = kruskal_wallis_analysis_with_pairwise(g, "g", y, "y");
  ASSERT_TRUE(o.success()) << o.result_text();
  const double eta2 = (number(o, "statistic") - 3.0 + 1.0) / (12.0 - 3.0);
  const double f = std::sqrt(eta2 / (1.0 - eta2));
  expect_near(number(o, "effect_size"), f, 1e-12, "effect_size");
  const std::string line = "Effect Size: " + format_number(f, ".3f") +
                           " (Cohen's f from \u03b7\u00b2_H = " + format_number(eta2, ".3f") + ")";
  EXPECT_TRUE(has_line(o.result_text(), line)) << line << "\n" << o.result_text();
}

// German result texts hold no English words of the group lines or of the regressions.
TEST(ResultSentences, GermanTextsHoldNoEnglishLeftovers) {
  const Column g = Column::texts({"a", "a", "a", "b", "b", "b", "c", "c", "c"});
  const Column y = Column::floats({1.2, 1.9, 1.4, 2.8, 3.1, 2.5, 4.4, 3.9, 4.8});
  const Column x = Column::floats({1, 2, 3, 4, 5, 6, 7, 8, 9});
  const Column g2 = Column::texts({"a", "a", "a", "a", "b", "b", "b", "b"});
  const Column y2 = Column::floats({1.2, 1.9, 1.4, 1.6, 2.8, 3.1, 2.5, 3.3});
  const LanguageGuard lang("de");
  struct Case {
    const char* what;
    AnalysisOutcome outcome;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"ANOVA",
       anova_analysis(g, "g", y, "y"),
       {"  - a: N = 3, Mittelwert = 1.50, SD = 0.36, KI = ("},
       {"Mean", "Std", "CI"}},
      {"Kruskal-Wallis", kruskal_wallis_analysis_with_pairwise(g, "g", y, "y"), {", KI = ("}, {"CI ="}},
      {"simple regression",
       simple_linear_regression(x, "x", y, "y"),
       {"Zielvariable: y, Prädiktor: x", "p-Wert der Steigung: "},
       {"for slope", "Ergebnis:"}},
      {"T-test",
       t_test_analysis_with_ci(g2, "g", y2, "y"),
       {"a: N = 4 Mittelwert = 1.52, SD = 0.30, KI = [", "b: N = 4 Mittelwert = 2.92, SD = 0.35, KI = ["},
       {"Mean", "STD", "CI ="}},
      {"paired T-test",
       paired_t_test_analysis_with_ci(g2, "g", y2, "y"),
       {"N = 4 Mittelwert = 1.52, SD = 0.30, KI = [", "N = 4 Mittelwert = 2.92, SD = 0.35, KI = ["},
       {"Mean", "STD", "CI ="}},
      {"Theil-Sen",
       theil_sen_regression(x, "x", y, "y"),
       {"Interpretation: Signifikant (95%-KI der Steigung enthält nicht 0)"},
       {"CI for slope"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.outcome.success()) << c.what << ": " << c.outcome.result_text();
    for (const std::string& s : c.present)
      EXPECT_TRUE(contains(c.outcome.result_text(), s)) << c.what << ": " << s << "\n" << c.outcome.result_text();
    for (const std::string& s : c.absent)
      EXPECT_FALSE(contains(c.outcome.result_text(), s)) << c.what << ": " << s << "\n" << c.outcome.result_text();
  }
}

// A failure reason of the analyses reads in the interface language; the English translation is
// the analyses' own message, so the two cannot drift apart; an error's own words stay as they are.
TEST(ResultSentences, FailureReasonsReadInTheInterfaceLanguage) {
  for (const FailureReason& r : failure_reasons()) {
    EXPECT_EQ(tr_in("en", r.key), r.message);
    EXPECT_NE(tr_in("de", r.key), r.message) << r.key;
  }
  const LanguageGuard lang("de");
  EXPECT_EQ(failure_reason_text("At least one group has insufficient sample size."),
            "Mindestens eine Gruppe hat zu wenige Werte.");
  EXPECT_EQ(failure_reason_text("Error in ANOVA: singular"), "Error in ANOVA: singular");
}

}  // namespace
}  // namespace tvx
