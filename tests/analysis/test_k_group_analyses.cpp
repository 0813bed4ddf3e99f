/*
 * Checks four analyses that compare several groups, one-way ANOVA, Kruskal-Wallis, repeated
 * measures ANOVA and Friedman, against stored reference results and small hand-made data. A test
 * loads or builds group and value columns, runs one analysis and then reads the AnalysisOutcome in
 * several ways: the result text, the report text, the numbers looked up by dotted key, and the
 * items at fixed positions. Helpers near the top compare group statistics and pairwise tables with
 * JSON cases picked by data set or case name. Comparisons go by position unless a test searches
 * for its row, so the order of groups and pairs is part of what is checked. Lengths and pointers
 * are asserted before they are relied on for indexing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "../stats/reference.h"
#include "analysis/k_group_analyses.h"
#include "analysis_test_support.h"
#include "core/fileloader.h"
#include "core/language.h"
#include "core/nan.h"
#include "core/number_format.h"
#include "stats/descriptives.h"
#include "stats/intervals.h"
#include "stats/power.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {
using tvx::NaN;

// The tests bind references to single cases inside this JSON and keep them to their end, so the
// object behind the returned reference has to outlive the call.
const nlohmann::json& k_ref() { return test_data::reference("k_group_reference.json"); }
const nlohmann::json& sphericity_ref() { return test_data::reference("sphericity_reference.json"); }

// The path is relative to the test data directory. The table comes back by value and the columns
// found in it are reached through pointers, so a caller keeps the table in a named local for as
// long as it uses a column.
Table load(const std::string& rel) { return load_csv(std::string(TVX_TEST_DATA_DIR) + "/" + rel); }

// Ten decimals is the form of the P-value lines in the result texts; the reports round p to three.
std::string f10(double x) { return format_number(x, ".10f"); }

// The index is one of the outcome's position constants. Callers test the pointer against null
// before they read the table.
const Table* table_of(const AnalysisOutcome& o, std::size_t i) { return outcome_item<Table>(o, i); }

// A pairwise mean table against R's rows (names, difference, error, interval, adjusted p).
void expect_pairwise_means(const Table& pw, const nlohmann::json& pairs) {
  // A wrong row count must stop the comparison here, because the loop indexes the reference by the
  // table's row number. ASSERT leaves just this helper; the calling test goes on with its next
  // statement.
  ASSERT_EQ(pw.rows(), pairs.size());
  for (std::size_t r = 0; r < pw.rows(); ++r) {
    // Rows are matched by position, so a table with the right pairs in another order fails on the
    // names. The sign of the mean difference is tied to which group is named first, so swapped
    // names matter too.
    const auto& p = pairs[r];
    EXPECT_EQ(cell_text(pw, r, "Group1"), p["group1"].get<std::string>());
    EXPECT_EQ(cell_text(pw, r, "Group2"), p["group2"].get<std::string>());
    EXPECT_LT(rel_err(cell_number(pw, r, "Mean Diff."), num(p["mean_diff"]), 1e-9), 1e-8);
    EXPECT_LT(rel_err(cell_number(pw, r, "Std Err"), num(p["se"]), 1e-9), 1e-8);
    EXPECT_LT(rel_err(cell_number(pw, r, "Lower CI"), num(p["lower"]), 1e-9), 1e-8);
    EXPECT_LT(rel_err(cell_number(pw, r, "Upper CI"), num(p["upper"]), 1e-9), 1e-8);
    EXPECT_LT(rel_err(cell_number(pw, r, "P-Value"), num(p["p_adjusted"])), 1e-8);
  }
}

// Gives one line of the "Group Statistics" block without a line break; callers put "\n" in front
// of it. It serves the analyses that print means, while the Kruskal-Wallis test builds its own
// lines from median and IQR.
std::string group_line(const nlohmann::json& g) {
  return "  - " + g["group"].get<std::string>() + ": N = " + std::to_string(g["n"].get<int>()) +
         ", Mean = " + f2(num(g["mean"])) + ", Std = " + f2(num(g["sd"])) + ", CI = (" + f2(num(g["lower"])) + ", " +
         f2(num(g["upper"])) + ")";
}

// Compares the statistics item with the reference groups in order, so a change in how groups are
// sorted shows up as a wrong name at some index. The unrounded numbers are checked here, since the
// result text shows two decimals and would hide small errors.
void expect_group_stats(const AnalysisOutcome& o, const nlohmann::json& want) {
  const auto* gs = outcome_item<std::vector<GroupStat>>(o, GROUPED_OUTCOME_STATISTICS);
  ASSERT_NE(gs, nullptr);
  // The loop below reads the reference at the same index as the item, so the two lengths have to
  // agree first.
  ASSERT_EQ(gs->size(), want.size());
  for (std::size_t i = 0; i < gs->size(); ++i) {
    const GroupStat& g = (*gs)[i];
    EXPECT_EQ(g.group, want[i]["group"].get<std::string>());
    EXPECT_EQ(g.n, want[i]["n"].get<int>());
    EXPECT_LT(rel_err(g.mean, num(want[i]["mean"])), 1e-12) << g.group;
    EXPECT_LT(rel_err(g.sd, num(want[i]["sd"])), 1e-10) << g.group;
    EXPECT_LT(rel_err(g.se, num(want[i]["se"])), 1e-10) << g.group;
    EXPECT_LT(rel_err(g.lower, num(want[i]["lower"])), 1e-10) << g.group;
    EXPECT_LT(rel_err(g.upper, num(want[i]["upper"])), 1e-10) << g.group;
  }
}

// ---------------------------------------------------------------------------------------------
// One-way ANOVA

using Anova = English;

// Compares the whole result and report texts, so a changed blank line, label or rounding fails
// here. The numbers in the expected result text come from the reference, apart from the power,
// while the report is spelled out in full.
TEST_F(Anova, PlantGrowthTextsTableAndNumbers) {
  const Table t = load("datasets/PlantGrowth.csv");
  const auto& e = case_where(k_ref()["anova"], "dataset", "PlantGrowth");
  const AnalysisOutcome o = anova_analysis(*t.find("group"), "group", *t.find("weight"), "weight");
  // The length is asserted first because the items are read by position below.
  ASSERT_EQ(o.size(), ANOVA_OUTCOME_LENGTH);
  ASSERT_TRUE(o.success()) << o.result_text();
  // Power 0.7995 prints "0.80" and is worded from that: strong, so no size is solved for (R's
  // extra 0.05 of an observation to reach 0.8 is not asked for).
  std::string want = "ANOVA Test Results:\nF-statistic: " + f2(num(e["F"])) + "\nP-value: " + f10(num(e["p"])) +
                     "\nEqual Variances Assumed: Yes\nInterpretation: Significant\n\n"
                     "Power Analysis:\nEffect Size: " +
                     f3(num(e["cohens_f"])) + " (Cohen's f)\nPower: 0.80 (strong power)\n\nGroup Statistics:";
  // The lines follow the reference's group order, which must also be the order in which the
  // analysis prints them.
  for (const auto& g : e["groups"]) want += "\n" + group_line(g);
  EXPECT_EQ(o.result_text(), want);
  EXPECT_EQ(*o.report_text(),
            "An ANOVA test was conducted to compare the means of weight across the categories of "
            "group.\nThe test yielded an F-statistic of 4.85, with p = 0.016.\nVariances were "
            "determined to be equal based on Levene’s test.\nThe power of the test was 0.80, "
            "indicating strong power.");
  expect_group_stats(o, e["groups"]);
  EXPECT_EQ(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), true);
  ASSERT_NE(outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING), nullptr);
  EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING),
            "Pairwise Comparisons (Bonferroni correction for equal variances):");
  const Table* pw = table_of(o, GROUPED_OUTCOME_PAIRWISE);
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(pw->column_labels(),
            (std::vector<std::string>{"Group1", "Group2", "Mean Diff.", "Std Err", "Lower CI", "Upper CI", "P-Value"}));
  // The table carries its method as an attribute next to the worded heading. The identifier is
  // checked apart from the heading, so that either can fail by itself.
  EXPECT_EQ(value_to_text(pw->attrs().at("posthoc_method")), "welch_bonferroni");
  EXPECT_LT(rel_err(number(o, "anova_table.within.ss"), num(e["ss_within"])), 1e-12);
  // The residual standard deviation is the square root of the within mean square, which is the
  // within sum of squares over its degrees of freedom.
  EXPECT_LT(rel_err(number(o, "anova_table.residual_sd"), std::sqrt(num(e["ms_within"]))), 1e-12);
  // These two lines belong together: the unrounded power is below 0.8, yet no additional size is
  // given. A comparison of the unrounded power with 0.8 would add the key and contradict the
  // "strong power" in the text.
  EXPECT_LT(num(e["power"]), 0.8);
  EXPECT_EQ(o.numbers.find("additional_n"), nullptr);
}

// Runs each reference data set through the same checks. A pairwise table is demanded for all of
// them, so a data set with a non-significant F cannot be added to this list without changing the
// test.
TEST_F(Anova, AgreesWithRAcrossDataSets) {
  for (const auto& e : k_ref()["anova"]) {
    const std::string ds = e["dataset"];
    SCOPED_TRACE(ds);
    const Table t = load("datasets/" + ds + ".csv");
    const AnalysisOutcome o = anova_analysis(*t.find(e["group"]), e["group"], *t.find(e["response"]), e["response"]);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_LT(rel_err(number(o, "statistic"), num(e["F"])), 1e-10);
    EXPECT_LT(rel_err(number(o, "p"), num(e["p"])), 1e-8);
    EXPECT_LT(rel_err(number(o, "anova_table.between.ss"), num(e["ss_between"])), 1e-10);
    EXPECT_LT(rel_err(number(o, "anova_table.between.ms"), num(e["ms_between"])), 1e-10);
    // Degrees of freedom are whole numbers that a double holds exactly, so they are compared
    // without a tolerance.
    EXPECT_EQ(number(o, "anova_table.within.df"), num(e["df_within"]));
    EXPECT_LT(rel_err(number(o, "levene_p"), num(e["levene_p"])), 1e-8);
    EXPECT_LT(rel_err(number(o, "cohens_f"), num(e["cohens_f"])), 1e-10);
    EXPECT_LT(rel_err(number(o, "power"), num(e["power"])), 1e-7);
    // The size is solved for where the power as printed is below 0.80.
    if (!e["needed_N"].is_null() && stats::power_class(num(e["power"])) != "strong") {
      // The analysis reports how many observations to add, the reference the total needed. The
      // tolerance is scaled by the total because the subtraction can leave a small number: with
      // 120 needed and 100 present, the expected 20 may be off by 0.00012.
      EXPECT_NEAR(number(o, "additional_n"), num(e["needed_N"]) - num(e["N"]), 1e-6 * num(e["needed_N"]));
    }
    expect_group_stats(o, e["groups"]);
    // Levene's p decides which pairwise method is expected. A p of exactly 0.05 counts as equal
    // variances and asks for "welch_bonferroni"; anything below it asks for "welch_sidak".
    const bool equal = num(e["levene_p"]) >= 0.05;
    const Table* pw = table_of(o, GROUPED_OUTCOME_PAIRWISE);
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(value_to_text(pw->attrs().at("posthoc_method")), equal ? "welch_bonferroni" : "welch_sidak");
    expect_pairwise_means(*pw, e["pairs"]);
  }
}

// Covers the wording for unequal variances, which has to agree in three places: the result line,
// the pairwise heading and the report sentence.
TEST_F(Anova, InsectSpraysUsesSidakForUnequalVariances) {
  const Table t = load("datasets/InsectSprays.csv");
  const AnalysisOutcome o = anova_analysis(*t.find("spray"), "spray", *t.find("count"), "count");
  ASSERT_TRUE(o.success());
  EXPECT_NE(o.result_text().find("Equal Variances Assumed: No\n"), std::string::npos);
  EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING),
            "Pairwise Comparisons (Sidak’s test for unequal variances):");
  EXPECT_NE(o.report_text()->find("determined to be unequal"), std::string::npos);
}

TEST_F(Anova, NistSetsThroughTheCsvReader) {
  // This file is parsed directly and not through the reference helper. Its keys double as the
  // names of the CSV files that are loaded in the loop.
  std::ifstream in(std::string(TVX_TEST_DATA_DIR) + "/nist/certified.json");
  const auto cert = nlohmann::json::parse(in);
  for (const auto& [name, c] : cert.items()) {
    SCOPED_TRACE(name);
    const Table t = load("nist/" + name + ".csv");
    const AnalysisOutcome o = anova_analysis(*t.find("Treatment"), "Treatment", *t.find("Response"), "Response");
    ASSERT_TRUE(o.success()) << o.result_text();
    const bool hardest = name == "SmLs07" || name == "SmLs08" || name == "SmLs09";
    // The required number of correct digits depends on the data set. In the three hardest sets the
    // values lie near 1e12 and differ in the tenths, while neighbouring doubles there are about
    // 0.00012 apart, so reading the file already costs most of the digits that could agree.
    const double need = hardest ? 3.5 : (c["difficulty"] == "lower" ? 12.0 : 9.0);
    // The certified values are stored as strings and turned into doubles here. The degrees of
    // freedom further down are stored as a number and read directly.
    auto cv = [](const nlohmann::json& v) { return std::stod(v.get<std::string>()); };
    const std::vector<std::pair<std::string, double>> checks{
        {"anova_table.between.ss", cv(c["between"]["ss"])}, {"anova_table.between.ms", cv(c["between"]["ms"])},
        {"anova_table.between.f", cv(c["between"]["f"])},   {"anova_table.within.ss", cv(c["within"]["ss"])},
        {"anova_table.within.ms", cv(c["within"]["ms"])},   {"anova_table.r_squared", cv(c["r_squared"])},
        {"anova_table.residual_sd", cv(c["residual_sd"])}};
    for (const auto& [key, want] : checks) {
      const double got = number(o, key);
      // Counts the agreeing significant digits as the negative log10 of the relative error: 0.9999
      // against 1 is off by 1e-4 and scores 4, enough for the hardest sets but not for the others.
      // Exact agreement is set to 15, because the logarithm of zero is not finite.
      const double lre = got == want ? 15.0 : -std::log10(std::fabs(got - want) / std::fabs(want));
      EXPECT_GE(lre, need) << key << ": " << got << " vs " << want;
    }
    EXPECT_EQ(number(o, "anova_table.between.df"), c["between"]["df"].get<double>());
  }
}

// The labels appear in the data as 1, 2, 10 but are expected as "1", "10", "2" in the statistics,
// the pairs and the text, which is the order of the labels as texts and not as numbers.
TEST_F(Anova, IntegerGroupsKeepAppearanceOrderButPairAndSortAsTexts) {
  // Group 1 around 0, 2 around 10, 10 around 20: every pair differs.
  const Column g = Column::ints({1, 1, 1, 2, 2, 2, 10, 10, 10});
  const Column y = Column::floats({0.1, -0.2, 0.3, 10.2, 9.8, 10.1, 20.3, 19.9, 20.0});
  const AnalysisOutcome o = anova_analysis(g, "g", y, "y");
  ASSERT_TRUE(o.success());
  const auto& gs = *outcome_item<std::vector<GroupStat>>(o, GROUPED_OUTCOME_STATISTICS);
  ASSERT_EQ(gs.size(), 3u);
  EXPECT_EQ(gs[0].group, "1");
  EXPECT_EQ(gs[1].group, "10");
  EXPECT_EQ(gs[2].group, "2");
  const Table* pw = table_of(o, GROUPED_OUTCOME_PAIRWISE);
  ASSERT_NE(pw, nullptr);
  ASSERT_EQ(pw->rows(), 3u);
  // Pairs are formed in the sorted order of the texts, so "10" comes before "2" inside the last
  // pair. That fixes the sign of the difference checked below.
  const std::vector<std::pair<std::string, std::string>> pairs{{"1", "10"}, {"1", "2"}, {"10", "2"}};
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(cell_text(*pw, r, "Group1"), pairs[r].first);
    EXPECT_EQ(cell_text(*pw, r, "Group2"), pairs[r].second);
  }
  // Mean Diff. is Group1 - Group2: "10" - "2" is about +10.
  EXPECT_NEAR(cell_number(*pw, 2, "Mean Diff."), 20.067 - 10.033, 0.01);
  // The text lists the groups in the sorted order too.
  const std::string& text = o.result_text();
  // The colon is part of the search text so that the line of group 1 is not found in the line of
  // group 10.
  EXPECT_LT(text.find("  - 1:"), text.find("  - 10:"));
  EXPECT_LT(text.find("  - 10:"), text.find("  - 2:"));
}

TEST_F(Anova, NonSignificantFHasNoPairwiseTable) {
  // Groups a and b differ by 50 in their means, but the spread of a swamps it.
  const Column g = Column::texts({"a", "a", "a", "b", "b", "b", "c", "c", "c"});
  // The means are 50, 100 and 50. The sum of squares between groups is 5000 and the one within is
  // 65004, nearly all of it from a, so F is 2500 / 10834, about 0.23, and p is about 0.80.
  const Column y = Column::floats({-100, 0, 250, 100, 101, 99, 50, 51, 49});
  const AnalysisOutcome o = anova_analysis(g, "g", y, "y");
  ASSERT_TRUE(o.success());
  EXPECT_GT(number(o, "p"), 0.05);
  EXPECT_EQ(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), false);
  // A non-significant F is still a successful analysis. The table and its heading are left empty
  // at their positions, so the positions of the other items do not shift.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(o[GROUPED_OUTCOME_PAIRWISE]));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(o[GROUPED_OUTCOME_PAIRWISE_HEADING]));
  EXPECT_NE(o.result_text().find("Interpretation: Not Significant"), std::string::npos);
}

// The group column keeps its plain row order while the values arrive reversed with explicit
// labels. Pairing by position would hand most values to the wrong group and change the statistic.
TEST_F(Anova, ValuesAreMatchedByRowLabel) {
  const Table t = load("datasets/PlantGrowth.csv");
  const Column& g = *t.find("group");
  const Column& y = *t.find("weight");
  // The same values in reversed row order, each keeping its row label.
  const std::size_t n = y.size();
  std::vector<double> rev(n);
  std::vector<std::int64_t> labels(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Value and label are taken from the same source row. With 30 rows, position 0 gets the value
    // of row 29 together with the label 29, so matching by label restores the original pairs.
    rev[i] = y.as_double(n - 1 - i);
    labels[i] = static_cast<std::int64_t>(n - 1 - i);
  }
  Column shuffled = Column::floats(rev);
  shuffled.set_row_labels(std::make_shared<const Column>(Column::ints(labels)));
  const AnalysisOutcome a = anova_analysis(g, "group", y, "weight");
  const AnalysisOutcome b = anova_analysis(g, "group", shuffled, "weight");
  ASSERT_TRUE(b.success());
  EXPECT_EQ(a.result_text(), b.result_text());
  // This compares for exact equality, not within a tolerance. Floating point sums depend on the
  // order of their terms, so after matching the values have to be added up in the same order in
  // both runs.
  EXPECT_EQ(number(a, "statistic"), number(b, "statistic"));
}

TEST_F(Anova, Failures) {
  const Column y = Column::floats({1, 2, 3, 4, 5, 6});
  // Each case holds its own columns, since both the groups and the values change from case to
  // case.
  struct Case {
    Column g, y;
    std::string message;
  };
  // The cases are a single group, a group with one row, a group left with the single value 4 once
  // its missing values are dropped, and values without any spread, where F would be 0 / 0. In the
  // last case the flags take the rows of b out, so a is the one group left.
  const std::vector<Case> cases{
      {Column::texts({"a", "a", "a", "a", "a", "a"}), y, "Need at least 2 groups."},
      {Column::texts({"a", "a", "a", "a", "a", "b"}), y, "At least one group has insufficient sample size."},
      // b has values only in rows whose measurement is missing.
      {Column::texts({"a", "a", "a", "b", "b", "b"}), Column::floats({1, 2, 3, NaN, NaN, 4}),
       "At least one group has insufficient sample size."},
      {Column::texts({"a", "a", "a", "b", "b", "b"}), Column::floats({7, 7, 7, 7, 7, 7}),
       "No p-value. Analysis could not be performed."},
      {Column::texts({"a", "a", "a", "b", "b", "b"}, {0, 0, 0, 1, 1, 1}), y, "Need at least 2 groups."}};
  for (const Case& c : cases) {
    const AnalysisOutcome o = anova_analysis(c.g, "g", c.y, "y");
    EXPECT_FALSE(o.success());
    EXPECT_EQ(o.result_text(), c.message);
    EXPECT_EQ(o.size(), ANOVA_OUTCOME_LENGTH);
    // A failed analysis keeps its full length, and the items from index 2 on are empty. Code that
    // reads items by position therefore finds an empty slot and not an index out of range.
    for (std::size_t i = 2; i < o.size(); ++i) EXPECT_TRUE(std::holds_alternative<std::monostate>(o[i]));
  }
}

// ---------------------------------------------------------------------------------------------
// Kruskal-Wallis

using Kruskal = English;

// Compares the full texts for a data set of six groups. The expected effect size and eta squared
// are taken from the outcome itself, so the text comparison checks just how they are printed; the
// value of the effect size is compared with the reference afterwards.
TEST_F(Kruskal, InsectSpraysTextsAndDunnTable) {
  const Table t = load("datasets/InsectSprays.csv");
  const auto& e = case_where(k_ref()["kruskal"], "dataset", "InsectSprays");
  const AnalysisOutcome o = kruskal_wallis_analysis_with_pairwise(*t.find("spray"), "spray", *t.find("count"), "count");
  ASSERT_EQ(o.size(), KRUSKAL_WALLIS_OUTCOME_LENGTH);
  ASSERT_TRUE(o.success()) << o.result_text();
  std::string want = "Kruskal-Wallis H Test Results:\nH-statistic: " + f2(num(e["H"])) +
                     "\nP-value: " + f10(num(e["p"])) +
                     "\nInterpretation: Significant\n\nPower Analysis:\nEffect Size: " +
                     format_number(number(o, "effect_size"), ".3f") +
                     " (Cohen's f from \u03b7\u00b2_H = " + format_number(number(o, "eta_squared"), ".3f") + ")" +
                     "\nPower: 1.00 (strong power)\n\n\nGroup Statistics:";
  const Column& spray = *t.find("spray");
  const Column& count = *t.find("count");
  for (const auto& g : e["groups"]) {
    std::vector<double> x;
    // Collects the group's values in row order, matching on the text of the cell because the
    // reference names its groups as strings.
    for (std::size_t i = 0; i < spray.size(); ++i)
      if (value_to_text(spray.value(i)) == g["group"].get<std::string>()) x.push_back(count.as_double(i));
    // The interval in the text comes from a bootstrap, so the expected one is computed by the same
    // function and not read from the reference. This works as long as the function gives the same
    // interval for the same values each time.
    const auto ci = stats::bootstrap_median_ci(x);
    want += "\n  - " + g["group"].get<std::string>() + ": N = " + std::to_string(g["n"].get<int>()) +
            ", Median = " + f2(num(g["median"])) + ", IQR = " + f2(num(g["iqr"])) + ", CI = (" + f2(ci.lower) + ", " +
            f2(ci.upper) + ")";
  }
  EXPECT_EQ(o.result_text(), want);
  // Needed because the text above was built with the outcome's own effect size and would agree
  // with a wrong one.
  EXPECT_LT(rel_err(number(o, "effect_size"), num(e["effect_size"])), 1e-10);
  EXPECT_EQ(*o.report_text(),
            "A Kruskal-Wallis H Test was conducted to compare the distributions of count across "
            "the categories of spray.\nThe test yielded an H-statistic of 54.69, with p < "
            "0.001.\nThe power of the test was 1.00, indicating strong power.");
  EXPECT_EQ(*outcome_item<std::string>(o, KRUSKAL_WALLIS_PAIRWISE_HEADING),
            "Pairwise Comparisons (Dunn’s test with Bonferroni correction):");
  const Table* pw = table_of(o, KRUSKAL_WALLIS_PAIRWISE);
  ASSERT_NE(pw, nullptr);
  // The columns differ from those of the ANOVA table: there is no standard error, and the p-value
  // stands before the difference and its bounds.
  EXPECT_EQ(pw->column_labels(),
            (std::vector<std::string>{"Group1", "Group2", "P-Value", "Median Diff", "Lower CI", "Upper CI"}));
}

// Covers what the text test leaves open: H, p, eta squared and power for each reference data set,
// then medians and pairs. Like its ANOVA counterpart it requires a pairwise table for every set,
// so each must be significant.
TEST_F(Kruskal, AgreesWithRAcrossDataSets) {
  for (const auto& e : k_ref()["kruskal"]) {
    const std::string ds = e["dataset"];
    SCOPED_TRACE(ds);
    const Table t = load("datasets/" + ds + ".csv");
    const AnalysisOutcome o =
        kruskal_wallis_analysis_with_pairwise(*t.find(e["group"]), e["group"], *t.find(e["response"]), e["response"]);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_LT(rel_err(number(o, "statistic"), num(e["H"])), 1e-10);
    EXPECT_LT(rel_err(number(o, "p"), num(e["p"])), 1e-8);
    EXPECT_LT(rel_err(number(o, "eta_squared"), num(e["eta_squared"])), 1e-10);
    EXPECT_LT(rel_err(number(o, "power"), num(e["power"])), 1e-7);
    // The size is solved for where the power as printed is below 0.80.
    if (!e["needed_N"].is_null() && stats::power_class(num(e["power"])) != "strong") {
      EXPECT_NEAR(number(o, "additional_n"), num(e["needed_N"]) - num(e["N"]), 1e-6 * num(e["needed_N"]));
    }
    for (const auto& g : e["groups"]) {
      // Group numbers are looked up as "groups.", then the label, then the field, for example
      // "groups.A.median" for a group labelled A.
      const std::string k = "groups." + g["group"].get<std::string>() + ".";
      EXPECT_LT(rel_err(number(o, k + "median"), num(g["median"])), 1e-14);
      EXPECT_LT(rel_err(number(o, k + "iqr"), num(g["iqr"]), 1e-12), 1e-12);
    }
    const Table* pw = table_of(o, KRUSKAL_WALLIS_PAIRWISE);
    ASSERT_NE(pw, nullptr);
    ASSERT_EQ(pw->rows(), e["pairs"].size());
    // The table is sorted by the texts of the labels; find each R pair in it.
    for (const auto& p : e["pairs"]) {
      // Row order is left free, but both names must match in the given order, since exchanging
      // them would reverse the difference. With equal counts and each reference pair found, the
      // table has no room for an extra pair.
      bool found = false;
      for (std::size_t r = 0; r < pw->rows(); ++r) {
        if (cell_text(*pw, r, "Group1") != p["group1"].get<std::string>() ||
            cell_text(*pw, r, "Group2") != p["group2"].get<std::string>())
          continue;
        found = true;
        EXPECT_LT(rel_err(cell_number(*pw, r, "P-Value"), num(p["p_adjusted"])), 1e-8);
        EXPECT_LT(rel_err(cell_number(*pw, r, "Median Diff"), num(p["hl_estimate"]), 1e-9), 1e-8);
        EXPECT_LT(rel_err(cell_number(*pw, r, "Lower CI"), num(p["hl_lower"]), 1e-9), 1e-8);
        EXPECT_LT(rel_err(cell_number(*pw, r, "Upper CI"), num(p["hl_upper"]), 1e-9), 1e-8);
      }
      EXPECT_TRUE(found) << p["group1"] << " " << p["group2"];
    }
  }
}

TEST_F(Kruskal, GroupWithOnlyMissingValuesIsNamedAndSkipped) {
  const Column g = Column::texts({"a", "a", "a", "b", "b", "b", "c", "c", "d", "d", "d"});
  // Group c has rows but no measured values, which is treated differently from a group with a
  // single value: c is left out and named in a note, while a single value makes the analysis fail.
  const Column y = Column::floats({1, 2, 3, 4, 5, 6, NaN, NaN, 7, 8, 9.5});
  const AnalysisOutcome o = kruskal_wallis_analysis_with_pairwise(g, "g", y, "score");
  ASSERT_TRUE(o.success()) << o.result_text();
  const std::string& text = o.result_text();
  EXPECT_NE(text.find("\n\nNote: 1 group(s) had no score data and were excluded: c.\n\n"
                      "Power Analysis:"),
            std::string::npos)
      << text;
  // The excluded group may appear in the note, but it must not get a statistics line.
  EXPECT_EQ(text.find("  - c:"), std::string::npos);
  const std::string& report = *o.report_text();
  EXPECT_NE(report.find("power.\nNote: Group(s) c had no score data and were excluded from the "
                        "analysis."),
            std::string::npos)
      << report;
  // The test ran on the three groups with data: 9 values, df 2.
  EXPECT_EQ(number(o, "df"), 2.0);
  const Table* pw = table_of(o, KRUSKAL_WALLIS_PAIRWISE);
  ASSERT_NE(pw, nullptr);
  // Three remaining groups give 3 * 2 / 2 = 3 pairs; with c counted there would be 6.
  EXPECT_EQ(pw->rows(), 3u);
}

// Two orders are at work here. The group lines follow the numbers 1, 2, 10, whereas the rows of
// the table are sorted by the texts of the labels.
TEST_F(Kruskal, IntegerGroupsOrderNumericallyRowsByText) {
  const Column g = Column::ints({10, 10, 10, 10, 2, 2, 2, 2, 1, 1, 1, 1});
  const Column y = Column::floats({30, 31, 32, 33, 20, 21, 22, 23, 10, 11, 12, 13});
  const AnalysisOutcome o = kruskal_wallis_analysis_with_pairwise(g, "g", y, "y");
  ASSERT_TRUE(o.success());
  const std::string& text = o.result_text();
  EXPECT_LT(text.find("  - 1:"), text.find("  - 2:"));
  EXPECT_LT(text.find("  - 2:"), text.find("  - 10:"));
  const Table* pw = table_of(o, KRUSKAL_WALLIS_PAIRWISE);
  ASSERT_NE(pw, nullptr);
  // The pairs are formed in numeric order as (1, 2), (1, 10), (2, 10), and then the rows are
  // sorted as texts, which puts "1", "10" before "1", "2". Inside the last pair 2 still stands
  // before 10, unlike in the ANOVA table.
  const std::vector<std::pair<std::string, std::string>> rows{{"1", "10"}, {"1", "2"}, {"2", "10"}};
  ASSERT_EQ(pw->rows(), 3u);
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(cell_text(*pw, r, "Group1"), rows[r].first);
    EXPECT_EQ(cell_text(*pw, r, "Group2"), rows[r].second);
  }
  // Median Diff is Group1 - Group2: 1 - 10 is -20.
  EXPECT_EQ(cell_number(*pw, 0, "Median Diff"), -20.0);
  // Two groups of 4 at confidence 1 - 0.05/3 have no interval: "-" in both bounds.
  EXPECT_EQ(cell_text(*pw, 0, "Lower CI"), "-");
  EXPECT_EQ(cell_text(*pw, 0, "Upper CI"), "-");
}

// Grouping cells that are one group to the test but two distinct cells (0 and -0 compare equal;
// the number 1 and the text "1" have one text) make one group, its values in row order.
TEST_F(Kruskal, EqualGroupValuesAreOneGroup) {
  // The same values are grouped once by a mix of 0 and -0 and once by plain zeros, so both runs
  // must describe the same two groups.
  const Column y = Column::floats({5.5, 1, 7, 2, 30, 31, 3, 33, 12, 4});
  const Column signed_zero = Column::floats({0.0, -0.0, 0.0, -0.0, 1, 1, -0.0, 1, 1, 0.0});
  const Column zero = Column::floats({0.0, 0.0, 0.0, 0.0, 1, 1, 0.0, 1, 1, 0.0});
  const AnalysisOutcome a = kruskal_wallis_analysis_with_pairwise(signed_zero, "g", y, "y");
  const AnalysisOutcome b = kruskal_wallis_analysis_with_pairwise(zero, "g", y, "y");
  ASSERT_TRUE(b.success()) << b.result_text();
  // One degree of freedom means two groups. If -0 counted as a group of its own there would be
  // three groups and the value would be 2.
  EXPECT_EQ(number(a, "df"), 1.0);
  // Comparing the whole text also covers the printed label and the bootstrap interval, not just
  // the test statistic.
  EXPECT_EQ(a.result_text(), b.result_text());
}

TEST_F(Anova, GroupValuesOfOneTextAreOneGroup) {
  const Column y = Column::floats({5.5, 1, 7, 2, 30, 31, 3, 33, 12, 4});
  // Taken by type and value, these cells would form three groups: the integer 1, the text "1" and
  // the integer 2. The second column spells the same labels as texts, which makes it the result to
  // match.
  const Column mixed =
      Column::mixed({Value(std::int64_t{1}), Value(std::string("1")), Value(std::int64_t{1}), Value(std::string("1")),
                     Value(std::int64_t{2}), Value(std::int64_t{2}), Value(std::string("1")), Value(std::int64_t{2}),
                     Value(std::int64_t{2}), Value(std::int64_t{1})});
  const Column texts = Column::texts({"1", "1", "1", "1", "2", "2", "1", "2", "2", "1"});
  const AnalysisOutcome a = anova_analysis(mixed, "g", y, "y");
  const AnalysisOutcome b = anova_analysis(texts, "g", y, "y");
  ASSERT_TRUE(b.success()) << b.result_text();
  EXPECT_EQ(a.result_text(), b.result_text());
  EXPECT_EQ(number(a, "statistic"), number(b, "statistic"));
}

// The cases are a group without data, which leaves one group to test; a group with one value; and
// values that are all tied. In the last one the tie correction is 1 - (4^3 - 4) / (4^3 - 4) = 0,
// so H would be 0 / 0.
TEST_F(Kruskal, Failures) {
  struct Case {
    Column g, y;
    std::string message;
  };
  const std::vector<Case> cases{
      {Column::texts({"a", "a", "b", "b"}), Column::floats({1, 2, NaN, NaN}), "Need at least 2 groups with data."},
      {Column::texts({"a", "a", "b"}), Column::floats({1, 2, 3}), "At least one group has insufficient sample size."},
      {Column::texts({"a", "a", "b", "b"}), Column::floats({4, 4, 4, 4}),
       "No p-value. Analysis could not be performed."}};
  for (const Case& c : cases) {
    const AnalysisOutcome o = kruskal_wallis_analysis_with_pairwise(c.g, "g", c.y, "y");
    EXPECT_FALSE(o.success());
    EXPECT_EQ(o.result_text(), c.message);
    EXPECT_EQ(o.size(), KRUSKAL_WALLIS_OUTCOME_LENGTH);
  }
}

// ---------------------------------------------------------------------------------------------
// Repeated designs

struct Long {
  // The accessors return references into this table, so the object has to stay alive while they
  // are in use. They dereference the result of the lookup without a check, which makes the three
  // column names a requirement on the files loaded this way.
  Table t;
  const Column& cond() const { return *t.find("Condition"); }
  const Column& value() const { return *t.find("Value"); }
  const Column& subject() const { return *t.find("Subject"); }
};
Long long_table(const std::string& file) { return {load("stats/" + file)}; }

using Repeated = English;

// RoundingTimes violates sphericity (Mauchly p = 0.031, tools/r-reference/sphericity.R), so the
// P-value line, the verdict, the report and the power give the Greenhouse-Geisser corrected test
// (the power on its df, gg_power of tools/r-reference/k_group.R). The conditions keep the order of
// the columns (Round Out, Narrow Angle, Wide Angle) in the group lines and the pairwise rows.
TEST_F(Repeated, RoundingTimesWithSubjects) {
  // Two references are needed: one case holds F, the groups, the pairs and the power, the other
  // holds the sphericity test and the corrected p-values.
  const Long d = long_table("k_group_rounding.csv");
  const auto& e = case_where(k_ref()["repeated"], "name", "rounding");
  const auto& sph = case_where(sphericity_ref()["cases"], "name", "rounding");
  const std::string subject = "Subject";
  // The names handed over are the ones that appear in the texts and need not match the headers in
  // the file. The subject column and its name are passed by pointer, and leaving them out selects
  // pairing by row order.
  const AnalysisOutcome o = repeated_measures_anova(d.cond(), "Method", d.value(), "Time", &d.subject(), &subject);
  ASSERT_EQ(o.size(), REPEATED_ANOVA_OUTCOME_LENGTH);
  ASSERT_TRUE(o.success()) << o.result_text();
  // With 22 subjects and 3 conditions the F test has 2 and 2 * 21 = 42 degrees of freedom. The
  // Greenhouse-Geisser epsilon of 0.774 scales both, giving the 1.55 and 32.49 in the report. F
  // itself is the same with and without the correction.
  std::string want =
      "Repeated Measures ANOVA Results:\nPaired on 'Subject': 22 complete subjects.\n"
      "F-statistic: " +
      f2(num(e["F"])) + "\nP-value: " + f10(num(sph["gg_p"])) +
      " (Greenhouse-Geisser corrected)\nInterpretation: Significant\n\nSphericity:\n"
      "  - Mauchly's test: W = " +
      f4(num(sph["mauchly_w"])) + ", p = " + f10(num(sph["mauchly_p"])) +
      " (sphericity rejected)\n"
      "  - Greenhouse-Geisser: ε = " +
      f4(num(sph["gg_epsilon"])) + ", df = (" + f2(num(sph["gg_df_num"])) + ", " + f2(num(sph["gg_df_den"])) +
      "), p = " + f10(num(sph["gg_p"])) + "\n  - Huynh-Feldt: ε = " + f4(num(sph["hf_epsilon"])) + ", df = (" +
      f2(num(sph["hf_df_num"])) + ", " + f2(num(sph["hf_df_den"])) + "), p = " + f10(num(sph["hf_p"])) +
      "\n  - Uncorrected: df = (2, 42), p = " + f10(num(e["p"])) +
      "\nThe P-value and the interpretation follow the Greenhouse-Geisser correction, since Mauchly's test rejects "
      "sphericity (p < 0.05).\n\nPower Analysis:\nEffect Size: " +
      f2(num(e["effect_size"])) + "\nPower: " + f2(num(e["gg_power"])) + " (strong power)\n\nGroup Statistics:";
  for (const auto& g : e["groups"]) want += "\n" + group_line(g);
  EXPECT_EQ(o.result_text(), want);
  EXPECT_EQ(*o.report_text(),
            "A repeated measures ANOVA was conducted to compare the means of Time across the "
            "levels of Method.\nThe test yielded an F-statistic of 6.29, with p = 0.008.\nMauchly's test indicated "
            "that the assumption of sphericity was violated (W = 0.707, p = 0.031), so this p-value is "
            "Greenhouse-Geisser corrected (ε = 0.774, F(1.55, 32.49)).\nThe power of the test was 0.83, indicating "
            "strong power.");
  expect_group_stats(o, e["groups"]);
  // The text shows the power to two decimals; these lines check it, and the corrected degrees of
  // freedom it rests on, to full precision.
  EXPECT_LT(rel_err(number(o, "power"), num(e["gg_power"])), 1e-7);
  EXPECT_LT(rel_err(number(o, "power_df_num"), num(e["gg_power_df_num"])), 1e-10);
  EXPECT_LT(rel_err(number(o, "power_df_den"), num(e["gg_power_df_den"])), 1e-10);
  EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING),
            "Pairwise Comparisons (paired t-tests, Holm-Bonferroni correction):");
  const Table* pw = table_of(o, GROUPED_OUTCOME_PAIRWISE);
  ASSERT_NE(pw, nullptr);
  expect_pairwise_means(*pw, e["pairs"]);

  // The file lists each condition's subjects in the same order, so pairing by row order gives
  // the same test.
  const AnalysisOutcome by_row = repeated_measures_anova(d.cond(), "Method", d.value(), "Time");
  ASSERT_TRUE(by_row.success());
  EXPECT_NE(by_row.result_text().find(
                "\nPaired by row order (22 complete subjects) — no subject ID selected.\nF-statistic: 6.29"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(number(by_row, "statistic"), number(o, "statistic"));
}

// One of six subjects lacks a value, and the whole subject leaves the analysis, including the
// values it does have. The remaining data are too few for adequate power, so this test also
// reaches the recommendation line.
TEST_F(Repeated, MissingValueDropsTheSubjectAndPowerRecommendsSubjects) {
  const Long d = long_table("k_group_weak.csv");
  const auto& e = case_where(k_ref()["repeated"], "name", "weak");
  // The text quotes this name and not the header of the column, which is "Subject" in the file.
  const std::string subject = "id";
  const AnalysisOutcome o = repeated_measures_anova(d.cond(), "Time", d.value(), "Score", &d.subject(), &subject);
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(number(o, "subjects"), 5.0);
  EXPECT_LT(rel_err(number(o, "statistic"), num(e["F"])), 1e-9);
  EXPECT_LT(rel_err(number(o, "p"), num(e["p"])), 1e-8);
  EXPECT_LT(rel_err(number(o, "power"), num(e["power"])), 1e-7);
  EXPECT_LT(rel_err(number(o, "needed_df_den"), num(e["needed_v"])), 1e-6);
  const std::string& text = o.result_text();
  // The note counts the subjects that take part: the five complete ones, not the six seen.
  EXPECT_NE(text.find("\nPaired on 'id': 5 complete subjects. 1 subject(s) missing a condition "
                      "were excluded.\n"),
            std::string::npos)
      << text;
  // The recommendation counts subjects and not single measurements, because a new subject in this
  // design is measured under each condition.
  EXPECT_NE(text.find("\nPower: " + f2(num(e["power"])) + " (medium power)\nRecommendation: Increase sample size to ~" +
                      std::to_string(e["recommended_subjects"].get<int>()) +
                      " subjects for adequate power (>= 0.8).\n\nGroup Statistics:"),
            std::string::npos)
      << text;
  // The group statistics describe the five complete subjects, so they agree with the F test and
  // not with the raw columns.
  expect_group_stats(o, e["groups"]);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(o[GROUPED_OUTCOME_PAIRWISE]));  // p > 0.05: no table
  EXPECT_EQ(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), false);
}

TEST_F(Repeated, UnbalancedRowOrderDropsTheExtraSubject) {
  // A has six rows and B five, so row order gives five pairs and the sixth row of A has no
  // partner.
  const Column cond = Column::texts({"A", "A", "A", "A", "A", "A", "B", "B", "B", "B", "B"});
  const Column y = Column::floats({1, 2, 3, 4, 5, 6, 2.5, 2.9, 4.4, 4.6, 6.2});
  const AnalysisOutcome o = repeated_measures_anova(cond, "cond", y, "y");
  ASSERT_TRUE(o.success()) << o.result_text();
  // Cuts the text off before the F line, so that the wording of the pairing note is compared
  // exactly and the rest is ignored. With two conditions the note speaks of pairs, with three it
  // speaks of complete subjects.
  const std::string first_lines = o.result_text().substr(0, o.result_text().find("\nF-stat"));
  EXPECT_EQ(first_lines,
            "Repeated Measures ANOVA Results:\nPaired by row order (5 pairs) — no "
            "subject ID selected. 1 subject(s) missing a condition were excluded.");
  EXPECT_EQ(number(o, "subjects"), 5.0);
  const auto& gs = *outcome_item<std::vector<GroupStat>>(o, GROUPED_OUTCOME_STATISTICS);
  EXPECT_EQ(gs[0].n, 5);  // A's sixth row took no part
  // The mean of 1 to 5 is 3; with the sixth value it would be 3.5.
  EXPECT_DOUBLE_EQ(gs[0].mean, 3.0);
  // Friedman has to exclude the same incomplete subject and say so in the same words.
  const AnalysisOutcome f = friedman_test_analysis(cond, "cond", y, "y");
  ASSERT_TRUE(f.success()) << f.result_text();
  EXPECT_NE(f.result_text().find("1 subject(s) missing a condition were excluded."), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Sphericity (reference values: tools/r-reference/sphericity.R, summary(car::Anova(lm(Y ~ 1), idata,
// idesign = ~cond, type = 3), multivariate = FALSE))

// Long columns of a wide design: one condition label, value and subject ("s1", "s2", ...) per cell.
struct LongDesign {
  // The three columns run in parallel, so entry i of each belongs to the same measurement.
  Column cond, value, subject;
};
// Turns rows of subjects into long columns, one condition after the other. Each inner vector is
// one subject and needs a value for each condition, since it is indexed without a check. For 16
// subjects and 5 conditions this makes 80 entries, and "s1" stands at 0, 16, 32, 48 and 64.
LongDesign long_design(const std::vector<std::string>& conditions, const std::vector<std::vector<double>>& rows) {
  std::vector<std::string> cond, subject;
  std::vector<double> y;
  for (std::size_t j = 0; j < conditions.size(); ++j)
    for (std::size_t i = 0; i < rows.size(); ++i) {
      cond.push_back(conditions[j]);
      subject.push_back("s" + std::to_string(i + 1));
      y.push_back(rows[i][j]);
    }
  return {Column::texts(cond), Column::floats(y), Column::texts(subject)};
}
// Does the same for a reference case that carries its own condition names and raw data, so that
// such a case needs no CSV file.
LongDesign long_design(const nlohmann::json& c) {
  return long_design(c["conditions"].get<std::vector<std::string>>(),
                     c["data"].get<std::vector<std::vector<double>>>());
}
// Runs a long design with fixed names for condition, value and subject. The tests that use it look
// at the statistics and the sphericity wording, where these names play no part.
AnalysisOutcome run_design(const LongDesign& d) {
  const std::string subject = "id";
  return repeated_measures_anova(d.cond, "Phase", d.value, "Score", &d.subject, &subject);
}

// OBrienKaiser's pre.1-5 as the data set holds them: Mauchly's test rejects sphericity, and the
// corrected p (0.0070) stands where the F test alone gives 0.000583.
TEST_F(Repeated, OBrienKaiserFollowsTheGreenhouseGeisserCorrection) {
  const Table ok = load("datasets/OBrienKaiser.csv");
  const std::vector<std::string> phases{"pre.1", "pre.2", "pre.3", "pre.4", "pre.5"};
  // The outer vector gets one entry per subject and the loop then appends one phase at a time, so
  // the values of a row end up in the order of the phase names.
  std::vector<std::vector<double>> rows(ok.rows());
  for (const auto& phase : phases) {
    const Column* c = ok.find(phase);
    ASSERT_NE(c, nullptr) << phase;
    for (std::size_t i = 0; i < ok.rows(); ++i) rows[i].push_back(c->as_double(i));
  }
  const AnalysisOutcome o = run_design(long_design(phases, rows));
  ASSERT_TRUE(o.success()) << o.result_text();
  const auto& r = case_where(sphericity_ref()["cases"], "name", "obrien_kaiser_pre");

  // Maps the outcome's keys to the reference fields. The plain "p" is the one that stands after
  // the correction and is compared with "gg_p", while the uncorrected p is kept under
  // "anova_table.condition.p".
  const std::vector<std::pair<std::string, std::string>> keys{
      {"statistic", "F"},
      {"anova_table.condition.p", "p"},
      {"p", "gg_p"},
      {"sphericity.mauchly.w", "mauchly_w"},
      {"sphericity.mauchly.p", "mauchly_p"},
      {"sphericity.greenhouse_geisser.epsilon", "gg_epsilon"},
      {"sphericity.greenhouse_geisser.df_num", "gg_df_num"},
      {"sphericity.greenhouse_geisser.df_den", "gg_df_den"},
      {"sphericity.greenhouse_geisser.p", "gg_p"},
      {"sphericity.huynh_feldt.epsilon", "hf_epsilon"},
      {"sphericity.huynh_feldt.epsilon_estimate", "hf_estimate"},
      {"sphericity.huynh_feldt.df_num", "hf_df_num"},
      {"sphericity.huynh_feldt.df_den", "hf_df_den"},
      {"sphericity.huynh_feldt.p", "hf_p"}};
  for (const auto& [key, ref] : keys) EXPECT_LT(rel_err(number(o, key), num(r[ref])), 1e-8) << key;
  EXPECT_EQ(number(o, "sphericity.tested"), 1.0);
  EXPECT_EQ(number(o, "sphericity.corrected"), 1.0);
  // The correction leaves these two untouched: 5 conditions and 16 subjects give 4 and 4 * 15 =
  // 60. The corrected pair has its own keys, here 4 * 0.5225 = 2.09 and 60 * 0.5225 = 31.35.
  EXPECT_EQ(number(o, "df_num"), 4.0);  // the F test's own degrees of freedom
  EXPECT_EQ(number(o, "df_den"), 60.0);
  EXPECT_EQ(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), true);

  const std::string& text = o.result_text();
  // The lines are written out with their digits and not built from the reference, so this also
  // pins the rounding: four decimals for W and epsilon, two for the degrees of freedom and ten for
  // p.
  for (const std::string line : {"P-value: 0.0070340054 (Greenhouse-Geisser corrected)", "Interpretation: Significant",
                                 "  - Mauchly's test: W = 0.1184, p = 0.0008200605 (sphericity rejected)",
                                 "  - Greenhouse-Geisser: ε = 0.5225, df = (2.09, 31.35), p = 0.0070340054",
                                 "  - Huynh-Feldt: ε = 0.6089, df = (2.44, 36.53), p = 0.0044531599",
                                 "  - Uncorrected: df = (4, 60), p = 0.0005829872"})
    EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
  EXPECT_NE(o.report_text()->find("with p = 0.007.\nMauchly's test indicated that the assumption of sphericity was "
                                  "violated (W = 0.118, p < 0.001), so this p-value is Greenhouse-Geisser corrected "
                                  "(ε = 0.523, F(2.09, 31.35)).\nThe power"),
            std::string::npos)
      << *o.report_text();
}

// Which test stands decides the verdict, the interpretation, the pairwise stage and the report.
// "crossing": the F test's p is 0.039, the corrected one 0.058; "holding": Mauchly's p 0.96, and
// Huynh-Feldt's estimate 1.145 is capped; "too_few_subjects": 3 subjects, 5 conditions.
TEST_F(Repeated, TheTestThatStandsDecidesVerdictAndPairs) {
  struct Case {
    const char* name;
    const char* standing;  // the reference key of the p that stands
    const char* closing;   // the last line of the sphericity block
    const char* report;    // the report's sentence on sphericity
    bool verdict;
  };
  // The cases cover the three outcomes of the check: sphericity rejected, not rejected, and not
  // testable. In the first, both p-values matter, because 0.039 alone would be significant and
  // 0.058 is not, so a verdict taken from the uncorrected test would be caught.
  const std::vector<Case> cases{
      {"crossing", "gg_p",
       "The P-value and the interpretation follow the Greenhouse-Geisser correction, since Mauchly's test rejects "
       "sphericity (p < 0.05).",
       "with p = 0.058.\nMauchly's test indicated that the assumption of sphericity was violated (W = 0.574, p = "
       "0.021), so this p-value is Greenhouse-Geisser corrected (ε = 0.701, F(1.40, 21.04)).\n",
       false},
      {"holding", "p", "The uncorrected F test stands, since Mauchly's test does not reject sphericity (p >= 0.05).",
       "with p = 0.044.\nMauchly's test did not indicate a violation of sphericity (W = 0.994, p = 0.958), so the F "
       "test was not corrected (Greenhouse-Geisser ε = 0.994).\n",
       true},
      {"too_few_subjects", "p", "The uncorrected F test is reported, without a check of sphericity.",
       "with p = 0.691.\nSphericity could not be tested with these data (it needs at least as many subjects as "
       "conditions), so the F test was not corrected.\n",
       false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& r = case_where(sphericity_ref()["cases"], "name", c.name);
    const AnalysisOutcome o = run_design(long_design(r));
    ASSERT_TRUE(o.success()) << o.result_text();
    // Picks the p-value that has to stand in this case, either the corrected or the uncorrected
    // one, from the reference.
    const double p = num(r[c.standing]);
    EXPECT_LT(rel_err(number(o, "p"), p), 1e-8);
    EXPECT_EQ(*outcome_item<bool>(o, GROUPED_OUTCOME_VERDICT), c.verdict);
    // The pairwise table is present exactly when the verdict is significant, so both must be
    // decided from the same p-value.
    EXPECT_EQ(std::holds_alternative<Table>(o[GROUPED_OUTCOME_PAIRWISE]), c.verdict);
    const bool corrected = std::string(c.standing) == "gg_p";
    EXPECT_EQ(number(o, "sphericity.corrected"), corrected ? 1.0 : 0.0);
    const std::string& text = o.result_text();
    EXPECT_TRUE(has_line(text, "P-value: " + f10(p) + (corrected ? " (Greenhouse-Geisser corrected)" : ""))) << text;
    EXPECT_TRUE(has_line(text, std::string("Interpretation: ") + (c.verdict ? "Significant" : "Not Significant")))
        << text;
    EXPECT_TRUE(has_line(text, c.closing)) << text;
    EXPECT_NE(o.report_text()->find(c.report), std::string::npos) << *o.report_text();
  }
  // The Huynh-Feldt estimate can exceed 1, but the factor it is used as is capped. At 1 the
  // degrees of freedom stay at 2 and 30, and p equals that of the uncorrected F test.
  const AnalysisOutcome holding = run_design(long_design(case_where(sphericity_ref()["cases"], "name", "holding")));
  EXPECT_TRUE(has_line(holding.result_text(),
                       "  - Huynh-Feldt: ε = 1 (estimate 1.1453, capped at 1), df = (2.00, 30.00), p = 0.0439571176"))
      << holding.result_text();
  // The extra line with the uncorrected test is left out here, as the P-value line already shows
  // that test.
  EXPECT_EQ(holding.result_text().find("Uncorrected"), std::string::npos);
  const AnalysisOutcome few =
      run_design(long_design(case_where(sphericity_ref()["cases"], "name", "too_few_subjects")));
  // Five conditions leave four independent differences per subject, and three subjects give a
  // covariance matrix of rank 2 at most. Its determinant is zero, so Mauchly's W says nothing. The
  // flag is present and 0, while the p-value has no key at all.
  EXPECT_EQ(number(few, "sphericity.tested"), 0.0);
  EXPECT_EQ(few.numbers.find("sphericity.mauchly.p"), nullptr);
  EXPECT_TRUE(has_line(few.result_text(),
                       "  - Mauchly's test: cannot be computed (it needs at least as many subjects as conditions)"))
      << few.result_text();
}

// Two conditions always meet sphericity: the result and the report say nothing of it.
TEST_F(Repeated, TwoConditionsAddNothingAboutSphericity) {
  const auto& r = case_where(sphericity_ref()["cases"], "name", "obrien_kaiser_pre");
  std::vector<std::vector<double>> rows;
  // Takes the first and third phase of a case whose five phases do violate sphericity, so the
  // silence checked below comes from having two conditions and not from well-behaved data.
  for (const auto& row : r["data"]) rows.push_back({num(row[0]), num(row[2])});
  const AnalysisOutcome o = run_design(long_design({"pre.1", "pre.3"}, rows));
  ASSERT_TRUE(o.success()) << o.result_text();
  // Leaving out the first letter lets one search find the word both capitalised and in lower case.
  EXPECT_EQ(o.result_text().find("phericity"), std::string::npos) << o.result_text();
  EXPECT_EQ(o.report_text()->find("phericity"), std::string::npos) << *o.report_text();
  // With two conditions there is a single difference per subject and nothing to compare, so even
  // the "tested" flag is missing. A value of 0 is kept for data where the check applies but cannot
  // be computed.
  EXPECT_EQ(o.numbers.find("sphericity.tested"), nullptr);
  EXPECT_NE(o.report_text()->find("with p < 0.001.\nThe power"), std::string::npos) << *o.report_text();
}

// Uses plain TEST with a language guard of its own, where the neighbouring tests use the English
// fixture. The guard is a named local so that it lasts through the run and the checks.
TEST(RepeatedGerman, SphericityIsWordedInGerman) {
  LanguageGuard german("de");
  const AnalysisOutcome o = run_design(long_design(case_where(sphericity_ref()["cases"], "name", "crossing")));
  ASSERT_TRUE(o.success()) << o.result_text();
  const std::string& text = o.result_text();
  // The wording is translated, but the numbers keep the decimal point and the same number of
  // digits as in English.
  for (const std::string line :
       {"p-Wert: 0.0584527482 (nach Greenhouse-Geisser korrigiert)",
        "Sphärizität:", "  - Mauchly-Test: W = 0.5739, p = 0.0205096939 (Sphärizität verworfen)",
        "  - Unkorrigiert: df = (2, 30), p = 0.0390330472",
        "p-Wert und Interpretation folgen der Greenhouse-Geisser-Korrektur, da der Mauchly-Test die Sphärizität "
        "verwirft (p < 0.05)."})
    EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
  EXPECT_NE(o.report_text()->find("\nDer Mauchly-Test zeigte eine Verletzung der Sphärizitätsannahme (W = 0.574, p = "
                                  "0.021), daher ist dieser p-Wert nach Greenhouse-Geisser korrigiert (ε = 0.701, "
                                  "F(1.40, 21.04)).\n"),
            std::string::npos)
      << *o.report_text();
}

// Separates two kinds of failure: data that allow no test give an unsuccessful outcome with a
// message, while a contradictory design throws.
TEST_F(Repeated, FailuresAndRaisedErrors) {
  const Column one = Column::texts({"A", "A", "A"});
  const Column y3 = Column::floats({1, 2, 3});
  EXPECT_EQ(repeated_measures_anova(one, "c", y3, "y").result_text(), "Need at least 2 groups.");
  EXPECT_EQ(friedman_test_analysis(one, "c", y3, "y").result_text(), "Need at least two conditions for Friedman test.");
  // One subject only: no residual degrees of freedom.
  const Column two = Column::texts({"A", "B"});
  // One subject under two conditions leaves (1 - 1) * (2 - 1) = 0 residual degrees of freedom.
  const AnalysisOutcome single = repeated_measures_anova(two, "c", Column::floats({1, 2}), "y");
  EXPECT_FALSE(single.success());
  // A result of 0 from this search means that the text starts with the prefix. The rest of the
  // message is left open.
  EXPECT_EQ(single.result_text().rfind("Error in ANOVA: ", 0), 0u) << single.result_text();
  // Every subject tied across the conditions: Friedman has no statistic.
  const Column cond = Column::texts({"A", "A", "A", "B", "B", "B"});
  // Each subject has the same value under A and B, so there is no ranking within a subject,
  // although the subjects differ from one another.
  const Column tied = Column::floats({1, 2, 3, 1, 2, 3});
  const AnalysisOutcome f = friedman_test_analysis(cond, "c", tied, "y");
  EXPECT_FALSE(f.success());
  EXPECT_EQ(f.size(), FRIEDMAN_OUTCOME_LENGTH);
  EXPECT_EQ(f.result_text().rfind("Friedman test failed: ", 0), 0u) << f.result_text();
  // No spread at all: no p-value rather than a verdict.
  const AnalysisOutcome flat = repeated_measures_anova(cond, "c", Column::floats({5, 5, 5, 5, 5, 5}), "y");
  // Unlike the single subject above, this design has residual degrees of freedom, but the values
  // have no variation, so the message is the general one about the missing p-value.
  EXPECT_EQ(flat.result_text(), "No p-value. Analysis could not be performed.");
  // A subject twice in one condition is a design error, raised for the analysis to show.
  const Column subj = Column::texts({"s1", "s1", "s2", "s1", "s2", "s3"});
  const std::string sname = "Subject";
  EXPECT_THROW(repeated_measures_anova(cond, "c", tied, "y", &subj, &sname), AnalysisInputError);
  // Written as try and catch because the message is inspected as well; it has to name the repeated
  // subject as an example. The explicit failure reports a call that returns without throwing.
  try {
    friedman_test_analysis(cond, "c", tied, "y", &subj, &sname);
    ADD_FAILURE() << "no error raised";
  } catch (const AnalysisInputError& err) {
    EXPECT_NE(std::string(err.what()).find("(for example 's1')"), std::string::npos) << err.what();
  }
}

TEST_F(Repeated, FriedmanRoundingTimes) {
  const Long d = long_table("k_group_rounding.csv");
  const auto& e = case_where(k_ref()["friedman"], "name", "rounding");
  const std::string subject = "Subject";
  const AnalysisOutcome o = friedman_test_analysis(d.cond(), "Method", d.value(), "Time", &d.subject(), &subject);
  ASSERT_EQ(o.size(), FRIEDMAN_OUTCOME_LENGTH);
  ASSERT_TRUE(o.success()) << o.result_text();
  std::string want =
      "Friedman Test Results:\nPaired on 'Subject': 22 complete subjects.\n"
      "Chi-square statistic: " +
      f2(num(e["statistic"])) + "\nP-value: " + f10(num(e["p"])) + "\nInterpretation: Significant\n\nGroup Statistics:";
  // Friedman works on ranks, but its group lines still show mean, standard deviation and interval,
  // so the shared line builder fits here too.
  for (const auto& g : e["groups"]) want += "\n" + group_line(g);
  EXPECT_EQ(o.result_text(), want);
  EXPECT_EQ(*o.report_text(),
            "A Friedman test was conducted to evaluate differences in Time across levels of "
            "Method.\nThe test produced a chi-square statistic of 11.14 with p = 0.004.\nThis "
            "suggests a significant difference among the conditions.");
  expect_group_stats(o, e["groups"]);
  EXPECT_EQ(*outcome_item<std::string>(o, GROUPED_OUTCOME_PAIRWISE_HEADING),
            "Pairwise Comparisons (Wilcoxon signed-rank, Holm-Bonferroni correction):");
  const Table* pw = table_of(o, GROUPED_OUTCOME_PAIRWISE);
  ASSERT_NE(pw, nullptr);
  // The table keeps the raw p-value next to the adjusted one and has no difference or interval
  // columns, so the shared check for mean tables cannot be used.
  EXPECT_EQ(pw->column_labels(), (std::vector<std::string>{"Group1", "Group2", "Raw P", "P-Value"}));
  ASSERT_EQ(pw->rows(), e["pairs"].size());
  for (std::size_t r = 0; r < pw->rows(); ++r) {
    const auto& p = e["pairs"][r];
    EXPECT_EQ(cell_text(*pw, r, "Group1"), p["group1"].get<std::string>());
    EXPECT_EQ(cell_text(*pw, r, "Group2"), p["group2"].get<std::string>());
    EXPECT_LT(rel_err(cell_number(*pw, r, "Raw P"), num(p["raw_p"])), 1e-8);
    EXPECT_LT(rel_err(cell_number(*pw, r, "P-Value"), num(p["p_adjusted"])), 1e-8);
  }
}

// One pair of conditions has no Wilcoxon p-value in the reference. The analysis still succeeds,
// and the pair keeps its row with both p-values missing.
TEST_F(Repeated, FriedmanPairWithoutWilcoxonIsLeftMissing) {
  const Long d = long_table("k_group_same_pair.csv");
  const auto& e = case_where(k_ref()["friedman"], "name", "same_pair");
  const std::string subject = "Subject";
  const AnalysisOutcome o = friedman_test_analysis(d.cond(), "Dose", d.value(), "Level", &d.subject(), &subject);
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_LT(rel_err(number(o, "statistic"), num(e["statistic"])), 1e-12);
  // Integer conditions are ordered as numbers.
  const auto& gs = *outcome_item<std::vector<GroupStat>>(o, GROUPED_OUTCOME_STATISTICS);
  ASSERT_EQ(gs.size(), 3u);
  // Here the order is 1, 2, 10, by number. The one-way ANOVA lists the same kind of labels as "1",
  // "10", "2".
  EXPECT_EQ(gs[0].group, "1");
  EXPECT_EQ(gs[1].group, "2");
  EXPECT_EQ(gs[2].group, "10");
  const Table* pw = table_of(o, GROUPED_OUTCOME_PAIRWISE);
  ASSERT_NE(pw, nullptr);
  ASSERT_EQ(pw->rows(), 3u);
  for (std::size_t r = 0; r < 3; ++r) {
    const auto& p = e["pairs"][r];
    EXPECT_EQ(cell_text(*pw, r, "Group1"), p["group1"].get<std::string>());
    EXPECT_EQ(cell_text(*pw, r, "Group2"), p["group2"].get<std::string>());
    if (p["raw_p"].is_null()) {
      // Both cells have to be missing: an adjusted value without a raw one would suggest a test
      // that did not take place.
      EXPECT_TRUE(pw->find("Raw P")->is_na(r));
      EXPECT_TRUE(pw->find("P-Value")->is_na(r));
    } else {
      // Holm among the two pairs that could be tested (m = 2, not 3).
      EXPECT_LT(rel_err(cell_number(*pw, r, "Raw P"), num(p["raw_p"])), 1e-12);
      // Holm multiplies the smaller of two p-values by 2 and the larger by 1, then keeps them from
      // decreasing. Counting the untestable pair would start at 3 and make the smallest adjusted p
      // too large.
      EXPECT_LT(rel_err(cell_number(*pw, r, "P-Value"), num(p["p_adjusted"])), 1e-12);
    }
  }
  // Names the missing row outright, so the test still covers this case if the reference were to
  // lose its null entry.
  EXPECT_TRUE(pw->find("Raw P")->is_na(0));
}

// Five subjects, of whom s1, s2 and s3 have all three conditions and s4 and s5 one each missing:
// both repeated designs run on three subjects, and their notes count three, not the five seen.
TEST_F(Repeated, ThePairingNoteCountsTheCompleteSubjects) {
  // s4 has no C and s5 has no A. Without the exclusion the conditions would hold 4, 5 and 4
  // values, which is what the check for n = 3 at the end would reveal.
  const Column cond = Column::texts({"A", "B", "C", "A", "B", "C", "A", "B", "C", "A", "B", "B", "C"});
  const Column y = Column::floats({1.0, 2.1, 2.9, 1.4, 2.0, 3.6, 0.8, 2.6, 3.1, 1.1, 2.2, 1.9, 3.0});
  const Column subj = Column::texts({"s1", "s1", "s1", "s2", "s2", "s2", "s3", "s3", "s3", "s4", "s4", "s5", "s5"});
  const std::string id = "id";
  const std::string note = "\nPaired on 'id': 3 complete subjects. 2 subject(s) missing a condition were excluded.\n";
  // Both outcomes are built before the loop starts and live until it ends, so the references into
  // them stay valid in the body.
  for (const AnalysisOutcome& o : {repeated_measures_anova(cond, "cond", y, "y", &subj, &id),
                                   friedman_test_analysis(cond, "cond", y, "y", &subj, &id)}) {
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_NE(o.result_text().find(note), std::string::npos) << o.result_text();
    const auto& gs = *outcome_item<std::vector<GroupStat>>(o, GROUPED_OUTCOME_STATISTICS);
    for (const GroupStat& g : gs) EXPECT_EQ(g.n, 3) << g.group;
  }
}

}  // namespace
