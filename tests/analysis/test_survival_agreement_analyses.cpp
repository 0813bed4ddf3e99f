// The Kaplan-Meier, ROC, normality and rater-agreement analyses: numbers against R
// (tests/data/stats/survival_agreement_reference.json, tools/r-reference/survival_agreement.R),
// the refusals with their exact texts, the edge cases of each text, their default figures and a
// project round trip of each result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/agreement_analyses.h"
#include "analysis/category_lists.h"
#include "analysis/parse_dataframe.h"
#include "analysis/project_state.h"
#include "analysis/result_texts.h"
#include "analysis/roc_normality_analyses.h"
#include "analysis/stat_analysis.h"
#include "analysis/survival_analyses.h"
#include "analysis_test_support.h"
#include "core/language.h"
#include "figures/plot_types.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {

// The tests below pick entries out of this document by position: kaplan_meier[2] is the data set
// with the groups Maintained and Nonmaintained, roc[0] the one with the outcomes Good and Poor,
// cohen[0] and cohen[1] the rater pairs r1/r2 and r1/r3, and the first normality subset is the
// whole sample. New entries therefore belong at the end of a list; reordering one makes tests
// compare unrelated numbers.
const nlohmann::json& survival_ref() { return test_data::reference("survival_agreement_reference.json"); }

// R's values are met to 6 significant digits, or to 1e-6 absolute below 1.
constexpr double kTol = 1e-6;

// ---- Kaplan-Meier ----

TEST(KaplanMeierAnalysis, NumbersMatchSurvivalOnEveryDataSet) {
  for (const auto& c : survival_ref()["kaplan_meier"]) {
    const std::string label = c["label"];
    const Column time = float_cells(c["time"]), event = float_cells(c["event"]);
    // The first group cell decides how the whole column is built, so a data set must not mix texts
    // and numbers in its groups. The kind matters for the labels: a number group is named in its
    // float form, which is what the level lambda below rebuilds.
    const Column group = c["group"][0].is_string() ? text_cells(c["group"]) : float_cells(c["group"]);
    const AnalysisOutcome o = kaplan_meier_analysis(time, event, &group);
    ASSERT_TRUE(o.success()) << label << ": " << o.result_text();
    expect_near(number(o, "logrank.chi2"), num(c["logrank"]["chisq"]), kTol, label + " chi2", 1.0);
    expect_near(number(o, "logrank.p"), num(c["logrank"]["p"]), kTol, label + " p", 1.0);
    // Keyed by the groups' own values as the tables name them (numbers as "1.0", a "." as "_").
    const auto level = [&](std::size_t k) {
      // A numeric level goes through the same two steps as the analysis's own keys: 1 becomes the
      // text "1.0" and then the key part "1_0", so its median is looked up as "groups.1_0.median".
      // Writing the number any other way would miss the key.
      const auto& l = c["levels"][k];
      const std::string text = l.is_string() ? l.get<std::string>() : value_to_text(Value(l.get<double>()));
      return numbers_key_part(text);
    };
    for (std::size_t k = 0; k < c["levels"].size(); ++k) {
      const std::string key = "groups." + level(k) + ".";
      expect_near(number(o, key + "median"), num(c["groups"][k]["median"]), kTol, label + " median", 1.0);
      expect_near(number(o, key + "median_lower"), num(c["groups"][k]["median_lower"]), kTol, label + " median lower",
                  1.0);
      expect_near(number(o, key + "median_upper"), num(c["groups"][k]["median_upper"]), kTol, label + " median upper",
                  1.0);
    }
    for (const auto& pr : c["pairs"]) {
      // The reference stores a pair as two indexes into its levels, while the outcome names a pair
      // by its values, so both indexes are translated before the lookup. The smaller level has to
      // come first, because that is the order in which the analysis writes the key.
      const std::string key =
          "pairs." + level(pr["a"].get<std::size_t>()) + "." + level(pr["b"].get<std::size_t>()) + ".";
      expect_near(number(o, key + "p"), num(pr["p"]), kTol, label + " pair p", 1.0);
      expect_near(number(o, key + "p_holm"), num(pr["p_holm"]), kTol, label + " pair holm", 1.0);
    }
    // The verdict is a strict comparison at 0.05, taken from R's p-value and not from the
    // outcome's own, so it is an independent check. A p-value that is NaN compares false and so
    // expects no verdict.
    EXPECT_EQ(item_at<bool>(o, OUTCOME_VERDICT), num(c["logrank"]["p"]) < 0.05) << label;
    // One estimate per group in sorted order, the overall one last.
    const auto& est = document_at(o, KAPLAN_MEIER_ESTIMATES);
    ASSERT_EQ(est.size(), c["levels"].size() + 1);
    EXPECT_EQ(est.back()["label"], "Overall");
  }
}

// The numbers of groups and pairs are keyed by the groups' values, never by their position, so a
// key names the same group whatever other groups the data hold.
TEST(KaplanMeierAnalysis, NumbersAreKeyedByTheGroupsValues) {
  // Counted by hand from the three columns: placebo has rows 0, 2 and 5, drug has rows 1, 3, 6 and
  // 8, and 1.5 has rows 4, 7 and 9. Row 1 is the one censored row of drug, which leaves it 3
  // events out of 4 rows.
  const Column time = Column::floats({5, 8, 3, 9, 4, 7, 2, 6, 1, 10});
  const Column event = Column::floats({1, 0, 1, 1, 0, 1, 1, 0, 1, 1});
  const Column arm =
      Column::texts({"placebo", "drug", "placebo", "drug", "1.5", "placebo", "drug", "1.5", "drug", "1.5"});
  const AnalysisOutcome o = kaplan_meier_analysis(time, event, &arm);
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(number(o, "groups.placebo.n"), 3.0);
  EXPECT_EQ(number(o, "groups.drug.events"), 3.0);
  EXPECT_EQ(number(o, "groups.1_5.n"), 3.0);  // a "." inside a value is written "_"
  // Within a pair the values stand in sorted order, "1.5" before "drug" before "placebo", although
  // placebo appears first in the data. A key such as "pairs.placebo.drug.p" would not be found.
  for (const char* pair : {"pairs.1_5.drug.p", "pairs.1_5.placebo.p", "pairs.drug.placebo.p"})
    EXPECT_NE(o.numbers.find(pair), nullptr) << pair;
  // rfind with position 0 tests for a prefix. The second prefix needs its closing dot, since
  // "groups.1_5.n" is a legitimate key that begins with "groups.1"; the other two can go without,
  // because no group value here starts with 0.
  for (const auto& [key, value] : o.numbers)
    for (const char* positional : {"groups.0", "groups.1.", "pairs.0"}) EXPECT_NE(key.rfind(positional, 0), 0u) << key;
}

// The survival and event tables name their time index in the interface language.
TEST(KaplanMeierAnalysis, TheTimeIndexIsNamedInTheInterfaceLanguage) {
  const Column time = Column::floats({5, 8, 3, 9, 4}), event = Column::floats({1, 0, 1, 1, 0});
  for (const auto& [language, word] : {std::pair<const char*, const char*>{"en", "Time"}, {"de", "Zeit"}}) {
    set_language(language);
    const AnalysisOutcome o = kaplan_meier_analysis(time, event, nullptr);
    // Both kinds of table are checked because each carries its own time index. The row labels are
    // asserted to exist before their name is read, as the accessor's result is dereferenced on the
    // next line.
    for (const auto item : {KAPLAN_MEIER_SURVIVAL_TABLES, KAPLAN_MEIER_EVENT_TABLES}) {
      const auto* tables = outcome_item<TableMap>(o, item);
      ASSERT_NE(tables, nullptr);
      for (const auto& [label, t] : *tables) {
        ASSERT_TRUE(t.row_labels()) << label;
        EXPECT_EQ(t.row_labels()->name(), word) << label;
      }
    }
  }
  // The language setting outlives the test, and later tests compare English texts without choosing
  // a language themselves, so it is put back here.
  set_language("en");
}

TEST(KaplanMeierAnalysis, TextsOfTheAmlFixture) {
  const auto& c = survival_ref()["kaplan_meier"][2];
  const Column time = float_cells(c["time"]), event = float_cells(c["event"]);
  const Column group = text_cells(c["group"]);
  const AnalysisOutcome o = kaplan_meier_analysis(time, event, &group);
  const std::string t = o.result_text();
  // The text has to begin with this block, not merely contain it. The rule under the title has 31
  // dashes, which is the length of the title line "Kaplan-Meier Survival Analysis:", so a changed
  // title needs a changed count.
  EXPECT_EQ(t.rfind("Kaplan-Meier Survival Analysis:\n" + std::string(31, '-') + "\nGroup Analysis:\n", 0), 0u);
  EXPECT_TRUE(has_line(t, "Group: Maintained - Observations: 11"));
  EXPECT_TRUE(has_line(t, "Group: Maintained - Events: 7"));
  EXPECT_TRUE(has_line(t, "Group: Maintained - Median Survival Time (Kaplan-Meier): 31.00 (95% CI: 13.00-not reached)"))
      << t;
  // Two groups make a single pair. The Holm adjustment then multiplies by 1, which is why the
  // adjusted value equals the raw one, and the pair's test is the same comparison as the global
  // log-rank test, whose p-value is expected to match in the next line.
  EXPECT_TRUE(has_line(t, "Log-rank Maintained vs Nonmaintained p=0.06534 (Holm-adjusted p=0.06534)"));
  EXPECT_TRUE(has_line(t, "Log-rank test p-value: 0.06534"));
  EXPECT_TRUE(has_line(t, "Overall: Observations: 23"));
  EXPECT_TRUE(has_line(t, " Median Survival Time (Kaplan-Meier): 27.00 (95% CI: 13.00-34.00)"));
  EXPECT_TRUE(contains(*o.report_text(),
                       "Kaplan-Meier survival analysis was conducted with 2 groups. The log-rank test "
                       "resulted in a p-value of 0.06534"));
  // The survival and event tables carry the label and the three counts.
  const auto& tables = std::get<TableMap>(o[KAPLAN_MEIER_EVENT_TABLES]);
  // Three tables stand for two groups and the overall estimate. They follow the sorted group order
  // with the overall one last, so index 0 is Maintained and index 1 is Nonmaintained. An event
  // table has the same three count columns whatever its group, whereas a survival table has one
  // column named after the group.
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].second.column_labels(), (std::vector<std::string>{"at_risk", "observed", "censored"}));
  const auto& surv = std::get<TableMap>(o[KAPLAN_MEIER_SURVIVAL_TABLES]);
  EXPECT_EQ(surv[1].second.column_labels(), (std::vector<std::string>{"Nonmaintained"}));
}

TEST(KaplanMeierAnalysis, GroupingEdgeCases) {
  const Column time = Column::floats({5, 8, 12, 3, 9, 14, 20, 2, 7, 11});
  const Column event = Column::ints({1, 0, 1, 1, 1, 0, 1, 1, 0, 1});
  {  // no grouping variable
    const AnalysisOutcome o = kaplan_meier_analysis(time, event, nullptr);
    ASSERT_TRUE(o.success());
    EXPECT_FALSE(contains(o.result_text(), "Group Analysis:"));
    EXPECT_FALSE(contains(o.result_text(), "Log-rank"));
    // Without a grouping variable the overall estimate stands alone. With a grouping variable that
    // has one value, as in the next block, there are two estimates: the group's own and the
    // overall one, even though they cover the same rows.
    EXPECT_EQ(document_at(o, KAPLAN_MEIER_ESTIMATES).size(), 1u);
    EXPECT_TRUE(contains(*o.report_text(), "with a single group."));
    EXPECT_FALSE(item_at<bool>(o, OUTCOME_VERDICT));
  }
  {  // one group value
    const Column one = Column::texts(std::vector<std::string>(10, "a"));
    const AnalysisOutcome o = kaplan_meier_analysis(time, event, &one);
    // A single group leaves nothing to compare, and the text shows a plain "-". That differs from
    // the "not computable" expected in the BadInput test, where two groups exist but the log-rank
    // statistic has no variance.
    EXPECT_TRUE(contains(o.result_text(), "Log-rank test p-value: -\n-------\n"));
    EXPECT_EQ(document_at(o, KAPLAN_MEIER_ESTIMATES).size(), 2u);
    EXPECT_FALSE(item_at<bool>(o, OUTCOME_VERDICT));
  }
  {  // three groups: pairs in combination order; float labels keep their form
    const Column g = Column::floats({1, 1, 1, 2, 2, 2, 3, 3, 3, 3});
    const AnalysisOutcome o = kaplan_meier_analysis(time, event, &g);
    const std::string t = o.result_text();
    // Three groups give the pairs 1-2, 1-3 and 2-3, and the text positions of their lines must
    // rise in that order. The group names are printed as "1.0", not "1", because the column holds
    // floats.
    const auto ab = t.find("Log-rank 1.0 vs 2.0 p="), ac = t.find("Log-rank 1.0 vs 3.0 p="),
               bc = t.find("Log-rank 2.0 vs 3.0 p=");
    ASSERT_NE(ab, std::string::npos);
    EXPECT_LT(ab, ac);
    EXPECT_LT(ac, bc);
    const auto& est = document_at(o, KAPLAN_MEIER_ESTIMATES);
    EXPECT_EQ(est[0]["label"], "1.0");
    // The names inside the confidence band are built from the group's label and the confidence
    // level, so the label's form carries through to them: the label "1.0" gives "1.0_lower_0.95".
    EXPECT_TRUE(est[0]["confidence_band"].contains("1.0_lower_0.95"));
  }
  {  // a group whose survival never reaches one half
    const Column g = Column::texts({"a", "a", "a", "a", "a", "b", "b", "b", "b", "b"});
    // Group a has one event, at time 3, which is the shortest of its five times. All five are
    // still at risk then, so survival drops to 4/5 = 0.8 and stays there, above one half. The text
    // says "not reached", while the document keeps the median as an infinite number.
    const Column few = Column::ints({0, 0, 0, 1, 0, 1, 1, 1, 1, 1});
    const AnalysisOutcome o = kaplan_meier_analysis(time, few, &g);
    EXPECT_TRUE(has_line(o.result_text(), "Group: a - Median Survival Time (Kaplan-Meier): not reached"));
    EXPECT_TRUE(std::isinf(document_at(o, KAPLAN_MEIER_ESTIMATES)[0]["median"].get<double>()));
  }
}

// The estimate over all rows is named for the user ("Overall", as the result text calls it); a
// group of that name keeps its own and the overall one takes a longer label.
TEST(KaplanMeierAnalysis, TheOverallEstimateIsLabelledForTheUser) {
  const Column time = Column::floats({5, 8, 12, 3, 9, 14});
  const Column event = Column::ints({1, 0, 1, 1, 1, 0});
  // Collects the labels in document order, so the comparisons below check both the names and the
  // sequence of the estimates.
  const auto labels = [](const AnalysisOutcome& o) {
    std::vector<std::string> out;
    for (const auto& e : document_at(o, KAPLAN_MEIER_ESTIMATES)) out.push_back(e["label"]);
    return out;
  };
  EXPECT_EQ(labels(kaplan_meier_analysis(time, event, nullptr)), (std::vector<std::string>{"Overall"}));
  const Column named = Column::texts({"Overall", "Overall", "Overall", "b", "b", "b"});
  const AnalysisOutcome o = kaplan_meier_analysis(time, event, &named);
  // The group named "Overall" comes before "b" because upper case sorts before lower case. The
  // estimate over all rows still comes last, under the longer label, and the survival tables must
  // use that same label or a reader could not tell the two apart.
  EXPECT_EQ(labels(o), (std::vector<std::string>{"Overall", "b", "Overall (all groups)"}));
  const auto* tables = outcome_item<TableMap>(o, KAPLAN_MEIER_SURVIVAL_TABLES);
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->back().first, "Overall (all groups)");
}

TEST(KaplanMeierAnalysis, BadInput) {
  const Column g = Column::texts({"a", "a", "b", "b", "a", "b"});
  {  // all censored: the log-rank variance is 0, so no p, no power and no verdict
    const AnalysisOutcome o =
        kaplan_meier_analysis(Column::floats({1, 2, 3, 4, 5, 6}), Column::ints({0, 0, 0, 0, 0, 0}), &g);
    ASSERT_TRUE(o.success());
    // Failure is not expected here: the run succeeds, its survival estimates are still valid, and
    // only the comparison is missing. The verdict has to be false and not absent, since callers
    // read it as a bool.
    EXPECT_TRUE(has_line(o.result_text(), "Log-rank test p-value: not computable"));
    EXPECT_TRUE(
        has_line(o.result_text(), "Approximate power for the global log-rank test could not be reliably computed."));
    EXPECT_FALSE(item_at<bool>(o, OUTCOME_VERDICT));
  }
  {  // NaN and infinite times leave the analysis
    const AnalysisOutcome o =
        kaplan_meier_analysis(Column::floats({1, NAN, 3, INFINITY, 5, 6}), Column::ints({1, 1, 0, 1, 1, 0}), &g);
    ASSERT_TRUE(o.success());
    // Six rows go in; the one with a NaN time and the one with an infinite time are dropped
    // together with their events and groups, which leaves 4.
    EXPECT_EQ(number(o, "n"), 4.0);
  }
  {  // a text time column is an unexpected error
    const AnalysisOutcome o =
        kaplan_meier_analysis(Column::texts({"x", "y", "z", "x", "y", "z"}), Column::ints({1, 1, 0, 1, 1, 0}), &g);
    EXPECT_FALSE(o.success());
    EXPECT_EQ(o.result_text(), "An unexpected error occurred.");
  }
  // An event coded other than 0/1 is refused with its value, never read as "any non-zero is an
  // event": R's 1/2 coding (censored/dead) would otherwise make every row an event.
  for (const auto& [event, shown] :
       std::vector<std::pair<Column, std::string>>{{Column::ints({1, 2, 2, 1, 2, 1}), "2"},
                                                   {Column::floats({0, 1, 0.5, 1, 0, 1}), "0.5"},
                                                   {Column::ints({0, 1, -1, 1, 0, 1}), "-1"}}) {
    const AnalysisOutcome o = kaplan_meier_analysis(Column::floats({1, 2, 3, 4, 5, 6}), event, &g);
    EXPECT_FALSE(o.success());
    // The message repeats the offending value in its column's own form: "2" from an integer
    // column, "0.5" and "-1" from the others. The first case also holds the valid code 1, which
    // must not be the value that is named.
    EXPECT_EQ(o.result_text(),
              "Analysis failed: the event variable holds " + shown + "; code an event as 1 and a censored row as 0");
  }
  {  // booleans are events and censored rows
    const AnalysisOutcome o =
        kaplan_meier_analysis(Column::floats({1, 2, 3, 4, 5, 6}), Column::bools({1, 0, 1, 1, 0, 1}), &g);
    ASSERT_TRUE(o.success()) << o.result_text();
    // The rows marked 1 are the first, third, fourth and sixth, hence 4 events.
    EXPECT_EQ(number(o, "events"), 4.0);
  }
}

// ---- ROC ----

TEST(RocAnalysis, NumbersMatchProcAndTheFormulas) {
  for (const auto& c : survival_ref()["roc"]) {
    const std::string label = c["label"];
    const AnalysisOutcome o = roc_curve_analysis(float_cells(c["score"]), "score", text_cells(c["outcome"]), "outcome");
    ASSERT_TRUE(o.success()) << o.result_text();
    // The left name is the key in the outcome's numbers, the right one the field in R's document.
    // They differ in two places: threshold against best_threshold and average_precision against
    // ap.
    for (const auto& [key, rkey] : {std::pair{"auc", "auc"},
                                    {"se", "se"},
                                    {"lower", "lower"},
                                    {"upper", "upper"},
                                    {"z", "z"},
                                    {"p", "p"},
                                    {"youden_j", "youden_j"},
                                    {"threshold", "best_threshold"},
                                    {"ppv", "ppv"},
                                    {"average_precision", "ap"}})
      expect_near(number(o, key), num(c[rkey]), kTol, label + " " + key, 1.0);
    const auto& d = document_at(o, ROC_DATA);
    EXPECT_EQ(d["pos_label"], c["pos_label"]);
    // The index of the best point is compared exactly, so the curve must list its points in the
    // reference's order and settle ties in the Youden index the same way. A tolerance would hide a
    // curve with an extra or a missing point.
    EXPECT_EQ(d["optimal_idx"], c["best_idx"]);
  }
}

// A score that runs against its outcome has its optimum (Youden's J = 0) at the curve's first
// point, above every score: nothing is called positive, so the threshold and the PPV (0/0) are
// not estimable and are printed so, not as "inf" and "0.000".
TEST(RocAnalysis, AnOptimumAboveEveryScoreIsNotPrintedAsANumber) {
  const Column score = Column::floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const Column outcome = Column::ints({1, 1, 1, 1, 1, 0, 0, 0, 0, 0});
  const AnalysisOutcome o = roc_curve_analysis(score, "s", outcome, "y");
  ASSERT_TRUE(o.success()) << o.result_text();
  // At the first point nothing is called positive, so sensitivity is 0 and specificity is 1, and J
  // = 0 + 1 - 1 = 0. The last point, where everything is called positive, also has J = 0, so the
  // tie must go to the first. There, 5 of the 10 rows called negative are truly negative, which
  // gives the NPV of 0.5.
  EXPECT_EQ(number(o, "youden_j"), 0.0);
  EXPECT_TRUE(std::isinf(number(o, "threshold")));
  EXPECT_TRUE(std::isnan(number(o, "ppv")));
  EXPECT_EQ(number(o, "npv"), 0.5);
  const std::string t = o.result_text();
  EXPECT_TRUE(contains(t, "not estimable (above every score)\n")) << t;
  EXPECT_TRUE(contains(t, "PPV (Precision):   not estimable\n  NPV:")) << t;
  EXPECT_TRUE(contains(*o.report_text(), "no finite threshold (above every score)")) << *o.report_text();
  EXPECT_TRUE(contains(*o.report_text(), "PPV = not estimable, NPV = 0.500.")) << *o.report_text();
  // The same undefined PPV takes three forms: NaN in the numbers, the words "not estimable" in the
  // texts and null in the document that the figures use.
  EXPECT_TRUE(document_at(o, ROC_DATA)["ppv"].is_null());
}

TEST(RocAnalysis, TextsRefusalsAndClassOrder) {
  const auto& c = survival_ref()["roc"][0];
  const AnalysisOutcome o = roc_curve_analysis(float_cells(c["score"]), "s100b", text_cells(c["outcome"]), "outcome");
  const std::string t = o.result_text();
  // Of the two outcome labels the one that comes later in text order is the positive class, so
  // "Poor" is positive against "Good". The counts in the next check follow from that choice: 41
  // Poor and 72 Good make the 113 rows.
  EXPECT_EQ(
      t.rfind(
          "ROC Curve Analysis:\nScore: s100b  |  Outcome: outcome\nPositive class: Poor  |  Negative class: Good\n\n",
          0),
      0u);
  EXPECT_TRUE(has_line(t, "N total: 113  |  N positive: 41  |  N negative: 72"));
  EXPECT_TRUE(has_line(t, "AUC: 0.731 (95% CI: [0.631, 0.832])")) << t;
  EXPECT_TRUE(has_line(t, "Interpretation: acceptable discrimination"));
  // Values start in column 22.
  EXPECT_TRUE(contains(t, "\n  Threshold:         0.2200\n"));
  EXPECT_TRUE(contains(t, "\n  PPV (Precision):   "));

  // Ten scores are the smallest sample that passes the size check, so the refusals below that use
  // this column are reached for their own reason and not for too few rows.
  const Column ten = Column::floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(roc_curve_analysis(Column::floats({1, 2, 3}), "s", Column::ints({0, 1, 0}), "y").result_text(),
            "Too few observations (N < 10) for ROC analysis.");
  EXPECT_EQ(roc_curve_analysis(ten, "s", Column::ints({0, 1, 2, 0, 1, 2, 0, 1, 2, 0}), "y").result_text(),
            "Outcome variable must have exactly 2 categories (found 3).");
  // Nine zeros and a single one give two categories, so the category check passes and the check on
  // the size of the smaller class is the one that refuses.
  EXPECT_EQ(roc_curve_analysis(ten, "s", Column::ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "y").result_text(),
            "Both classes need at least 2 observations.");
  // Labels 5 and 10: by text "10" comes first, so 5 is positive.
  const AnalysisOutcome t510 = roc_curve_analysis(ten, "s", Column::ints({10, 10, 10, 5, 10, 5, 5, 10, 5, 5}), "y");
  // Text order compares "1" with "5" first, which puts "10" before "5" and makes 5 the positive
  // class. Numeric order would give 10 and turn the direction of the curve around.
  EXPECT_EQ(document_at(t510, ROC_DATA)["pos_label"], "5");
  // Perfect separation: the test uses the error under H0, not z = 0.
  const AnalysisOutcome perfect = roc_curve_analysis(ten, "s", Column::ints({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}), "y");
  EXPECT_EQ(number(perfect, "auc"), 1.0);
  EXPECT_EQ(number(perfect, "se"), 0.0);
  // With 5 rows in each class the variance of the AUC under the null hypothesis is (5 + 5 + 1) /
  // (12 * 5 * 5) = 11/300. The AUC lies 0.5 above chance, so z is 0.5 / 0.1915, about 2.61.
  // Dividing by the estimated error instead would divide by 0, as the expectation before this one
  // shows.
  EXPECT_NEAR(number(perfect, "z"), 0.5 / std::sqrt(11.0 / 300.0), 1e-12);
  EXPECT_TRUE(item_at<bool>(perfect, OUTCOME_VERDICT));
  // A = 0.28 is acceptable discrimination (strength 0.72) in the inverse direction.
  const AnalysisOutcome inverse = roc_curve_analysis(ten, "s", Column::ints({1, 1, 0, 1, 0, 1, 0, 0, 1, 0}), "y");
  // The positives have the scores 1, 2, 4, 6 and 9. Against the five negatives 3, 5, 7, 8 and 10
  // they win 0, 0, 1, 2 and 4 comparisons, together 7 of 25, which is 0.28. The wording is judged
  // on 1 - 0.28 = 0.72, so an inverse score is described by its strength and not as useless.
  EXPECT_NEAR(number(inverse, "auc"), 0.28, 1e-12);
  EXPECT_TRUE(contains(inverse.result_text(),
                       "acceptable discrimination in the INVERSE direction \u2014 lower s predicts the "
                       "positive class, so the score's sign should be flipped"));
}

// ---- normality ----

TEST(NormalityReport, NumbersMatchRByGroup) {
  const auto& n = survival_ref()["normality"];
  const Column values = float_cells(n["values"]), groups = float_cells(n["groups"]);
  const std::string g = "cyl";
  const AnalysisOutcome o = shapiro_wilk_analysis(&groups, &g, values, "mpg");
  ASSERT_TRUE(o.success()) << o.result_text();
  // All data under the plain names, each level under its own value ("4.0" written "4_0").
  for (std::size_t i = 0; i < n["subsets"].size(); ++i) {
    const auto& s = n["subsets"][i];
    // Subset 0 is the whole sample and has no prefix. The reference labels the levels as whole
    // numbers, but the grouping column holds floats, so ".0" is added first: "4" becomes "4.0",
    // then "4_0", and W is read from "levels.4_0.W".
    const std::string key =
        i == 0 ? std::string() : "levels." + numbers_key_part(s["label"].get<std::string>() + ".0") + ".";
    expect_near(number(o, key + "W"), num(s["W"]), kTol, key + "W", 1.0);
    expect_near(number(o, key + "p"), num(s["p"]), kTol, key + "p", 1.0);
    expect_near(number(o, key + "skewness"), num(s["skewness"]), kTol, key + "skewness", 1.0);
    expect_near(number(o, key + "kurtosis"), num(s["kurtosis"]), kTol, key + "kurtosis", 1.0);
    // The reference leaves A2 null where it gives no value for a subset. Those subsets are skipped
    // for this statistic alone and still checked for the others.
    if (!s["A2"].is_null()) expect_near(number(o, key + "A2"), num(s["A2"]), kTol, key + "A2", 1.0);
  }
  const std::string t = o.result_text();
  EXPECT_TRUE(has_line(t, "Variable: mpg  |  Grouped by: cyl"));
  EXPECT_TRUE(contains(t, "  - 4.0: N = 11, W = "));
  // "All data" leaves the plot subsets when the levels are plotted.
  const auto& d = document_at(o, NORMALITY_DATA);
  // Three subsets are the three levels of the grouping variable. The whole sample is still in the
  // result text and the numbers, so only the plot's document gets shorter.
  EXPECT_EQ(d["subsets"].size(), 3u);
  EXPECT_EQ(d["group_name"], "cyl");
}

TEST(NormalityReport, NumbersAreKeyedByTheLevelsValues) {
  std::vector<double> values;
  std::vector<std::string> groups;
  for (int i = 0; i < 24; ++i) {
    // A sine wave on a rising line gives spread-out values that are the same on every run, with no
    // random generator. The alternating groups split the 24 rows into two sets of 12.
    values.push_back(std::sin(i * 1.3) * 5 + i);
    groups.push_back(i % 2 ? "young" : "old");
  }
  const Column v = Column::floats(values), g = Column::texts(groups);
  const std::string name = "age";
  const AnalysisOutcome o = shapiro_wilk_analysis(&g, &name, v, "score");
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(number(o, "n"), 24.0);  // all data
  EXPECT_EQ(number(o, "levels.old.n"), 12.0);
  EXPECT_EQ(number(o, "levels.young.n"), 12.0);
  EXPECT_NE(o.numbers.find("levels.young.W"), nullptr);
  // No key may carry the prefix "subsets.", under which a level would be named by its place in the
  // list instead of by its value.
  for (const auto& [key, value] : o.numbers) EXPECT_NE(key.rfind("subsets.", 0), 0u) << key;
}

TEST(NormalityReport, EdgeCases) {
  std::vector<double> thirty;
  for (int i = 0; i < 30; ++i) thirty.push_back(std::sin(i * 1.7) * 10 + i * 0.1);
  {  // a grouping with one level: only "All data"
    const Column v = Column::floats(thirty);
    const Column one = Column::texts(std::vector<std::string>(30, "x"));
    const std::string g = "g";
    const AnalysisOutcome o = shapiro_wilk_analysis(&one, &g, v, "v");
    // One level would only repeat the whole sample, so the analysis behaves as if no grouping had
    // been given: the text has no grouping line and the group name in the document is null.
    EXPECT_FALSE(contains(o.result_text(), "Grouped by"));
    EXPECT_TRUE(document_at(o, NORMALITY_DATA)["group_name"].is_null());
  }
  {  // two groups of 2 and 30: the small one is not estimable, the large one is plotted alone
    std::vector<double> all = thirty;
    all.push_back(1);
    all.push_back(2);
    std::vector<std::string> g(30, "big");
    g.push_back("small");
    g.push_back("small");
    const Column v = Column::floats(all), gc = Column::texts(g);
    const std::string name = "g";
    const AnalysisOutcome o = shapiro_wilk_analysis(&gc, &name, v, "v");
    EXPECT_TRUE(has_line(o.result_text(), "  - small: N = 2, not estimable (N < 3)"));
    const auto& subsets = document_at(o, NORMALITY_DATA)["subsets"];
    // The text mentions the small level, but the plot document holds just the level that can be
    // drawn. The whole sample leaves the plot too, although a single level remains. The first
    // entry of a subset is its label.
    ASSERT_EQ(subsets.size(), 1u);
    EXPECT_EQ(subsets[0][0], "big");
  }
  {  // 15 values: low power
    const Column v = Column::floats(std::vector<double>(thirty.begin(), thirty.begin() + 15));
    const AnalysisOutcome o = shapiro_wilk_analysis(nullptr, nullptr, v, "v");
    // Fifteen rows are enough to compute the test but fall below the 20 named in the warning, so
    // the result comes with a note and not with a refusal.
    EXPECT_TRUE(contains(o.result_text(), " \u2014 low power, N < 20\n"));
  }
  EXPECT_EQ(shapiro_wilk_analysis(nullptr, nullptr, Column::floats({1, 2}), "v").result_text(),
            "Too few observations (N = 2 < 3) for Shapiro-Wilk.");
}

// ---- agreement ----

TEST(AgreementAnalyses, CohenAndFleissMatchR) {
  const auto& r = survival_ref();
  const Column r1 = int_cells(r["ratings"]["r1"]), r2 = int_cells(r["ratings"]["r2"]),
               r3 = int_cells(r["ratings"]["r3"]);
  const AnalysisOutcome c = cohen_kappa_analysis(r1, "r1", r2, "r2");
  ASSERT_TRUE(c.success()) << c.result_text();
  const auto& cr = r["cohen"][0];
  expect_near(number(c, "kappa"), num(cr["kappa"]), kTol, "kappa", 1.0);
  expect_near(number(c, "lower"), num(cr["lower"]), kTol, "kappa lower", 1.0);
  // The unweighted kappa has no prefix in the numbers; the two weighted forms have their own, and
  // their limits follow the same pattern, as "quadratic.upper" shows.
  expect_near(number(c, "linear.kappa"), num(cr["linear"]), kTol, "linear", 1.0);
  expect_near(number(c, "quadratic.upper"), num(cr["quadratic_fce_upper"]), kTol, "quadratic upper", 1.0);
  EXPECT_TRUE(has_line(c.result_text(), "Categories (5): 1, 2, 3, 4, 5"));
  EXPECT_TRUE(contains(c.result_text(), "\n  Linear     kappa = "));

  const AnalysisOutcome f = fleiss_kappa_analysis({&r1, &r2, &r3}, {"r1", "r2", "r3"}, &r1, nullptr);
  ASSERT_TRUE(f.success()) << f.result_text();
  const auto& fr = r["fleiss"];
  for (const auto& key : {"kappa", "se0", "z", "p", "lower", "upper", "p_e"})
    expect_near(number(f, key), num(fr[key]), kTol, key, 1.0);
  // The pairwise kappas are Cohen's of each pair (r1 vs r3 is the second pair).
  expect_near(number(f, "pairs.1.kappa"), num(r["cohen"][1]["kappa"]), kTol, "pair kappa", 1.0);
  const auto& d = document_at(f, FLEISS_KAPPA_DATA);
  // Pairs run in combination order: r1 with r2, r1 with r3, then r2 with r3. Here they are
  // numbered by position, so index 1 in the check above and index 2 here depend on that order. The
  // matrix holds a rater's agreement with itself on its diagonal, which is 1.
  EXPECT_EQ(d["forest"][2]["pair"], "r2 vs r3");
  EXPECT_EQ(d["matrix"][0][0], 1.0);
}

TEST(AgreementAnalyses, BinaryMetricsMatchR) {
  const auto& b = survival_ref()["binary"];
  const Column a = text_cells(b["a_ratings"]), c = text_cells(b["b_ratings"]);
  const AnalysisOutcome o = percent_agreement_analysis(a, "A", c, "B");
  ASSERT_TRUE(o.success());
  expect_near(number(o, "OPA"), num(b["opa"]), kTol, "OPA", 1.0);
  expect_near(number(o, "OPA_lower"), num(b["opa_ci"][0]), kTol, "OPA lower", 1.0);
  expect_near(number(o, "binary.PPA"), num(b["ppa"]), kTol, "PPA", 1.0);
  expect_near(number(o, "binary.NPA"), num(b["npa"]), kTol, "NPA", 1.0);
  expect_near(number(o, "binary.PPA_ref2"), num(b["ppa_ref2"]), kTol, "PPA ref2", 1.0);
  expect_near(number(o, "binary.mcnemar_p"), num(b["mcnemar_p"]), kTol, "McNemar", 1.0);
  // Percent agreement is descriptive and tests no hypothesis about chance, so its verdict stays
  // false however high the agreement is.
  EXPECT_FALSE(item_at<bool>(o, OUTCOME_VERDICT));
  const AnalysisOutcome k = cohen_kappa_analysis(a, "A", c, "B");
  expect_near(number(k, "kappa"), num(b["kappa"]), kTol, "binary kappa", 1.0);
  // The reference stores the variance of kappa and the outcome its standard error, hence the
  // square.
  expect_near(number(k, "se") * number(k, "se"), num(b["var"]), kTol, "binary kappa var", 1.0);
  EXPECT_TRUE(
      contains(k.result_text(), "  Categories are ordered as [no, yes], so 'yes' is treated as the positive class."));
}

// tests/data/stats/agreement_strata_reference.json, tools/r-reference/agreement_strata.R: Fleiss'
// kappa and Kendall's W by formula within each level of a grouping variable (as
// irr::kappam.fleiss(detail = TRUE) and irr::kendall(correct = TRUE)), mean Spearman rho by
// cor(method = "spearman"), Wilson intervals by prop.test(x, n, correct = FALSE)$conf.int.
const nlohmann::json& strata_ref() { return test_data::reference("agreement_strata_reference.json"); }

// Fleiss' kappa of the three ratings by site and Kendall's W of the three measurements by half, on
// the data of the strata reference.
AnalysisOutcome fleiss_by_site() {
  // The ratings and the sites come from two different reference files and are matched by row, so
  // row i of one must describe the same case as row i of the other. Changing the ratings in one
  // file without regenerating the other would shift cases between strata.
  const auto& r = survival_ref()["ratings"];
  const Column r1 = int_cells(r["r1"]), r2 = int_cells(r["r2"]), r3 = int_cells(r["r3"]);
  const Column site = text_cells(strata_ref()["fleiss"]["site"]);
  const std::string name = "site";
  return fleiss_kappa_analysis({&r1, &r2, &r3}, {"r1", "r2", "r3"}, &site, &name);
}
// The counterpart of fleiss_by_site for the three measurements, with the same pairing by row
// across the two reference files. Both helpers return a finished outcome, so several tests can
// look at the same run from different sides.
AnalysisOutcome kendall_by_half() {
  const auto& k = survival_ref()["kendall"];
  const Column k1 = float_cells(k["k1"]), k2 = float_cells(k["k2"]), k3 = float_cells(k["k3"]);
  const Column half = text_cells(strata_ref()["kendall"]["half"]);
  const std::string name = "half";
  return kendall_w_analysis({&k1, &k2, &k3}, {"k1", "k2", "k3"}, &half, &name);
}

// The numbers of every level of the reference under "levels.<level>.", the level's "." as "_";
// `more` checks the rest of a level's entry under that prefix.
template <typename More>
void expect_level_numbers(const AnalysisOutcome& o, const nlohmann::json& levels,
                          std::initializer_list<const char*> keys, More&& more) {
  // Exactly two levels are expected, so a reference that lost one cannot pass by looping over
  // less. The assertion ends this helper and not the test that called it.
  ASSERT_EQ(levels.size(), 2u);
  for (const auto& level : levels) {
    const std::string prefix = "levels." + key_part(level["level"]) + ".";
    for (const char* k : keys) expect_near(number(o, prefix + k), num(level[k]), kTol, prefix + k, 1.0);
    more(prefix, level);
  }
  // The loop above shows that the keys by value exist; this one shows that no second key by
  // position stands beside them.
  EXPECT_EQ(o.numbers.find("levels.0.p"), nullptr);
}

// Every value behind the per-stratum rows is in the numbers at full precision, keyed by the
// stratum's own value (a "." written "_"), never by its position.
TEST(AgreementAnalyses, StratumNumbersMatchRUnderTheStratumsValue) {
  const auto& r = survival_ref();
  const auto& fs = strata_ref()["fleiss"];
  const AnalysisOutcome f = fleiss_by_site();
  ASSERT_TRUE(f.success()) << f.result_text();
  expect_level_numbers(f, fs["levels"], {"kappa", "se0", "z", "p", "lower", "upper", "p_e", "n"},
                       [&](const std::string& prefix, const nlohmann::json& level) {
                         // dump() writes a category as JSON text, so the number 1 gives the key
                         // "marginals.1". A text category would come out with its quotation marks
                         // and not match, which is why this works for the whole-number ratings
                         // used here.
                         for (std::size_t j = 0; j < fs["categories"].size(); ++j)
                           expect_near(number(f, prefix + "marginals." + fs["categories"][j].dump()),
                                       num(level["marginals"][j]), kTol, prefix + "marginal", 1.0);
                       });
  // The marginals of all rows, against survival_agreement.R's Fleiss (1971) formula.
  for (std::size_t j = 0; j < r["ratings"]["categories"].size(); ++j)
    expect_near(number(f, "marginals." + r["ratings"]["categories"][j].dump()), num(r["fleiss"]["marginals"][j]), kTol,
                "marginal", 1.0);

  const auto& ks = strata_ref()["kendall"];
  const AnalysisOutcome w = kendall_by_half();
  ASSERT_TRUE(w.success()) << w.result_text();
  expect_level_numbers(w, ks["levels"], {"W", "chi2", "df", "p", "mean_rho", "n"},
                       [](const std::string&, const nlohmann::json&) {});
}

// The summary table of Kendall's W and of Fleiss' kappa: all data, then one row per level in
// sorted order, each with its cases, the raters, the coefficient's own cells as the table rounds
// them (against R's values, within half a unit of the last shown decimal) and its Landis-Koch band.
TEST(AgreementAnalyses, StratumTablesListAllDataThenEachLevelAgainstR) {
  const auto& r = survival_ref();
  const auto expect_row = [](const Table& t, std::size_t row, const std::string& subset, double n,
                             const std::vector<std::pair<const char*, double>>& cells, double coefficient) {
    SCOPED_TRACE(subset);
    EXPECT_EQ(cell_text(t, row, "Subset"), subset);
    EXPECT_EQ(cell_number(t, row, "N"), n);
    EXPECT_EQ(cell_number(t, row, "Raters"), 3.0);
    for (const auto& [column, want] : cells) {
      const std::string shown = column;
      // The tolerance is half of the last decimal the table keeps: six decimals for the p-value,
      // three for chi-square and z, four for the rest. R's 0.123449 shown as 0.1234 is 0.000049
      // away and passes at 0.00005. The tiny extra factor allows for a value that lies exactly on
      // the half.
      const double half_unit = shown == "P-Value" ? 5e-7 : shown == "Chi-Square" || shown == "Z" ? 5e-4 : 5e-5;
      EXPECT_NEAR(cell_number(t, row, column), want, half_unit * (1 + 1e-9)) << column;
    }
    // The band is taken from R's unrounded coefficient and not from the cell. A kappa of 0.20996
    // is shown as 0.2100, but its band is "slight", since "fair" begins at 0.21.
    EXPECT_EQ(cell_text(t, row, "Agreement"), landis_koch(coefficient));
  };

  const auto& fs = strata_ref()["fleiss"];
  const AnalysisOutcome f = fleiss_by_site();
  ASSERT_TRUE(f.success()) << f.result_text();
  const Table& ft = item_at<Table>(f, FLEISS_KAPPA_SUMMARY_TABLE);
  EXPECT_EQ(ft.column_labels(),
            (std::vector<std::string>{"Subset", "N", "Raters", "Categories", "Fleiss Kappa", "SE", "95% CI Lower",
                                      "95% CI Upper", "Z", "P-Value", "Agreement"}));
  ASSERT_EQ(ft.rows(), 1 + fs["levels"].size());
  // The pooled result and a level use the same field names in the reference, so one lambda serves
  // both. The number of categories is that of the whole data set in either case, not the number a
  // single level happens to use.
  const auto fleiss_cells = [&](const nlohmann::json& w) {
    return std::vector<std::pair<const char*, double>>{{"Categories", double(fs["categories"].size())},
                                                       {"Fleiss Kappa", num(w["kappa"])},
                                                       {"SE", num(w["se0"])},
                                                       {"95% CI Lower", num(w["lower"])},
                                                       {"95% CI Upper", num(w["upper"])},
                                                       {"Z", num(w["z"])},
                                                       {"P-Value", num(w["p"])}};
  };
  expect_row(ft, 0, "All data", num(r["fleiss"]["n"]), fleiss_cells(r["fleiss"]), num(r["fleiss"]["kappa"]));
  for (std::size_t i = 0; i < fs["levels"].size(); ++i) {
    const auto& level = fs["levels"][i];
    expect_row(ft, 1 + i, level["level"], num(level["n"]), fleiss_cells(level), num(level["kappa"]));
  }

  const auto& ks = strata_ref()["kendall"];
  const auto& kd = r["kendall"];
  const AnalysisOutcome w = kendall_by_half();
  ASSERT_TRUE(w.success()) << w.result_text();
  const Table& kt = item_at<Table>(w, KENDALL_W_SUMMARY_TABLE);
  EXPECT_EQ(kt.column_labels(), (std::vector<std::string>{"Subset", "N", "Raters", "Kendall W", "Chi-Square", "df",
                                                          "P-Value", "Mean Spearman rho", "Agreement"}));
  ASSERT_EQ(kt.rows(), 1 + ks["levels"].size());
  // The mean rho is a separate argument because the reference holds it in two forms: as a finished
  // mean for a level, but as a full matrix of pairs for the whole sample.
  const auto kendall_cells = [](const nlohmann::json& v, double mean_rho) {
    return std::vector<std::pair<const char*, double>>{{"Kendall W", num(v["W"])},
                                                       {"Chi-Square", num(v["chi2"])},
                                                       {"df", num(v["df"])},
                                                       {"P-Value", num(v["p"])},
                                                       {"Mean Spearman rho", mean_rho}};
  };
  // All data's mean rho from R's matrix of the three pairs.
  const double mean_rho = (num(kd["rho"][0][1]) + num(kd["rho"][0][2]) + num(kd["rho"][1][2])) / 3;
  // The case count of this row is taken from the outcome's own numbers, so this cell checks that
  // table and numbers agree; the remaining coefficient cells are held against R.
  expect_row(kt, 0, "All data", number(w, "n"), kendall_cells(kd, mean_rho), num(kd["W"]));
  for (std::size_t i = 0; i < ks["levels"].size(); ++i) {
    const auto& level = ks["levels"][i];
    expect_row(kt, 1 + i, level["level"], num(level["n"]), kendall_cells(level, num(level["mean_rho"])),
               num(level["W"]));
  }
}

// A level too small for the coefficient keeps its row: its cases and raters (and Fleiss' category
// count), missing cells and the reason in place of a band.
TEST(AgreementAnalyses, AStratumTooSmallKeepsItsRowWithMissingCells) {
  const Column a = floats({1, 2, 3, 4, 5, 6, 7, 8}), b = floats({1, 3, 2, 4, 6, 5, 8, 7}),
               c = floats({2, 1, 3, 5, 4, 6, 7, 8});
  const Column x = texts({"u", "v", "u", "v", "u", "v", "u", "v"}), y = texts({"u", "v", "v", "v", "u", "u", "u", "v"}),
               z = texts({"u", "v", "u", "u", "u", "v", "v", "v"});
  // Both groupings cover eight rows and differ in how many fall into "small": two for Kendall's W,
  // one short of the three it needs, and one for Fleiss' kappa. The level "big" keeps six or seven
  // rows and can be estimated.
  const Column two_small = texts({"big", "big", "big", "big", "big", "big", "small", "small"}),
               one_small = texts({"big", "big", "big", "big", "big", "big", "big", "small"});
  const std::string name = "g";
  struct Case {
    const char* name;
    AnalysisOutcome o;
    std::size_t table;
    double n;  // of the small level
    std::vector<const char*> missing;
    const char* band;
  };
  const Case cases[] = {
      {"Kendall's W",
       kendall_w_analysis({&a, &b, &c}, {"a", "b", "c"}, &two_small, &name),
       KENDALL_W_SUMMARY_TABLE,
       2,
       {"Kendall W", "Chi-Square", "df", "P-Value", "Mean Spearman rho"},
       "not estimable (N < 3)"},
      {"Fleiss' kappa",
       fleiss_kappa_analysis({&x, &y, &z}, {"x", "y", "z"}, &one_small, &name),
       FLEISS_KAPPA_SUMMARY_TABLE,
       1,
       {"Fleiss Kappa", "SE", "95% CI Lower", "95% CI Upper", "Z", "P-Value"},
       "not estimable"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.o.success()) << k.o.result_text();
    const Table& t = item_at<Table>(k.o, k.table);
    // The rows are the whole sample, "big" and "small", so row 2 is the small level and row 1 the
    // large one. Checking that row 1 has its cells shows that the gaps belong to the small level
    // and not to the column.
    ASSERT_EQ(t.rows(), 3u);
    EXPECT_EQ(cell_text(t, 2, "Subset"), "small");
    EXPECT_EQ(cell_number(t, 2, "N"), k.n);
    EXPECT_EQ(cell_number(t, 2, "Raters"), 3.0);
    for (const char* column : k.missing) {
      const Column* cells = t.find(column);
      ASSERT_NE(cells, nullptr) << column;
      EXPECT_TRUE(cells->is_na(2)) << column;
      EXPECT_FALSE(cells->is_na(1)) << column;
    }
    EXPECT_EQ(cell_text(t, 2, "Agreement"), k.band);
  }
  // The one case in "small" was rated "v" by all three raters, yet the table says 2. The count
  // comes from the whole data set, so it stays the same from row to row.
  EXPECT_EQ(cell_number(item_at<Table>(cases[1].o, FLEISS_KAPPA_SUMMARY_TABLE), 2, "Categories"), 2.0);
}

// The comparator forms of positive and negative agreement and their Wilson intervals, which the
// texts print at four decimals, are in the numbers of both two-rater analyses.
TEST(AgreementAnalyses, ComparatorFormsCarryTheirWilsonIntervals) {
  const auto& b = survival_ref()["binary"];
  const auto& c = strata_ref()["comparator"];
  const Column x = text_cells(b["a_ratings"]), y = text_cells(b["b_ratings"]);
  // Both analyses must write these values under the same "binary." keys, so one loop over the two
  // outcomes can check them against a single reference. An interval is stored there as a list of
  // two, lower limit first.
  for (const AnalysisOutcome& o : {percent_agreement_analysis(x, "A", y, "B"), cohen_kappa_analysis(x, "A", y, "B")}) {
    ASSERT_TRUE(o.success()) << o.result_text();
    for (const char* form : {"PPA_ref2", "NPA_ref2", "PPA_ref1", "NPA_ref1"}) {
      const std::string k = std::string("binary.") + form;
      expect_near(number(o, k), num(c[form]), kTol, form, 1.0);
      expect_near(number(o, k + "_lower"), num(c[std::string(form) + "_ci"][0]), kTol, k + " lower", 1.0);
      expect_near(number(o, k + "_upper"), num(c[std::string(form) + "_ci"][1]), kTol, k + " upper", 1.0);
    }
  }
}

TEST(AgreementAnalyses, KendallReversedRaterAndRefusals) {
  const Column a = Column::floats({1, 2, 3, 4, 5}), b = Column::floats({1, 2, 3, 4, 5}),
               c = Column::floats({5, 4, 3, 2, 1});
  const AnalysisOutcome o = kendall_w_analysis({&a, &b, &c}, {"a", "b", "c"}, &a, nullptr);
  ASSERT_TRUE(o.success()) << o.result_text();
  const std::string t = o.result_text();
  // The rank sums of the five rows are 7, 8, 9, 10 and 11, with squared deviations from 9 adding
  // up to 10. W is 12 * 10 / (9 * (125 - 5)) = 0.1111. The three pairs have rho 1, -1 and -1,
  // whose mean is -0.3333. Once c is turned around all three rankings are the same and W is 1.
  EXPECT_TRUE(has_line(t, "Kendall's W:          0.1111  (slight agreement)")) << t;
  EXPECT_TRUE(has_line(t, "Mean pairwise rho:    -0.3333"));
  EXPECT_TRUE(has_line(t, "  These variables run opposite to the consensus: c."));
  EXPECT_TRUE(contains(t, "  After aligning their direction, W = 1.0000 ("));
  EXPECT_TRUE(contains(*o.report_text(), " Note that c correlated negatively"));
  // The grouping variable is one of the raters: pooled only.
  const std::string name = "a";
  EXPECT_FALSE(contains(kendall_w_analysis({&a, &b, &c}, {"a", "b", "c"}, &a, &name).result_text(), "Stratified by"));

  EXPECT_EQ(kendall_w_analysis({&a, &b}, {"a", "b"}, nullptr, nullptr).result_text(),
            "Kendall's W requires at least 3 variables (got 2).");
  // The first two variables are complete, so the number of usable rows is set by this one alone: a
  // row counts when none of its three values is missing.
  const Column two = Column::floats({1, 2, NAN, NAN, NAN});
  EXPECT_EQ(kendall_w_analysis({&a, &b, &two}, {"a", "b", "x"}, nullptr, nullptr).result_text(),
            "Only 2 complete cases across all 3 variables \u2014 at least 3 are required.");
  // Constant columns pass the checks on the number of variables and cases. They fail later,
  // because with every value tied the ranks have no spread to divide by.
  const Column k1 = Column::floats({1, 1, 1, 1, 1}), k2 = Column::floats({2, 2, 2, 2, 2});
  EXPECT_EQ(kendall_w_analysis({&k1, &k2, &k1}, {"a", "b", "c"}, nullptr, nullptr).result_text(),
            "Kendall's W could not be computed (degenerate ranks \u2014 check for constant variables).");
}

// Each refusal of Fleiss' kappa, as the result text of a failed outcome of its own length.
TEST(AgreementAnalyses, FleissRefusals) {
  const Column a = texts({"u", "v", "u", "v", "u", "v"}), b = texts({"u", "u", "v", "v", "u", "v"});
  // The second list marks missing cells with 1, so the last two rows are missing and four remain.
  // The empty strings are mere placeholders under that mark.
  const Column four = texts({"u", "v", "u", "v", "", ""}, {0, 0, 0, 0, 1, 1});
  const Column one = texts({"u", "u", "u", "u", "u", "u"});
  std::vector<std::string> many;
  for (int i = 0; i < 11; ++i) many.push_back("c" + std::to_string(i));
  const Column m1 = texts(many), m2 = texts(many), m3 = texts(many);
  struct Case {
    std::vector<const Column*> raters;
    const char* message;
  };
  // The inputs are built so that a case meets the conditions of the refusals it is not about: the
  // single-category raters have six complete cases, and the eleven different texts give eleven,
  // both above the minimum of five.
  const Case cases[] = {
      {{&a, &b}, "Fleiss' kappa requires at least 3 raters (got 2)."},
      {{&a, &b, &four}, "Only 4 complete cases across all 3 raters \u2014 at least 5 are required."},
      {{&one, &one, &one}, "All raters used a single category \u2014 kappa is undefined."},
      {{&m1, &m2, &m3},
       "Found 11 categories \u2014 these look continuous rather than categorical. Recode into diagnostic classes "
       "first."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.raters.size(); ++i) names.push_back("r" + std::to_string(i + 1));
    expect_refusal(fleiss_kappa_analysis(c.raters, names, nullptr, nullptr), FLEISS_KAPPA_OUTCOME_LENGTH, c.message);
  }
}

// Both two-rater analyses refuse a pair without complete cases or with a single category.
TEST(AgreementAnalyses, TwoRaterRefusals) {
  // The two masks are opposite, so each row has a rating from exactly one of the raters. Neither
  // column is empty, yet no row is complete.
  const Column a = texts({"u", "", "v"}, {0, 1, 0}), b = texts({"", "v", ""}, {1, 0, 1});
  const Column one = texts({"u", "u", "u", "u", "u"});
  expect_refusal(cohen_kappa_analysis(a, "a", b, "b"), COHEN_KAPPA_OUTCOME_LENGTH,
                 "No complete cases for the two selected variables.");
  expect_refusal(percent_agreement_analysis(a, "a", b, "b"), PERCENT_AGREEMENT_OUTCOME_LENGTH,
                 "No complete cases for the two selected variables.");
  expect_refusal(percent_agreement_analysis(one, "a", one, "b"), PERCENT_AGREEMENT_OUTCOME_LENGTH,
                 "Percent agreement needs at least 2 categories (found 1).");
}

TEST(AgreementAnalyses, CohenRefusalsAndTheKappaParadoxNote) {
  const Column one = Column::ints({1, 1, 1, 1, 1, 1}), mixed = Column::ints({1, 2, 1, 2, 1, 2});
  EXPECT_EQ(cohen_kappa_analysis(one, "a", one, "b").result_text(),
            "Cohen's kappa needs at least 2 categories (found 1).");
  // The two raters together use the categories 1 and 2, so the check on the number of categories
  // passes. Kappa is still undefined because one rater does not vary, and the message names that
  // rater and points to the analysis that can be used instead.
  EXPECT_EQ(cohen_kappa_analysis(one, "a", mixed, "b").result_text(),
            "'a' uses only one category across the 6 complete cases, so Cohen's kappa is undefined (there is no "
            "variation to correct for chance against). Use Percent Agreement for a descriptive figure.");
  EXPECT_EQ(cohen_kappa_analysis(Column::ints({1, 2, 1}), "a", Column::ints({1, 2, 2}), "b").result_text(),
            "Only 3 complete cases \u2014 too few for Cohen's kappa.");
  // "1" and "1.0" are different categories.
  const AnalysisOutcome forms =
      percent_agreement_analysis(Column::ints({1, 2, 1, 2, 1}), "a", Column::floats({1, 2, 1, 2, 1}), "b");
  // The columns hold the same numbers, one as integers and one as floats, and categories are
  // compared by their text. The result is four categories from two values, so rating columns must
  // have one type for their values to agree.
  EXPECT_TRUE(has_line(forms.result_text(), "Categories (4): 1, 1.0, 2, 2.0"));
  // Prevalence index |a - d| / n: 0.41 gets the note, 0.4 does not.
  auto table_of = [](int a, int b, int c, int d) {
    std::vector<std::string> r1, r2;
    auto add = [&](int k, const char* x, const char* y) {
      for (int i = 0; i < k; ++i) {
        r1.push_back(x);
        r2.push_back(y);
      }
    };
    // The counts a and d are the cases on which the raters agree, on "yes" and on "no", and the
    // prevalence index uses just these two. The calls below move one case between c and d, so the
    // total stays 100 and the index goes from 0.41 to 0.40.
    add(a, "yes", "yes");
    add(b, "no", "yes");
    add(c, "yes", "no");
    add(d, "no", "no");
    return std::pair{Column::texts(r1), Column::texts(r2)};
  };
  const auto [h1, h2] = table_of(55, 10, 21, 14);  // |55 - 14| / 100 = 0.41
  EXPECT_TRUE(contains(cohen_kappa_analysis(h1, "a", h2, "b").result_text(), "the 'kappa paradox'"));
  const auto [e1, e2] = table_of(55, 10, 20, 15);  // exactly 0.4
  EXPECT_FALSE(contains(cohen_kappa_analysis(e1, "a", e2, "b").result_text(), "the 'kappa paradox'"));
}

TEST(CategoryLists, OrderAndLandisKochBounds) {
  // Blanks around a category are removed first, so " 2 " and "2" become one entry, and numbers are
  // ordered by value, 2 before 10. Upper and lower case are kept apart, as "No" and "no" show in
  // the next line.
  EXPECT_EQ(sorted_categories({"10", "2", " 2 "}), (std::vector<std::string>{"2", "10"}));
  EXPECT_EQ(sorted_categories({"yes", "No", "no"}), (std::vector<std::string>{"No", "no", "yes"}));
  // A band includes its lower bound. nextafter gives the largest double below 0.21, so this and
  // the next check sit on both sides of the limit with nothing between them.
  EXPECT_EQ(landis_koch(std::nextafter(0.21, 0.0)), "slight");
  EXPECT_EQ(landis_koch(0.21), "fair");
  EXPECT_EQ(landis_koch(0.81), "almost perfect");
  EXPECT_EQ(landis_koch(-0.01), "poor (worse than chance)");
  EXPECT_EQ(landis_koch(NAN), "not estimable");
}

TEST(CategoryLists, CodesMatchTheTextOfEveryCellAndTheJoinDropsMissingRows) {
  // Each cell's code names its own text, codes in order of first appearance: -0.0 and 0.0 read
  // apart, " a" and "a" alike once trimmed, and past the cache of distinct cells (40 numbers here)
  // the texts still decide.
  std::vector<double> v{0.0, -0.0, 1.5, 0.0};
  // With the four values above and one more -0.0 at the end there are 45 cells and 43 different
  // texts: 0.0, -0.0, 1.5 and the 40 numbers from 100 to 139. The final -0.0 must find the code it
  // got at the start. Comparing by value would merge it with 0.0, as the two are equal as doubles.
  for (int i = 0; i < 40; ++i) v.push_back(100 + i % 40);
  v.push_back(-0.0);
  const Column floats = Column::floats(v);
  std::vector<std::size_t> all(v.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const CategoryCodes f = category_codes(floats, all, value_to_text);
  ASSERT_EQ(f.codes.size(), v.size());
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(f.texts.at(f.codes[i]), value_to_text(v[i])) << i;
  EXPECT_EQ(f.texts.size(), 43u);
  EXPECT_EQ((std::vector<std::string>(f.texts.begin(), f.texts.begin() + 3)),
            (std::vector<std::string>{"0.0", "-0.0", "1.5"}));
  const Column texts = Column::texts({" a", "b", "a", "b "});
  const CategoryCodes t = category_codes(texts, {0, 1, 2, 3}, category_text);
  EXPECT_EQ(t.texts, (std::vector<std::string>{"a", "b"}));
  // Codes number the texts by first appearance: " a" is trimmed to "a" and gets 0, "b" gets 1, and
  // the last two cells reuse those codes instead of adding new ones.
  EXPECT_EQ(t.codes, (std::vector<std::uint32_t>{0, 1, 0, 1}));

  // Positions, not values: a missing or NaN cell in either column drops its row; labels pair
  // rows whose order differs.
  Column x = Column::floats({1, NAN, 3, 4}, {0, 0, 0, 1});
  Column y = Column::texts({"p", "q", "r", "s"});
  const JoinedPositions same = join_positions({&x, &y});
  // Row 1 of x is NaN and row 3 is marked missing, which leaves rows 0 and 2. The result has one
  // list of positions per column, and without differing labels the lists are the same.
  EXPECT_EQ(same.rows, (std::vector<std::vector<std::size_t>>{{0, 2}, {0, 2}}));
  y.set_row_labels(std::make_shared<const Column>(Column::ints({2, 0, 1, 3})));
  const JoinedPositions paired = join_positions({&x, &y});
  // The labels now say that position 0 of y belongs to row 2 of x and position 1 to row 0. The
  // kept rows 0 and 2 of x are therefore matched with the positions 1 and 0 of y, so the second
  // joined value of y is "p", from its first cell.
  EXPECT_EQ(paired.rows, (std::vector<std::vector<std::size_t>>{{0, 2}, {1, 0}}));
  const JoinedRows values = join_on_labels({&x, &y});
  ASSERT_EQ(values.values.size(), 2u);
  EXPECT_EQ(values.values[1][1], Value(std::string("p")));
}

}  // namespace

// ---- the seven analyses through the analysis object and a project file ----

namespace {

using SA = StatAnalysis;

// Equal documents, NaN equal to NaN and the infinities kept.
bool same_doc(const nlohmann::json& a, const nlohmann::json& b) {
  // Numbers are compared before the types are, because a value written as an integer may be read
  // back as a float or the reverse, and 3 and 3.0 count as equal here. NaN needs its own test,
  // since it is unequal to itself and would make an unchanged document look different.
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    return (std::isnan(x) && std::isnan(y)) || x == y;
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_doc(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    // Equal sizes together with the check that each key of one is found in the other mean the two
    // objects have the same keys, so looking from one side is enough.
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a.items())
      if (!b.contains(k) || !same_doc(v, b[k])) return false;
    return true;
  }
  return a == b;
}

struct Fixture {
  ProjectState state;
  StatvarPtr var(const std::string& name) const {
    for (const auto& v : state.variables)
      if (v->name == name) return v;
    // An unknown name stops the test with a message naming it, before an empty pointer can reach
    // an analysis.
    throw std::runtime_error("no variable " + name);
  }
};

// Builds the state the way the program needs it: the table is parsed into variables, the
// descriptives are generated, and the list of described variables holds the same pointers as the
// variables themselves. The table is moved into the parser and not used afterwards.
Fixture fixture() {
  Table t = survival_agreement_table(40);
  Fixture f;
  f.state.variables = parse_dataframe(std::move(t)).variables;
  for (auto& v : f.state.variables) v->generate_descriptives();
  f.state.desc_vars = f.state.variables;
  return f;
}

TEST(SurvivalAgreementResults, EachRunsThroughTheAnalysisObjectAndSurvivesAProject) {
  Fixture f = fixture();
  struct Case {
    std::shared_ptr<SA> a;
    const char* figure;
  };
  const std::vector<Case> cases{
      {run_test({f.var("time"), f.var("event"), f.var("group")}, SA::TEST_KAPLANMEIER), PlotTypes::KAPLAN_MEIER},
      {run_test({f.var("score"), f.var("class")}, SA::TEST_ROCCURVE), PlotTypes::ROC_CURVE},
      {run_test({f.var("score"), f.var("group")}, SA::TEST_SHAPIROWILK), PlotTypes::QQ_PLOT},
      {run_test({f.var("group"), StatvarList{f.var("m1"), f.var("m2"), f.var("m3")}}, SA::TEST_KENDALLW),
       PlotTypes::RANK_CONCORD_LINES},
      {run_test({f.var("r1"), f.var("r2")}, SA::TEST_COHENKAPPA), PlotTypes::CHISQ_HEATMAP},
      {run_test({f.var("group"), StatvarList{f.var("r1"), f.var("r2"), f.var("r3")}}, SA::TEST_FLEISSKAPPA),
       PlotTypes::KAPPA_FOREST},
      {run_test({f.var("r1"), f.var("r2")}, SA::TEST_PERCENTAGREEMENT), PlotTypes::AGREEMENT_BARS},
  };
  for (const auto& c : cases) {
    // The success flag is optional, and an analysis that did not set it counts as failed. The
    // assertion comes before the result is stored, so the project below holds finished results, in
    // the order of the cases; the later comparison by index relies on that order.
    ASSERT_TRUE(c.a->success.value_or(false)) << *c.a->test << ": " << c.a->result_text;
    EXPECT_EQ(c.a->fig_type, std::string(c.figure)) << *c.a->test;
    f.state.cstats.push_back(c.a);
  }
  // Names with markup are escaped in the figures.
  const std::string km = cases[0].a->figure_document()->dump();
  EXPECT_NE(km.find("Survival: a &lt;b&gt;"), std::string::npos);
  EXPECT_NE(km.find("Survival: c &amp; d"), std::string::npos);
  // The survival figure draws steps, and every kind of each result can be drawn.
  EXPECT_EQ((*cases[0].a->figure_document())["data"][0]["line"]["shape"], "hv");
  for (const char* kind : {PlotTypes::KAPLAN_MEIER_REVERSE, PlotTypes::KM_CUM_HAZARD, PlotTypes::KM_LOG_LOG})
    EXPECT_EQ(cases[0].a->generate_plot_for_type(kind, 500, 300).kind, kind);
  for (const char* kind : {PlotTypes::ROC_PR_CURVE, PlotTypes::ROC_LIFT})
    EXPECT_EQ(cases[1].a->generate_plot_for_type(kind, 500, 300).kind, kind);
  EXPECT_EQ(cases[2].a->generate_plot_for_type(PlotTypes::HIST_NORMAL, 500, 300).kind, PlotTypes::HIST_NORMAL);
  EXPECT_EQ(cases[3].a->generate_plot_for_type(PlotTypes::AGREEMENT_HEATMAP, 500, 300).kind,
            PlotTypes::AGREEMENT_HEATMAP);
  EXPECT_EQ(cases[5].a->generate_plot_for_type(PlotTypes::AGREEMENT_HEATMAP, 500, 300).kind,
            PlotTypes::AGREEMENT_HEATMAP);

  const ProjectState back = decode_project(encode_project(f.state));
  ASSERT_EQ(back.cstats.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SA& a = *cases[i].a;
    const SA& b = *back.cstats[i];
    EXPECT_EQ(b.test, a.test);
    EXPECT_EQ(b.result_text, a.result_text);
    EXPECT_EQ(b.report_text, a.report_text);
    EXPECT_EQ(b.fig_type, a.fig_type);
    // An analysis fills the documents that belong to it and leaves the others unset. Going through
    // all five checks both that the filled ones come back and that the unset ones do not turn into
    // empty or null documents. Pointers avoid copying them.
    const std::pair<const std::optional<nlohmann::json>*, const std::optional<nlohmann::json>*> docs[] = {
        {&a.kmf_dict, &b.kmf_dict},
        {&a.roc_data, &b.roc_data},
        {&a.normality_data, &b.normality_data},
        {&a.kendall_data, &b.kendall_data},
        {&a.agreement_data, &b.agreement_data}};
    for (const auto& [x, y] : docs) {
      ASSERT_EQ(x->has_value(), y->has_value()) << *a.test;
      if (*x) {
        // The documents may hold NaN and infinite values, so they are compared with same_doc; the
        // library's own equality would call two NaN different.
        EXPECT_TRUE(same_doc(**x, **y)) << *a.test;
      }
    }
    EXPECT_EQ(a.summary_table.has_value(), b.summary_table.has_value());
    if (a.summary_table) {
      EXPECT_TRUE(*a.summary_table == *b.summary_table) << *a.test;
    }
    if (a.contingency_table) {
      EXPECT_TRUE(b.contingency_table && *a.contingency_table == *b.contingency_table);
    }
    if (a.survival_tables) {
      ASSERT_TRUE(b.survival_tables.has_value());
      EXPECT_EQ(a.survival_tables->size(), b.survival_tables->size());
    }
  }
}

TEST(SurvivalAgreementResults, AnUnreachedMedianAndAnUndefinedBandSurviveAProject) {
  Table t;
  // Group "a" never falls to one half (infinite median); group "b" falls to 0 (NaN band).
  t.add_column("time", Column::floats({1, 2, 3, 4, 5, 6, 1, 2, 3, 4}));
  t.add_column("event", Column::ints({0, 1, 0, 0, 0, 0, 1, 1, 1, 1}));
  // Group a has one event, at time 2 with five still at risk, so its survival stays at 0.8 and the
  // median is infinite. In group b each of the four rows is an event, and survival falls through
  // 0.75, 0.5 and 0.25 to 0, where the confidence limits are not defined.
  t.add_column("g", Column::texts({"a", "a", "a", "a", "a", "a", "b", "b", "b", "b"}));
  ProjectState s;
  s.variables = parse_dataframe(std::move(t)).variables;
  for (auto& v : s.variables) v->generate_descriptives();
  auto a = std::make_shared<SA>(std::vector<Slot>{s.variables[0], s.variables[1], s.variables[2]});
  ASSERT_TRUE(a->run_specifc_test(SA::TEST_KAPLANMEIER, 500, 0.6).value_or(false)) << a->result_text;
  // This assertion and the next confirm that the two special values are present before the project
  // is written. Without them the test could pass on data that no longer produce an infinite median
  // or a NaN limit.
  ASSERT_TRUE(std::isinf((*a->kmf_dict)[0]["median"].get<double>()));
  ASSERT_TRUE(std::isnan((*a->kmf_dict)[1]["confidence_band"]["b_lower_0.95"].back().get<double>()));
  s.cstats.push_back(a);
  const ProjectState back = decode_project(encode_project(s));
  const auto& k = *back.cstats[0]->kmf_dict;
  // JSON text has no form for infinity or NaN, and the library writes both as null by default. The
  // check for a number comes first because a value lost that way would be null, and reading null
  // as a double throws instead of reporting a failed expectation.
  EXPECT_TRUE(k[0]["median"].is_number() && std::isinf(k[0]["median"].get<double>()));
  EXPECT_TRUE(k[1]["confidence_band"]["b_lower_0.95"].back().is_number());
  EXPECT_TRUE(std::isnan(k[1]["confidence_band"]["b_lower_0.95"].back().get<double>()));
}

}  // namespace
