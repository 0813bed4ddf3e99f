// The ANCOVA and the two-way ANOVA against R. The references are written by
// tools/r-reference/factorial.R (tests/data/stats/factorial_reference.json); each case there
// names its R call: car::Anova(lm(y ~ factor(a) * factor(b)), type = 2) and TukeyHSD(aov(y ~ g))
// for the two-way designs (type II by comparison of lm fits where a cell is empty), and for the
// ANCOVA car::Anova(lm(dv ~ factor(g) + cov), type = 2), shapiro.test, car::leveneTest
// (center = median), pwr.f2.test and emmeans(m, ~ g) with pairs(adjust = "none").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../stats/reference.h"
#include "analysis/ancova_two_way_analyses.h"
#include "analysis/factorial_common.h"
#include "analysis/posthoc_compute.h"
#include "analysis/stat_analysis.h"
#include "analysis_test_support.h"
#include "core/language.h"
#include "core/nan.h"
#include "core/number_format.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {

using tvx::NaN;

// The cases are looked up by name in this one JSON document, under "two_way" or "ancova", so both
// tests and R script must agree on the names.
const nlohmann::json& ref() { return test_data::reference("factorial_reference.json"); }

// A reference below this in size is met within the tolerance absolutely, not relatively.
constexpr double kFloor = 1e-6;

// R writes a vector of length one as a scalar.
std::size_t count(const nlohmann::json& j) { return j.is_array() ? j.size() : 1; }
// The counterpart of count(): for a scalar the index is ignored. A factor with two levels has a
// single comparison, so R writes its p as a plain number; count() then gives 1 and at(j, 0) gives
// that number.
const nlohmann::json& at(const nlohmann::json& j, std::size_t i) { return j.is_array() ? j[i] : j; }
std::string text_at(const nlohmann::json& j, std::size_t i) { return at(j, i).get<std::string>(); }

// The data set's column with the values at the listed rows (1-based, as R counts) missing.
Column with_missing(const Column& c, const nlohmann::json& rows) {
  // The column is rebuilt from single values because a cell is replaced by Missing. Row 1 of the
  // list is v[0]. The row labels are copied afterwards, since the new column is made from the
  // values alone.
  std::vector<Value> v;
  for (std::size_t i = 0; i < c.size(); ++i) v.push_back(c.value(i));
  for (const auto& r : rows) v[r.get<std::size_t>() - 1] = Missing{};
  Column out = Column::from_values(v);
  out.set_row_labels(c.row_labels());
  return out;
}

// The effects table (and its numbers) against R's rows: the three terms, then the residual. The
// table shows `labels` (the user's names); the numbers are keyed by the model's terms, `keys`.
void expect_effects(const AnalysisOutcome& o, const nlohmann::json& rows, const std::vector<std::string>& labels,
                    const std::vector<std::string>& keys) {
  // The row count comes from the reference, so the helper serves the two-way table with four rows
  // and the ANCOVA table with three. `labels` and `keys` need one entry per row, in table order. A
  // failed ASSERT leaves only this helper; the calling test goes on.
  const Table* t = outcome_item<Table>(o, GROUPED_OUTCOME_EFFECTS);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->rows(), rows.size());
  EXPECT_EQ(t->column_labels(), (std::vector<std::string>{"Sum Sq", "DF", "F-Value", "P-Value"}));
  // A term without degrees of freedom has a sum of squares of 0 up to rounding: sums of squares
  // are compared relative to the residual one where they are smaller.
  const double scale = num(rows.back()["ss"]);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string label = value_to_text(t->row_label(i));
    EXPECT_EQ(label, labels[i]);
    EXPECT_LT(rel_err(cell_number(*t, i, "Sum Sq"), num(rows[i]["ss"]), scale), 1e-9) << label << " SS";
    // Degrees of freedom are whole numbers and are compared exactly, while the other figures get a
    // tolerance.
    EXPECT_EQ(cell_number(*t, i, "DF"), num(rows[i]["df"])) << label;
    // The last row is the residual one. It has no test of its own, so its F and p cells must be
    // NaN, and no p is looked up among the numbers for it.
    if (i + 1 < rows.size()) {
      expect_near(cell_number(*t, i, "F-Value"), num(rows[i]["f"]), 1e-9, label + " F", kFloor);
      expect_near(cell_number(*t, i, "P-Value"), num(rows[i]["p"]), 1e-7, label + " p", kFloor);
      // The same p is checked a second time under its key, such as "anova_table.C(wool).p", so the
      // table and the numbers cannot drift apart.
      expect_near(number(o, "anova_table." + keys[i] + ".p"), num(rows[i]["p"]), 1e-7, label + " numbers p", kFloor);
    } else {
      EXPECT_TRUE(std::isnan(cell_number(*t, i, "F-Value")));
      EXPECT_TRUE(std::isnan(cell_number(*t, i, "P-Value")));
    }
    EXPECT_LT(rel_err(number(o, "anova_table." + keys[i] + ".ss"), num(rows[i]["ss"]), scale), 1e-9) << label;
  }
}

// A Tukey table against TukeyHSD's rows, which read Group2 - Group1: the table reads Group1 - Group2.
void expect_tukey(const Table& t, const nlohmann::json& want) {
  const std::string label = want["label"].get<std::string>();
  // Rows are matched by position, so the order of the comparisons is tested together with their
  // figures.
  ASSERT_EQ(t.rows(), count(want["p"])) << label;
  for (std::size_t r = 0; r < t.rows(); ++r) {
    EXPECT_EQ(cell_text(t, r, "Group1"), text_at(want["group1"], r)) << label;
    EXPECT_EQ(cell_text(t, r, "Group2"), text_at(want["group2"], r)) << label;
    // Turning the difference round changes its sign and swaps the limits. A row of R with diff 3
    // and interval (1, 5) must read -3 and (-5, -1) here, which is why the lower limit is compared
    // with R's upper one and the upper limit with R's lower one.
    expect_near(cell_number(t, r, "Mean Diff."), -num(at(want["diff"], r)), 1e-10, label + " diff", kFloor);
    expect_near(cell_number(t, r, "Lower CI"), -num(at(want["upper"], r)), 1e-6, label + " lower", kFloor);
    expect_near(cell_number(t, r, "Upper CI"), -num(at(want["lower"], r)), 1e-6, label + " upper", kFloor);
    // The p-value does not depend on the direction of the difference, so it is compared without a
    // change of sign, and with an absolute tolerance.
    EXPECT_NEAR(cell_number(t, r, "P-Value"), num(at(want["p"], r)), 1e-6) << label;
  }
}

using Factorial = English;
using SA = StatAnalysis;

// Runs the two-way ANOVA on the data set and columns that a reference case names, so a test needs
// only the case to repeat R's input.
AnalysisOutcome two_way_of(const nlohmann::json& c) {
  const std::string data = c["dataset"];
  const std::string y = c["y"], a = c["a"], b = c["b"];
  const Column& yc = test_data::col(data, y);
  // Unbalanced designs are made by blanking the outcome in the listed rows. The factor columns
  // stay whole, and the analysis has to leave those rows out itself.
  const Column values = c["dropped_rows"].empty() ? yc : with_missing(yc, c["dropped_rows"]);
  return two_way_anova_analysis(test_data::col(data, a), a, test_data::col(data, b), b, values, y);
}

}  // namespace

TEST_F(Factorial, FormulaSafeNames) {
  struct Case {
    std::string name;
    std::string safe;
    std::string without_reserved;
  };
  // Each row gives a name and its form under the two rule sets, which differ only for "C" and
  // "Treatment". Other characters, and runs of them, become one underscore: the four bytes of the
  // two non-ASCII letters in the last name give a single "_". Its literal is split because the
  // following "e" would otherwise be read as another hex digit of the escape.
  const Case cases[] = {
      {"dose", "dose", "dose"},
      {"a b", "a_b", "a_b"},
      {"a__b", "a_b", "a_b"},
      {"x.y-z", "x_y_z", "x_y_z"},
      {"1x", "var_1x", "var_1x"},
      {"_x_", "x", "x"},
      // the digit rule comes after the trimming, so the name never starts with a digit
      {"__1a", "var_1a", "var_1a"},
      {"C", "C_var", "C"},
      {"Treatment", "Treatment_var", "Treatment"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       "Gr_e", "Gr_e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formula_safe_name(c.name, FormulaNameRules::Full), c.safe) << c.name;
    EXPECT_EQ(formula_safe_name(c.name, FormulaNameRules::NoReservedWords), c.without_reserved) << c.name;
  }
}

// Each case is checked through all the outcome's parts: the effects table, the numbers, the
// verdict, the cells, the full result text and the Tukey tables. A new reference case needs only
// its name in the list.
TEST_F(Factorial, TwoWayAnovaMatchesR) {
  for (const char* name : {"toothgrowth", "toothgrowth_unbalanced", "warpbreaks", "mtcars_unbalanced",
                           "mtcars_interaction_without_df", "survey_not_significant"}) {
    SCOPED_TRACE(name);
    const auto& c = case_where(ref()["two_way"], "name", name);
    const std::string a = c["a"], b = c["b"];
    const AnalysisOutcome o = two_way_of(c);
    // The parts are read by fixed position below, so the length is checked before any of them.
    ASSERT_EQ(o.size(), TWO_WAY_ANOVA_OUTCOME_LENGTH);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(c["n"]));
    // The model's terms use the safe names while the table shows the given ones. For the survey
    // case the factor M.I is shown as "M.I" but its numbers stand under "C(M_I)".
    const std::string sa = formula_safe_name(a, FormulaNameRules::Full),
                      sb = formula_safe_name(b, FormulaNameRules::Full);
    expect_effects(o, c["effects"], {a, b, a + ":" + b, "Residual"},
                   {"C(" + sa + ")", "C(" + sb + ")", "C(" + sa + "):C(" + sb + ")", "Residual"});
    expect_near(number(o, "r_squared"), num(c["r_squared"]), 1e-10, "R squared", kFloor);
    ASSERT_NE(outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), nullptr);
    EXPECT_EQ(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), c["significant"].get<bool>());
    EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING),
              "Pairwise Comparisons (Tukey\u2019s HSD):");

    // Cells, sorted, and their lines in the result text.
    const auto* cells = outcome_item<std::vector<CellStat>>(o, GROUPED_OUTCOME_STATISTICS);
    ASSERT_NE(cells, nullptr);
    // Cells are compared with the reference by index, so an equal count is needed to keep the
    // index inside both lists, and the order of the cells is tested too.
    ASSERT_EQ(cells->size(), c["cells"].size());
    // The expected text grows by one line per cell in the loop below and is compared as a whole at
    // the end, so a change of wording, spacing or cell order fails.
    std::string text = "Two-Way ANOVA Test Results:\nInterpretation: " +
                       std::string(c["significant"].get<bool>() ? "Significant" : "Not Significant") +
                       "\n\nGroup Statistics:";
    for (std::size_t i = 0; i < cells->size(); ++i) {
      const CellStat& got = (*cells)[i];
      const auto& want = c["cells"][i];
      const std::string first = want["first"], second = want["second"];
      EXPECT_EQ(value_to_text(got.first), first);
      EXPECT_EQ(value_to_text(got.second), second);
      EXPECT_EQ(got.n, want["n"].get<int>());
      expect_near(got.mean, num(want["mean"]), 1e-12, first + "/" + second + " mean", kFloor);
      expect_near(got.sd, num(want["sd"]), 1e-10, "sd", kFloor);
      expect_near(got.se, num(want["se"]), 1e-10, "se", kFloor);
      expect_near(got.lower, num(want["lower"]), 1e-10, "lower", kFloor);
      expect_near(got.upper, num(want["upper"]), 1e-10, "upper", kFloor);
      // The cell's figures are also stored among the numbers, under a key made of both level names
      // after key_part().
      expect_near(number(o, "cells." + key_part(first) + "." + key_part(second) + ".mean"), num(want["mean"]), 1e-12,
                  "cell numbers", kFloor);
      // Mean, deviation and limits in the expected line come from R's values and not from the
      // computed cell, so the text is tested independently of the numbers above. Only N is taken
      // from the cell, and it has already been compared.
      text += "\n  " + first + " - " + second + ": N = " + std::to_string(got.n) + ", Mean = " + f2(num(want["mean"])) +
              ", Std = " + f2(num(want["sd"])) + ", CI = (" + f2(num(want["lower"])) + ", " + f2(num(want["upper"])) +
              ")";
    }
    EXPECT_EQ(o.result_text(), text);

    // The map: main effects under the names as given, then the simple effects.
    const auto* map = outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE);
    ASSERT_NE(map, nullptr);
    // Without a significant term the map is empty, so the reference must list no tables either and
    // the loop does not run.
    ASSERT_EQ(map->size(), c["tables"].size());
    for (std::size_t i = 0; i < map->size(); ++i) {
      EXPECT_EQ((*map)[i].first, c["tables"][i]["label"].get<std::string>());
      expect_tukey((*map)[i].second, c["tables"][i]);
    }
  }
}

// The default Tukey tables of the main effects come from the fitted two-way model, so they agree
// with the ANOVA table above them (warpbreaks: wool p = 0.0582 in both, where a one-way Tukey over
// all rows gives 0.108); references by TukeyHSD(aov(breaks ~ wool * tension, warpbreaks), which =
// "wool") and which = "tension". Recomputed with "tukey" the tables are the same; another
// procedure compares the levels over all rows, and the table's description says which it is.
TEST_F(Factorial, TwoWayTukeyMainEffectsComeFromTheFittedModel) {
  // This design suits the test because wool's p differs clearly between the two ways of comparing:
  // 0.0582 on the fitted model and 0.108 over all rows. A fallback to the one-way comparison could
  // not pass unnoticed.
  const auto& c = case_where(ref()["two_way"], "name", "warpbreaks");
  const AnalysisOutcome o = two_way_of(c);
  ASSERT_TRUE(o.success());
  const auto* map = outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE);
  ASSERT_NE(map, nullptr);
  ASSERT_GE(map->size(), 2u);
  expect_tukey((*map)[0].second, c["tables"][0]);
  expect_tukey((*map)[1].second, c["tables"][1]);
  EXPECT_NEAR(cell_number((*map)[0].second, 0, "P-Value"), 0.0582129759561859, 1e-9);
  // A factor of two levels in a balanced design: Tukey's p is the ANOVA's F-test p of the term.
  EXPECT_NEAR(cell_number((*map)[0].second, 0, "P-Value"), number(o, "anova_table.C(wool).p"), 1e-9);

  // The analysis object takes the outcome first and then the two factors, while
  // two_way_anova_analysis() takes the factors first.
  SA a(dataset_variable("warpbreaks", "breaks", "continuous"), dataset_variable("warpbreaks", "wool", "binary"),
       dataset_variable("warpbreaks", "tension", "categorical"));
  // The run returns an optional; value_or(false) makes a run without a result fail here as well,
  // before the tables are read.
  ASSERT_TRUE(a.run_specifc_test(SA::TEST_TWOAWAYANOVA, 800, 0.6).value_or(false));
  ASSERT_TRUE(a.recompute_pairwise("tukey"));
  // `again` refers into the object's own pairwise_table, so its checks have to come before the
  // next recompute, which puts other tables there.
  const auto& again = std::get<TableMap>(*a.pairwise_table);
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ(again[0].first, "wool");
  expect_tukey(again[0].second, c["tables"][0]);
  expect_tukey(again[1].second, c["tables"][1]);
  EXPECT_NE(a.pairwise_description().find("on the fitted two-way model"), std::string::npos);
  // Scheffé over all rows: wool's one-way comparison, as compute_independent gives it.
  ASSERT_TRUE(a.recompute_pairwise("scheffe"));
  // The table is fetched anew after the Scheffé recompute. Its wool entry must equal a separate
  // one-way comparison of breaks by wool that knows nothing of tension.
  const auto& all_rows = std::get<TableMap>(*a.pairwise_table);
  const auto one_way = posthoc::compute_independent("scheffe", test_data::col("warpbreaks", "breaks"),
                                                    test_data::col("warpbreaks", "wool"));
  ASSERT_TRUE(one_way);
  EXPECT_DOUBLE_EQ(cell_number(all_rows[0].second, 0, "P-Value"), cell_number(*one_way, 0, "P-Value"));
  EXPECT_NE(a.pairwise_description().find("over all rows, one factor at a time"), std::string::npos);
}

TEST_F(Factorial, TwoWayReportNamesTheSignificantTermsInTableOrder) {
  const auto& c = case_where(ref()["two_way"], "name", "warpbreaks");
  const AnalysisOutcome o = two_way_of(c);
  ASSERT_TRUE(o.success());
  // R: tension p = 0.0010, wool:tension p = 0.0211, wool p = 0.0584 (car::Anova type II).
  const auto p = [&](std::size_t i) { return num(c["effects"][i]["p"]); };
  // These guards pin the mix that the expected text is written for: wool not significant, tension
  // and the interaction significant. If the reference changed, the test would stop here rather
  // than at a puzzling difference of texts.
  ASSERT_GE(p(0), 0.05);
  ASSERT_LT(p(1), 0.05);
  ASSERT_LT(p(2), 0.05);
  // Small p-values are written as a bound and the others with three decimals: 0.0211 becomes "p =
  // 0.021".
  const auto p_text = [](double x) { return x < 0.001 ? std::string("p < 0.001") : "p = " + format_number(x, ".3f"); };
  // Only the significant terms get a bullet, so wool appears in the opening and the interaction
  // sentence but has no line for a main effect.
  const std::string want =
      "A two-way Analysis of Variance (ANOVA) was performed to assess the effects of wool and tension on breaks. "
      "The analysis included both main effects and their interaction.\n\n"
      "\u2022 The main effect of tension was significant (" +
      p_text(p(1)) +
      "), indicating a difference in breaks across its groups.\n"
      "\u2022 A statistically significant interaction was found between wool and tension (" +
      p_text(p(2)) +
      "), indicating that the effect of one factor depends on the level of the other.\n"
      "\nThese findings confirm that at least one factor or their interaction significantly influences breaks. "
      "Relevant group differences have been further explored using post-hoc comparisons.";
  EXPECT_EQ(*o.report_text(), want);
}

TEST_F(Factorial, TwoWayWithAnEmptyCellLosesInteractionDegreesOfFreedom) {
  // mtcars has no car with 8 cylinders and 4 gears: the interaction keeps 3 of its 4 df.
  const auto& c = case_where(ref()["two_way"], "name", "mtcars_empty_cell");
  // Confirms that R, too, found this design rank deficient, as the test is about that situation.
  ASSERT_TRUE(c["rank_deficient"].get<bool>());
  const AnalysisOutcome o = two_way_of(c);
  ASSERT_TRUE(o.success()) << o.result_text();
  expect_effects(o, c["effects"], {"cyl", "gear", "cyl:gear", "Residual"},
                 {"C(cyl)", "C(gear)", "C(cyl):C(gear)", "Residual"});
  // The interaction and residual rows are those of R's sequential anova(lm).
  const auto& seq = c["anova_lm"];
  // Three levels by three levels would give (3 - 1) * (3 - 1) = 4 degrees of freedom; the empty
  // cell takes one of them.
  EXPECT_EQ(number(o, "anova_table.C(cyl):C(gear).df"), 3.0);
  EXPECT_EQ(number(o, "anova_table.C(cyl):C(gear).df"), num(seq[2]["df"]));
  EXPECT_EQ(number(o, "anova_table.Residual.df"), num(seq[3]["df"]));
  expect_near(number(o, "anova_table.C(cyl):C(gear).f"), num(seq[2]["f"]), 1e-9, "interaction F", kFloor);
  expect_near(number(o, "anova_table.C(cyl):C(gear).p"), num(seq[2]["p"]), 1e-7, "interaction p", kFloor);
  const auto* cells = outcome_item<std::vector<CellStat>>(o, GROUPED_OUTCOME_STATISTICS);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->size(), 8u);  // nine combinations, one empty
}

TEST_F(Factorial, TwoWayWithoutSignificantTermHasAnEmptyMapAndTheTukeyHeading) {
  // survey: Pulse by Fold and M.I, with the rows that miss either left out.
  const auto& c = case_where(ref()["two_way"], "name", "survey_not_significant");
  // The reference itself must say "not significant", or the empty map expected below would have no
  // basis.
  ASSERT_FALSE(c["significant"].get<bool>());
  const AnalysisOutcome o = two_way_of(c);
  ASSERT_TRUE(o.success());
  EXPECT_FALSE(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT));
  // A present but empty map is expected, not an absent one: readers of the outcome can take the
  // item without a separate case. The ANCOVA differs, leaving both table and heading out when the
  // group effect is not significant.
  ASSERT_NE(outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE), nullptr);
  EXPECT_TRUE(outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE)->empty());
  EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING),
            "Pairwise Comparisons (Tukey\u2019s HSD):");
  // The report shows the factor as M.I, the name given, although the model's term is built from
  // its safe form.
  EXPECT_EQ(*o.report_text(),
            "A two-way Analysis of Variance (ANOVA) was conducted to examine the effects of Fold and M.I on Pulse. The "
            "analysis included both main effects and the interaction between the two factors.\n\nNo statistically "
            "significant effects were observed, indicating that neither the individual factors nor their interaction "
            "had a detectable impact on the dependent variable within the observed data.");
}

TEST_F(Factorial, ReservedAndUnsafeNamesNameOnlyTheModelsTerms) {
  // The warpbreaks design under the names "C" and "ten sion": the model's terms (and the keys of
  // the numbers) use the safe forms; the effects table, the pairwise map and the report show the
  // names as given, and the numbers equal those under the plain names.
  const auto& c = case_where(ref()["two_way"], "name", "warpbreaks");
  // Only the names change, not the data, so the reference of the plain warpbreaks case still holds
  // for each figure.
  const AnalysisOutcome o =
      two_way_anova_analysis(test_data::col("warpbreaks", "wool"), "C", test_data::col("warpbreaks", "tension"),
                             "ten sion", test_data::col("warpbreaks", "breaks"), "my_breaks");
  ASSERT_TRUE(o.success());
  // "C" is reserved and becomes C_var, and the blank in "ten sion" becomes an underscore; both
  // forms may appear in the keys but not in the labels.
  expect_effects(o, c["effects"], {"C", "ten sion", "C:ten sion", "Residual"},
                 {"C(C_var)", "C(ten_sion)", "C(C_var):C(ten_sion)", "Residual"});
  const auto* map = outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE);
  ASSERT_NE(map, nullptr);
  ASSERT_GE(map->size(), 3u);
  EXPECT_EQ((*map)[0].first, "C");
  EXPECT_EQ((*map)[1].first, "ten sion");
  // The simple effects follow the two main effects in the map. The first one compares the levels
  // of the first factor within level L of the second, and its label is built from the names as
  // given.
  EXPECT_EQ((*map)[2].first, "C within ten sion = L");
  EXPECT_NE(o.report_text()->find("effects of C and ten sion on my_breaks"), std::string::npos) << *o.report_text();
}

TEST_F(Factorial, TwoFactorsWithTheSameSafeNameStillGiveTheRightModel) {
  // "a b" and "a.b" both read "a_b" in a formula; the model keys its factors by role.
  const auto& c = case_where(ref()["two_way"], "name", "toothgrowth");
  const AnalysisOutcome o =
      two_way_anova_analysis(test_data::col("ToothGrowth", "supp"), "a b", test_data::col("ToothGrowth", "dose"), "a.b",
                             test_data::col("ToothGrowth", "len"), "len");
  ASSERT_TRUE(o.success());
  const Table* t = outcome_item<Table>(o, GROUPED_OUTCOME_EFFECTS);
  ASSERT_NE(t, nullptr);
  // The rows are read by position, because a lookup by safe name could not tell the two factors
  // apart. Had one factor stood in for the other, the sums of squares of supp and dose would not
  // match R's.
  for (std::size_t i = 0; i < 4; ++i)
    expect_near(cell_number(*t, i, "Sum Sq"), num(c["effects"][i]["ss"]), 1e-9, "row " + std::to_string(i), kFloor);
}

TEST_F(Factorial, TwoWayRefusesADesignBeyondTheSizeLimit) {
  // 80 x 80 levels would need 79 * 79 interaction columns.
  std::vector<std::string> a, b;
  std::vector<double> y;
  // 7 and 80 have no common factor, so (i * 7) % 80 runs through all 80 levels before it repeats,
  // and 160 rows show each level of both factors twice. With 79 * 79 = 6241 interaction columns
  // the design passes the limit of 5000 although it has few rows.
  for (int i = 0; i < 160; ++i) {
    a.push_back("a" + std::to_string(i % 80));
    b.push_back("b" + std::to_string((i * 7) % 80));
    y.push_back(static_cast<double>(i % 13));
  }
  // The exception is caught by hand because its message matters too: it must state the limit.
  // FAIL() marks the case where nothing is thrown.
  try {
    two_way_anova_analysis(Column::texts(a), "a", Column::texts(b), "b", Column::floats(y), "y");
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("more than 5000 columns"), std::string::npos) << e.what();
  }
}

TEST_F(Factorial, TextOutcomeIsRefusedWithItsName) {
  const Column f1 = Column::texts({"a", "a", "b", "b"});
  const Column f2 = Column::texts({"x", "y", "x", "y"});
  // The column is of text type even where its entries look like numbers. It serves as the outcome
  // in the first call and as the covariate in the second, so both numeric roles are covered.
  const Column y = Column::texts({"1", "2", "three", "4"});
  EXPECT_THROW(two_way_anova_analysis(f1, "f1", f2, "f2", y, "y"), AnalysisInputError);
  EXPECT_THROW(ancova_analysis(f1, "g", Column::floats({1, 2, 3, 4}), "dv", y, "cov"), AnalysisInputError);
}

TEST_F(Factorial, TwoWayWithoutCompleteRowsIsRefused) {
  const Column f1 = Column::texts({"a", "a", "b", "b"});
  const Column f2 = Column::texts({"x", "y", "x", "y"});
  // The second list marks each of the four values as missing, so no row is complete although both
  // factors are.
  const Column y = Column::floats({1, 2, 3, 4}, {1, 1, 1, 1});
  try {
    two_way_anova_analysis(f1, "f1", f2, "f2", y, "y");
    // The message is compared in full: it has to name the three variables as the caller gave them.
    FAIL() << "no error";
  } catch (const AnalysisInputError& e) {
    EXPECT_EQ(std::string(e.what()), "No row has a value in all of 'f1', 'f2' and 'y'.");
  }
}

// Follows one pass through the ANCOVA: the effects table first, then the checks of its
// assumptions, the power figures, the adjusted means, and last the pairwise table, which exists
// only when the group effect is significant.
TEST_F(Factorial, AncovaMatchesR) {
  for (const char* name : {"mtcars_cyl_wt", "toothgrowth_supp_dose", "mtcars_am_drat"}) {
    SCOPED_TRACE(name);
    const auto& c = case_where(ref()["ancova"], "name", name);
    const std::string data = c["dataset"], dv = c["dv"], g = c["group"], cov = c["cov"];
    const AnalysisOutcome o =
        ancova_analysis(test_data::col(data, g), g, test_data::col(data, dv), dv, test_data::col(data, cov), cov);
    ASSERT_EQ(o.size(), ANCOVA_OUTCOME_LENGTH);
    ASSERT_TRUE(o.success()) << o.result_text();
    // The group is a factor and its term is wrapped in C(), while the covariate enters as a number
    // under its bare name. The names in these cases need no safe form, so they go into the keys
    // unchanged.
    expect_effects(o, c["effects"], {g, cov, "Residual"}, {"C(" + g + ")", cov, "Residual"});
    expect_near(number(o, "interaction_p"), num(c["interaction_p"]), 1e-7, "interaction p", kFloor);
    expect_near(number(o, "shapiro_w"), num(c["shapiro_w"]), 1e-6, "Shapiro W", kFloor);
    // The tolerance here is much wider than for the other p-values; degrees of freedom, in
    // contrast, must match exactly.
    expect_near(number(o, "shapiro_p"), num(c["shapiro_p"]), 1e-4, "Shapiro p", kFloor);
    expect_near(number(o, "levene_statistic"), num(c["levene_statistic"]), 1e-9, "Levene F", kFloor);
    expect_near(number(o, "levene_p"), num(c["levene_p"]), 1e-7, "Levene p", kFloor);
    EXPECT_EQ(number(o, "df_num"), num(c["df_num"]));
    EXPECT_EQ(number(o, "df_resid"), num(c["df_resid"]));
    expect_near(number(o, "effect_size"), num(c["effect_size"]), 1e-9, "f", kFloor);
    expect_near(number(o, "power"), num(c["power"]), 1e-6, "power", kFloor);
    const double power = num(c["power"]);
    // The numbers for a larger sample exist only when the power is below 0.8. Otherwise the key
    // must be absent, which find() reports as a null pointer, and not be stored as zero or NaN.
    if (power < 0.8) {
      expect_near(number(o, "needed_df"), num(c["needed_df"]), 1e-5, "needed df", kFloor);
      expect_near(number(o, "additional_n"), num(c["additional_n"]), 1e-5, "additional n", kFloor);
    } else {
      EXPECT_EQ(o.numbers.find("needed_df"), nullptr);
    }
    // The adjusted means are keyed by group level, so they are matched by name and not by
    // position.
    for (const auto& [level, mean] : c["adjusted_means"].items())
      expect_near(number(o, "adjusted_means." + level), num(mean), 1e-10, "adjusted mean " + level, kFloor);

    // Row 0 is the group effect. The verdict and the pairwise table depend on it alone; a
    // significant covariate does not make the result significant.
    const double p = num(c["effects"][0]["p"]);
    ASSERT_NE(outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), nullptr);
    EXPECT_EQ(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), p < 0.05);
    const Table* pw = outcome_item<Table>(o, GROUPED_OUTCOME_PAIRWISE);
    if (p < 0.05) {
      ASSERT_NE(pw, nullptr);
      EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING),
                "Pairwise Comparisons of Adjusted Means (Bonferroni correction):");
      EXPECT_EQ(pw->column_labels(), (std::vector<std::string>{"Group1", "Group2", "Mean Diff.", "Std Err", "Lower CI",
                                                               "Upper CI", "P-Value"}));
      // The contrasts are parallel lists, or scalars where there are only two groups, so they are
      // read through at() and text_at(). They already read Group1 - Group2, so unlike in
      // expect_tukey no sign is changed and no limits are swapped.
      const auto& k = c["contrasts"];
      ASSERT_EQ(pw->rows(), count(k["p"]));
      for (std::size_t r = 0; r < pw->rows(); ++r) {
        EXPECT_EQ(cell_text(*pw, r, "Group1"), text_at(k["group1"], r));
        EXPECT_EQ(cell_text(*pw, r, "Group2"), text_at(k["group2"], r));
        EXPECT_LT(rel_err(cell_number(*pw, r, "Mean Diff."), num(at(k["estimate"], r)), 1e-9), 1e-8);
        EXPECT_LT(rel_err(cell_number(*pw, r, "Std Err"), num(at(k["se"], r)), 1e-9), 1e-8);
        EXPECT_LT(rel_err(cell_number(*pw, r, "Lower CI"), num(at(k["lower"], r)), 1e-9), 1e-8);
        EXPECT_LT(rel_err(cell_number(*pw, r, "Upper CI"), num(at(k["upper"], r)), 1e-9), 1e-8);
        expect_near(cell_number(*pw, r, "P-Value"), num(at(k["p"], r)), 1e-7, "adjusted p", kFloor);
        // The numbers keep the p-value before correction, while the table shows it after
        // Bonferroni. With three groups there are three contrasts, so a raw p of 0.01 would read
        // 0.03 in the table.
        const std::string key = "contrasts." + text_at(k["group1"], r) + " - " + text_at(k["group2"], r) + ".";
        expect_near(number(o, key + "estimate"), num(at(k["estimate"], r)), 1e-9, key + "estimate", kFloor);
        expect_near(number(o, key + "raw_p"), num(at(k["raw_p"], r)), 1e-7, key + "raw_p", kFloor);
      }
    } else {
      // Without a significant group effect there is neither a table nor a heading, so code that
      // reads them has to expect null.
      EXPECT_EQ(pw, nullptr);
      EXPECT_EQ(outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING), nullptr);
    }

    const auto* gs = outcome_item<std::vector<GroupStat>>(o, GROUPED_OUTCOME_STATISTICS);
    ASSERT_NE(gs, nullptr);
    ASSERT_EQ(gs->size(), c["groups"].size());
    for (std::size_t i = 0; i < gs->size(); ++i) {
      EXPECT_EQ((*gs)[i].group, c["groups"][i]["group"].get<std::string>());
      expect_near((*gs)[i].mean, num(c["groups"][i]["mean"]), 1e-12, "group mean", kFloor);
      expect_near((*gs)[i].upper, num(c["groups"][i]["upper"]), 1e-10, "group upper", kFloor);
    }
  }
}

TEST_F(Factorial, AncovaTextsOfMtcars) {
  const auto& c = case_where(ref()["ancova"], "name", "mtcars_cyl_wt");
  const AnalysisOutcome o = ancova_analysis(test_data::col("mtcars", "cyl"), "cyl", test_data::col("mtcars", "mpg"),
                                            "mpg", test_data::col("mtcars", "wt"), "wt");
  ASSERT_TRUE(o.success());
  const double F = num(c["effects"][0]["f"]), p = num(c["effects"][0]["p"]);
  const double power = num(c["power"]);
  // At 0.8 and above the text ends its power section with "strong power"; a lower value would add
  // a recommendation and break the comparison below.
  ASSERT_GE(power, 0.8);  // no recommendation line
  // The text is put together from R's figures alone. The p-values of the effects have ten decimals
  // here but three in the report, and those of the two assumption checks have four. Each
  // assumption counts as met when its p is at least 0.05.
  std::string want = "ANCOVA Test Results:\nF-statistic: " + f2(F) + "\nP-value: " + format_number(p, ".10f") +
                     "\nCovariate (wt) P-value: " + format_number(num(c["effects"][1]["p"]), ".10f") +
                     "\nHomogeneity of Regression Slopes: " + (num(c["interaction_p"]) >= 0.05 ? "Yes" : "No") +
                     "\nNormality of Residuals (Shapiro): p = " + format_number(num(c["shapiro_p"]), ".4f") +
                     "\nEqual Variances (Levene): p = " + format_number(num(c["levene_p"]), ".4f") +
                     "\nInterpretation: Significant\n\nPower Analysis:\nEffect Size: " + f2(num(c["effect_size"])) +
                     "\nPower: " + f2(power) + " (strong power)\n\nGroup Statistics:";
  for (const auto& g : c["groups"])
    want += "\n  - " + g["group"].get<std::string>() + ": N = " + std::to_string(g["n"].get<int>()) +
            ", Mean = " + f2(num(g["mean"])) + ", Std = " + f2(num(g["sd"])) + ", CI = (" + f2(num(g["lower"])) + ", " +
            f2(num(g["upper"])) + ")";
  EXPECT_EQ(o.result_text(), want);
  // The report has its own wording for the same checks: Levene's p decides "equal" or "unequal",
  // and Shapiro's p "normal" or "not normal", again with 0.05 itself on the side of the
  // assumption.
  EXPECT_EQ(*o.report_text(),
            "An ANCOVA was conducted to compare mpg between levels of cyl, controlling for wt.\nThe test yielded an "
            "F-statistic of " +
                f2(F) + ", with p = " + format_number(p, ".3f") + ".\nVariances were " +
                (num(c["levene_p"]) >= 0.05 ? "equal" : "unequal") + " (Levene\u2019s test), and residuals were " +
                (num(c["shapiro_p"]) >= 0.05 ? "normal" : "not normal") +
                " (Shapiro test).\nThe power of the test was " + f2(power) + ", indicating strong power.");
}

// A group named as the formula language's reserved word and a covariate with a blank: the model
// runs under their safe forms, while the effects table, the texts and the report show the names
// as the user gave them (not "Treatment var", "C(Treatment_var)" or "base_line").
TEST_F(Factorial, AncovaShowsTheUsersNamesForReservedAndUnsafeOnes) {
  const auto& c = case_where(ref()["ancova"], "name", "mtcars_cyl_wt");
  const AnalysisOutcome o =
      ancova_analysis(test_data::col("mtcars", "cyl"), "Treatment", test_data::col("mtcars", "mpg"), "miles per gallon",
                      test_data::col("mtcars", "wt"), "base line");
  ASSERT_TRUE(o.success()) << o.result_text();
  // The data are those of the cyl and wt case, so its reference is reused; labels and keys differ
  // in both terms, which shows that neither is taken from the other.
  expect_effects(o, c["effects"], {"Treatment", "base line", "Residual"},
                 {"C(Treatment_var)", "base_line", "Residual"});
  EXPECT_NE(o.result_text().find("\nCovariate (base line) P-value: "), std::string::npos) << o.result_text();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the report begins with this sentence.
  EXPECT_EQ(o.report_text()->rfind("An ANCOVA was conducted to compare miles per gallon between levels of Treatment, "
                                   "controlling for base line.\n",
                                   0),
            0u)
      << *o.report_text();
  // The suffix given to reserved words must not reach any text for the user, so both texts are
  // searched for it.
  for (const std::string& s : {o.result_text(), *o.report_text()}) EXPECT_EQ(s.find("_var"), std::string::npos) << s;
}

TEST_F(Factorial, AncovaWithMediumPowerRecommendsMoreRows) {
  const auto& c = case_where(ref()["ancova"], "name", "mtcars_am_drat");
  // The recommendation is written only for a power below 0.8, so the reference must be on that
  // side of the limit.
  ASSERT_LT(num(c["power"]), 0.8);
  const AnalysisOutcome o = ancova_analysis(test_data::col("mtcars", "am"), "am", test_data::col("mtcars", "qsec"),
                                            "qsec", test_data::col("mtcars", "drat"), "drat");
  ASSERT_TRUE(o.success());
  // The extra rows are rounded up, since rounding down would fall short of the power aimed at:
  // 12.3 would become 13. The next check makes sure that there is something to recommend.
  const long long extra = static_cast<long long>(std::ceil(num(c["additional_n"])));
  ASSERT_GT(extra, 0);
  EXPECT_NE(o.result_text().find("(medium power)\nRecommendation: Increase the sample size by approximately " +
                                 std::to_string(extra)),
            std::string::npos)
      << o.result_text();
}

// A single group leaves nothing to compare. This is reported as an outcome without success and not
// as an exception, in contrast to a text column or a design without complete rows.
TEST_F(Factorial, AncovaNeedsTwoGroups) {
  const AnalysisOutcome o = ancova_analysis(Column::texts({"a", "a", "a", "a"}), "g", Column::floats({1, 2, 3, 5}), "y",
                                            Column::floats({2, 1, 4, 3}), "x");
  ASSERT_EQ(o.size(), ANCOVA_OUTCOME_LENGTH);
  EXPECT_FALSE(o.success());
  EXPECT_EQ(o.result_text(), "Need at least 2 groups.");
  // The outcome keeps its full length, and from the third item on each one is empty, so a caller
  // may still index all positions after a refusal.
  for (std::size_t i = 2; i < o.size(); ++i) EXPECT_TRUE(std::holds_alternative<std::monostate>(o[i])) << i;
}

TEST_F(Factorial, AncovaDropsIncompleteRows) {
  // A second group whose only rows miss the covariate leaves one group.
  std::vector<std::uint8_t> missing{0, 0, 0, 0, 1, 1};
  const AnalysisOutcome o =
      ancova_analysis(Column::texts({"a", "a", "a", "a", "b", "b"}), "g", Column::floats({1, 2, 3, 5, 7, 8}), "y",
                      Column::floats({2, 1, 4, 3, 0, 0}, missing), "x");
  EXPECT_FALSE(o.success());
  EXPECT_EQ(o.result_text(), "Need at least 2 groups.");
}

// ---- the runs of the analysis object ----

TEST_F(Factorial, TwoWayRunStoresItsFieldsAndContext) {
  const auto& c = case_where(ref()["two_way"], "name", "warpbreaks");
  // The outcome comes first, then the factors in the order in which they appear in the terms and
  // as f1 and f2 in the context.
  StatAnalysis a(variable("breaks", "continuous", test_data::col("warpbreaks", "breaks")),
                 variable("wool", "binary", test_data::col("warpbreaks", "wool")),
                 variable("tension", "categorical", test_data::col("warpbreaks", "tension")));
  ASSERT_EQ(a.run_specifc_test(StatAnalysis::TEST_TWOAWAYANOVA, 600, 0.6), true) << a.result_text;
  EXPECT_EQ(a.test, std::string(StatAnalysis::TEST_TWOAWAYANOVA));
  ASSERT_TRUE(a.anova_analysis.has_value());
  // Column 0 of the stored table is "Sum Sq" and row 1 is the second factor, tension.
  expect_near(a.anova_analysis->column(0).as_double(1), num(c["effects"][1]["ss"]), 1e-9, "tension SS", kFloor);
  ASSERT_TRUE(a.pairwise_table.has_value());
  const auto* map = std::get_if<TableMap>(&*a.pairwise_table);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->front().first, "wool");
  ASSERT_TRUE(a.posthoc_context.has_value());
  EXPECT_EQ(a.posthoc_context->family, "factorial");
  EXPECT_EQ(a.posthoc_context->names.at("f1_name"), "wool");
  EXPECT_EQ(a.posthoc_context->names.at("f2_name"), "tension");
  ASSERT_TRUE(a.posthoc_context->table_keys.has_value());
  // There is one key for each table of the map, so the two lists can be matched when the
  // comparisons are computed again.
  EXPECT_EQ(a.posthoc_context->table_keys->size(), map->size());
  EXPECT_EQ(a.fig_type, std::string("Grouped Mean Bars"));
  ASSERT_TRUE(a.group_statistics.has_value());
  // Two wools by three tensions make six cells, and a two-way run stores them as CellStat, not as
  // GroupStat.
  EXPECT_EQ(std::get<std::vector<CellStat>>(*a.group_statistics).size(), 6u);
  expect_near(*a.numbers.find("anova_table.C(tension).p"), num(c["effects"][1]["p"]), 1e-7, "numbers", kFloor);
}

TEST_F(Factorial, AncovaRunStoresItsFieldsAndContext) {
  const auto& c = case_where(ref()["ancova"], "name", "mtcars_cyl_wt");
  // Outcome, group, covariate is the order of the analysis object; ancova_analysis() itself takes
  // the group before the outcome.
  StatAnalysis a(variable("mpg", "continuous", test_data::col("mtcars", "mpg")),
                 variable("cyl", "categorical", test_data::col("mtcars", "cyl")),
                 variable("wt", "continuous", test_data::col("mtcars", "wt")));
  ASSERT_EQ(a.run_specifc_test(StatAnalysis::TEST_ANCOVA, 600, 0.6), true) << a.result_text;
  EXPECT_EQ(a.test, std::string(StatAnalysis::TEST_ANCOVA));
  ASSERT_TRUE(a.anova_analysis.has_value());
  // Column 1 is "DF" and row 0 the group effect: three cylinder groups leave 2 degrees of freedom.
  expect_near(a.anova_analysis->column(1).as_double(0), num(c["effects"][0]["df"]), 1e-12, "group df", kFloor);
  ASSERT_TRUE(a.pairwise_table.has_value());
  // The ANCOVA stores a single table where the two-way run stores a map, so code that reads
  // pairwise_table has to check which one it holds.
  ASSERT_NE(std::get_if<Table>(&*a.pairwise_table), nullptr);
  EXPECT_EQ(a.pairwise_test, std::string("Pairwise Comparisons of Adjusted Means (Bonferroni correction):"));
  ASSERT_TRUE(a.posthoc_context.has_value());
  EXPECT_EQ(a.posthoc_context->family, "ancova");
  EXPECT_EQ(a.posthoc_context->names.at("group_name"), "cyl");
  EXPECT_EQ(a.posthoc_context->names.at("value_name"), "mpg");
  // The covariate column is kept in the context beside the names, because comparisons of adjusted
  // means cannot be computed from group and outcome alone.
  EXPECT_NE(a.posthoc_context->columns.at("covariate"), nullptr);
  EXPECT_EQ(a.fig_type, std::string("Group Scatter"));
  ASSERT_TRUE(a.group_statistics.has_value());
  EXPECT_EQ(std::get<std::vector<GroupStat>>(*a.group_statistics).size(), 3u);
  // sig_p can hold other types than bool, and std::get would throw on them, so the type is checked
  // first.
  ASSERT_TRUE(std::holds_alternative<bool>(a.sig_p));
  EXPECT_TRUE(std::get<bool>(a.sig_p));
}
