// The five regression analyses: numbers against R (tests/data/stats/regression_reference.json,
// from tools/r-reference/regression.R), the exact texts on R's data sets, the failure messages
// and the edge cases of their wording.
#include "analysis/tests_regression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../test_data.h"

using namespace tvx;

namespace {

// The reference is an object of lists, one per kind of model (linear, logistic, multinomial,
// theil_sen), and the tests below run every case in their list, or those that fit.
const nlohmann::json& reference() { return test_data::reference("regression_reference.json"); }

// A null in the reference becomes NaN. NaN equals nothing and is within no tolerance, so a value R
// could not give fails a direct comparison instead of passing as zero.
double num(const nlohmann::json& v) { return v.is_null() ? std::nan("") : v.get<double>(); }

// Throws on an absent key, which ends the running test as failed. A default value could agree with
// the reference by chance and hide a renamed number.
double number(const AnalysisOutcome& o, const std::string& key) {
  const double* v = o.numbers.find(key);
  if (!v) throw std::runtime_error("no number " + key);
  return *v;
}

// Dots separate the levels of a number's key, so a dot inside a label has to go: "a.b" is looked
// up as "coefficients.a_b.estimate". The label is taken by value because it is edited in place.
std::string key_of(std::string label) {
  for (auto& c : label)
    if (c == '.') c = '_';
  return label;
}

// The tolerance is relative: with want = 200 and tol = 1e-10 the two may differ by 2e-8. Below
// 1e-12 in size the floor takes over and the allowance stays at tol × 1e-12, so a want of zero
// still leaves room for rounding. A NaN on either side fails, since the comparison is then false.
void expect_rel(double got, double want, double tol, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), tol * std::max(std::fabs(want), 1e-12)) << what << ": " << got << " vs " << want;
}

void expect_failure(const AnalysisOutcome& o, std::size_t length, const std::string& message) {
  ASSERT_EQ(o.size(), length);
  EXPECT_FALSE(o.success());
  EXPECT_EQ(o.result_text(), message);
  EXPECT_EQ(o.report_text(), nullptr);
  for (std::size_t i = 3; i < length; ++i) EXPECT_TRUE(std::holds_alternative<std::monostate>(o[i])) << "item " << i;
}

// Holds pointers to columns it does not own, so the columns must outlive it. names[i] belongs to
// predictors[i].
struct Model {
  const Column* outcome;
  std::vector<const Column*> predictors;
  std::vector<std::string> names;
};

Model model_of(const nlohmann::json& c) {
  const std::string data = c["data"];
  Model m{&test_data::col(data, c["outcome"]), {}, {}};
  // Column and name are added in the same step, which keeps both lists in the order of the
  // reference's predictors.
  for (const auto& p : c["predictors"]) {
    m.predictors.push_back(&test_data::col(data, p));
    m.names.push_back(p);
  }
  return m;
}

Column floats(std::vector<double> v) { return Column::floats(std::move(v)); }
Column texts(std::vector<std::string> v) { return Column::texts(std::move(v)); }

// ---- against R ----

TEST(RegressionReference, MultipleLinearMatchesLm) {
  for (const auto& c : reference()["linear"]) {
    SCOPED_TRACE(c["label"].get<std::string>());
    const Model m = model_of(c);
    const AnalysisOutcome o = multiple_linear_regression(*m.outcome, c["outcome"], m.predictors, m.names);
    // The result text of a failed run is its error message, so it is printed here. ASSERT leaves
    // the whole test, and later cases are then not run.
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(c["n"]));
    EXPECT_EQ(number(o, "df_model"), num(c["df_model"]));
    EXPECT_EQ(number(o, "df_resid"), num(c["df_resid"]));
    for (const char* k : {"r_squared", "adj_r_squared", "f", "f_p", "power"}) expect_rel(number(o, k), num(c[k]), 1e-9, k);
    expect_rel(number(o, "residual_sd"), num(c["sigma"]), 1e-10, "sigma");
    // The needed df is compared only where both sides have one. Without the null check the NaN
    // from num would fail the case.
    if (!c["needed_v"].is_null() && o.numbers.find("needed_df"))
      expect_rel(number(o, "needed_df"), num(c["needed_v"]), 1e-5, "needed df");
    // The loop walks the labels of coef and reads the standard errors under the same labels, so a
    // reference whose two lists differ in length is stopped first.
    ASSERT_EQ(c["coef"].size(), c["se"].size());
    for (const auto& [label, value] : c["coef"].items()) {
      const std::string k = "coefficients." + key_of(label) + ".";
      expect_rel(number(o, k + "estimate"), num(value), 1e-10, label);
      expect_rel(number(o, k + "se"), num(c["se"][label]), 1e-10, label + " se");
      expect_rel(number(o, k + "p"), num(c["p"][label]), 1e-8, label + " p");
      expect_rel(number(o, k + "ci_low"), num(c["ci_low"][label]), 1e-9, label + " low");
      expect_rel(number(o, k + "ci_high"), num(c["ci_high"][label]), 1e-9, label + " high");
    }
  }
}

TEST(RegressionReference, SimpleLinearMatchesLm) {
  // Counts the cases that get past the filter below. With no one-predictor case left in the
  // reference, the loop would otherwise check nothing and still pass.
  int checked = 0;
  for (const auto& c : reference()["linear"]) {
    if (c["predictors"].size() != 1) continue;
    SCOPED_TRACE(c["label"].get<std::string>());
    const std::string data = c["data"], x = c["predictors"][0], y = c["outcome"];
    // The predictor comes first here and the outcome second, the reverse of
    // multiple_linear_regression. Swapping them would fit x on y and give another slope.
    const AnalysisOutcome o = simple_linear_regression(test_data::col(data, x), x, test_data::col(data, y), y);
    ASSERT_TRUE(o.success()) << o.result_text();
    expect_rel(number(o, "slope"), num(c["coef"][x]), 1e-10, "slope");
    expect_rel(number(o, "intercept"), num(c["coef"]["Intercept"]), 1e-10, "intercept");
    expect_rel(number(o, "slope_se"), num(c["se"][x]), 1e-10, "slope se");
    expect_rel(number(o, "p"), num(c["p"][x]), 1e-8, "p");
    expect_rel(number(o, "ci_low"), num(c["ci_low"][x]), 1e-9, "low");
    expect_rel(number(o, "ci_high"), num(c["ci_high"][x]), 1e-9, "high");
    expect_rel(number(o, "r_squared"), num(c["r_squared"]), 1e-10, "R2");
    expect_rel(number(o, "power"), num(c["power"]), 1e-7, "power");
    const auto* s = outcome_item<stats::Significance>(o, 3);
    ASSERT_NE(s, nullptr);
    // The verdict must follow R's p at a strict 0.05 limit: p = 0.049 is significant, p = 0.05 is
    // not.
    EXPECT_EQ(s->value(), num(c["p"][x]) < 0.05);
    ++checked;
  }
  // Tied to the reference data: adding or removing a linear case with a single predictor means
  // changing this number.
  EXPECT_EQ(checked, 2);
}

TEST(RegressionReference, LogisticMatchesGlm) {
  for (const auto& c : reference()["logistic"]) {
    SCOPED_TRACE(c["label"].get<std::string>());
    const Model m = model_of(c);
    const AnalysisOutcome o = multiple_logistic_regression(*m.outcome, c["outcome"], m.predictors, m.names);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(c["n"]));
    EXPECT_EQ(number(o, "df_model"), num(c["df_model"]));
    // The log-likelihood is flat at its maximum, so a small error in the estimates changes it only
    // by about the square of that error. It can be held tighter than the coefficients below.
    expect_rel(number(o, "log_likelihood"), num(c["log_likelihood"]), 1e-10, "LL");
    // The null model has only an intercept, and its likelihood follows directly from the counts of
    // the outcome, without iteration. Hence the tightest tolerance.
    expect_rel(number(o, "null_log_likelihood"), num(c["null_log_likelihood"]), 1e-12, "LL0");
    // LR is twice the difference of the two log-likelihoods, so their errors weigh more in it.
    // With -100 and -105 it is 10, and an error of 1e-8 in the first moves it by 2e-8, or 2e-9 of
    // its size.
    expect_rel(number(o, "lr_statistic"), num(c["lr"]), 1e-8, "LR");
    expect_rel(number(o, "lr_p"), num(c["lr_p"]), 1e-7, "LR p");
    expect_rel(number(o, "pseudo_r2"), num(c["pseudo_r2"]), 1e-9, "pseudo R2");
    expect_rel(number(o, "aic"), num(c["aic"]), 1e-10, "AIC");
    expect_rel(number(o, "bic"), num(c["bic"]), 1e-10, "BIC");
    expect_rel(number(o, "power"), num(c["power"]), 1e-7, "power");
    for (const auto& [label, value] : c["coef"].items()) {
      const std::string k = "coefficients." + key_of(label) + ".";
      expect_rel(number(o, k + "estimate"), num(value), 1e-7, label);
      expect_rel(number(o, k + "se"), num(c["se"][label]), 1e-7, label + " se");
      // A p-value taken from z = estimate / se magnifies an error in z by roughly z squared in the
      // tail: at z = 3, a relative error of 1e-7 becomes about 1e-6.
      expect_rel(number(o, k + "p"), num(c["p"][label]), 1e-6, label + " p");
      expect_rel(number(o, k + "ci_low"), num(c["ci_low"][label]), 1e-7, label + " low");
      expect_rel(number(o, k + "ci_high"), num(c["ci_high"][label]), 1e-7, label + " high");
    }
    const Table* t = outcome_item<Table>(o, 4);
    ASSERT_NE(t, nullptr);
    // One table row per coefficient of the reference, so a dropped or doubled row fails even when
    // all the numbers agree.
    EXPECT_EQ(t->rows(), c["coef"].size());
  }
}

TEST(RegressionReference, MultinomialMatchesNnet) {
  for (const auto& c : reference()["multinomial"]) {
    SCOPED_TRACE(c["label"].get<std::string>());
    const Model m = model_of(c);
    const AnalysisOutcome o = multiple_multinomial_regression(*m.outcome, c["outcome"], m.predictors, m.names);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(c["n"]));
    EXPECT_EQ(number(o, "df_model"), num(c["df_model"]));
    // nnet's optimiser stops near, not at, the maximum: its estimates carry about 7 digits.
    expect_rel(number(o, "log_likelihood"), num(c["log_likelihood"]), 1e-9, "LL");
    expect_rel(number(o, "null_log_likelihood"), num(c["null_log_likelihood"]), 1e-12, "LL0");
    expect_rel(number(o, "lr_statistic"), num(c["lr"]), 1e-7, "LR");
    expect_rel(number(o, "aic"), num(c["aic"]), 1e-9, "AIC");
    expect_rel(number(o, "bic"), num(c["bic"]), 1e-9, "BIC");
    expect_rel(number(o, "power"), num(c["power"]), 1e-6, "power");
    // Sums the coefficients over all category blocks, because the table lists them together: two
    // blocks of three labels make six rows.
    std::size_t rows = 0;
    for (const auto& [category, block] : c["blocks"].items())
      for (const auto& [label, value] : block["coef"].items()) {
        // Each category has its own set of coefficients, so the key has one level more than in the
        // other models, as in "coefficients.A.x.estimate".
        const std::string k = "coefficients." + key_of(category) + "." + key_of(label) + ".";
        expect_rel(number(o, k + "estimate"), num(value), 1e-5, category + " " + label);
        expect_rel(number(o, k + "se"), num(block["se"][label]), 1e-5, category + " " + label + " se");
        expect_rel(number(o, k + "p"), num(block["p"][label]), 1e-4, category + " " + label + " p");
        ++rows;
      }
    const Table* t = outcome_item<Table>(o, 4);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), rows);
  }
}

TEST(RegressionReference, TheilSenAndKendall) {
  for (const auto& c : reference()["theil_sen"]) {
    SCOPED_TRACE(c["label"].get<std::string>());
    Column x, y;
    // A case either carries its own x and y values or names two columns of a data set. x_name and
    // y_name are needed in both kinds, since the call below passes them on.
    if (c.contains("x")) {
      x = floats(c["x"].get<std::vector<double>>());
      y = floats(c["y"].get<std::vector<double>>());
    } else {
      // The data set is chosen by the case's label, and any label other than the two named here
      // reads airquality. A case on another data set needs its own branch.
      const std::string data = c["label"] == "mtcars_wt_mpg" ? "mtcars" : c["label"] == "cats_bwt_hwt" ? "cats" : "airquality";
      x = test_data::col(data, c["x_name"]);
      y = test_data::col(data, c["y_name"]);
    }
    const AnalysisOutcome o = theil_sen_regression(x, c["x_name"], y, c["y_name"]);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(c["n"]));
    // Pairs our key with the reference's where the names differ, as ci_low with low. The slope is
    // a median of pairwise slopes, found without iteration, so nearly full double precision can be
    // asked for.
    for (const auto& [mine, theirs] : std::map<std::string, std::string>{
             {"slope", "slope"}, {"ci_low", "low"}, {"ci_high", "high"}, {"intercept", "intercept"}, {"tau", "tau"}})
      expect_rel(number(o, mine), num(c[theirs]), 1e-12, mine);
    expect_rel(number(o, "p"), num(c["p"]), 1e-9, "Kendall p");
    // The flag is kept among the numbers, with 1.0 for an exact Kendall p-value. This checks that
    // the same method as in R was chosen, not just that the p-values are close.
    EXPECT_EQ(number(o, "kendall_exact") == 1.0, c["kendall_exact"].get<bool>());
  }
}

// ---- exact texts ----

TEST(RegressionTexts, SimpleLinearOnCats) {
  const AnalysisOutcome o =
      simple_linear_regression(test_data::col("cats", "Bwt"), "Bwt", test_data::col("cats", "Hwt"), "Hwt");
  // Must stay an ASSERT: report_text is dereferenced below, and it is null after a failed run.
  ASSERT_TRUE(o.success());
  // Fixes the wording to the character. A negative intercept keeps its sign after the plus, and a
  // tiny p prints as ten zero decimals here, while the report writes p < 0.001.
  EXPECT_EQ(o.result_text(),
            "Simple Linear Regression Results (Y ~ X):\n"
            "Outcome: Hwt, Predictor: Bwt\n"
            "\n"
            "Formula: Hwt = (4.0341 × Bwt) + -0.3567\n"
            "\n"
            "N: 144\n"
            "Intercept: -0.3567\n"
            "Slope: 4.0341\n"
            "95% CI for slope: [3.5393, 4.5288]\n"
            "R-squared: 0.647\n"
            "P-value for slope: 0.0000000000\n"
            "Interpretation: Significant\n"
            "\n"
            "Power Analysis:\n"
            "Power: 1.00 (strong power)\n");
  // The report rounds the same fit to two decimals: 4.0341 becomes 4.03, -0.3567 becomes -0.36 and
  // 0.647 becomes 0.65.
  EXPECT_EQ(*o.report_text(),
            "A simple linear regression was conducted to examine the effect of Bwt on Hwt.\n"
            "The regression formula was Hwt = (4.03 × Bwt) + -0.36.\n"
            "The slope was 4.03 (p < 0.001), with R² = 0.65.\n"
            "The result was statistically significant.\n"
            "The power of the test was 1.00, indicating strong power.");
}

TEST(RegressionTexts, MultipleLinearOnMtcars) {
  const auto& d = "mtcars";
  // The order of the predictors sets the order of the formula's terms and of the coefficient
  // lines. The intercept closes the formula but opens the coefficient list.
  const AnalysisOutcome o = multiple_linear_regression(
      test_data::col(d, "mpg"), "mpg", {&test_data::col(d, "wt"), &test_data::col(d, "hp"), &test_data::col(d, "qsec")},
      {"wt", "hp", "qsec"});
  ASSERT_TRUE(o.success());
  // With 32 cars and 3 predictors the residual df is 32 - 3 - 1 = 28, as in F(3, 28). The overall
  // p has six fixed decimals, but the coefficients' p-values have four significant digits, so
  // 2.075e-06 stays readable.
  EXPECT_EQ(o.result_text(),
            "Multiple Linear Regression Results:\n"
            "Outcome: mpg\n"
            "Formula: mpg = (-4.3591 × wt) + (-0.0182 × hp) + (0.5108 × qsec) + 27.6105\n"
            "N: 32\n"
            "R-squared: 0.835, Adjusted R-squared: 0.817\n"
            "F(3, 28) = 47.153, p = 0.000000\n"
            "\n"
            "Coefficients:\n"
            "  Intercept: 27.6105, p = 0.002581\n"
            "  wt: -4.3591, p = 2.075e-06\n"
            "  hp: -0.0182, p = 0.06912\n"
            "  qsec: 0.5108, p = 0.2268\n"
            "\n"
            "Power Analysis:\n"
            "Power: 1.00 (strong power)\n");
  // Item 3 is a plain bool here, whereas simple linear regression puts a stats::Significance
  // there. std::get throws if the item holds another type.
  EXPECT_EQ(std::get<bool>(o[3]), true);
}

TEST(RegressionTexts, LogisticOnBirthwt) {
  const auto& d = "birthwt";
  const AnalysisOutcome o = multiple_logistic_regression(
      test_data::col(d, "low"), "low", {&test_data::col(d, "lwt"), &test_data::col(d, "smoke")}, {"lwt", "smoke"});
  ASSERT_TRUE(o.success());
  EXPECT_EQ(o.result_text(), "");
  EXPECT_EQ(*o.report_text(), "");
}

TEST(RegressionTexts, MultinomialOnSurvey) {
  const auto& d = "survey";
  const AnalysisOutcome o = multiple_multinomial_regression(
      test_data::col(d, "Exer"), "Exer", {&test_data::col(d, "Height"), &test_data::col(d, "Sex")}, {"Height", "Sex"});
  ASSERT_TRUE(o.success());
  EXPECT_EQ(o.result_text(), "");
  EXPECT_EQ(*o.report_text(), "");
}

TEST(RegressionTexts, TheilSenOnUntiedData) {
  // Picked by position, so the fourth theil_sen case must remain one that carries its own x and y
  // values. Reordering the reference would put other data under this test.
  const auto& c = reference()["theil_sen"][3];
  const AnalysisOutcome o = theil_sen_regression(floats(c["x"].get<std::vector<double>>()), "x",
                                                 floats(c["y"].get<std::vector<double>>()), "y");
  ASSERT_TRUE(o.success());
  EXPECT_EQ(o.result_text(), "");
  EXPECT_EQ(*o.report_text(), "");
}

}  // namespace
