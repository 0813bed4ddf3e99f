// The four correlation analyses: exact texts on R's data sets, numbers against R
// (tests/data/stats/correlation_reference.json, from tools/r-reference/correlation.R), the
// failure messages, and the wording rules at their boundaries.
#include "analysis/correlation_analyses.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../stats/reference.h"
#include "analysis/correlation_outcome.h"
#include "analysis_test_support.h"
#include "core/fileloader.h"
#include "core/language.h"
#include "core/log.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {

// The document is handed out by reference, and the loops below and the entry held in the outlier
// test keep pointing into it, so the object behind `test_data::reference` has to outlive every
// such use.
const nlohmann::json& reference() { return test_data::reference("correlation_reference.json"); }

using test_data::col;
using test_data::dataset;

}  // namespace

// ---- exact texts on real data -----------------------------------------------------------

TEST(CorrelationTexts, PearsonOnMtcars) {
  // Result and report texts follow the interface language, so a test that compares whole texts
  // sets it to English before it runs the analysis.
  LanguageGuard en("en");
  const AnalysisOutcome o = pearson_correlation(col("mtcars", "mpg"), "mpg", col("mtcars", "wt"), "wt");
  ASSERT_TRUE(o.success()) << o.result_text();
  // The coefficient is shown with two decimals and p with ten: p is about 1.3e-10 here, which
  // leaves a single 1 in the tenth place.
  EXPECT_EQ(o.result_text(),
            "Pearson Correlation Results:\n"
            "N: 32\n"
            "Correlation Coefficient (r): -0.87\n"
            "P-value: 0.0000000001\n"
            "Interpretation: Significant\n"
            "\n"
            "Power Analysis:\n"
            "Power: 1.00 (strong power)\n");
  // A refused or failed analysis has no report and gives a null pointer, so this stops the test
  // before the pointer is dereferenced below.
  ASSERT_NE(o.report_text(), nullptr);
  // The report rounds p differently from the result text: below 0.001 it writes "p < 0.001",
  // otherwise three decimals, as in "p = 0.617" in the Spearman test that follows.
  EXPECT_EQ(*o.report_text(),
            "A Pearson correlation analysis was conducted to evaluate the relationship between mpg "
            "and wt. The analysis yielded a correlation coefficient of -0.87 with p < 0.001. The "
            "result was statistically significant. The power of the test was 1.00, indicating "
            "strong power.");
  // The significance value is 1 for a significant result and 0 for one that is not.
  EXPECT_EQ(significance(o).value(), 1);
}

// A weak correlation: power 0.08, and 928 needed for 0.8 power, 896 more than the 32 at hand.
TEST(CorrelationTexts, SpearmanOnMtcarsWithRecommendation) {
  LanguageGuard en("en");
  const AnalysisOutcome o = spearman_correlation(col("mtcars", "drat"), "drat", col("mtcars", "qsec"), "qsec");
  ASSERT_TRUE(o.success()) << o.result_text();
  // Power under 0.8 adds a recommendation as the last line; the Pearson text above, with power
  // 1.00, ends at the power line.
  EXPECT_EQ(o.result_text(),
            "Spearman Correlation Results:\n"
            "N: 32\n"
            "Correlation Coefficient (rho): 0.09\n"
            "P-value: 0.6170251388\n"
            "Interpretation: Not Significant\n"
            "\n"
            "Power Analysis:\n"
            "Power: 0.08 (weak power)\n"
            "Recommendation: Increase the sample size by approximately 896 for adequate power (>= 0.8).\n");
  EXPECT_EQ(*o.report_text(),
            "A Spearman correlation analysis was conducted to evaluate the relationship between drat "
            "and qsec. The analysis yielded a correlation coefficient of 0.09 with p = 0.617. The "
            "result was not statistically significant. The power of the test was 0.08, indicating "
            "weak power.");
  EXPECT_EQ(significance(o).value(), 0);
  EXPECT_EQ(number(o, "additional_n"), 896.0);
}

// Covariates are passed as pointers to columns with a parallel list of names. The columns enter
// the calculation, while the names appear in the heading and in the report, so both lists need the
// same order.
TEST(CorrelationTexts, PartialPearsonOnMtcars) {
  LanguageGuard en("en");
  const AnalysisOutcome o = pearson_partial_correlation(col("mtcars", "mpg"), "mpg", col("mtcars", "wt"), "wt",
                                                        {&col("mtcars", "hp")}, {"hp"});
  ASSERT_TRUE(o.success()) << o.result_text();
  // The same p of about 1.1e-6 is written out to ten decimals here and as "p < 0.001" in the
  // report below.
  EXPECT_EQ(o.result_text(),
            "Partial Pearson Correlation Results (controlling for hp):\n"
            "N: 32\n"
            "Partial Correlation Coefficient (r): -0.75\n"
            "P-value: 0.0000011196\n"
            "Interpretation: Significant\n"
            "\n"
            "Power Analysis:\n"
            "Power: 1.00 (strong power)\n");
  EXPECT_EQ(*o.report_text(),
            "A partial Pearson correlation analysis was conducted between mpg and wt, controlling "
            "for hp. The correlation was -0.75 with p < 0.001. The result was statistically "
            "significant. The power was 1.00, indicating strong power.");
}

// Two covariates: power is computed at 32 - 2 = 30; the 105 needed plus the 2 rows the
// covariates cost, minus the 32 at hand, is 75.
TEST(CorrelationTexts, PartialSpearmanOnMtcarsWithTwoCovariates) {
  LanguageGuard en("en");
  const AnalysisOutcome o = spearman_partial_correlation(col("mtcars", "mpg"), "mpg", col("mtcars", "disp"), "disp",
                                                         {&col("mtcars", "hp"), &col("mtcars", "wt")}, {"hp", "wt"});
  ASSERT_TRUE(o.success()) << o.result_text();
  // The heading joins the covariate names with a comma and a space. The coefficient is labelled ρ
  // in the partial form but "rho" in the plain Spearman text, so the two labels can't be shared
  // without changing one of the texts.
  EXPECT_EQ(o.result_text(),
            "Partial Spearman Correlation Results (controlling for hp, wt):\n"
            "N: 32\n"
            "Partial Spearman Coefficient (ρ): -0.27\n"
            "P-value: 0.1482048825\n"
            "Interpretation: Not Significant\n"
            "\n"
            "Power Analysis:\n"
            "Power: 0.30 (weak power)\n"
            "Recommendation: Increase the sample size by approximately 75 for adequate power (>= 0.8).\n");
  EXPECT_EQ(*o.report_text(),
            "A partial Spearman correlation analysis was conducted between mpg and disp, controlling "
            "for hp, wt. The ranked correlation was -0.27 with p = 0.148. The result was not "
            "statistically significant. The power was 0.30, indicating weak power.");
  EXPECT_EQ(number(o, "effective_n"), 30.0);
  EXPECT_EQ(number(o, "additional_n"), 75.0);
}

// Texts follow the interface language; failure messages stay English.
TEST(CorrelationTexts, GermanTextsEnglishFailures) {
  LanguageGuard de("de");
  const AnalysisOutcome o = pearson_correlation(col("mtcars", "mpg"), "mpg", col("mtcars", "wt"), "wt");
  ASSERT_TRUE(o.success());
  // Comparing just the part before the first newline checks the translated heading without tying
  // the test to the whole German text.
  EXPECT_EQ(o.result_text().substr(0, o.result_text().find('\n')), "Ergebnisse der Pearson-Korrelation:");
  // Numbers keep the decimal point in German: -0.87, not -0,87.
  EXPECT_NE(o.result_text().find("Korrelationskoeffizient (r): -0.87\n"), std::string::npos);
  const Column constant = floats({2, 2, 2, 2});
  // The German guard is still in force here, so this shows that the refusal keeps its English
  // wording whatever the interface language.
  expect_refusal(pearson_correlation(constant, "a", floats({1, 2, 3, 4}), "b"), CORRELATION_OUTCOME_LENGTH,
                 "No p-value. Analysis could not be performed.");
}

// ---- numbers against R --------------------------------------------------------------------

TEST(CorrelationNumbers, PlainTestsMatchR) {
  for (const auto& e : reference()["plain"]) {
    const std::string label = e["label"];
    // This entry describes a column that is first cut down from airquality, so its label can't be
    // used to fetch the data here. `PairsByRowLabelAfterOutlierRemoval` builds that column and
    // checks the entry.
    if (label == "airquality_trimmed") continue;
    // The R call is attached to every failure inside this pass, which tells which reference entry
    // failed and how to repeat it in R.
    SCOPED_TRACE(e["pearson_call"].get<std::string>());
    const Column& x = col(label, e["x"]);
    const Column& y = col(label, e["y"]);
    const AnalysisOutcome p = pearson_correlation(x, e["x"], y, e["y"]);
    ASSERT_TRUE(p.success()) << p.result_text();
    expect_near(number(p, "r"), num(e["pearson_r"]), 1e-9, "r");
    // p gets a bound of 1e-8, ten times wider than the 1e-9 used for r, t and power.
    expect_near(number(p, "p"), num(e["pearson_p"]), 1e-8, "p");
    expect_near(number(p, "t"), num(e["pearson_t"]), 1e-9, "t");
    EXPECT_EQ(number(p, "n"), num(e["n"]));
    expect_near(number(p, "power"), num(e["pearson_power"]), 1e-9, "power");
    ASSERT_TRUE(significance(p).p().has_value());
    // `p()`, `raw_p()` and the number "p" have to be the same double, so they are compared
    // exactly: a single test gets no adjustment, and no rounding for display may leak into the
    // stored value.
    EXPECT_EQ(*significance(p).p(), number(p, "p"));
    EXPECT_EQ(*significance(p).raw_p(), number(p, "p"));

    const AnalysisOutcome s = spearman_correlation(x, e["x"], y, e["y"]);
    ASSERT_TRUE(s.success()) << s.result_text();
    expect_near(number(s, "r"), num(e["spearman_rho"]), 1e-9, "rho");
    expect_near(number(s, "p"), num(e["spearman_p"]), 1e-8, "p");
    expect_near(number(s, "power"), num(e["spearman_power"]), 1e-9, "power");
    // Not every outcome carries a needed size. `find` gives a null pointer for an absent number,
    // so the comparison with R is made just where there is one.
    if (s.numbers.find("needed_n")) {
      EXPECT_EQ(number(s, "needed_n"), num(e["spearman_needed"]));
    }
  }
}

// Both partial forms run through one loop. Each reference entry names its columns, its covariates
// and which of the two functions to call, so a new case needs an entry in the JSON and no code
// here.
TEST(CorrelationNumbers, PartialTestsMatchR) {
  for (const auto& e : reference()["partial"]) {
    SCOPED_TRACE(e["call"].get<std::string>() + " on " + e["label"].get<std::string>());
    const std::string label = e["label"];
    std::vector<const Column*> covs;
    std::vector<std::string> names;
    for (const auto& c : e["covariates"]) {
      // The address of the column is stored, not a copy, so what `col` returns must stay valid
      // while further columns are fetched and until the analysis has run.
      covs.push_back(&col(label, c));
      names.push_back(c);
    }
    // The two partial functions share one signature, so the conditional can yield a plain function
    // pointer. Giving one of them a different parameter list would stop this line from compiling.
    const auto fn = e["spearman"].get<bool>() ? spearman_partial_correlation : pearson_partial_correlation;
    const AnalysisOutcome o = fn(col(label, e["x"]), e["x"], col(label, e["y"]), e["y"], covs, names);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(e["n"]));
    EXPECT_EQ(number(o, "k"), num(e["k"]));
    // Each covariate costs one degree of freedom beyond the two of a plain correlation: df = n - 2
    // - k, so 32 rows with two covariates leave 28.
    EXPECT_EQ(number(o, "df"), num(e["df"]));
    expect_near(number(o, "r"), num(e["r"]), 1e-9, "r");
    expect_near(number(o, "t"), num(e["t"]), 1e-9, "t");
    expect_near(number(o, "p"), num(e["p"]), 1e-8, "p");
    expect_near(number(o, "power"), num(e["power"]), 1e-9, "power");
    if (o.numbers.find("needed_n")) {
      EXPECT_EQ(number(o, "needed_n"), num(e["needed"]));
      // The needed size is counted in effective observations, so the k rows that the covariates
      // cost are added before the rows at hand are taken off: 105 + 2 - 32 = 75. The floor at 0
      // keeps the advice from turning negative when there are already enough rows.
      EXPECT_EQ(number(o, "additional_n"), std::max(0.0, num(e["needed"]) + num(e["k"]) - num(e["n"])));
    }
  }
}

// Ozone after its values above 100 were removed as outliers, paired with a Temp column whose
// rows are stored in reverse order: the pairs are the row labels present in both.
TEST(CorrelationNumbers, PairsByRowLabelAfterOutlierRemoval) {
  // The trimmed entry is expected to be the last of the "plain" list. The label check on the next
  // line stops the test if an entry is ever appended after it.
  const auto& e = reference()["plain"].back();
  ASSERT_EQ(e["label"], "airquality_trimmed");
  const Column& ozone = col("airquality", "Ozone");
  std::vector<std::uint8_t> keep(ozone.size());
  // Missing cells stay in the column, so this step removes nothing but the values above 100 and
  // the pairing itself has to leave out the rows without a measurement.
  for (std::size_t i = 0; i < ozone.size(); ++i) keep[i] = ozone.is_na(i) || ozone.as_double(i) <= 100.0;
  const Column trimmed = ozone.filter(keep);
  // If the filter removed nothing, the rows of both columns would still correspond one to one by
  // count, and the test would say little about pairing after a removal.
  ASSERT_LT(trimmed.size(), ozone.size());

  const Column& temp = col("airquality", "Temp");
  std::vector<double> rev;
  std::vector<std::int64_t> labels;
  // The condition compares before it decrements, so the unsigned index runs from size - 1 down to
  // 0 and the loop ends without using a wrapped value.
  for (std::size_t i = temp.size(); i-- > 0;) {
    rev.push_back(temp.as_double(i));
    // Each value keeps its original position, counted from 0, as its label. The last row is
    // therefore stored first but still labelled size - 1, and matching by storage position would
    // pair the wrong days.
    labels.push_back(static_cast<std::int64_t>(i));
  }
  Column temp_rev = Column::floats(rev);
  temp_rev.set_row_labels(std::make_shared<const Column>(Column::ints(labels)));

  const AnalysisOutcome o = pearson_correlation(trimmed, "Ozone", temp_rev, "Temp");
  ASSERT_TRUE(o.success()) << o.result_text();
  // Of the 153 days 116 have an Ozone value, and 7 of these lie above 100, which leaves the 109
  // pairs that the text check below also expects.
  EXPECT_EQ(number(o, "n"), num(e["n"]));
  expect_near(number(o, "r"), num(e["pearson_r"]), 1e-9, "r");
  expect_near(number(o, "p"), num(e["pearson_p"]), 1e-8, "p");
  EXPECT_NE(o.result_text().find("N: 109\n"), std::string::npos);
}

// The ranks of whole columns stand for the ranks of the pairs only where the pairs are every row
// in row order: columns paired by other labels, or with a cell left out, are ranked as paired.
TEST(CorrelationNumbers, SpearmanRanksThePairsWhereColumnsDoNotLineUp) {
  const Column& x = col("mtcars", "drat");
  const Column& y = col("mtcars", "qsec");
  // The baseline: both columns are complete and in row order, so ranks of the whole columns and
  // ranks of the pairs are the same thing here.
  const AnalysisOutcome whole = spearman_correlation(x, "x", y, "y");
  ASSERT_TRUE(whole.success());

  std::vector<double> rev;
  std::vector<std::int64_t> labels;
  for (std::size_t i = y.size(); i-- > 0;) {
    rev.push_back(y.as_double(i));
    labels.push_back(static_cast<std::int64_t>(i));
  }
  Column y_rev = Column::floats(rev);
  y_rev.set_row_labels(std::make_shared<const Column>(Column::ints(labels)));
  const AnalysisOutcome by_label = spearman_correlation(x, "x", y_rev, "y");
  ASSERT_TRUE(by_label.success());
  // Reversing the storage changes no pair, so r and p have to be exactly equal, without a
  // tolerance. Ranks taken by storage position would set the first row of x against the last row
  // of y and give a different coefficient.
  EXPECT_EQ(number(by_label, "r"), number(whole, "r"));
  EXPECT_EQ(number(by_label, "p"), number(whole, "p"));

  std::vector<double> xs, ys;
  std::vector<std::uint8_t> missing;
  for (std::size_t i = 0; i < x.size(); ++i) {
    xs.push_back(x.as_double(i));
    // In this mask 1 marks a missing cell, so the fourth value (index 3) counts as absent although
    // a number is stored for it.
    missing.push_back(i == 3);
  }
  std::vector<std::uint8_t> keep(x.size(), 1);
  // The filter mask has the opposite sense: 0 drops the row and 1 keeps it.
  keep[3] = 0;
  const AnalysisOutcome gap = spearman_correlation(Column::floats(xs, missing), "x", y, "y");
  // Here the row is gone from both columns before the analysis starts, so the ranks can't be
  // anything but those of the 31 remaining pairs. The column with a gap must give the same result.
  const AnalysisOutcome dropped = spearman_correlation(Column::floats(xs).filter(keep), "x", y.filter(keep), "y");
  ASSERT_TRUE(gap.success());
  EXPECT_EQ(number(gap, "n"), 31.0);
  EXPECT_EQ(number(gap, "r"), number(dropped, "r"));
  // Shows that the left-out row matters for this data. Without the difference, the equality above
  // would also hold if the ranks of the whole columns had been used by mistake.
  EXPECT_NE(number(gap, "r"), number(whole, "r"));
}

// ---- failures -------------------------------------------------------------------------------

TEST(CorrelationFailures, ConstantVariableHasNoPValue) {
  // 0.1 has no exact binary form, so a computed mean may differ from it in the last bit and leave
  // tiny deviations instead of zeros. The column still has to be recognised as constant; otherwise
  // r would be a quotient of rounding errors.
  const Column constant = floats({0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
  const Column other = floats({1, 3, 2, 5, 4, 6});
  const std::vector<std::string> no_p{"No p-value. Analysis could not be performed."};
  // The constant column comes first in the Pearson call and second in the Spearman call, so the
  // check is exercised on either side.
  expect_refusal(pearson_correlation(constant, "c", other, "o"), CORRELATION_OUTCOME_LENGTH, no_p[0]);
  expect_refusal(spearman_correlation(other, "o", constant, "c"), CORRELATION_OUTCOME_LENGTH, no_p[0]);
  const Column cov = floats({1, 0, 2, 1, 0, 3});
  expect_refusal(pearson_partial_correlation(constant, "c", other, "o", {&cov}, {"z"}), CORRELATION_OUTCOME_LENGTH,
                 no_p[0]);
  expect_refusal(spearman_partial_correlation(constant, "c", other, "o", {&cov}, {"z"}), CORRELATION_OUTCOME_LENGTH,
                 no_p[0]);
}

// The first variable is a linear function of the covariate, so nothing of it is left to
// correlate once the covariate is removed.
TEST(CorrelationFailures, VariableExplainedByTheCovariatesHasNoPValue) {
  const Column cov = floats({0.1, 0.7, 0.3, 0.9, 0.45, 0.2});
  const Column x = floats({0.47, 1.49, 0.81, 1.83, 1.065, 0.64});  // 0.3 + 1.7 cov
  // y has no such relation to the covariate, so the refusal comes from x. Since the decimals of x
  // are not exact in binary, its residuals may be tiny rather than zero, and they must still count
  // as nothing left.
  const Column y = floats({1.3, 0.2, 2.2, 1.9, 0.4, 3.1});
  expect_refusal(pearson_partial_correlation(x, "x", y, "y", {&cov}, {"c"}), CORRELATION_OUTCOME_LENGTH,
                 "No p-value. Analysis could not be performed.");
}

// The partial forms need n - 2 - k to be at least 1. Three rows with one covariate give 0, and the
// refusal names both the rows and the covariates.
TEST(CorrelationFailures, PartialWithNoDegreesOfFreedom) {
  const Column x = floats({1, 2, 4}), y = floats({2, 1, 5}), c = floats({0, 1, 3});
  expect_refusal(pearson_partial_correlation(x, "x", y, "y", {&c}, {"c"}), CORRELATION_OUTCOME_LENGTH,
                 "Too few complete observations (3) for a partial correlation with 1 covariate(s).");
  expect_refusal(spearman_partial_correlation(x, "x", y, "y", {&c}, {"c"}), CORRELATION_OUTCOME_LENGTH,
                 "Too few complete observations (3) for a partial correlation with 1 covariate(s).");
  // Listwise deletion counts: 5 rows, two of them incomplete, two covariates.
  const Column x5 = floats({1, 2, 4, 3, 5}), y5 = floats({2, 1, 5, 4, 3});
  // The last argument marks missing cells: the fourth row is incomplete here and the fifth in the
  // next column. Of 5 rows 3 remain, df would be 3 - 2 - 2 = -1, and the message has to report 3,
  // not 5.
  const Column c1 = Column::floats({0, 1, 3, 2, 2}, {0, 0, 0, 1, 0});
  const Column c2 = Column::floats({1, 1, 0, 2, 5}, {0, 0, 0, 0, 1});
  expect_refusal(pearson_partial_correlation(x5, "x", y5, "y", {&c1, &c2}, {"a", "b"}), CORRELATION_OUTCOME_LENGTH,
                 "Too few complete observations (3) for a partial correlation with 2 covariate(s).");
}

// Separates two kinds of failure. Three complete rows get a refusal with a worded reason, whereas
// a single complete row raises an error inside the analysis, which the partial forms catch, log
// and return as a failed outcome with its own prefix.
TEST(CorrelationFailures, PartialTooSmallToCorrelateIsACaughtError) {
  // Has to exist before the analyses run, since the checks at the end look for the lines that
  // those calls write to the log.
  LogCapture log;
  const Column x = Column::floats({1, 2, 3}, {0, 1, 1}), y = floats({2, 1, 5}), c = floats({0, 1, 3});
  const AnalysisOutcome p = pearson_partial_correlation(x, "x", y, "y", {&c}, {"c"});
  EXPECT_FALSE(p.success());
  // Searching backwards from position 0 can match nowhere but at the start, so this tests for a
  // prefix and leaves the rest of the message free.
  EXPECT_EQ(p.result_text().rfind("Partial correlation failed: ", 0), 0u) << p.result_text();
  EXPECT_EQ(p.report_text(), nullptr);
  const AnalysisOutcome s = spearman_partial_correlation(x, "x", y, "y", {&c}, {"c"});
  EXPECT_EQ(s.result_text().rfind("Partial Spearman correlation failed: ", 0), 0u) << s.result_text();
  EXPECT_NE(log.text().find("pearson_partial_correlation: error: "), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("spearman_partial_correlation: error: "), std::string::npos) << log.text();
}

// The partial forms turn input errors into a failed outcome, unlike the plain forms, which throw
// `AnalysisInputError`. A caller of both has to handle both ways.
TEST(CorrelationFailures, PartialInputThatCannotBeAlignedIsACaughtError) {
  Column x = floats({1, 2, 3, 4, 5});
  // Label 2 occurs twice, so there is no telling which of the two x values belongs to row 2 of the
  // other columns.
  x.set_row_labels(std::make_shared<const Column>(Column::ints({0, 1, 2, 2, 3})));
  const Column y = floats({2, 1, 5, 3, 3}), c = floats({0, 1, 3, 1, 2});
  const AnalysisOutcome o = pearson_partial_correlation(x, "x", y, "y", {&c}, {"c"});
  EXPECT_EQ(o.result_text().rfind("Partial correlation failed: ", 0), 0u);
  EXPECT_NE(o.result_text().find("not unique"), std::string::npos) << o.result_text();
  // A different mismatch with the same kind of outcome: one covariate column is given but no name
  // for it.
  const AnalysisOutcome m = spearman_partial_correlation(y, "y", c, "c", {&c}, {});
  EXPECT_EQ(m.result_text().rfind("Partial Spearman correlation failed: ", 0), 0u) << m.result_text();
}

// Plain forms do not catch: the analysis object turns these into "Analysis failed: ...".
TEST(CorrelationFailures, PlainFormsRaiseOnInputThatDoesNotFit) {
  // All three cells are marked missing, so no pair is left whichever argument this column is
  // passed as.
  const Column none = Column::floats({1, 2, 3}, {1, 1, 1});
  const Column y = floats({1, 2, 3});
  EXPECT_THROW(pearson_correlation(none, "a", y, "b"), AnalysisInputError);
  EXPECT_THROW(spearman_correlation(y, "b", none, "a"), AnalysisInputError);
  Column dup = floats({1, 2, 3, 4});
  dup.set_row_labels(std::make_shared<const Column>(Column::ints({0, 1, 1, 2})));
  EXPECT_THROW(pearson_correlation(dup, "a", y, "b"), AnalysisInputError);
  // Two pairs are a line through two points: r = +-1 on no degree of freedom, no p-value.
  expect_refusal(pearson_correlation(floats({1, 2}), "a", floats({3, 1}), "b"), CORRELATION_OUTCOME_LENGTH,
                 "No p-value. Analysis could not be performed.");
}

// ---- boundaries of the wording -----------------------------------------------------------

TEST(CorrelationBoundaries, PerfectCorrelationHasPZero) {
  LanguageGuard en("en");
  // y = 2x + 1, so r is 1 and 1 - r², by which the t statistic is divided, is 0. p has to come out
  // as exactly 0 and not as NaN.
  const AnalysisOutcome o = pearson_correlation(floats({1, 2, 3, 4, 5, 6}), "x", floats({3, 5, 7, 9, 11, 13}), "y");
  ASSERT_TRUE(o.success());
  EXPECT_NE(o.result_text().find("P-value: 0.0000000000\n"), std::string::npos) << o.result_text();
  EXPECT_NE(o.result_text().find("Correlation Coefficient (r): 1.00\n"), std::string::npos);
  EXPECT_NE(o.report_text()->find("with p < 0.001."), std::string::npos);
  EXPECT_EQ(number(o, "p"), 0.0);
  EXPECT_EQ(significance(o).value(), 1);

  // With e = (0, 1, -1, 1, -1, 0), x = 2c + e and y = -c - 4e: the residuals on c are the
  // residual of e and -4 times it, so the partial coefficient is -1.
  const Column c = floats({1, 2, 3, 4, 5, 6});
  // In the second row, for example, c = 2 and e = 1 give x = 2*2 + 1 = 5 and y = -2 - 4*1 = -6.
  const Column px = floats({2, 5, 5, 9, 9, 12});
  const Column py = floats({-1, -6, 1, -8, -1, -6});
  const AnalysisOutcome partial = pearson_partial_correlation(px, "x", py, "y", {&c}, {"c"});
  ASSERT_TRUE(partial.success()) << partial.result_text();
  // Removing the covariate leaves rounding errors, so the coefficient and p are held to 1e-12
  // here, where the plain case above could ask for p = 0 exactly.
  EXPECT_NEAR(std::fabs(number(partial, "r")), 1.0, 1e-12);
  EXPECT_LT(number(partial, "p"), 1e-12);
  EXPECT_NE(partial.result_text().find("P-value: 0.0000000000\n"), std::string::npos);
  EXPECT_EQ(significance(partial).value(), 1);
}

// Three pairs: power is not defined at an effective size of 3; the result and report texts say it
// cannot be computed and the recommendation comes from the needed size alone (r = 0.5 needs 30, 27 more
// than 3).
TEST(CorrelationBoundaries, EffectiveSizeOfThreeHasNoPower) {
  LanguageGuard en("en");
  const AnalysisOutcome o = pearson_correlation(floats({1, 2, 3}), "x", floats({1, 3, 2}), "y");
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_NE(o.result_text().find("Power: not computable\n"
                                 "Recommendation: Increase the sample size by approximately 27 for "
                                 "adequate power (>= 0.8).\n"),
            std::string::npos)
      << o.result_text();
  EXPECT_NE(o.report_text()->find("The result was not statistically significant. The power could not be computed."),
            std::string::npos)
      << *o.report_text();
  // NaN compares unequal to everything, itself included, so the undefined power can't be checked
  // with `EXPECT_EQ`.
  EXPECT_TRUE(std::isnan(number(o, "power")));

  // Partial: 5 rows and 2 covariates leave an effective size of 3 (df 1).
  const Column x = floats({1, 2, 4, 3, 5}), y = floats({2, 1, 5, 4, 3});
  const Column c1 = floats({0, 1, 3, 2, 2}), c2 = floats({1, 1, 0, 2, 5});
  // With df = 5 - 2 - 2 = 1 there is still a p-value, so this is a successful analysis without
  // power, not a refusal.
  const AnalysisOutcome p = pearson_partial_correlation(x, "x", y, "y", {&c1, &c2}, {"a", "b"});
  ASSERT_TRUE(p.success()) << p.result_text();
  EXPECT_NE(p.result_text().find("Power: not computable\n"), std::string::npos) << p.result_text();
  EXPECT_EQ(number(p, "effective_n"), 3.0);
}

// r = 0: no sample size gives the test power 0.8, and the text says so instead of a number.
TEST(CorrelationBoundaries, ZeroCorrelationReachesNoPowerAtAnySize) {
  LanguageGuard en("en");
  // y is symmetric about the middle of x, so the products cancel: -8 - 1 + 0 + 1 + 8 = 0. The
  // ranks cancel too: with y ranked 4.5, 2.5, 1, 2.5, 4.5 the sum is -9 - 2.5 + 0 + 2.5 + 9 = 0.
  const Column x = floats({-2, -1, 0, 1, 2}), y = floats({4, 1, 0, 1, 4});
  for (const auto& o : {pearson_correlation(x, "x", y, "y"), spearman_correlation(x, "x", y, "y")}) {
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "r"), 0.0);
    // Without an effect the test rejects just as often as its level allows, so power equals 0.05.
    EXPECT_NEAR(number(o, "power"), 0.05, 1e-12);
    const std::string& text = o.result_text();
    // Taking everything from "Power:" to the end also checks that nothing follows the
    // recommendation.
    EXPECT_EQ(text.substr(text.find("Power:")),
              "Power: 0.05 (weak power)\n"
              "Recommendation: No sample size reaches adequate power (>= 0.8) for the observed effect.\n");
    // The number is left out altogether; a 0 here would read as if the sample were already large
    // enough.
    EXPECT_EQ(o.numbers.find("additional_n"), nullptr);
    EXPECT_EQ(significance(o).value(), 0);
  }
}

// The decision is p < 0.05, strictly; tested on the exact boundary value, which data do not
// produce reliably.
TEST(CorrelationBoundaries, PExactlyAtTheLevelIsNotSignificant) {
  LanguageGuard en("en");
  using detail::CorrelationKind;
  // Filled in by hand and passed straight to the function that words the outcome, so p can sit
  // exactly on the level. The other fields are plausible values that need not follow from one
  // another.
  stats::CorrelationTest t;
  t.r = 0.31;
  t.p = 0.05;
  t.t = 2.0;
  t.df = 38;
  t.n = 40;
  // One plain and one partial kind, because their texts are worded differently while the decision
  // has to be the same.
  for (auto kind : {CorrelationKind::Pearson, CorrelationKind::PartialSpearman}) {
    const std::vector<std::string> covs =
        kind == CorrelationKind::Pearson ? std::vector<std::string>{} : std::vector<std::string>{"z"};
    const AnalysisOutcome at = detail::correlation_outcome(kind, "a", "b", covs, t);
    EXPECT_NE(at.result_text().find("P-value: 0.0500000000\nInterpretation: Not Significant\n"), std::string::npos)
        << at.result_text();
    EXPECT_NE(at.report_text()->find("with p = 0.050. The result was not statistically significant."),
              std::string::npos)
        << *at.report_text();
    EXPECT_EQ(significance(at).value(), 0);
    stats::CorrelationTest below = t;
    // The largest double below 0.05. At ten decimals it would still print as 0.0500000000, so the
    // decision has to be taken on the stored p and not on the rounded one.
    below.p = std::nextafter(0.05, 0.0);
    const AnalysisOutcome b = detail::correlation_outcome(kind, "a", "b", covs, below);
    EXPECT_NE(b.result_text().find("Interpretation: Significant\n"), std::string::npos);
    EXPECT_EQ(significance(b).value(), 1);
  }
}

// A text cell that is not a number counts as missing and takes its whole row out of the analysis:
// of 7 rows the one with "x" goes and 6 remain.
TEST(CorrelationBoundaries, NumericTextsAreReadAsNumbersInThePartialForms) {
  const Column x = Column::texts({"1", "2", "4", "3", "5", "x", "7"});
  const Column y = floats({2, 1, 5, 4, 3, 9, 6});
  const Column c = floats({0, 1, 3, 2, 2, 1, 4});
  const AnalysisOutcome o = pearson_partial_correlation(x, "x", y, "y", {&c}, {"c"});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(number(o, "n"), 6.0);
  // The covariate without its sixth value; the x and y lists below lack their sixth value as well,
  // so this call gets by hand the rows that the first one has to find itself.
  const Column c_kept = floats({0, 1, 3, 2, 2, 4});
  const AnalysisOutcome same =
      pearson_partial_correlation(floats({1, 2, 4, 3, 5, 7}), "x", floats({2, 1, 5, 4, 3, 6}), "y", {&c_kept}, {"c"});
  EXPECT_DOUBLE_EQ(number(o, "r"), number(same, "r"));
}
