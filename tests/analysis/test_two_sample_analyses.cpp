// The five contingency and two-sample analyses on R's data sets and on small hand-made cases:
// the exact texts, the numbers against R (tools/r-reference/two_sample.R), the records, and
// every failure and raised error.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/two_sample_analyses.h"
#include "analysis_test_support.h"
#include "core/fileloader.h"
#include "core/language.h"
#include "core/nan.h"
#include "core/number_format.h"
#include "stats/intervals.h"

namespace tvx {
namespace {

using namespace analysis_test;

using tvx::NaN;

// The outer object is const, so a lookup with operator[] cannot insert a missing key. The name
// passed to two_ref therefore has to exist under "analyses"; a misspelled one has no defined
// result and does not come back as null.
const nlohmann::json& two_reference() { return test_data::reference("two_sample_reference.json"); }
const nlohmann::json& two_ref(const std::string& name) { return two_reference()["analyses"][name]; }

// Every value is held to 6 significant digits at least; most agree to 1e-12.
constexpr double TOL = 1e-7;

using test_data::col;
using test_data::dataset;

// The keys of `want` that are plain numbers, compared with the outcome's numbers of those names.
void expect_numbers(const AnalysisOutcome& o, const nlohmann::json& want, const std::vector<std::string>& keys) {
  // An ASSERT failure in here leaves only this helper, not the test that called it. One missing
  // key therefore skips the rest of the list, while the checks after the call still run.
  for (const auto& k : keys) {
    // The key is looked up before its value is read, so an absent number is reported by name and
    // does not turn into a failed comparison.
    ASSERT_NE(o.numbers.find(k), nullptr) << k;
    EXPECT_TRUE(near(number(o, k), want[k].get<double>(), TOL)) << k;
  }
}

// Turns an expected AnalysisInputError into its message so that a test can compare the full
// wording with EXPECT_EQ. The callable's return value is dropped; the error is the only result of
// interest.
template <class F>
std::string raised(F&& f) {
  // Only AnalysisInputError is caught. Another exception type passes through and fails the test by
  // itself, so an error of the wrong kind cannot pass for the expected one.
  try {
    f();
  } catch (const AnalysisInputError& e) {
    return e.what();
  }
  // This text matches none of the expected messages, so a call that returns normally shows up as a
  // readable mismatch.
  return "(nothing raised)";
}

// Interval text of the bootstrap median interval, as the result texts show it.
std::string boot_ci(const std::vector<double>& x) {
  // The interval comes from resampling, so the tests recompute it from the same values and do not
  // write its digits down. That works only if the same input gives the same interval on every
  // call, which the Mann-Whitney text test also checks by running the analysis twice.
  const auto ci = stats::bootstrap_median_ci(x);
  return "[" + f2(ci.lower) + ", " + f2(ci.upper) + "]";
}

using TwoSample = English;

// --- Chi-squared ---------------------------------------------------------------------------------

TEST_F(TwoSample, ChiSquaredMtcarsAmVsTextsAndNumbers) {
  // The smallest table, 2 x 2, gives (2 - 1) * (2 - 1) = 1 degree of freedom. The result text
  // shows p with ten decimals, the report text rounds it to three, so 0.5555115470 becomes 0.556.
  const AnalysisOutcome o = chi_squared_analysis(col("mtcars", "am"), "am", col("mtcars", "vs"), "vs");
  ASSERT_TRUE(o.success()) << o.result_text();
  ASSERT_EQ(o.size(), CHI_SQUARED_OUTCOME_LENGTH);
  // Yates' correction on the 2 x 2 table (0.35), w from the uncorrected statistic.
  EXPECT_EQ(o.result_text(),
            "Chi-squared Test Results:\n"
            "Chi-squared Statistic: 0.35\n"
            "Degrees of Freedom: 1\n"
            "P-value: 0.5555115470\n"
            "Interpretation: Not Significant\n"
            "\n"
            "Power Analysis:\n"
            "Power: 0.16 (weak power)\n"
            "Recommendation: Increase the sample size by approximately 245 for adequate power (>= 0.8).");
  // The report text is dereferenced directly; the success check at the top of the test comes first
  // for that reason.
  EXPECT_EQ(*o.report_text(),
            "A chi-squared test was conducted to evaluate the association between am and vs.\n"
            "The test yielded a chi-squared statistic of 0.35 (df=1), with p = 0.556.\n"
            "The power of the test was 0.16, indicating weak power.");
  // Both the corrected and the uncorrected statistic are compared, because the printed chi-squared
  // uses the first and Cohen's w the second. Mixing them up would change the effect size and the
  // power while the printed statistic stayed right.
  expect_numbers(o, two_ref("chi_mtcars_am_vs"),
                 {"statistic", "statistic_uncorrected", "df", "p", "n", "cohens_w", "power", "additional_n"});
  // The value is 0 for "Not Significant" and 1 for "Significant". Here p is about 0.556, well
  // above 0.05.
  EXPECT_EQ(significance(o).value(), 0);
  EXPECT_NEAR(*significance(o).p(), 0.55551154701315, 1e-12);
}

// Runs three tables of different shapes through the same checks. Cylinders by gears is 3 x 3 with
// 4 degrees of freedom, am by vs is 2 x 2 with 1, so the degrees of freedom and the correction are
// tested on more than one shape.
TEST_F(TwoSample, ChiSquaredContingencyTablesMatchR) {
  struct Case {
    const char* data;
    const char* v1;
    const char* v2;
    const char* ref;
  };
  for (const Case& c :
       {Case{"mtcars", "cyl", "gear", "chi_mtcars_cyl_gear"}, Case{"survey", "Sex", "Smoke", "chi_survey_sex_smoke"},
        Case{"mtcars", "am", "vs", "chi_mtcars_am_vs"}}) {
    // Names the reference entry in each failure message inside this loop pass; without it the
    // three cases could not be told apart.
    SCOPED_TRACE(c.ref);
    const AnalysisOutcome o = chi_squared_analysis(col(c.data, c.v1), c.v1, col(c.data, c.v2), c.v2);
    ASSERT_TRUE(o.success()) << o.result_text();
    const auto& want = two_ref(c.ref);
    expect_numbers(o, want,
                   {"statistic", "statistic_uncorrected", "df", "p", "n", "cohens_w", "power", "additional_n"});
    // The fetched pointer is null if the outcome holds no table at this position, so it is
    // asserted before use.
    const Table* t = outcome_item<Table>(o, CHI_SQUARED_CONTINGENCY);
    ASSERT_NE(t, nullptr);
    // Rows and columns in ascending order of the values, missing rows left out (survey: 235 of 237).
    ASSERT_EQ(t->column_labels(), want["cols"].get<std::vector<std::string>>());
    const auto rows = want["rows"].get<std::vector<std::string>>();
    // The row count has to match before the loop, because i indexes the table and the reference
    // list alike.
    ASSERT_EQ(t->rows(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Row labels are cell values and may be numbers, such as the cylinder counts, while the
      // reference holds text. They are converted before the comparison.
      EXPECT_EQ(value_to_text(t->row_label(i)), rows[i]);
      for (std::size_t j = 0; j < t->cols(); ++j)
        EXPECT_EQ(t->column(j).as_double(i), want["counts"][i][j].get<double>()) << i << "," << j;
    }
  }
}

TEST_F(TwoSample, ChiSquaredStrongPowerEndsWithAnEmptyLine) {
  // With strong power (0.94) there is no recommendation, and the text ends with the line break
  // after the power line. In the weak case the recommendation comes last and has no line break
  // after it. Comparing the complete string fixes both endings.
  const AnalysisOutcome o = chi_squared_analysis(col("mtcars", "cyl"), "cyl", col("mtcars", "gear"), "gear");
  ASSERT_TRUE(o.success());
  EXPECT_EQ(o.result_text(),
            "Chi-squared Test Results:\n"
            "Chi-squared Statistic: 18.04\n"
            "Degrees of Freedom: 4\n"
            "P-value: 0.0012140660\n"
            "Interpretation: Significant\n"
            "\n"
            "Power Analysis:\n"
            "Power: 0.94 (strong power)\n");
  EXPECT_EQ(significance(o).value(), 1);
}

TEST_F(TwoSample, ChiSquaredSingleCategoryHasNoPValue) {
  // A column with one distinct value gives a table with a single row or a single column. The
  // degrees of freedom are then (1 - 1) * (2 - 1) = 0, so there is no p-value to report.
  const Column one = texts({"x", "x", "x", "x"});
  const Column two = texts({"a", "b", "a", "b"});
  expect_refusal(chi_squared_analysis(one, "one", two, "two"), CHI_SQUARED_OUTCOME_LENGTH,
                 "No p-value. Analysis could not be performed.");
  // The arguments are swapped so that the single category falls on the other side of the table.
  // Both orientations have to end in the same refusal.
  expect_refusal(chi_squared_analysis(two, "two", one, "one"), CHI_SQUARED_OUTCOME_LENGTH,
                 "No p-value. Analysis could not be performed.");
}

TEST_F(TwoSample, ChiSquaredWithoutJointRowsHasNoTable) {
  // The second list marks missing cells with 1. Column a is filled in rows 0 and 1, column b in
  // rows 2 and 3, so no row has both values and nothing is left to count, although each column
  // alone has two categories.
  const Column a = texts({"x", "y", "", ""}, {0, 0, 1, 1});
  const Column b = texts({"", "", "u", "v"}, {1, 1, 0, 0});
  expect_refusal(chi_squared_analysis(a, "a", b, "b"), CHI_SQUARED_OUTCOME_LENGTH,
                 "Contingency table could not be calculated");
  // Columns without any rows end in the same refusal as columns that share no complete row.
  expect_refusal(chi_squared_analysis(Column::texts({}), "a", Column::texts({}), "b"), CHI_SQUARED_OUTCOME_LENGTH,
                 "Contingency table could not be calculated");
}

TEST_F(TwoSample, ChiSquaredOneAndOneFloatAreOneCategory) {
  // 1 and 1.0 are the same value: a 2 x 2 table, not 3 x 2.
  const Column a = Column::mixed({std::int64_t{1}, 1.0, std::int64_t{2}, 2.0, std::int64_t{1}, 2.0});
  // Value 1 stands in rows 0, 1 and 4 and value 2 in rows 2, 3 and 5. Each then meets u twice and
  // v once, and the degrees of freedom are (2 - 1) * (2 - 1) = 1.
  const Column b = texts({"u", "v", "u", "v", "u", "u"});
  const AnalysisOutcome o = chi_squared_analysis(a, "a", b, "b");
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(outcome_item<Table>(o, CHI_SQUARED_CONTINGENCY)->rows(), 2u);
  EXPECT_EQ(number(o, "df"), 1.0);
}

// --- T test --------------------------------------------------------------------------------------

TEST_F(TwoSample, TTestToothGrowthTextsAndNumbers) {
  // The grouping column is passed first and the measured column second. VC appears first in the
  // data, so t is VC minus OJ: 16.96 - 20.66 is negative, hence -1.92.
  const AnalysisOutcome o =
      t_test_analysis_with_ci(col("ToothGrowth", "supp"), "supp", col("ToothGrowth", "len"), "len");
  ASSERT_TRUE(o.success()) << o.result_text();
  ASSERT_EQ(o.size(), T_TEST_OUTCOME_LENGTH);
  // The interval of VC is the mean plus or minus a t quantile with 29 degrees of freedom times the
  // standard error: 8.27 / sqrt(30) is about 1.51, times 2.045 is about 3.09, which gives [13.88,
  // 20.05]. Cohen's d is printed here without the sign of t: 1.92 * sqrt(2 / 30) is about 0.495.
  EXPECT_EQ(o.result_text(),
            "T-Test Results:\n"
            "T-statistic: -1.92\n"
            "P-value: 0.0606345079\n"
            "Interpretation: Not Significant\n"
            "\n"
            "Confidence Intervals (95%):\n"
            "VC: N = 30 Mean = 16.96, STD = 8.27, CI = [13.88, 20.05]\n"
            "OJ: N = 30 Mean = 20.66, STD = 6.61, CI = [18.20, 23.13]\n"
            "\n"
            "Power Analysis:\n"
            "Effect Size: 0.495 (Cohen's d)\n"
            "Power: 0.47 (weak power)\n"
            "Recommendation: Increase the sample size by approximately 71 for adequate power (>= 0.8).");
  // The report takes its numbers from the same outcome but rounds p to three decimals and puts the
  // two intervals into one sentence, in the same group order as the result text.
  EXPECT_EQ(*o.report_text(),
            "A T-test was conducted to compare the means of len between the two groups of supp.\n"
            "The test yielded a T-statistic of -1.92, with p = 0.061.\n"
            "The result was not statistically significant.\n"
            "The 95% confidence intervals for the means were [13.88, 20.05] for VC (STD = 8.27) and "
            "[18.20, 23.13] for OJ (STD = 6.61).\n"
            "The power of the test was 0.47, indicating weak power.");
}

// Checks the numbers and the per-group records against the reference for three data sets, one of
// which, survey, has missing cells. The texts are covered by the ToothGrowth test, so only the
// values count here.
TEST_F(TwoSample, TTestNumbersAndGroupRowsMatchR) {
  struct Case {
    const char* data;
    const char* group;
    const char* value;
    const char* ref;
  };
  for (const Case& c :
       {Case{"ToothGrowth", "supp", "len", "t_tooth_len_supp"}, Case{"mtcars", "am", "mpg", "t_mtcars_mpg_am"},
        Case{"survey", "Sex", "Height", "t_survey_height_sex"}}) {
    SCOPED_TRACE(c.ref);
    const AnalysisOutcome o = t_test_analysis_with_ci(col(c.data, c.group), c.group, col(c.data, c.value), c.value);
    ASSERT_TRUE(o.success()) << o.result_text();
    const auto& want = two_ref(c.ref);
    expect_numbers(o, want, {"statistic", "df", "p", "cohens_d", "power", "additional_n"});
    // The expected verdict is derived from the reference p with the 0.05 limit, so no separate
    // list of expected verdicts has to be kept in step with the cases.
    EXPECT_EQ(significance(o).value(), want["p"].get<double>() < 0.05 ? 1 : 0);
    const auto* rows = outcome_item<std::vector<GroupStat>>(o, T_TEST_GROUP_STATISTICS);
    ASSERT_NE(rows, nullptr);
    // Exactly two records are required before the loop indexes them with 0 and 1.
    ASSERT_EQ(rows->size(), 2u);
    for (int g = 0; g < 2; ++g) {
      const GroupStat& s = (*rows)[g];
      const auto& w = want["groups"][g];
      // First appearance decides the order (mtcars: am = 1 comes first).
      EXPECT_EQ(s.group, want["levels"][g].get<std::string>());
      EXPECT_EQ(s.n, w["n"].get<std::int64_t>());
      // Mean, standard deviation and standard error are held to 1e-12, tighter than TOL. The
      // interval bounds also depend on a t quantile and are held to 1e-10.
      EXPECT_TRUE(near(s.mean, w["mean"].get<double>(), 1e-12));
      EXPECT_TRUE(near(s.sd, w["sd"].get<double>(), 1e-12));
      EXPECT_TRUE(near(s.se, w["se"].get<double>(), 1e-12));
      EXPECT_TRUE(near(s.lower, w["ci_lower"].get<double>(), 1e-10));
      EXPECT_TRUE(near(s.upper, w["ci_upper"].get<double>(), 1e-10));
    }
  }
}

TEST_F(TwoSample, TTestIgnoresMissingGroupsAndValues) {
  // Rows 2 and 5 have no group, row 3 no value: A = {1, 4}, B = {2, 6, 7}.
  const Column g = texts({"A", "B", "", "A", "B", "", "B"}, {0, 0, 1, 0, 0, 1, 0});
  const Column v = floats({1, 2, 100, 0, 6, 200, 7}, {0, 0, 0, 1, 0, 0, 0});
  // The same values with row 3 filled in. A is then {1, 4} with mean 2.50 and B is {2, 6, 7} with
  // mean 15 / 3 = 5.00, which are the figures searched for below.
  const Column v_full = floats({1, 2, 100, 4, 6, 200, 7});
  const AnalysisOutcome o = t_test_analysis_with_ci(g, "g", v_full, "v");
  ASSERT_TRUE(o.success()) << o.result_text();
  const auto& rows = *outcome_item<std::vector<GroupStat>>(o, T_TEST_GROUP_STATISTICS);
  EXPECT_EQ(rows[0].n, 2);
  EXPECT_EQ(rows[1].n, 3);
  EXPECT_NE(o.result_text().find("A: N = 2 Mean = 2.50"), std::string::npos) << o.result_text();
  EXPECT_NE(o.result_text().find("B: N = 3 Mean = 5.00"), std::string::npos) << o.result_text();
  // A missing value within a group is left out: A = {1} alone is too small.
  expect_refusal(t_test_analysis_with_ci(g, "g", v, "v"), T_TEST_OUTCOME_LENGTH,
                 "At least one group has insufficient sample size.");
}

TEST_F(TwoSample, TTestGroupOrderFollowsFirstAppearance) {
  // B comes first in the data though A comes first in the alphabet. The mean of B is 11 and that
  // of A about 2.33, so sorting the names would reverse the sign of the statistic as well as the
  // order of the lines.
  const Column g = texts({"B", "A", "B", "A", "B", "A"});
  const Column v = floats({10, 1, 12, 2, 11, 4});
  const AnalysisOutcome o = t_test_analysis_with_ci(g, "g", v, "v");
  ASSERT_TRUE(o.success());
  EXPECT_EQ((*outcome_item<std::vector<GroupStat>>(o, T_TEST_GROUP_STATISTICS))[0].group, "B");
  EXPECT_GT(number(o, "statistic"), 0.0);  // B - A
  EXPECT_LT(o.result_text().find("B: N = 3"), o.result_text().find("A: N = 3"));
}

TEST_F(TwoSample, TTestNeedsExactlyTwoGroups) {
  const Column v = floats({1, 2, 3, 4, 5, 6});
  // Both functions can share one loop because they have the same signature. The test thereby fixes
  // that the two unpaired analyses raise the same error with the same wording.
  for (auto* f : {&t_test_analysis_with_ci, &mann_whitney_analysis}) {
    // Three levels raise an error; they are not reduced to the first two, which is what the paired
    // analyses do. The message starts with the name given for the grouping column, here "dose".
    EXPECT_EQ(raised([&] {
                f(texts({"a", "b", "c", "a", "b", "c"}), "dose", v, "len");
              }),
              "dose must be a binary variable with exactly 2 unique values.");
    // Only "a" is present, since the other three rows are marked missing. A missing group does not
    // count as a second level.
    EXPECT_EQ(raised([&] {
                f(texts({"a", "a", "a", "", "", ""}, {0, 0, 0, 1, 1, 1}), "dose", v, "len");
              }),
              "dose must be a binary variable with exactly 2 unique values.");
  }
}

TEST_F(TwoSample, TTestMatchesValuesByRowLabel) {
  // The value column holds the same rows in reverse order, with its own labels.
  const Column g = texts({"A", "B", "A", "B", "A", "B"});
  Column v = floats({9, 3, 8, 4, 6, 1});  // labels 5..0: the value of row i is v[5 - i]
  // Row i of the group column is matched with the value labelled i, not with the value at position
  // i. By position, group A would get 9, 8 and 6; by label it gets 1, 4 and 3, so ignoring the
  // labels would turn the sign of t around.
  v.set_row_labels(std::make_shared<Column>(Column::ints({5, 4, 3, 2, 1, 0})));
  const Column aligned = floats({1, 6, 4, 8, 3, 9});
  const AnalysisOutcome by_label = t_test_analysis_with_ci(g, "g", v, "v");
  const AnalysisOutcome by_row = t_test_analysis_with_ci(g, "g", aligned, "v");
  ASSERT_TRUE(by_label.success());
  EXPECT_EQ(by_label.result_text(), by_row.result_text());
  // Exact equality is intended: once the rows are matched, both calls work on the same values in
  // the same order, so not even the last digit may differ.
  EXPECT_EQ(number(by_label, "statistic"), number(by_row, "statistic"));
}

TEST_F(TwoSample, TTestConstantGroups) {
  // No spread and equal means: no p, never "significant".
  expect_refusal(t_test_analysis_with_ci(texts({"A", "A", "B", "B"}), "g", floats({5, 5, 5, 5}), "v"),
                 T_TEST_OUTCOME_LENGTH, "No p-value. Analysis could not be performed.");
  // A value column that holds no numbers leaves both groups empty.
  expect_refusal(t_test_analysis_with_ci(texts({"A", "A", "B", "B"}), "g", floats({0, 0, 0, 0}, {1, 1, 1, 1}), "v"),
                 T_TEST_OUTCOME_LENGTH, "At least one group has insufficient sample size.");
}

TEST_F(TwoSample, GermanTextsComeFromTheTranslations) {
  // The language is switched before the analysis runs, so that the title, the labels and the
  // verdict are all looked up in German.
  set_language("de");
  const AnalysisOutcome o =
      t_test_analysis_with_ci(col("ToothGrowth", "supp"), "supp", col("ToothGrowth", "len"), "len");
  ASSERT_TRUE(o.success());
  // Cuts the text at the first empty line, so only the heading block is compared in full. The
  // numbers keep their decimal point in German.
  EXPECT_EQ(o.result_text().substr(0, o.result_text().find("\n\n")),
            "Ergebnisse des T-Tests:\n"
            "T-Statistik: -1.92\n"
            "p-Wert: 0.0606345079\n"
            "Interpretation: Nicht signifikant");
  EXPECT_NE(o.result_text().find("Teststärke: 0.47 (schwache Teststärke)"), std::string::npos) << o.result_text();
}

// --- Mann-Whitney U ------------------------------------------------------------------------------

TEST_F(TwoSample, MannWhitneyToothGrowthTexts) {
  const AnalysisOutcome o = mann_whitney_analysis(col("ToothGrowth", "supp"), "supp", col("ToothGrowth", "len"), "len");
  ASSERT_TRUE(o.success()) << o.result_text();
  ASSERT_EQ(o.size(), MANN_WHITNEY_OUTCOME_LENGTH);
  // The values are split by group again here, in row order, so that the expected bootstrap
  // intervals can be computed from the same samples the analysis should have used.
  std::vector<double> vc, oj;
  const Column& supp = col("ToothGrowth", "supp");
  const Column& len = col("ToothGrowth", "len");
  // Reading the cell as a string throws if it holds another type, so this loop relies on the supp
  // column being text in every row. Whatever is not "VC" goes to the second group.
  for (std::size_t i = 0; i < supp.size(); ++i)
    (std::get<std::string>(supp.value(i)) == "VC" ? vc : oj).push_back(len.as_double(i));
  // The rank-biserial r follows from U and the group sizes: 2 * 324.5 / (30 * 30) - 1 is about
  // -0.279. Cohen's d, the power and the 71 further observations are the same figures that the t
  // test shows for these data.
  EXPECT_EQ(o.result_text(),
            "Mann-Whitney U Test Results:\n"
            "U-statistic: 324.50\n"
            "P-value: 0.0644906721\n"
            "Interpretation: Not Significant\n"
            "\n"
            "Group Statistics:\n"
            "VC: N = 30 Median = 16.50, IQR = 11.90, CI95% = " +
                boot_ci(vc) +
                "\n"
                "OJ: N = 30 Median = 22.70, IQR = 10.20, CI95% = " +
                boot_ci(oj) +
                "\n"
                "\n"
                "Power Analysis:\n"
                "Effect Size: -0.279 (rank-biserial r), 0.495 (Cohen's d)\n"
                "Power: 0.47 (weak power)\n"
                "Recommendation: Increase the sample size by approximately 71 for adequate power (>= 0.8).");
  const auto ci_vc = stats::bootstrap_median_ci(vc), ci_oj = stats::bootstrap_median_ci(oj);
  EXPECT_EQ(*o.report_text(),
            "A Mann-Whitney U Test was conducted to compare the distributions of len between the two "
            "groups of supp.\n"
            "The test yielded a U-statistic of 324.50, with p = 0.064.\n"
            "The result was not statistically significant.\n"
            "Group VC had a median of 16.50 (IQR = 11.90, CI95% = [" +
                f2(ci_vc.lower) + ", " + f2(ci_vc.upper) +
                "]), while Group OJ had a median of 22.70 (IQR = 10.20, CI95% = [" + f2(ci_oj.lower) + ", " +
                f2(ci_oj.upper) +
                "]).\n"
                "The power of the test was 0.47, indicating weak power.");
  // The bootstrap interval brackets the median and repeats exactly.
  EXPECT_LE(ci_vc.lower, 16.5);
  EXPECT_GE(ci_vc.upper, 16.5);
  // Runs the analysis a second time and compares the whole text, which includes both bootstrap
  // intervals. A seed that changed between calls would be caught here.
  EXPECT_EQ(mann_whitney_analysis(supp, "supp", len, "len").result_text(), o.result_text());
}

TEST_F(TwoSample, MannWhitneyNumbersMatchR) {
  struct Case {
    const char* data;
    const char* group;
    const char* value;
    const char* ref;
  };
  for (const Case& c :
       {Case{"ToothGrowth", "supp", "len", "mw_tooth_len_supp"}, Case{"mtcars", "am", "mpg", "mw_mtcars_mpg_am"},
        Case{"survey", "Sex", "Height", "mw_survey_height_sex"}}) {
    SCOPED_TRACE(c.ref);
    const AnalysisOutcome o = mann_whitney_analysis(col(c.data, c.group), c.group, col(c.data, c.value), c.value);
    ASSERT_TRUE(o.success()) << o.result_text();
    const auto& want = two_ref(c.ref);
    expect_numbers(o, want, {"statistic", "p", "rank_biserial", "cohens_d", "power", "additional_n"});
    // The outcome stores numbers only, so the choice of the exact method is kept as 1.0 or 0.0,
    // while the reference has a boolean.
    EXPECT_EQ(number(o, "exact"), want["exact"].get<bool>() ? 1.0 : 0.0);
    for (int g = 0; g < 2; ++g) {
      // Per-group numbers are stored under keys built from the level's text, for example
      // "groups.VC.median". The level names come from the reference, so a changed key pattern or
      // level text fails here.
      const std::string k = "groups." + want["levels"][g].get<std::string>() + ".";
      EXPECT_EQ(number(o, k + "n"), want["groups"][g]["n"].get<double>());
      EXPECT_TRUE(near(number(o, k + "median"), want["groups"][g]["median"].get<double>(), 1e-12));
      EXPECT_TRUE(near(number(o, k + "iqr"), want["groups"][g]["iqr"].get<double>(), 1e-12));
    }
  }
}

TEST_F(TwoSample, MannWhitneyExactSmallSamples) {
  const auto& want = two_ref("mw_exact");
  std::vector<std::string> g;
  // The sample starts with the values of a, and those of b are appended. The group labels are then
  // derived from the position: an index below the size of a is "a", the others are "b". The two
  // blocks must stay in this order.
  std::vector<double> v = nums(want["a"]);
  for (double x : nums(want["b"])) v.push_back(x);
  for (std::size_t i = 0; i < v.size(); ++i) g.push_back(i < want["a"].size() ? "a" : "b");
  const AnalysisOutcome o = mann_whitney_analysis(texts(g), "g", floats(v), "v");
  ASSERT_TRUE(o.success());
  expect_numbers(o, want, {"statistic", "p", "rank_biserial", "cohens_d", "power", "additional_n"});
  // The exact flag is checked along with p, so that a switch to the approximate method is noticed
  // even where the two p-values lie close together.
  EXPECT_EQ(number(o, "exact"), 1.0);
  EXPECT_EQ(significance(o).value(), 1);
}

TEST_F(TwoSample, MannWhitneyFailures) {
  // Group a has a single value. The refusal depends on the smaller group, however many values the
  // other one has.
  expect_refusal(mann_whitney_analysis(texts({"a", "b", "b"}), "g", floats({1, 2, 3}), "v"),
                 MANN_WHITNEY_OUTCOME_LENGTH, "At least one group has insufficient sample size.");
  // Every value tied: no variance, no p.
  expect_refusal(mann_whitney_analysis(texts({"a", "a", "b", "b"}), "g", floats({3, 3, 3, 3}), "v"),
                 MANN_WHITNEY_OUTCOME_LENGTH, "No p-value. Analysis could not be performed.");
}

// --- Paired t test -------------------------------------------------------------------------------

TEST_F(TwoSample, PairedTSleepBySubject) {
  const std::string subject = "ID";
  // Missing{} stands for no Bonferroni factor. The last two arguments are pointers, to the subject
  // column and to its name, so the objects they point to have to outlive the call.
  const AnalysisOutcome o = paired_t_test_analysis_with_ci(col("sleep", "group"), "group", col("sleep", "extra"),
                                                           "extra", Missing{}, &col("sleep", "ID"), &subject);
  ASSERT_TRUE(o.success()) << o.result_text();
  ASSERT_EQ(o.size(), PAIRED_T_TEST_OUTCOME_LENGTH);
  // The mean difference is first minus second, 0.75 - 2.33 = -1.58. The effect size is that
  // difference divided by the standard deviation of the differences, which equals t / sqrt(n):
  // -4.06 / sqrt(10) is about -1.28.
  EXPECT_EQ(o.result_text(),
            "Paired T-Test Results:\n"
            "Paired on 'ID': 10 complete pairs.\n"
            "T-statistic: -4.06\n"
            "Degrees of Freedom: 9\n"
            "P-value: 0.0028328902\n"
            "Interpretation: Significant\n"
            "\n"
            "Mean Difference (extra-1 \u2212 extra-2): -1.58, 95% CI [-2.46, -0.70]\n"
            "\n"
            "Confidence Intervals (95%):\n"
            "extra-1: N = 10 Mean = 0.75, STD = 1.79, CI = [-0.53, 2.03]\n"
            "extra-2: N = 10 Mean = 2.33, STD = 2.00, CI = [0.90, 3.76]\n"
            "\n"
            "Power Analysis:\n"
            "Effect Size: -1.28 (Cohen's d)\n"
            "Power: 0.95 (strong power)\n");
  EXPECT_EQ(*o.report_text(),
            "A Paired T-Test was conducted to compare extra-1 and extra-2.\n"
            "The test yielded a T-statistic of -4.06 on 9 degrees of freedom, with p = 0.003.\n"
            "The mean difference extra-1 \u2212 extra-2 was -1.58 (95% CI [-2.46, -0.70]).\n"
            "The result was statistically significant.\n"
            "The 95% confidence intervals for the means were [-0.53, 2.03] for extra-1 (STD = 1.79) "
            "and [0.90, 3.76] for extra-2 (STD = 2.00).\n"
            "The power of the test was 0.95, indicating strong power.");
  const auto& want = two_ref("paired_sleep");
  // The uncorrected p is stored even when no correction was asked for.
  expect_numbers(o, want, {"statistic", "df", "p", "raw_p", "cohens_d", "power"});
  const auto& rows = *outcome_item<std::vector<GroupStat>>(o, T_TEST_GROUP_STATISTICS);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].group, "extra-1");
  EXPECT_TRUE(near(rows[1].upper, want["groups"][1]["ci_upper"].get<double>(), 1e-10));
  EXPECT_FALSE(significance(o).was_corrected());
}

// Two columns stacked as one ("drug1-drug2") over a condition that names them: the halves are
// labelled by the columns' own names, not "drug1-drug2-1"; the numbers are those of the same
// measurement over a coded condition.
TEST_F(TwoSample, AStackedPairIsLabelledByItsColumns) {
  // Paired by row order, the halves give (5.1, 6.2), (4.8, 5.9), (6.0, 7.1) and (5.5, 6.4). The
  // differences are not all equal, so the statistic stays finite and can be compared between the
  // two calls.
  const Column values = Column::floats({5.1, 4.8, 6.0, 5.5, 6.2, 5.9, 7.1, 6.4});
  const Column names = Column::texts({"drug1", "drug1", "drug1", "drug1", "drug2", "drug2", "drug2", "drug2"});
  const Column codes = Column::ints({1, 1, 1, 1, 2, 2, 2, 2});
  const AnalysisOutcome o = paired_t_test_analysis_with_ci(names, "Measurement", values, "drug1-drug2");
  const AnalysisOutcome w = wilcoxon_analysis(names, "Measurement", values, "drug1-drug2");
  const AnalysisOutcome coded = paired_t_test_analysis_with_ci(codes, "idx", values, "drug1-drug2");
  ASSERT_TRUE(o.success() && w.success() && coded.success()) << o.result_text();
  const auto& rows = *outcome_item<std::vector<GroupStat>>(o, T_TEST_GROUP_STATISTICS);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].group, "drug1");
  EXPECT_EQ(rows[1].group, "drug2");
  EXPECT_NE(o.report_text()->find("to compare drug1 and drug2."), std::string::npos) << *o.report_text();
  EXPECT_NE(w.result_text().find("\ndrug1: N = 4"), std::string::npos) << w.result_text();
  // The combined column name followed by a hyphen would be the start of a label such as
  // "drug1-drug2-1". Neither test may show it when the condition names the columns.
  for (const AnalysisOutcome* r : {&o, &w})
    EXPECT_EQ(r->result_text().find("drug1-drug2-"), std::string::npos) << r->result_text();
  // The two calls differ only in how the condition is written, as names or as codes, so the
  // statistics have to be exactly equal. The labels may change, the calculation may not.
  EXPECT_EQ(*o.numbers.find("statistic"), *coded.numbers.find("statistic"));
  // A measurement over a condition of codes keeps both in its labels.
  EXPECT_EQ((*outcome_item<std::vector<GroupStat>>(coded, T_TEST_GROUP_STATISTICS))[0].group, "drug1-drug2-1");
}

TEST_F(TwoSample, PairedTSleepByRowOrderAndNoSubjectName) {
  const AnalysisOutcome o =
      paired_t_test_analysis_with_ci(col("sleep", "group"), "group", col("sleep", "extra"), "extra");
  ASSERT_TRUE(o.success());
  EXPECT_NE(o.result_text().find("\nPaired by row order (10 pairs) \u2014 no subject ID selected.\n"),
            std::string::npos);
  // The reference of the subject-matched test is used again: the sleep data list the subjects in
  // the same order in both groups, so matching by row order forms the same ten pairs.
  expect_numbers(o, two_ref("paired_sleep"), {"statistic", "p", "cohens_d"});
  // A subject column without a name is called "Subject".
  const AnalysisOutcome s = paired_t_test_analysis_with_ci(col("sleep", "group"), "group", col("sleep", "extra"),
                                                           "extra", Missing{}, &col("sleep", "ID"));
  EXPECT_NE(s.result_text().find("Paired on 'Subject': 10 complete pairs."), std::string::npos);
}

TEST_F(TwoSample, PairedBonferroniOption) {
  const auto& want = two_ref("paired_bonferroni");  // raw p 0.0188, times 3 = 0.0565
  const auto before = nums(want["before"]), after = nums(want["after"]);
  std::vector<std::string> cond;
  std::vector<double> v;
  // Label and value are added in one statement so that the two vectors stay equally long. The
  // "pre" block goes in first, which makes it the first level and gives the difference the sign
  // pre minus post.
  for (double x : before) cond.push_back("pre"), v.push_back(x);
  for (double x : after) cond.push_back("post"), v.push_back(x);
  const AnalysisOutcome o =
      paired_t_test_analysis_with_ci(texts(cond), "time", floats(v), "score", Value(std::int64_t{3}));
  ASSERT_TRUE(o.success());
  expect_numbers(o, want, {"statistic", "p", "raw_p", "cohens_d", "power", "additional_n"});
  // The verdict follows the corrected p. The raw p of 0.0188 would be significant at 0.05; three
  // times that, 0.0565, is not.
  EXPECT_NE(o.result_text().find("\nP-value: 0.0565030692 (Bonferroni Corrected) - Uncorrected:0.0188343564 (m=3)\n"
                                 "Interpretation: Not Significant\n"),
            std::string::npos)
      << o.result_text();
  // The interval of the difference, [-1.18, -0.15], leaves out zero although the verdict is not
  // significant. The correction is applied to p and not to the interval.
  EXPECT_NE(
      o.report_text()->find("with p = 0.057 (Bonferroni Corrected).\nThe mean difference score-pre \u2212 score-post "
                            "was -0.66 (95% CI [-1.18, -0.15]).\nThe result was not statistically significant."),
      std::string::npos)
      << *o.report_text();
  const stats::Significance& s = significance(o);
  EXPECT_EQ(s.value(), 0);
  EXPECT_NEAR(*s.p(), 0.0565030692461085, 1e-12);
  EXPECT_NEAR(*s.raw_p(), 0.0188343564153695, 1e-12);
  EXPECT_TRUE(s.was_corrected());
  // Medium power whose extra sample size is below one observation: no recommendation.
  EXPECT_EQ(o.result_text().substr(o.result_text().rfind("Power:")), "Power: 0.74 (medium power)\n");

  // m = 1 and no option: no suffix, raw p = p, significant.
  for (const Value& m : {Value(std::int64_t{1}), Value(Missing{}), Value(true)}) {
    // The boolean true is treated like no option at all. Only the corrected p can differ from the
    // raw one, so with these three options the two are required to be equal.
    const AnalysisOutcome plain = paired_t_test_analysis_with_ci(texts(cond), "time", floats(v), "score", m);
    EXPECT_EQ(plain.result_text().find("Bonferroni"), std::string::npos);
    EXPECT_EQ(significance(plain).value(), 1);
    EXPECT_EQ(*significance(plain).p(), *significance(plain).raw_p());
  }
}

TEST_F(TwoSample, PairedRowOrderUnbalanced) {
  // Five rows at "pre" (one without a measurement) against four at "post".
  const Column cond = texts({"pre", "pre", "pre", "pre", "pre", "post", "post", "post", "post"});
  // The fifth "pre" row has no measurement but still counts as a row. Dropping it first would
  // leave four against four, and the analysis would pair them without a word; the error needs the
  // count taken before missing values are removed.
  const Column v = floats({1, 2, 3, 4, 0, 2, 3, 4, 6}, {0, 0, 0, 0, 1, 0, 0, 0, 0});
  const std::string msg =
      "Unbalanced repeated measures: 'pre' has 5 observations but 'post' has 4. A paired test needs "
      "one observation per subject in each condition \u2014 or select a subject identifier so the pairs "
      "can be matched explicitly.";
  EXPECT_EQ(raised([&] { paired_t_test_analysis_with_ci(cond, "time", v, "score"); }), msg);
  // The Wilcoxon analysis must raise exactly the same message, as both tests need the same kind of
  // pairs.
  EXPECT_EQ(raised([&] { wilcoxon_analysis(cond, "time", v, "score"); }), msg);
}

TEST_F(TwoSample, PairedRowOrderDropsIncompletePairsWithoutShifting) {
  // Pair 2 has no "post" value: pairs (1, 2) and (3, 5) and (4, 9) remain, not (3, 9).
  const Column cond = texts({"pre", "pre", "pre", "pre", "post", "post", "post", "post"});
  // The 0 in the second "post" row is only a placeholder under the missing mark. Its partner, the
  // "pre" value 2, has to go too, so the means are 8 / 3 and 16 / 3.
  const Column v = floats({1, 2, 3, 4, 2, 0, 5, 9}, {0, 0, 0, 0, 0, 1, 0, 0});
  const AnalysisOutcome o = paired_t_test_analysis_with_ci(cond, "time", v, "score");
  ASSERT_TRUE(o.success());
  EXPECT_NE(o.result_text().find("(3 pairs)"), std::string::npos);
  const auto& rows = *outcome_item<std::vector<GroupStat>>(o, T_TEST_GROUP_STATISTICS);
  EXPECT_DOUBLE_EQ(rows[0].mean, (1 + 3 + 4) / 3.0);
  EXPECT_DOUBLE_EQ(rows[1].mean, (2 + 5 + 9) / 3.0);
}

TEST_F(TwoSample, PairedLevelsAndSubjectErrors) {
  const Column v = floats({1, 2, 3, 4});
  // Default arguments are lost when a function is called through a pointer, so all seven arguments
  // are written out below, even where there is no subject column.
  for (auto* f : {&paired_t_test_analysis_with_ci, &wilcoxon_analysis}) {
    EXPECT_EQ(raised([&] {
                f(texts({"pre", "pre", "pre", "pre"}), "time", v, "score", Missing{}, nullptr, nullptr);
              }),
              "time must have two levels to form paired observations.");
    // A subject twice at one level: the pairing's own message.
    const Column subj = texts({"S1", "S1", "S1", "S2"});
    const std::string name = "id";
    EXPECT_EQ(raised([&] {
                f(texts({"pre", "pre", "post", "post"}), "time", v, "score", Missing{}, &subj, &name);
              }),
              "1 value(s) of 'id' occur more than once within the same level of 'time' (for example 'S1'). "
              "A paired test needs exactly one observation per subject per condition.");
  }
}

TEST_F(TwoSample, PairedSubjectsMissingAConditionAreNoted) {
  // Subject d has a "pre" row and no "post" row. It is left out and mentioned in the note, unlike
  // an unequal count without a subject column, which raises an error.
  const Column cond = texts({"pre", "post", "pre", "post", "pre", "post", "pre"});
  const Column v = floats({1, 2.5, 2, 2.9, 3, 4.4, 9});
  const Column subj = texts({"a", "a", "b", "b", "c", "c", "d"});
  const std::string name = "id";
  const AnalysisOutcome o = paired_t_test_analysis_with_ci(cond, "time", v, "score", Missing{}, &subj, &name);
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_NE(
      o.result_text().find("\nPaired on 'id': 3 complete pairs. 1 subject(s) missing a condition were excluded.\n"),
      std::string::npos)
      << o.result_text();
}

TEST_F(TwoSample, PairedThreeLevelsComparesTheFirstTwo) {
  // The t3 values are far larger than the others, so mixing them into a group or a pair would
  // change the text. The second data set is the first without its t3 rows, and both have to give
  // the same text.
  const Column cond = texts({"t1", "t2", "t3", "t1", "t2", "t3", "t1", "t2", "t3"});
  const Column v = floats({1, 2.2, 50, 2, 3.1, 60, 3, 4.5, 70});
  const Column cond2 = texts({"t1", "t2", "t1", "t2", "t1", "t2"});
  const Column v2 = floats({1, 2.2, 2, 3.1, 3, 4.5});
  const AnalysisOutcome three = paired_t_test_analysis_with_ci(cond, "time", v, "score");
  const AnalysisOutcome two = paired_t_test_analysis_with_ci(cond2, "time", v2, "score");
  ASSERT_TRUE(three.success());
  EXPECT_EQ(three.result_text(), two.result_text());
  EXPECT_NE(three.result_text().find("score-t1: N = 3"), std::string::npos);
  // The same rule holds for the Wilcoxon analysis; its texts include bootstrap intervals, which
  // also must not depend on the ignored level.
  EXPECT_EQ(wilcoxon_analysis(cond, "time", v, "score").result_text(),
            wilcoxon_analysis(cond2, "time", v2, "score").result_text());
}

TEST_F(TwoSample, PairedEqualDifferencesLeaveTheEffectUnbounded) {
  // Every difference b - a is +2: t is minus infinity, p 0, the effect of a - b is unbounded below
  // (in words; it was once held at 50 as if measured) and found at any size, with power 1.
  const Column cond = texts({"a", "a", "a", "a", "b", "b", "b", "b"});
  const Column v = floats({1.1, 2.7, 3.3, 5.9, 3.1, 4.7, 5.3, 7.9});
  const AnalysisOutcome o = paired_t_test_analysis_with_ci(cond, "c", v, "v");
  ASSERT_TRUE(o.success()) << o.result_text();
  // Compared with EXPECT_EQ because equal infinities compare equal, whereas a tolerance check
  // would subtract them and get NaN.
  EXPECT_EQ(number(o, "cohens_d"), -INFINITY);
  EXPECT_NE(o.result_text().find(
                "Effect Size: unbounded (the differences do not vary) (Cohen's d)\nPower: 1.00 (strong power)"),
            std::string::npos)
      << o.result_text();
  EXPECT_EQ(number(o, "p"), 0.0);
  // The Wilcoxon test of the same pairs: dz is unbounded too (it once read 0), of the sign of the
  // paired t test's d (a below b), power still shown.
  const AnalysisOutcome w = wilcoxon_analysis(cond, "c", v, "v");
  ASSERT_TRUE(w.success()) << w.result_text();
  EXPECT_EQ(number(w, "cohens_dz"), -INFINITY);
  EXPECT_NE(w.result_text().find("unbounded (the differences do not vary) (Cohen's dz)"), std::string::npos)
      << w.result_text();
  // Every difference a - b is negative, so the ranks lie on one side only and r reaches its limit
  // of -1, a finite number even though dz is unbounded.
  EXPECT_EQ(number(w, "rank_biserial"), -1.0);
  EXPECT_NE(w.result_text().find("\nPower: "), std::string::npos);
  // All differences zero: no p for the t test.
  const Column same = floats({1, 2, 3, 4, 1, 2, 3, 4});
  // Here the mean and the spread of the differences are both zero, so t would be 0 / 0. That is a
  // refusal, unlike the constant non-zero difference above, which gives p = 0.
  expect_refusal(paired_t_test_analysis_with_ci(cond, "c", same, "v"), PAIRED_T_TEST_OUTCOME_LENGTH,
                 "No p-value. Analysis could not be performed.");
}

TEST_F(TwoSample, PairedTooFewPairs) {
  // Row order leaves one complete pair.
  const Column cond = texts({"a", "a", "b", "b"});
  // The second "a" value is missing, which removes the pair with 3 and leaves only (1, 2). One
  // pair has no spread to estimate, so both paired tests refuse.
  const Column v = floats({1, 0, 2, 3}, {0, 1, 0, 0});
  expect_refusal(paired_t_test_analysis_with_ci(cond, "c", v, "v"), PAIRED_T_TEST_OUTCOME_LENGTH,
                 "At least one group has insufficient sample size.");
  expect_refusal(wilcoxon_analysis(cond, "c", v, "v"), WILCOXON_OUTCOME_LENGTH,
                 "At least one group has insufficient sample size.");
}

// --- Wilcoxon signed-rank ------------------------------------------------------------------------

TEST_F(TwoSample, WilcoxonSleepTextsAndNumbers) {
  const std::string subject = "ID";
  const AnalysisOutcome o = wilcoxon_analysis(col("sleep", "group"), "group", col("sleep", "extra"), "extra", Missing{},
                                              &col("sleep", "ID"), &subject);
  ASSERT_TRUE(o.success()) << o.result_text();
  ASSERT_EQ(o.size(), WILCOXON_OUTCOME_LENGTH);
  std::vector<double> g1, g2;
  const Column& grp = col("sleep", "group");
  const Column& extra = col("sleep", "extra");
  // The group column is read as a number, with 1 as the first condition; any other value goes to
  // the second. Row order is kept for the recomputed intervals.
  for (std::size_t i = 0; i < grp.size(); ++i) (grp.as_double(i) == 1.0 ? g1 : g2).push_back(extra.as_double(i));
  // W is 0 because no difference extra-1 minus extra-2 is positive. The zero difference is not
  // ranked, so nine ranks with sum 45 remain, all on the negative side: r = (0 - 45) / 45 = -1.
  // The effect dz shows three decimals, -1.285, where the paired t test prints -1.28.
  EXPECT_EQ(o.result_text(),
            "Wilcoxon Signed-Rank Test Results:\n"
            "Paired on 'ID': 10 complete pairs.\n"
            "W-statistic: 0.00\n"
            "P-value: 0.0090906980\n"
            "Interpretation: Significant\n"
            "\n"
            "Group Statistics:\n"
            "extra-1: N = 10 Median = 0.35, IQR = 1.88, CI95% = " +
                boot_ci(g1) +
                "\n"
                "extra-2: N = 10 Median = 1.75, IQR = 3.28, CI95% = " +
                boot_ci(g2) +
                "\n"
                "\n"
                "Power Analysis:\n"
                "Effect Size: -1.000 (matched-pairs rank-biserial r), -1.285 (Cohen's dz)\n"
                "Power: 0.95 (strong power)\n");
  const auto c1 = stats::bootstrap_median_ci(g1), c2 = stats::bootstrap_median_ci(g2);
  EXPECT_EQ(*o.report_text(),
            "A Wilcoxon Signed-Rank Test was conducted to compare extra-1 and extra-2.\n"
            "The test yielded a W-statistic of 0.00, with p = 0.009.\n"
            "The result was statistically significant.\n"
            "extra-1 had a median of 0.35 (IQR = 1.88, CI95% = [" +
                f2(c1.lower) + ", " + f2(c1.upper) + "]), while extra-2 had a median of 1.75 (IQR = 3.28, CI95% = [" +
                f2(c2.lower) + ", " + f2(c2.upper) +
                "]).\n"
                "The power of the test was 0.95, indicating strong power.");
  const auto& want = two_ref("wilcoxon_sleep");
  // The number of non-zero differences is checked as well, since it is smaller than the ten pairs
  // named in the text and is what the p-value rests on.
  expect_numbers(o, want, {"statistic", "p", "nonzero", "rank_biserial", "cohens_dz", "power"});
  EXPECT_EQ(number(o, "exact"), 0.0);  // ties and a zero difference
}

TEST_F(TwoSample, WilcoxonExactAndBonferroni) {
  const auto& want = two_ref("wilcoxon_exact");
  std::vector<std::string> cond;
  std::vector<double> v;
  for (double x : nums(want["before"])) cond.push_back("before"), v.push_back(x);
  for (double x : nums(want["after"])) cond.push_back("after"), v.push_back(x);
  const AnalysisOutcome o = wilcoxon_analysis(texts(cond), "when", floats(v), "x");
  ASSERT_TRUE(o.success());
  expect_numbers(o, want, {"statistic", "p", "rank_biserial", "cohens_dz", "power", "additional_n"});
  EXPECT_EQ(number(o, "exact"), 1.0);
  EXPECT_NE(o.result_text().find("Recommendation: Increase the sample size by approximately 9 for"), std::string::npos);
  // With m = 4 the exact p 0.15625 becomes 0.625.
  const AnalysisOutcome m = wilcoxon_analysis(texts(cond), "when", floats(v), "x", Value(4.0));
  EXPECT_NE(m.result_text().find("P-value: 0.6250000000 (Bonferroni Corrected) - Uncorrected:0.1562500000 (m=4)"),
            std::string::npos)
      << m.result_text();
  EXPECT_NE(m.report_text()->find("with p = 0.625 (Bonferroni Corrected)."), std::string::npos);
  // The correction must leave the raw p untouched, so the outcome still holds 0.15625 next to the
  // corrected 0.625.
  EXPECT_NEAR(*significance(m).raw_p(), 0.15625, 1e-15);
}

// Every paired effect takes the sign of the difference the tests estimate, first minus second:
// the paired t test's t and d, the Wilcoxon test's matched-pairs r and dz agree in sign, whichever
// of the two conditions is larger and whichever comes first.
TEST_F(TwoSample, PairedEffectsTakeTheSignOfTheEstimatedDifference) {
  struct Case {
    std::vector<double> first, second;
    double sign;  // of first - second
  };
  // The second case is the first with its samples swapped, so only the sign may change. In the
  // first, the differences are mixed with mean about -0.63: positive ranks sum to 5, negative ones
  // to 23, so r = (5 - 23) / 28, about -0.64. In the fourth all differences are negative and some
  // are tied.
  const std::vector<Case> cases{
      {{1.1, 2.3, 3.2, 4.8, 5.1, 6.6, 7.4}, {1.9, 2.0, 4.5, 6.0, 5.2, 8.3, 7.0}, -1.0},
      {{1.9, 2.0, 4.5, 6.0, 5.2, 8.3, 7.0}, {1.1, 2.3, 3.2, 4.8, 5.1, 6.6, 7.4}, 1.0},
      {{10.2, 11.5, 9.8, 12.1, 10.9}, {9.1, 10.7, 9.9, 10.8, 10.0}, 1.0},
      {{3, 5, 4, 6, 8, 7}, {4, 9, 6, 8, 12, 8}, -1.0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> cond;
    std::vector<double> v;
    for (double x : c.first) cond.push_back("first"), v.push_back(x);
    for (double x : c.second) cond.push_back("second"), v.push_back(x);
    const AnalysisOutcome t = paired_t_test_analysis_with_ci(texts(cond), "when", floats(v), "x");
    const AnalysisOutcome w = wilcoxon_analysis(texts(cond), "when", floats(v), "x");
    ASSERT_TRUE(t.success()) << t.result_text();
    ASSERT_TRUE(w.success()) << w.result_text();
    // copysign reduces a number to 1.0 or -1.0, so only its direction is compared. The size of the
    // effects differs from case to case and does not matter here.
    for (const char* key : {"statistic", "mean_difference", "cohens_d"})
      EXPECT_EQ(std::copysign(1.0, number(t, key)), c.sign) << key << " of " << t.result_text();
    for (const char* key : {"rank_biserial", "cohens_dz"})
      EXPECT_EQ(std::copysign(1.0, number(w, key)), c.sign) << key << " of " << w.result_text();
    // One standardised difference: the mean of the differences or the difference of the means.
    EXPECT_NEAR(number(w, "cohens_dz"), number(t, "cohens_d"), 1e-12 * std::fabs(number(t, "cohens_d")));
  }
}

TEST_F(TwoSample, WilcoxonNeedsTwoNonZeroDifferences) {
  // Many pairs, one non-zero difference.
  const Column cond = texts({"a", "a", "a", "a", "a", "b", "b", "b", "b", "b"});
  // The differences are 0, 0, 0, 0 and -2. Five complete pairs would be enough, but the
  // signed-rank test drops the zeros and has a single rank left, so the limit applies to non-zero
  // differences and not to pairs.
  const Column v = floats({1, 2, 3, 4, 5, 1, 2, 3, 4, 7});
  expect_refusal(wilcoxon_analysis(cond, "c", v, "v"), WILCOXON_OUTCOME_LENGTH,
                 "At least one group has insufficient sample size.");
  // The paired t test of the same data runs.
  EXPECT_TRUE(paired_t_test_analysis_with_ci(cond, "c", v, "v").success());
}

}  // namespace
}  // namespace tvx
