/*
 * Checks the Scheirer-Ray-Hare and n-way variance analyses against reference numbers computed in R
 * and against small hand-made columns. A test usually takes dataset columns by name, runs the
 * analysis, and reads the returned outcome by item position, by dotted key, or as finished text.
 * Small helpers bridge the differences between the two sources: level spelling, scalar versus list
 * JSON values, and the sign of Tukey differences. Several tests pick a reference entry by its
 * index, so the order of entries in the JSON matters. Success and size are generally asserted
 * before items are dereferenced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "../stats/reference.h"
#include "analysis/ancova_two_way_analyses.h"
#include "analysis/factorial_common.h"
#include "analysis/pairwise_comparisons.h"
#include "analysis/scheirer_ray_hare_nway_analyses.h"
#include "analysis_test_support.h"
#include "core/language.h"
#include "core/nan.h"
#include "core/number_format.h"
#include "stats/intervals.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {
using tvx::NaN;

// Returned by reference, so the tests can hold `const auto&` views of single entries without
// copying the JSON tree.
const nlohmann::json& scheirer_ref() { return test_data::reference("factorial_b_reference.json"); }

// A level as we write it ("1.0") and as R writes it ("1") name the same level.
bool same_level(const std::string& ours, const std::string& r) {
  // Plain text is compared first, so levels such as "A" match without any number parsing.
  if (ours == r) return true;
  try {
    // Compares by value, so "4.0" and "4" both become 4 and count as equal.
    return std::stod(ours) == std::stod(r);
  } catch (const std::exception&) {
    // `std::stod` throws for text that does not start with a number, such as "H". Such levels were
    // already found unequal as text, so they are different levels.
    return false;
  }
}

// Accepts both a JSON list and a bare string: ["wool"] and "wool" each give a vector with one
// element, so callers can index and count without checking the shape. An element that is not a
// string makes `get` throw.
std::vector<std::string> scheirer_texts(const nlohmann::json& v) {
  std::vector<std::string> out;
  if (v.is_array())
    for (const auto& x : v) out.push_back(x.get<std::string>());
  else out.push_back(v.get<std::string>());
  return out;
}

// Linear search by exact label. The pointer refers into the map passed in, so the outcome that
// owns the map must outlive it; an absent label gives null, which callers assert on before use.
const Table* map_table(const TableMap& m, const std::string& label) {
  for (const auto& [l, t] : m)
    if (l == label) return &t;
  return nullptr;
}
// Keeps the map's own order, because the tests compare the sequence of labels and not just which
// ones are present.
std::vector<std::string> map_labels(const TableMap& m) {
  std::vector<std::string> out;
  for (const auto& [l, t] : m) out.push_back(l);
  return out;
}

// The values of the response in the rows where the factors have the given levels.
std::vector<double> values_at(const std::string& data, const std::string& y, const std::vector<std::string>& factors,
                              const std::vector<std::string>& levels) {
  // Goes through the same row filter that `FactorRows` tests, so incomplete rows are left out here
  // too. The lambda runs at once, which lets the frame be const.
  const FactorFrame f = [&] {
    std::vector<const Column*> cs;
    for (const auto& n : factors) cs.push_back(&test_data::col(data, n));
    return complete_factor_rows(cs, test_data::col(data, y));
  }();
  std::vector<double> out;
  for (std::size_t i = 0; i < f.rows(); ++i) {
    bool all = true;
    // A row counts only if every factor matches its level by exact text. `levels` must therefore
    // run parallel to `factors` and use the program's own spelling, not R's.
    for (std::size_t k = 0; k < factors.size(); ++k) all = all && f.factors[k][i] == levels[k];
    if (all) out.push_back(f.outcome[i]);
  }
  return out;
}

// Compares a pairwise table row by row with one TukeyHSD reference entry; both must list the pairs
// in the same order. The ASSERT on the row count leaves only this helper, not the calling test.
void expect_tukey_matches(const Table& t, const nlohmann::json& e) {
  const auto g1 = scheirer_texts(e["group1"]), g2 = scheirer_texts(e["group2"]);
  ASSERT_EQ(t.rows(), g1.size());
  for (std::size_t i = 0; i < g1.size(); ++i) {
    EXPECT_TRUE(same_level(cell_text(t, i, "Group1"), g1[i]));
    EXPECT_TRUE(same_level(cell_text(t, i, "Group2"), g2[i]));
    // TukeyHSD reads Group2 - Group1; the table Group1 - Group2.
    EXPECT_LT(rel_err(cell_number(t, i, "Mean Diff."), -nums(e["diff"])[i]), 1e-10);
    // The interval's half-width carries the studentized range quantile (good to about 7 digits).
    const double width = nums(e["upper"])[i] - nums(e["lower"])[i];
    // Negating the difference also swaps the bounds. If R reports a difference of 2 with interval
    // 1 to 3, the table holds -2 with interval -3 to -1, so the lower bound is compared with the
    // negated upper one. The tolerance scales with the width because the quantile's error does.
    EXPECT_NEAR(cell_number(t, i, "Lower CI"), -nums(e["upper"])[i], 1e-7 * width);
    EXPECT_NEAR(cell_number(t, i, "Upper CI"), -nums(e["lower"])[i], 1e-7 * width);
    EXPECT_NEAR(cell_number(t, i, "P-Value"), nums(e["p"])[i], 1e-7);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Formula-safe names

TEST(FormulaSafeName, RulesInOrder) {
  // The rule sets build on each other. `CharactersOnly` puts one underscore per replaced
  // character, so "a--b" gives "a__b", and "ö" and "ß" give one each although they take two bytes
  // in UTF-8. `NoReservedWords` also trims underscores at the ends but leaves "C" alone. `Full`
  // collapses runs, puts "var_" before a leading digit and adds "_var" to the reserved "C".
  struct Case {
    const char* name;
    FormulaNameRules rules;
    const char* want;
  } cases[] = {
      {"blood pressure", FormulaNameRules::Full, "blood_pressure"},
      {"a--b", FormulaNameRules::Full, "a_b"},
      {"a--b", FormulaNameRules::CharactersOnly, "a__b"},
      {"Größe", FormulaNameRules::CharactersOnly, "Gr__e"},
      {"Größe", FormulaNameRules::Full, "Gr_e"},
      {"1st", FormulaNameRules::Full, "var_1st"},
      {"_1x_", FormulaNameRules::Full, "var_1x"},  // trimmed first, so it still starts with a letter
      {"bp_", FormulaNameRules::NoReservedWords, "bp"},
      {"C", FormulaNameRules::Full, "C_var"},
      {"C", FormulaNameRules::NoReservedWords, "C"},
      {"C", FormulaNameRules::CharactersOnly, "C"},
      {"x.y", FormulaNameRules::CharactersOnly, "x_y"},
  };
  // The name is streamed into the message because the same input occurs under several rule sets,
  // and EXPECT lets the remaining cases run after a failure.
  for (const auto& c : cases) EXPECT_EQ(formula_safe_name(c.name, c.rules), c.want) << c.name;
}

TEST(FactorRows, MatchOnRowLabelsAndDropIncompleteRows) {
  Column a = texts({"x", "y", "x", "y"});
  // The 1 in the second list marks the fourth value as missing, which is what removes that row
  // from the frame.
  Column b = Column::texts({"p", "p", "q", ""}, {0, 0, 0, 1});
  Column y = Column::floats({1, 2, 3, 4});
  // The outcome in another row order: label 10 -> 4.0, 11 -> 3.0, 12 -> 2.0, 13 -> 1.0.
  Column y_shuffled = Column::floats({4, 3, 2, 1});
  // The factors carry the labels 13, 12, 11, 10 and the outcome the reverse. Factor row 0 has
  // label 13, which is the outcome's last row with value 1. Pairing by position would give 4, 3, 2
  // instead of the expected 1, 2, 3.
  a.set_row_labels(std::make_shared<const Column>(Column::ints({13, 12, 11, 10})));
  // Both factors share one label column, so they are already aligned with each other and only the
  // outcome needs matching.
  b.set_row_labels(a.row_labels());
  y_shuffled.set_row_labels(std::make_shared<const Column>(Column::ints({10, 11, 12, 13})));
  const FactorFrame f = complete_factor_rows({&a, &b}, y_shuffled);
  ASSERT_EQ(f.rows(), 3u);  // the fourth row has no second factor
  EXPECT_EQ(f.factors[0], (std::vector<std::string>{"x", "y", "x"}));
  EXPECT_EQ(f.outcome, (std::vector<double>{1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------
// Scheirer-Ray-Hare

using ScheirerRayHare = English;

// Runs once per reference entry. A failed ASSERT ends the whole test, so later datasets are then
// not compared; the trace line tells which dataset and formula was running.
TEST_F(ScheirerRayHare, EffectsAndCellsMatchR) {
  for (const auto& e : scheirer_ref()["scheirer_ray_hare"]) {
    const std::string ds = e["dataset"], y = e["response"], a = e["a"], b = e["b"];
    SCOPED_TRACE(ds + ": " + y + " ~ " + a + " * " + b);
    const AnalysisOutcome o =
        scheirer_ray_hare_analysis(test_data::col(ds, a), a, test_data::col(ds, b), b, test_data::col(ds, y), y);
    // The items below are fetched by fixed position, so the length is settled first.
    ASSERT_EQ(o.size(), SCHEIRER_RAY_HARE_OUTCOME_LENGTH);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), e["n"].get<double>());
    EXPECT_LT(rel_err(number(o, "ss_total"), num(e["ss_total"])), 1e-12);
    // These suffixes follow the order of the reference arrays: index 0 is the first factor, 1 the
    // second, 2 the interaction. So "h_ab" is compared with `h[2]`.
    const char* keys[] = {"a", "b", "ab"};
    bool any = false;
    for (int k = 0; k < 3; ++k) {
      const std::string s = keys[k];
      EXPECT_EQ(number(o, "df_" + s), nums(e["df"])[k]) << s;
      EXPECT_LT(rel_err(number(o, "h_" + s), nums(e["h"])[k], 1e-12), 1e-9) << s;
      EXPECT_LT(rel_err(number(o, "p_" + s), nums(e["p"])[k], 1e-12), 1e-8) << s;
      // The verdict is true as soon as one of the three p-values lies below 0.05. The comparison
      // is strict, so exactly 0.05 does not count.
      any = any || nums(e["p"])[k] < 0.05;
    }
    ASSERT_NE(outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), nullptr);
    EXPECT_EQ(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), any);
    EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING),
              "Post-hoc: Dunn test with Bonferroni correction");

    const auto* cells = outcome_item<std::vector<CellStat>>(o, GROUPED_OUTCOME_STATISTICS);
    ASSERT_NE(cells, nullptr);
    const auto ca = scheirer_texts(e["cell_a"]), cb = scheirer_texts(e["cell_b"]);
    ASSERT_EQ(cells->size(), ca.size());
    for (std::size_t i = 0; i < ca.size(); ++i) {
      // Cells are paired with the reference by index, so this also checks that the program lists
      // them in R's order.
      const CellStat& c = (*cells)[i];
      // The program's own spelling is kept for the lookup in `values_at` further down, which
      // compares text exactly; R's "4" would find no rows if the program writes "4.0".
      const std::string la = std::get<std::string>(c.first), lb = std::get<std::string>(c.second);
      EXPECT_TRUE(same_level(la, ca[i]) && same_level(lb, cb[i])) << la << "/" << lb;
      EXPECT_EQ(c.n, nums(e["cell_n"])[i]);
      // For this test the `mean` field of a cell carries the median. The same field holds a true
      // mean in the n-way analysis, so code that reads it must know which analysis produced the
      // cell.
      EXPECT_LT(rel_err(c.mean, nums(e["cell_median"])[i]), 1e-12);
      EXPECT_LT(rel_err(c.sd, nums(e["cell_sd"])[i], 1e-12), 1e-10);
      // The standard error is sd / sqrt(n), so nine values give sd / 3. A cell with one value has
      // 0 by convention instead of an undefined number.
      EXPECT_LT(rel_err(c.se, c.n > 1 ? c.sd / std::sqrt(double(c.n)) : 0.0, 1e-12), 1e-12);
      // The bootstrap interval is the one of the cell's own values.
      const stats::Interval ci = stats::bootstrap_median_ci(values_at(ds, y, {a, b}, {la, lb}));
      // Exact equality works only while the bootstrap is repeatable: the same values in the same
      // order must give the same bounds. A random seed that changes between calls would break
      // these two lines.
      EXPECT_EQ(c.lower, ci.lower);
      EXPECT_EQ(c.upper, ci.upper);
      EXPECT_LE(c.lower, c.mean);
      EXPECT_LE(c.mean, c.upper);
    }
  }
}

TEST_F(ScheirerRayHare, TextsOfWarpbreaks) {
  const auto& e = scheirer_ref()["scheirer_ray_hare"][1];
  // The entry is chosen by position, so this stops the test with a clear message if the reference
  // file is reordered.
  ASSERT_EQ(e["dataset"], "warpbreaks");
  const AnalysisOutcome o =
      scheirer_ray_hare_analysis(test_data::col("warpbreaks", "wool"), "wool", test_data::col("warpbreaks", "tension"),
                                 "tension", test_data::col("warpbreaks", "breaks"), "breaks");
  ASSERT_TRUE(o.success());
  const auto h = nums(e["h"]), p = nums(e["p"]);
  // Mirrors the program's wording for p-values: 0.0004 is written as "p < 0.001", while 0.001
  // itself is already printed as a number.
  const auto ptext = [](double x) { return x < 0.001 ? std::string("p < 0.001") : "p = " + f3(x); };
  const auto mark = [](double x) { return x < 0.05 ? std::string("  ✓ Significant") : std::string(); };
  // The degrees of freedom are written out: two wools give 1, three tensions give 2, and the
  // interaction gives 1 * 2 = 2. The N of 54 is the number of complete rows.
  const std::string head = "Scheirer-Ray-Hare Test Results (Non-parametric Two-Way ANOVA):\n\n  wool: H = " + f3(h[0]) +
                           ", df = 1, " + ptext(p[0]) + mark(p[0]) + "\n  tension: H = " + f3(h[1]) + ", df = 2, " +
                           ptext(p[1]) + mark(p[1]) + "\n  Interaction: H = " + f3(h[2]) + ", df = 2, " + ptext(p[2]) +
                           mark(p[2]) +
                           "\n\nN = 54\nInterpretation: Significant\n\nGroup Statistics (Median, Q25–Q75):\n";
  // Only the opening is compared exactly, because the cell lines that follow contain bootstrap
  // bounds for which the test has no fixed text.
  EXPECT_EQ(o.result_text().substr(0, head.size()), head);
  // The first cell: wool A, tension H.
  const std::string first_cell = "  A / H: N=9, Median=" + f3(nums(e["cell_median"])[0]) + ", IQR=[" +
                                 f3(nums(e["cell_q25"])[0]) + ", " + f3(nums(e["cell_q75"])[0]) +
                                 "], 95% CI of median=[";
  // The searched text ends at the opening bracket of the confidence interval for the same reason:
  // the quartiles come from the reference, the bounds do not.
  EXPECT_NE(o.result_text().find(first_cell), std::string::npos) << o.result_text();
  // Quartiles are not fields read from `CellStat`; they are reached through a dotted key built
  // from the levels of the first and then the second factor.
  EXPECT_LT(rel_err(number(o, "cells.A.H.q25"), nums(e["cell_q25"])[0]), 1e-12);
  EXPECT_LT(rel_err(number(o, "cells.A.H.q75"), nums(e["cell_q75"])[0]), 1e-12);
  const std::string report =
      "A Scheirer-Ray-Hare test (non-parametric two-way analysis) was conducted to assess the effects of wool and "
      "tension on breaks (N=54).\nMain effect of wool: H=" +
      f3(h[0]) + ", df=1, " + ptext(p[0]) + ".\nMain effect of tension: H=" + f3(h[1]) + ", df=2, " + ptext(p[1]) +
      ".\nInteraction wool × tension: H=" + f3(h[2]) + ", df=2, " + ptext(p[2]) +
      ".\nAt least one effect was statistically significant.";
  ASSERT_NE(o.report_text(), nullptr);
  EXPECT_EQ(*o.report_text(), report);
}

// Checks which pairwise tables exist, their order, and that their numbers agree with Dunn's test
// run directly on the same rows.
TEST_F(ScheirerRayHare, PairwiseMapOnTheRanks) {
  const auto& e = scheirer_ref()["scheirer_ray_hare"][1];
  const auto p = nums(e["p"]);
  const Column &wool = test_data::col("warpbreaks", "wool"), &tension = test_data::col("warpbreaks", "tension");
  const AnalysisOutcome o =
      scheirer_ray_hare_analysis(wool, "wool", tension, "tension", test_data::col("warpbreaks", "breaks"), "breaks");
  const auto* map = outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE);
  ASSERT_NE(map, nullptr);
  // Main-effect tables come first and appear only for a factor with p below 0.05. The
  // simple-effect tables follow whether or not anything was significant.
  std::vector<std::string> want;
  if (p[0] < 0.05) want.push_back("wool");
  if (p[1] < 0.05) want.push_back("tension");
  // L, M, H is the order in which the data show the levels. Inside a table the order is by bytes
  // instead, H, L, M, so the two must not be confused.
  for (const char* l : {"L", "M", "H"}) want.push_back(std::string("wool within tension = ") + l);
  for (const char* l : {"A", "B"}) want.push_back(std::string("tension within wool = ") + l);
  // The outer factor's levels in order of first appearance: the first factor within the second, then
  // the second within the first.
  EXPECT_EQ(map_labels(*map), want);

  ASSERT_LT(p[1], 0.05);  // tension's main effect is significant in warpbreaks
  const Table* main = map_table(*map, "tension");
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(main->rows(), 3u);  // each pair once, levels in byte order
  // With levels sorted as H, L, M the three rows are H-L, H-M and L-M; the first and last are
  // enough to pin down the order.
  EXPECT_EQ(cell_text(*main, 0, "Group1"), "H");
  EXPECT_EQ(cell_text(*main, 0, "Group2"), "L");
  EXPECT_EQ(cell_text(*main, 2, "Group1"), "L");
  EXPECT_EQ(cell_text(*main, 2, "Group2"), "M");
  // At full precision, the same as Dunn's test of the breaks (ranking is monotone).
  const FactorFrame f = complete_factor_rows({&tension}, test_data::col("warpbreaks", "breaks"));
  // Dunn's test works on ranks, and ranking values that are already ranks changes nothing. So
  // running it on the raw breaks must give the p-values the analysis got from its ranks.
  const Table full = run_pairwise_comparisons(f.factors[0], f.outcome, "dunn");
  for (std::size_t i = 0; i < 3; ++i) {
    const double v = cell_number(*main, i, "P-Value");
    // The direct table lists pairs in both directions while the main-effect table has each pair
    // once, so rows are matched by their two labels and not by index.
    for (std::size_t j = 0; j < full.rows(); ++j)
      if (cell_text(full, j, "Group1") == cell_text(*main, i, "Group1") &&
          cell_text(full, j, "Group2") == cell_text(*main, i, "Group2")) {
        EXPECT_LT(rel_err(v, cell_number(full, j, "P-Value")), 1e-12);
      }
  }
  // A simple effect: Dunn's table of the rows with wool A, each ordered pair.
  const Table* within = map_table(*map, "tension within wool = A");
  ASSERT_NE(within, nullptr);
  // The factor order here fixes the indices used below: 0 is wool, 1 is tension.
  const FactorFrame fw = complete_factor_rows({&wool, &tension}, test_data::col("warpbreaks", "breaks"));
  std::vector<std::string> sub;
  std::vector<double> ys;
  for (std::size_t i = 0; i < fw.rows(); ++i)
    if (fw.factors[0][i] == "A") {
      sub.push_back(fw.factors[1][i]);
      ys.push_back(fw.outcome[i]);
    }
  // Whole tables are compared for equality, so labels, row order and every number must agree, not
  // just the p-values within a tolerance.
  EXPECT_EQ(*within, run_pairwise_comparisons(sub, ys, "dunn"));
  // Three tensions give 3 * 2 = 6 ordered pairs, against 3 rows in the main-effect table.
  EXPECT_EQ(within->rows(), 6u);
}

// Walks through the limits of the input: too few rows, one value per cell, a factor with one
// level, and an outcome that does not vary.
TEST_F(ScheirerRayHare, EdgeCases) {
  const Column y3 = Column::floats({1, 2, 3});
  const Column a3 = texts({"a", "b", "a"}), b3 = texts({"x", "x", "y"});
  const AnalysisOutcome few = scheirer_ray_hare_analysis(a3, "A", b3, "B", y3, "Y");
  // Too few rows is an ordinary unsuccessful outcome, not an exception. It keeps the full length,
  // and the statistics item reads as null, so callers have to check before dereferencing.
  EXPECT_FALSE(few.success());
  EXPECT_EQ(few.result_text(), "Too few observations for Scheirer-Ray-Hare test.");
  EXPECT_EQ(few.size(), SCHEIRER_RAY_HARE_OUTCOME_LENGTH);
  EXPECT_EQ(outcome_item<std::vector<CellStat>>(few, GROUPED_OUTCOME_STATISTICS), nullptr);

  // Four complete rows run (a fifth row with a missing outcome is dropped).
  const Column y4 = Column::floats({1, 2, 3, 4, NaN});
  const Column a4 = texts({"a", "b", "a", "b", "a"}), b4 = texts({"x", "x", "y", "y", "x"});
  const AnalysisOutcome four = scheirer_ray_hare_analysis(a4, "A", b4, "B", y4, "Y");
  ASSERT_TRUE(four.success()) << four.result_text();
  EXPECT_EQ(number(four, "n"), 4);
  // One value per cell: sd and se are 0, the interval is the value itself.
  for (const CellStat& c : *outcome_item<std::vector<CellStat>>(four, GROUPED_OUTCOME_STATISTICS)) {
    // One value has no deviation from itself, and every bootstrap resample of it is that same
    // value. Hence zeros and a collapsed interval, with no undefined numbers.
    EXPECT_EQ(c.sd, 0.0);
    EXPECT_EQ(c.se, 0.0);
    EXPECT_EQ(c.lower, c.mean);
    EXPECT_EQ(c.upper, c.mean);
  }

  // A factor with one level: its df and the interaction's are 0, their p 1.
  const Column one = texts({"k", "k", "k", "k", "k", "k"});
  const Column two = texts({"a", "a", "a", "b", "b", "b"});
  // The ranks are 1 to 6 with group means 2 and 5 around 3.5. The effect's sum of squares is 3 *
  // 1.5² + 3 * 1.5² = 13.5, the variance of the ranks is 17.5 / 5 = 3.5, and H is 13.5 / 3.5 =
  // 3.857.
  const Column y6 = Column::floats({1, 2, 3, 10, 11, 12});
  const AnalysisOutcome o1 = scheirer_ray_hare_analysis(one, "K", two, "G", y6, "Y");
  ASSERT_TRUE(o1.success());
  // With one level there is nothing to compare, so the analysis still succeeds and reports p = 1
  // for that factor and the interaction; the other factor is tested as usual.
  EXPECT_EQ(number(o1, "df_a"), 0);
  EXPECT_EQ(number(o1, "p_a"), 1.0);
  EXPECT_EQ(number(o1, "df_ab"), 0);
  EXPECT_EQ(number(o1, "p_ab"), 1.0);
  EXPECT_EQ(number(o1, "df_b"), 1);
  // R: r <- 1:6; g <- rep(c("a", "b"), each = 3); h <- sum(3 * (tapply(r, g, mean) - 3.5)^2) /
  // (sum((r - 3.5)^2) / 5) = 3.857142857142857; pchisq(h, 1, lower.tail = FALSE) = 0.0495346134356268
  EXPECT_NEAR(number(o1, "h_b"), 3.857142857142857, 1e-12);
  EXPECT_NEAR(number(o1, "p_b"), 0.0495346134356268, 1e-12);

  // All outcomes equal: no spread of ranks, undefined H and p, verdict false, texts say so in words.
  const Column same = Column::floats({5, 5, 5, 5, 5, 5});
  // Alternating levels against a, a, a, b, b, b fills all four cells, so the undefined result
  // comes from the constant outcome and not from an empty cell.
  const Column g2 = texts({"x", "y", "x", "y", "x", "y"});
  const AnalysisOutcome flat = scheirer_ray_hare_analysis(two, "A", g2, "B", same, "Y");
  ASSERT_TRUE(flat.success());
  EXPECT_TRUE(std::isnan(number(flat, "h_a")));
  EXPECT_TRUE(std::isnan(number(flat, "p_a")));
  // A NaN p-value is not below 0.05, so the verdict is false although the run itself counts as
  // successful.
  EXPECT_FALSE(*outcome_item<bool>(flat, GROUPED_OUTCOME_VERDICT));
  EXPECT_NE(flat.result_text().find("  A: H = not computable, df = 1, p cannot be computed"), std::string::npos)
      << flat.result_text();
  EXPECT_NE(flat.result_text().find("Interpretation: Not Significant"), std::string::npos);
}

TEST_F(ScheirerRayHare, NoSignificantEffectKeepsTheSimpleEffectTables) {
  // Values that do not depend on either factor.
  const Column a = texts({"a", "a", "a", "a", "b", "b", "b", "b"});
  const Column b = texts({"x", "y", "x", "y", "x", "y", "x", "y"});
  // Each of the four cells sums to 5: a/x holds 1 and 4, a/y 2 and 3, b/x 2 and 3, b/y 1 and 4.
  // The ranks balance in the same way, so neither factor nor the interaction shows an effect.
  const Column y = Column::floats({1, 2, 4, 3, 2, 1, 3, 4});
  const AnalysisOutcome o = scheirer_ray_hare_analysis(a, "A", b, "B", y, "Y");
  ASSERT_TRUE(o.success());
  EXPECT_FALSE(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT));
  // No label "A" or "B" alone appears, because main-effect tables need a significant effect; the
  // four simple-effect tables are still there.
  EXPECT_EQ(map_labels(*outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE)),
            (std::vector<std::string>{"A within B = x", "A within B = y", "B within A = a", "B within A = b"}));
  EXPECT_NE(o.report_text()->find("No statistically significant effects were detected."), std::string::npos);
}

TEST_F(ScheirerRayHare, UnbalancedDesignUsesTypeTwoSumsOfSquares) {
  // mtcars cyl x gear has an empty cell (8 cylinders, 4 gears): the interaction loses a degree of
  // freedom, as in R's model of the ranks.
  const auto& e = scheirer_ref()["scheirer_ray_hare"][3];
  ASSERT_EQ(e["b"], "gear");
  // Three levels of each factor would give 2 * 2 = 4 degrees of freedom; the one empty cell takes
  // one away.
  EXPECT_EQ(nums(e["df"])[2], 3.0);
  const AnalysisOutcome o =
      scheirer_ray_hare_analysis(test_data::col("mtcars", "cyl"), "cyl", test_data::col("mtcars", "gear"), "gear",
                                 test_data::col("mtcars", "mpg"), "mpg");
  ASSERT_TRUE(o.success());
  EXPECT_EQ(number(o, "df_ab"), 3.0);
  EXPECT_GE(number(o, "h_ab"), 0.0);
  // Of the 3 * 3 = 9 combinations the empty one gets no entry, so readers of the cells cannot
  // assume a complete grid.
  EXPECT_EQ(outcome_item<std::vector<CellStat>>(o, GROUPED_OUTCOME_STATISTICS)->size(), 8u);
}

// ---------------------------------------------------------------------------------------------
// The n-way analysis of variance ("MANOVA")

using Nway = English;

namespace {
// Runs the n-way analysis on dataset columns whose display names are the column names. The same
// vector supplies both lists, so columns and names stay parallel, as `manova_analysis` pairs them
// by position.
AnalysisOutcome run_nway(const std::string& ds, const std::string& y, const std::vector<std::string>& factors) {
  std::vector<const Column*> cs;
  for (const auto& f : factors) cs.push_back(&test_data::col(ds, f));
  return manova_analysis(cs, factors, test_data::col(ds, y), y);
}
}  // namespace

// Compares the whole effects table, the matching dotted keys, the verdict and the group statistics
// with R for each reference design.
TEST_F(Nway, EffectsTableMatchesCarAnova) {
  for (const auto& e : scheirer_ref()["nway"]) {
    const std::string ds = e["dataset"], y = e["response"];
    const auto factors = scheirer_texts(e["factors"]);
    SCOPED_TRACE(ds);
    const AnalysisOutcome o = run_nway(ds, y, factors);
    ASSERT_EQ(o.size(), MANOVA_OUTCOME_LENGTH);
    ASSERT_TRUE(o.success()) << o.result_text();
    const Table* t = outcome_item<Table>(o, GROUPED_OUTCOME_EFFECTS);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->column_labels(), (std::vector<std::string>{"Sum Sq", "DF", "F-Value", "P-Value"}));
    const auto terms = scheirer_texts(e["terms"]);
    ASSERT_EQ(t->rows(), terms.size());
    bool any = false;
    for (std::size_t i = 0; i < terms.size(); ++i) {
      // R calls the last row "Residuals" and the program "Residual". The translated name is also
      // part of the dotted keys checked below.
      const std::string want = terms[i] == "Residuals" ? "Residual" : terms[i];
      EXPECT_EQ(value_to_text(t->row_label(i)), want);
      EXPECT_LT(rel_err(cell_number(*t, i, "Sum Sq"), nums(e["ss"])[i], 1e-9), 1e-9) << want;
      EXPECT_EQ(cell_number(*t, i, "DF"), nums(e["df"])[i]) << want;
      const double f = nums(e["f"])[i], p = nums(e["p"])[i];
      // A row without a test, such as the residuals, has an undefined F. It must stay undefined in
      // the program and takes no part in the expected verdict.
      if (std::isnan(f)) {
        EXPECT_TRUE(std::isnan(cell_number(*t, i, "F-Value"))) << want;
      } else {
        EXPECT_LT(rel_err(cell_number(*t, i, "F-Value"), f), 1e-9) << want;
        EXPECT_LT(rel_err(cell_number(*t, i, "P-Value"), p, 1e-15), 1e-7) << want;
        EXPECT_LT(rel_err(number(o, "anova_table." + want + ".p"), p, 1e-15), 1e-7) << want;
        any = any || p < 0.05;
      }
      // The same sum of squares is stored twice, in the table and under a dotted key, and both
      // copies are held to the reference.
      EXPECT_LT(rel_err(number(o, "anova_table." + want + ".ss"), nums(e["ss"])[i], 1e-9), 1e-9) << want;
    }
    EXPECT_LT(rel_err(number(o, "anova_table.r_squared"), num(e["r_squared"])), 1e-10);
    EXPECT_EQ(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), any);
    EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING), "Pairwise Comparisons (Tukey’s HSD):");

    const auto* cells = outcome_item<std::vector<CellStat>>(o, GROUPED_OUTCOME_STATISTICS);
    ASSERT_NE(cells, nullptr);
    // R lists the cells factor by factor, which is also the program's sorted order when the
    // factors' names are in ascending order; match them by key.
    const auto cf = scheirer_texts(e["cell_factor"]), cl = scheirer_texts(e["cell_level"]);
    ASSERT_EQ(cells->size(), cf.size());
    for (std::size_t i = 0; i < cf.size(); ++i) {
      // In this analysis `first` is a factor's name and `second` one of its levels, so an entry
      // describes one level of one factor and not a combination of levels.
      const CellStat* c = nullptr;
      for (const CellStat& r : *cells)
        if (std::get<std::string>(r.first) == cf[i] && same_level(std::get<std::string>(r.second), cl[i])) c = &r;
      ASSERT_NE(c, nullptr) << cf[i] << " " << cl[i];
      EXPECT_EQ(c->n, nums(e["cell_n"])[i]);
      EXPECT_LT(rel_err(c->mean, nums(e["cell_mean"])[i]), 1e-12);
      EXPECT_LT(rel_err(c->sd, nums(e["cell_sd"])[i]), 1e-10);
      // These bounds are compared with R directly, unlike the bootstrap interval of the rank test,
      // which can only be compared with a second run of the same routine.
      EXPECT_LT(rel_err(c->lower, nums(e["cell_lower"])[i]), 1e-10);
      EXPECT_LT(rel_err(c->upper, nums(e["cell_upper"])[i]), 1e-10);
    }
    // Neighbouring entries may be equal, since a factor has several levels, but the names must
    // never go down. This pins the sorted order that the lookup by key above does not check.
    for (std::size_t i = 1; i < cells->size(); ++i)
      EXPECT_LE(std::get<std::string>((*cells)[i - 1].first), std::get<std::string>((*cells)[i].first));
  }
}

TEST_F(Nway, EmptyCellsGiveReducedDegreesOfFreedom) {
  const auto& e = scheirer_ref()["nway"][0];
  ASSERT_EQ(e["dataset"], "mtcars");
  // R: sum(is.na(coef(lm(mpg ~ cyl * am * gear)))) = 8: the saturated model has aliased columns.
  ASSERT_EQ(e["aliased"].get<int>(), 8);
  const AnalysisOutcome o = run_nway("mtcars", "mpg", {"cyl", "am", "gear"});
  const Table& t = *outcome_item<Table>(o, GROUPED_OUTCOME_EFFECTS);
  // Rows run from main effects through two-way terms to the three-way term: 3 is cyl:am, 5 is
  // am:gear, 6 is cyl:am:gear and 7 the residual.
  EXPECT_EQ(value_to_text(t.row_label(6)), "cyl:am:gear");
  // cyl:am keeps one of its two degrees of freedom, am:gear and the three-way term none: no sum
  // of squares and no test for them, as car::Anova reports.
  EXPECT_EQ(cell_number(t, 3, "DF"), 1.0);
  for (std::size_t i : {5u, 6u}) {
    EXPECT_EQ(cell_number(t, i, "DF"), 0.0);
    EXPECT_TRUE(std::isnan(cell_number(t, i, "Sum Sq")));
    EXPECT_TRUE(std::isnan(cell_number(t, i, "P-Value")));
  }
  // The saturated model has 3 * 2 * 3 = 18 coefficients, 8 of them aliased, which leaves 10. The
  // 32 cars minus 10 give 22.
  EXPECT_EQ(cell_number(t, 7, "DF"), 22.0);
}

TEST_F(Nway, PairwiseMapMatchesTukeyHsd) {
  const AnalysisOutcome o = run_nway("mtcars", "mpg", {"cyl", "am", "gear"});
  ASSERT_TRUE(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT));
  const TableMap& map = *outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE);
  const auto labels = map_labels(map);
  // Three labels must exist before the range up to `begin() + 3` is formed below.
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 3),
            (std::vector<std::string>{"cyl", "am", "gear"}));
  // Then every factor within each level of every other, levels in order of first appearance
  // (cyl: 6, 4, 8; am: 1, 0; gear: 4, 3, 5).
  EXPECT_EQ(labels[3], "am within cyl = 6");
  EXPECT_EQ(labels[4], "am within cyl = 4");
  EXPECT_EQ(labels[5], "am within cyl = 8");
  // The outer factor changes slowest: for cyl, the tables of am at all its levels come first, then
  // those of gear.
  EXPECT_EQ(labels[6], "gear within cyl = 6");
  for (const auto& e : scheirer_ref()["tukey"]) {
    const std::string g = e["group"], within = e["within"], level = e["level"];
    // An empty `within` marks a main-effect comparison, labelled by the factor alone; otherwise
    // the label is built exactly as the program writes it, for example "am within cyl = 6".
    const std::string label = within.empty() ? g : g + " within " + within + " = " + level;
    if (e["dataset"] != "mtcars") continue;
    SCOPED_TRACE(label);
    const Table* t = map_table(map, label);
    ASSERT_NE(t, nullptr);
    expect_tukey_matches(*t, e);
  }
}

TEST_F(Nway, TextsAndReport) {
  // Names with characters outside letters and digits appear in their formula-safe form in the
  // table, the group statistics and the pairwise map; the report names every variable by its own
  // name, as the two-way report does ("breaks_per_loom", never "breaks per loom").
  const Table& wb = test_data::dataset("warpbreaks");
  // The display names differ from the column names on purpose: "wool type" has a space to be
  // replaced, and "breaks_per_loom" has underscores that must survive in the report.
  const AnalysisOutcome o = manova_analysis({wb.find("wool"), wb.find("tension")}, {"wool type", "tension"},
                                            *wb.find("breaks"), "breaks_per_loom");
  ASSERT_TRUE(o.success());
  // Renaming variables changes no numbers, so the reference entry for the plain names still
  // supplies the p-values.
  const auto& e = scheirer_ref()["nway"][1];
  const Table& t = *outcome_item<Table>(o, GROUPED_OUTCOME_EFFECTS);
  EXPECT_EQ(value_to_text(t.row_label(0)), "wool_type");
  EXPECT_EQ(value_to_text(t.row_label(2)), "wool_type:tension");
  const auto p = nums(e["p"]);
  const auto ptext = [](double x) { return x < 0.001 ? std::string("p < 0.001") : "p = " + f3(x); };
  std::string report =
      "A multiple-factor ANOVA was conducted to assess the effects of wool type, tension on breaks_per_loom. The "
      "model included both main and interaction effects.\n\n";
  // A sentence is expected only for a term with p below 0.05, in the order of the terms. The
  // original "wool type" is used here, not "wool_type".
  if (p[0] < 0.05)
    report += "• The main effect of wool type was significant (" + ptext(p[0]) +
              "), suggesting group-level differences in breaks_per_loom.\n";
  if (p[1] < 0.05)
    report += "• The main effect of tension was significant (" + ptext(p[1]) +
              "), suggesting group-level differences in breaks_per_loom.\n";
  if (p[2] < 0.05)
    report += "• A significant interaction was found between wool type and tension (" + ptext(p[2]) +
              "), indicating that the effect of one factor depends on the level of the other.\n";
  report +=
      "\nThese findings indicate that at least one of the examined variables or their interaction has a "
      "statistically significant effect on the outcome variable. Post-hoc pairwise comparisons were conducted "
      "where applicable.";
  EXPECT_EQ(*o.report_text(), report);
  // The group statistics are sorted, so "tension" comes before "wool_type" although it was given
  // second, and level H comes first. Its N is 54 / 3 = 18; each wool has 54 / 2 = 27.
  const std::string head =
      "MANOVA Test Results:\nInterpretation: Significant\n\nGroup Statistics:\n  tension - H: N = 18, Mean = ";
  EXPECT_EQ(o.result_text().substr(0, head.size()), head);
  EXPECT_NE(o.result_text().find("\n  wool_type - A: N = 27, Mean = "), std::string::npos);
  const TableMap& map = *outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE);
  // The pairwise map follows the order in which the factors were given, unlike the sorted group
  // statistics.
  EXPECT_EQ(map_labels(map).front(), "wool_type");
  const Table* within = map_table(map, "tension within wool_type = A");
  ASSERT_NE(within, nullptr);
  // Every warpbreaks entry in the Tukey reference is held against this one table, so a new entry
  // for another comparison of that dataset would need its own lookup.
  for (const auto& r : scheirer_ref()["tukey"])
    if (r["dataset"] == "warpbreaks") expect_tukey_matches(*within, r);
}

TEST_F(Nway, ThreeWayInteractionIsReportedWithItsFirstTwoNames) {
  // y depends only on the three-way product of signs of a, b and c.
  std::vector<std::string> a, b, c;
  std::vector<double> y;
  for (int rep = 0; rep < 4; ++rep)
    for (int i = 0; i < 8; ++i) {
      // The three low bits of i choose the levels, so i from 0 to 7 visits each combination once:
      // i = 6 is binary 110 and gives a0, b1, c1.
      const int sa = i & 1, sb = (i >> 1) & 1, sc = (i >> 2) & 1;
      a.push_back(sa ? "a1" : "a0");
      b.push_back(sb ? "b1" : "b0");
      c.push_back(sc ? "c1" : "c0");
      // The exclusive or adds 10 when an odd number of factors is at level 1: i = 7 with rep = 2
      // gives 10 + 0.2 + 0.07 = 10.27. The part with `rep` spreads the four values of a cell;
      // without it the residual would be zero and F undefined.
      y.push_back(((sa ^ sb ^ sc) ? 10.0 : 0.0) + 0.1 * rep + 0.01 * i);
    }
  const Column ca = Column::texts(a), cb = Column::texts(b), cc = Column::texts(c), cy = Column::floats(y);
  const AnalysisOutcome o = manova_analysis({&ca, &cb, &cc}, {"A", "B", "C"}, cy, "Y");
  ASSERT_TRUE(o.success());
  const Table& t = *outcome_item<Table>(o, GROUPED_OUTCOME_EFFECTS);
  ASSERT_EQ(t.rows(), 8u);
  // Terms are ordered by the number of factors in them, then by the order in which the factors
  // were given, with the residual last.
  const std::vector<std::string> want{"A", "B", "C", "A:B", "A:C", "B:C", "A:B:C", "Residual"};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(value_to_text(t.row_label(i)), want[i]);
  EXPECT_LT(cell_number(t, 6, "P-Value"), 0.001);
  EXPECT_NE(o.report_text()->find("• A significant interaction was found between A and B (p < 0.001)"),
            std::string::npos)
      << *o.report_text();
}

TEST_F(Nway, NoSignificantTermAndGuards) {
  const Column a = texts({"a", "a", "b", "b", "a", "b"});
  // Both groups hold 1, 2 and 1.5 with mean 1.5, so the sum of squares between them is 0 and
  // nothing can be significant.
  const Column y = Column::floats({1, 2, 1, 2, 1.5, 1.5});
  const AnalysisOutcome o = manova_analysis({&a}, {"A"}, y, "Y");
  ASSERT_TRUE(o.success());
  EXPECT_FALSE(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT));
  // With a single factor there is no other factor to nest it in, and its main effect is not
  // significant, so no table remains. The map is present but empty, and the heading is still set.
  EXPECT_TRUE(outcome_item<TableMap>(o, GROUPED_OUTCOME_PAIRWISE)->empty());
  EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING), "Pairwise Comparisons (Tukey’s HSD):");
  EXPECT_EQ(*o.report_text(),
            "A multiple-factor ANOVA was conducted to assess the effects of A on Y.\n\nNo significant main or "
            "interaction effects were found.");

  // A layout beyond the size guard is refused before anything is built.
  std::vector<std::string> many_a, many_b;
  std::vector<double> yy;
  // i % 80 and i / 80 form every pair of 80 by 80 levels exactly once; i = 161 gives a1 and b2.
  // The full model would need 80 * 80 = 6400 columns, above the limit of 5000.
  for (int i = 0; i < 6400; ++i) {
    many_a.push_back("a" + std::to_string(i % 80));
    many_b.push_back("b" + std::to_string(i / 80));
    yy.push_back(i);
  }
  const Column ma = Column::texts(many_a), mb = Column::texts(many_b), my = Column::floats(yy);
  // A try block is used because the message is checked as well as the type; reaching the line
  // after the call means nothing was thrown and is recorded as a failure.
  try {
    (void)manova_analysis({&ma, &mb}, {"A", "B"}, my, "Y");
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("more than 5000 columns"), std::string::npos) << e.what();
  }
  // Four rows are enough to trigger the refusal: with 13 two-level factors the full model would
  // have 2^13 = 8192 columns, so the size depends on the levels and not on the data.
  std::vector<Column> binary(13, texts({"x", "y", "x", "y"}));
  std::vector<const Column*> ptrs;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < binary.size(); ++i) {
    // The vector has its final size from the start, so these pointers stay valid; adding a column
    // later could move the elements.
    ptrs.push_back(&binary[i]);
    names.push_back("f" + std::to_string(i));
  }
  const Column y4 = Column::floats({1, 2, 3, 4});
  EXPECT_THROW((void)manova_analysis(ptrs, names, y4, "Y"), std::invalid_argument);
  // An empty factor list is reported with `AnalysisInputError`, the type expected here in place of
  // the one for oversized layouts.
  EXPECT_THROW((void)manova_analysis({}, {}, y4, "Y"), AnalysisInputError);
}

// The n-way and the two-way report name an outcome "y_out" alike, by its own name: the n-way
// report once wrote "y out".
TEST_F(Nway, TheReportNamesTheOutcomeAsTheTwoWayReportDoes) {
  const Column a = Column::texts({"p", "p", "p", "p", "q", "q", "q", "q"});
  const Column b = Column::texts({"u", "u", "v", "v", "u", "u", "v", "v"});
  // The q rows lie about 10 above the p rows with little spread inside the cells, so f_a is
  // clearly significant and both reports must contain its sentence.
  const Column y = Column::floats({10.1, 9.8, 10.4, 10.0, 20.2, 19.7, 20.5, 19.9});
  const AnalysisOutcome nway = manova_analysis({&a, &b}, {"f_a", "f_b"}, y, "y_out");
  const AnalysisOutcome two_way = two_way_anova_analysis(a, "f_a", b, "f_b", y, "y_out");
  // The loop goes over pointers, so the two outcomes are checked by the same lines without being
  // copied.
  for (const AnalysisOutcome* o : {&nway, &two_way}) {
    ASSERT_TRUE(o->success()) << o->result_text();
    const std::string& report = *o->report_text();
    EXPECT_NE(report.find("main effect of f_a was significant"), std::string::npos) << report;
    EXPECT_NE(report.find(" y_out"), std::string::npos) << report;
    // Finding the right name is not enough, since a report could use both spellings; the forms
    // with a space must be absent as well.
    EXPECT_EQ(report.find("y out"), std::string::npos) << report;
    EXPECT_EQ(report.find("f a"), std::string::npos) << report;
  }
}
