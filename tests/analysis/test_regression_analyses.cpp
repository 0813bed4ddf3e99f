// The five regression analyses: numbers against R (tests/data/stats/regression_reference.json,
// from tools/r-reference/regression.R), the exact texts on R's data sets, the failure messages
// and the edge cases of their wording.
#include "analysis/predictor_search.h"
#include "analysis/regression_analyses.h"
#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "figures/plot_designer_model_scatter.h"
#include "figures/plot_designer_models.h"
#include "stats/fit_reuse.h"
#include "stats/glm_fit.h"
#include "stats/glm_separation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "analysis_test_support.h"

using namespace tvx;
using namespace tvx::analysis_test;

namespace {

const nlohmann::json& regression_reference() { return test_data::reference("regression_reference.json"); }

// A reference below this in size is met within the tolerance absolutely, not relatively.
constexpr double kFloor = 1e-12;

// Numbers of the outcome against R's: our key, R's key and the relative tolerance (0 for counts).
struct RNumber {
  const char* ours;
  const char* r;
  double tol;
};
void expect_r_numbers(const AnalysisOutcome& o, const nlohmann::json& c, const std::vector<RNumber>& numbers) {
  for (const auto& n : numbers) expect_near(number(o, n.ours), num(c[n.r]), n.tol, n.ours, kFloor);
}

// The tolerances of a coefficient's estimate, standard error, p and (where checked) interval.
struct CoefficientTolerances {
  double estimate, se, p;
  std::optional<double> ci;
};
// Every coefficient of R's "coef" with its "se", "p" (and "ci_low", "ci_high") under
// "coefficients.<prefix><label>.".
void expect_coefficients(const AnalysisOutcome& o, const nlohmann::json& c, const std::string& prefix,
                         const CoefficientTolerances& tol) {
  for (const auto& [label, value] : c["coef"].items()) {
    const std::string k = "coefficients." + prefix + key_part(label) + ".", what = prefix + label;
    expect_near(number(o, k + "estimate"), num(value), tol.estimate, what, kFloor);
    expect_near(number(o, k + "se"), num(c["se"][label]), tol.se, what + " se", kFloor);
    expect_near(number(o, k + "p"), num(c["p"][label]), tol.p, what + " p", kFloor);
    if (!tol.ci) continue;
    expect_near(number(o, k + "ci_low"), num(c["ci_low"][label]), *tol.ci, what + " low", kFloor);
    expect_near(number(o, k + "ci_high"), num(c["ci_high"][label]), *tol.ci, what + " high", kFloor);
  }
}

struct Model {
  const Column* outcome;
  std::vector<const Column*> predictors;
  std::vector<std::string> names;
};

Model model_of(const nlohmann::json& c) {
  const std::string data = c["data"];
  Model m{&test_data::col(data, c["outcome"]), {}, {}};
  for (const auto& p : c["predictors"]) {
    m.predictors.push_back(&test_data::col(data, p));
    m.names.push_back(p);
  }
  return m;
}

// ---- against R ----

TEST(RegressionReference, MultipleLinearMatchesLm) {
  for (const auto& c : regression_reference()["linear"]) {
    SCOPED_TRACE(c["label"].get<std::string>());
    const Model m = model_of(c);
    const AnalysisOutcome o = multiple_linear_regression(*m.outcome, c["outcome"], m.predictors, m.names);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(c["n"]));
    EXPECT_EQ(number(o, "df_model"), num(c["df_model"]));
    EXPECT_EQ(number(o, "df_resid"), num(c["df_resid"]));
    for (const char* k : {"r_squared", "adj_r_squared", "f", "f_p", "power"})
      expect_near(number(o, k), num(c[k]), 1e-9, k, kFloor);
    expect_near(number(o, "residual_sd"), num(c["sigma"]), 1e-10, "sigma", kFloor);
    if (!c["needed_v"].is_null() && o.numbers.find("needed_df"))
      expect_near(number(o, "needed_df"), num(c["needed_v"]), 1e-5, "needed df", kFloor);
    ASSERT_EQ(c["coef"].size(), c["se"].size());
    expect_coefficients(o, c, "", {.estimate = 1e-10, .se = 1e-10, .p = 1e-8, .ci = 1e-9});
  }
}

TEST(RegressionReference, SimpleLinearMatchesLm) {
  int checked = 0;
  for (const auto& c : regression_reference()["linear"]) {
    if (c["predictors"].size() != 1) continue;
    SCOPED_TRACE(c["label"].get<std::string>());
    const std::string data = c["data"], x = c["predictors"][0], y = c["outcome"];
    const AnalysisOutcome o = simple_linear_regression(test_data::col(data, x), x, test_data::col(data, y), y);
    ASSERT_TRUE(o.success()) << o.result_text();
    expect_near(number(o, "slope"), num(c["coef"][x]), 1e-10, "slope", kFloor);
    expect_near(number(o, "intercept"), num(c["coef"]["Intercept"]), 1e-10, "intercept", kFloor);
    expect_near(number(o, "slope_se"), num(c["se"][x]), 1e-10, "slope se", kFloor);
    expect_near(number(o, "p"), num(c["p"][x]), 1e-8, "p", kFloor);
    expect_near(number(o, "ci_low"), num(c["ci_low"][x]), 1e-9, "low", kFloor);
    expect_near(number(o, "ci_high"), num(c["ci_high"][x]), 1e-9, "high", kFloor);
    expect_near(number(o, "r_squared"), num(c["r_squared"]), 1e-10, "R2", kFloor);
    expect_near(number(o, "power"), num(c["power"]), 1e-7, "power", kFloor);
    const auto* s = outcome_item<stats::Significance>(o, OUTCOME_VERDICT);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value(), num(c["p"][x]) < 0.05);
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

TEST(RegressionReference, LogisticMatchesGlm) {
  for (const auto& c : regression_reference()["logistic"]) {
    SCOPED_TRACE(c["label"].get<std::string>());
    const Model m = model_of(c);
    const AnalysisOutcome o = multiple_logistic_regression(*m.outcome, c["outcome"], m.predictors, m.names);
    ASSERT_TRUE(o.success()) << o.result_text();
    expect_r_numbers(o, c,
                     {{"n", "n", 0},
                      {"df_model", "df_model", 0},
                      {"log_likelihood", "log_likelihood", 1e-10},
                      {"null_log_likelihood", "null_log_likelihood", 1e-12},
                      {"lr_statistic", "lr", 1e-8},
                      {"lr_p", "lr_p", 1e-7},
                      {"pseudo_r2", "pseudo_r2", 1e-9},
                      {"aic", "aic", 1e-10},
                      {"bic", "bic", 1e-10},
                      {"power", "power", 1e-7}});
    // The fit stops at the deviance tolerance, so the near-separated mtcars model's intervals
    // carry about 7 digits.
    expect_coefficients(o, c, "", {.estimate = 1e-7, .se = 1e-7, .p = 1e-6, .ci = 1e-6});
    const Table* t = outcome_item<Table>(o, MULTIPLE_REGRESSION_SUMMARY_TABLE);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), c["coef"].size());
  }
}

TEST(RegressionReference, MultinomialMatchesNnet) {
  for (const auto& c : regression_reference()["multinomial"]) {
    SCOPED_TRACE(c["label"].get<std::string>());
    const Model m = model_of(c);
    const AnalysisOutcome o = multiple_multinomial_regression(*m.outcome, c["outcome"], m.predictors, m.names);
    ASSERT_TRUE(o.success()) << o.result_text();
    expect_r_numbers(o, c,
                     {{"n", "n", 0},
                      {"df_model", "df_model", 0},
                      {"log_likelihood", "log_likelihood", 1e-9},
                      {"null_log_likelihood", "null_log_likelihood", 1e-12},
                      {"lr_statistic", "lr", 1e-7},
                      {"aic", "aic", 1e-9},
                      {"bic", "bic", 1e-9},
                      {"power", "power", 1e-6}});
    std::size_t rows = 0;
    for (const auto& [category, block] : c["blocks"].items()) {
      expect_coefficients(o, block, key_part(category) + ".",
                          {.estimate = 1e-8, .se = 1e-8, .p = 1e-7, .ci = std::nullopt});
      rows += block["coef"].size();
    }
    const Table* t = outcome_item<Table>(o, MULTIPLE_REGRESSION_SUMMARY_TABLE);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), rows);
  }
}

TEST(RegressionReference, TheilSenAndKendall) {
  for (const auto& c : regression_reference()["theil_sen"]) {
    SCOPED_TRACE(c["label"].get<std::string>());
    Column x, y;
    if (c.contains("x")) {
      x = floats(c["x"].get<std::vector<double>>());
      y = floats(c["y"].get<std::vector<double>>());
    } else {
      const std::string data = c["label"] == "mtcars_wt_mpg"  ? "mtcars"
                               : c["label"] == "cats_bwt_hwt" ? "cats"
                                                              : "airquality";
      x = test_data::col(data, c["x_name"]);
      y = test_data::col(data, c["y_name"]);
    }
    const AnalysisOutcome o = theil_sen_regression(x, c["x_name"], y, c["y_name"]);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(c["n"]));
    for (const auto& [mine, theirs] : std::map<std::string, std::string>{
             {"slope", "slope"}, {"ci_low", "low"}, {"ci_high", "high"}, {"intercept", "intercept"}, {"tau", "tau"}})
      expect_near(number(o, mine), num(c[theirs]), 1e-12, mine, kFloor);
    expect_near(number(o, "p"), num(c["p"]), 1e-9, "Kendall p", kFloor);
    EXPECT_EQ(number(o, "kendall_exact") == 1.0, c["kendall_exact"].get<bool>());
  }
}

// ---- exact texts ----

TEST(RegressionTexts, SimpleLinearOnCats) {
  const AnalysisOutcome o =
      simple_linear_regression(test_data::col("cats", "Bwt"), "Bwt", test_data::col("cats", "Hwt"), "Hwt");
  ASSERT_TRUE(o.success());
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
  EXPECT_EQ(*o.report_text(),
            "A simple linear regression was conducted to examine the effect of Bwt on Hwt.\n"
            "The regression formula was Hwt = (4.03 × Bwt) + -0.36.\n"
            "The slope was 4.03 (p < 0.001), with R² = 0.65.\n"
            "The result was statistically significant.\n"
            "The power of the test was 1.00, indicating strong power.");
}

TEST(RegressionTexts, MultipleLinearOnMtcars) {
  const auto& d = "mtcars";
  const AnalysisOutcome o = multiple_linear_regression(
      test_data::col(d, "mpg"), "mpg", {&test_data::col(d, "wt"), &test_data::col(d, "hp"), &test_data::col(d, "qsec")},
      {"wt", "hp", "qsec"});
  ASSERT_TRUE(o.success());
  EXPECT_EQ(o.result_text(),
            "Multiple Linear Regression Results:\n"
            "Outcome: mpg\n"
            "Formula: mpg = (-4.3588 × wt) + (-0.0178 × hp) + (0.5108 × qsec) + 27.6105\n"
            "N: 32\n"
            "R-squared: 0.835, Adjusted R-squared: 0.817\n"
            "F(3, 28) = 47.153, p = 0.000000\n"
            "\n"
            "Coefficients:\n"
            "  Intercept: 27.6105, p = 0.002785\n"
            "  wt: -4.3588, p = 3.217e-06\n"
            "  hp: -0.0178, p = 0.2442\n"
            "  qsec: 0.5108, p = 0.2546\n"
            "\n"
            "Best Predictor:\n"
            "wt (t test: t(28) = -5.791, p=0.0000)\n"  // summary(lm(mpg ~ wt + hp + qsec)): t -5.790879
            "\n"
            "Power Analysis:\n"
            "Power: 1.00 (strong power)\n");
  EXPECT_EQ(std::get<bool>(o[OUTCOME_VERDICT]), true);
}

TEST(RegressionTexts, LogisticOnBirthwt) {
  const auto& d = "birthwt";
  const AnalysisOutcome o = multiple_logistic_regression(
      test_data::col(d, "low"), "low", {&test_data::col(d, "lwt"), &test_data::col(d, "smoke")}, {"lwt", "smoke"});
  ASSERT_TRUE(o.success());
  EXPECT_EQ(o.result_text(),
            "Multiple Logistic Regression Results:\n"
            "Outcome: low\n"
            "Formula: logit(p) = (-0.0133 × lwt) \n"
            " + (0.6767 × smoke) \n"
            " + 0.6220\n"
            "N: 189\n"
            "Log-Likelihood: -112.170\n"
            "Model χ²(2) = 10.331, p = 0.005709\n"
            "Pseudo R² (McFadden): 0.044\n"
            "AIC: 230.34, BIC: 240.07\n"
            "\n"
            "Coefficients (Log-Odds and Odds Ratios):\n"
            "  Intercept: log-odds=0.6220, OR=1.863, 95% CI=[0.391, 8.864], p=0.4345\n"
            "  lwt: log-odds=-0.0133, OR=0.987, 95% CI=[0.975, 0.999], p=0.02867\n"
            "  smoke: log-odds=0.6767, OR=1.967, 95% CI=[1.041, 3.718], p=0.03716\n"
            "\n"
            "Best Predictor:\n"
            // drop1(glm(low ~ lwt + smoke, binomial, birthwt), test = "LRT"): lwt 5.4639, p 0.01941
            // (its Wald p is 0.02867; smoke's test gives 4.3500, p 0.03701)
            "lwt (likelihood-ratio test: χ²(1) = 5.464, p=0.0194, OR=0.987, Negative effect)\n"
            "\n"
            "Power Analysis:\n"
            "Power: 0.83 (strong power)\n");
  EXPECT_EQ(
      *o.report_text(),
      "A multiple logistic regression was conducted to predict low from lwt, smoke.\n"
      "The regression formula was logit(p) = (-0.0133 × lwt) \n"
      " + (0.6767 × smoke) \n"
      " + 0.6220.\n"
      "The model was statistically significant,\n"
      "χ²(2) = 10.33, p = 0.006, Pseudo R² = 0.04.\n"
      "The strongest predictor was lwt (likelihood-ratio test: χ²(1) = 5.46, p=0.0194, OR=0.99, negative effect).\n"
      "The power was 0.83, indicating strong power.");
}

TEST(RegressionTexts, MultinomialOnSurvey) {
  const auto& d = "survey";
  const AnalysisOutcome o =
      multiple_multinomial_regression(test_data::col(d, "Smoke"), "Smoke",
                                      {&test_data::col(d, "Height"), &test_data::col(d, "Sex")}, {"Height", "Sex"});
  ASSERT_TRUE(o.success());
  EXPECT_EQ(o.result_text(),
            "Multiple Multinomial Logistic Regression Results:\n"
            "Outcome: Smoke\n"
            "Formula: Multinomial logit models each outcome category vs. baseline (Heavy):\n"
            "Smoke ~ Height + C(Sex)\n"
            "N: 208\n"
            "Model χ²(6) = 6.207, p = 0.400438\n"
            "Pseudo R²: 0.021\n"
            "AIC: 301.89, BIC: 331.93\n"
            "\n"
            "Reference (baseline) category: Heavy\n"
            "Reference levels of the predictors: Sex = Female\n"
            "\n"
            "Best Predictor:\n"
            "No predictor reaches significance (p < 0.05).\n"
            "\n"
            "Coefficients (by category):\n"
            "\n"
            "Category: Never\n"
            "  Intercept: log-odds=8.6009, OR=5436.573, p=0.2628\n"
            "  Height: log-odds=-0.0346, OR=0.966, p=0.4513\n"
            "  Sex[T.Male]: log-odds=0.4172, OR=1.518, p=0.6476\n"
            "\n"
            "Category: Occas\n"
            "  Intercept: log-odds=2.8990, OR=18.157, p=0.7589\n"
            "  Height: log-odds=-0.0146, OR=0.986, p=0.7966\n"
            "  Sex[T.Male]: log-odds=0.2003, OR=1.222, p=0.8583\n"
            "\n"
            "Category: Regul\n"
            "  Intercept: log-odds=0.4521, OR=1.572, p=0.9619\n"
            "  Height: log-odds=-0.0058, OR=0.994, p=0.9188\n"
            "  Sex[T.Male]: log-odds=1.3794, OR=3.972, p=0.251\n"
            "\n"
            "Power Analysis:\n"
            "Power: 0.42 (weak power)\n");
  EXPECT_EQ(*o.report_text(),
            "A multiple multinomial logistic regression was conducted to predict Smoke from Height, Sex.\n"
            "The model was not statistically significant, χ²(6) = 6.21, p = 0.400, Pseudo R² = 0.02.\n"
            "The reference (baseline) category was 'Heavy'.\n"
            "No predictor reached significance (p < 0.05).\n"
            "The power was 0.42, indicating weak power.");
}

TEST(RegressionTexts, TheilSenOnUntiedData) {
  const auto& c = regression_reference()["theil_sen"][3];
  const AnalysisOutcome o = theil_sen_regression(floats(c["x"].get<std::vector<double>>()), "x",
                                                 floats(c["y"].get<std::vector<double>>()), "y");
  ASSERT_TRUE(o.success());
  EXPECT_EQ(o.result_text(),
            "Theil-Sen Regression Results (Non-parametric):\n"
            "Outcome: y, Predictor: x\n"
            "\n"
            "Formula: y ≈ (0.8013 × x) + 1.5411\n"
            "\n"
            "N: 12\n"
            "Slope (median): 0.8013\n"
            "95% CI for slope: [0.6429, 0.9651]\n"
            "Intercept: 1.5411\n"
            "\n"
            "Kendall’s τ = 0.848, p < 0.001\n"
            "Interpretation: Significant (95% CI for slope does not include 0)\n");
  EXPECT_EQ(*o.report_text(),
            "A Theil-Sen regression (non-parametric) was conducted to examine the effect of x on y (N=12).\n"
            "The estimated slope was 0.8013 (95% CI: [0.6429, 0.9651]), intercept = 1.5411.\n"
            "Kendall’s τ = 0.848 (p < 0.001).\n"
            "The result was statistically significant.");
}

// ---- failures and edge cases ----

TEST(RegressionFailures, MessagesKeepTheRecordLength) {
  const Column two_x = floats({1, 2}), two_y = floats({3, 5});
  expect_refusal(simple_linear_regression(two_x, "x", two_y, "y"), SIMPLE_LINEAR_REGRESSION_OUTCOME_LENGTH,
                 "Too few data points to perform regression.");
  expect_refusal(theil_sen_regression(two_x, "x", two_y, "y"), THEIL_SEN_OUTCOME_LENGTH,
                 "Too few data points for Theil-Sen regression.");
  // Three predictors need five complete rows.
  const Column y4 = floats({1, 2, 3, 5}), a4 = floats({1, 3, 2, 4}), b4 = floats({2, 1, 4, 3}),
               c4 = floats({5, 3, 1, 2});
  expect_refusal(multiple_linear_regression(y4, "y", {&a4, &b4, &c4}, {"a", "b", "c"}),
                 MULTIPLE_LINEAR_REGRESSION_OUTCOME_LENGTH, "Too few data points to perform regression.");
  const Column y5 = floats({1, 2, 3, 5, 4}), a5 = floats({1, 3, 2, 4, 6}), b5 = floats({2, 1, 4, 3, 3}),
               c5 = floats({5, 3, 1, 2, 0});
  EXPECT_TRUE(multiple_linear_regression(y5, "y", {&a5, &b5, &c5}, {"a", "b", "c"}).success());
  // A constant predictor has no slope.
  const AnalysisOutcome flat = simple_linear_regression(floats({2, 2, 2, 2}), "x", floats({1, 2, 3, 4}), "y");
  EXPECT_EQ(flat.size(), SIMPLE_LINEAR_REGRESSION_OUTCOME_LENGTH);
  EXPECT_EQ(flat.result_text().rfind("Simple Linear Regression failed: ", 0), 0u) << flat.result_text();

  const Column three = texts({"a", "b", "c", "a", "b", "c"}), x6 = floats({1, 2, 3, 4, 5, 6});
  expect_refusal(multiple_logistic_regression(three, "g", {&x6}, {"x"}), MULTIPLE_LOGISTIC_REGRESSION_OUTCOME_LENGTH,
                 "Outcome variable must be binary (two unique values).");
  const Column bin = texts({"n", "y", "n", "y", "y", "n"}), twice = floats({2, 4, 6, 8, 10, 12});
  expect_refusal(multiple_logistic_regression(bin, "g", {&x6, &twice}, {"x", "x2"}),
                 MULTIPLE_LOGISTIC_REGRESSION_OUTCOME_LENGTH,
                 "Logistic regression failed: predictors are perfectly collinear (e.g. one predictor is a linear "
                 "combination of others). Remove redundant predictors and try again.");
  expect_refusal(multiple_multinomial_regression(bin, "g", {&x6}, {"x"}),
                 MULTIPLE_MULTINOMIAL_REGRESSION_OUTCOME_LENGTH,
                 "Outcome variable must have at least three categories for multinomial regression.");
  // A linear model whose predictors depend on each other is refused with its reason.
  const Column y6 = floats({1, 3, 2, 5, 4, 6});
  const AnalysisOutcome dep = multiple_linear_regression(y6, "y", {&x6, &twice}, {"x", "x2"});
  EXPECT_FALSE(dep.success());
  EXPECT_NE(dep.result_text().find("x2"), std::string::npos) << dep.result_text();
  EXPECT_EQ(dep.result_text().rfind("Multiple Linear Regression failed: ", 0), 0u);
}

TEST(RegressionEdges, ReservedNamesShowAsTheyAre) {
  const Column y = floats({1.2, 2.3, 2.9, 4.1, 5.2, 5.8, 7.1, 8.3}), c = floats({1, 2, 3, 4, 5, 6, 7, 9}),
               i = texts({"u", "v", "u", "v", "u", "v", "u", "v"});
  const AnalysisOutcome o = multiple_linear_regression(y, "Q", {&c, &i}, {"C", "I"});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_NE(o.result_text().find(" × C)"), std::string::npos);
  EXPECT_NE(o.result_text().find("I[T.v]: "), std::string::npos);
  EXPECT_EQ(o.result_text().find("__v"), std::string::npos);
  const auto a = alias_formula_conflicts({"Q", "x", "C"});
  EXPECT_EQ(a.names, (std::vector<std::string>{"__v0__", "x", "__v2__"}));
  EXPECT_EQ(restore_formula_names(a.inverse, "C(__v2__)[T.a]:__v0__"), "C(C)[T.a]:Q");
  EXPECT_TRUE(alias_formula_conflicts({"y", "x"}).inverse.empty());
}

TEST(RegressionEdges, LogisticCodingAndReference) {
  const Column y = texts({"no", "yes", "no", "yes", "yes", "no", "yes", "no", "yes", "no", "no", "yes"});
  const Column g = texts({"a", "b", "c", "a", "b", "c", "a", "b", "c", "a", "b", "c"});
  // x overlaps between the outcomes (1.2 has "yes", 1.9 "no"), so the fit has estimates.
  const Column x = floats({1.5, 1.2, 0.5, 3.1, 2.2, 1.0, 2.8, 1.9, 2.5, 0.7, 1.1, 3.0});
  const AnalysisOutcome o = multiple_logistic_regression(y, "y", {&x, &g}, {"x", "g"});
  ASSERT_TRUE(o.success()) << o.result_text();
  // Coefficients for b and c against the first level, a, as in the linear model; x raises the
  // odds of "yes".
  EXPECT_EQ(o.numbers.find("coefficients." + key_part("g[T.a]") + ".estimate"), nullptr);
  EXPECT_NE(o.numbers.find("coefficients." + key_part("g[T.b]") + ".estimate"), nullptr);
  EXPECT_NE(o.numbers.find("coefficients." + key_part("g[T.c]") + ".estimate"), nullptr);
  EXPECT_NE(o.result_text().find("  g[T.b]: log-odds="), std::string::npos);
  EXPECT_NE(o.result_text().find("\nReference levels: g = a\n"), std::string::npos) << o.result_text();
  EXPECT_GT(number(o, "coefficients.x.estimate"), 0);
  const Table* t = outcome_item<Table>(o, MULTIPLE_REGRESSION_SUMMARY_TABLE);
  ASSERT_NE(t, nullptr);
  // The headers are words of the interface language, not names of the code.
  EXPECT_EQ(t->column_labels(), (std::vector<std::string>{"Predictor", "Log-odds", "Odds ratio", "95% CI low",
                                                          "95% CI high", "P-Value", "Significant", "Direction"}));
  {
    const std::string before = get_language();
    set_language("de");
    const AnalysisOutcome de = multiple_logistic_regression(y, "y", {&x, &g}, {"x", "g"});
    const AnalysisOutcome mn = multiple_multinomial_regression(g, "g", {&x}, {"x"});
    set_language(before);
    const Table* td = outcome_item<Table>(de, MULTIPLE_REGRESSION_SUMMARY_TABLE);
    ASSERT_NE(td, nullptr);
    EXPECT_EQ(td->column_labels(), (std::vector<std::string>{"Prädiktor", "Log-Odds", "Odds Ratio", "95%-KI unten",
                                                             "95%-KI oben", "P-Value", "Signifikant", "Richtung"}));
    const Table* tm = outcome_item<Table>(mn, MULTIPLE_REGRESSION_SUMMARY_TABLE);
    ASSERT_NE(tm, nullptr) << mn.result_text();
    EXPECT_EQ(tm->column_labels().front(), "Kategorie");
  }
  const auto& pv = t->find("P-Value")->float_data();
  EXPECT_TRUE(std::is_sorted(pv.begin(), pv.end()));
  // The best predictor is the predictor whose likelihood-ratio test has the smallest p, by
  // drop1(glm(y == "yes" ~ x + g, binomial), test = "LRT"): x 9.3774 (p 0.002197), g 0.4764 on 2 df.
  EXPECT_NE(o.result_text().find("Best Predictor:\nx (likelihood-ratio test: χ²(1) = 9.377, p=0.0022, OR="),
            std::string::npos)
      << o.result_text();
  EXPECT_NEAR(number(o, "predictor_tests.x.statistic"), 9.3774, 1e-4);
  EXPECT_NEAR(number(o, "predictor_tests.g.statistic"), 0.4764, 1e-4);
  EXPECT_EQ(number(o, "predictor_tests.g.df"), 2);
}

// The odds-ratio figure refits the model the result reports: the same reference level (the first),
// so the same coefficients with the same odds ratios, in the model's order.
TEST(RegressionEdges, LogisticFigureShowsTheResultsCoefficients) {
  std::vector<std::string> yv, gv;
  std::vector<double> xv;
  for (int i = 0; i < 60; ++i) {
    xv.push_back(std::fmod(i * 0.37, 3.0));
    gv.push_back(std::string(1, static_cast<char>('a' + (i * 7) % 3)));
    yv.push_back((i * 13) % 5 < 2 + (xv.back() > 1.5) ? "yes" : "no");
  }
  const Column y = texts(yv), g = texts(gv), x = floats(xv);
  const AnalysisOutcome o = multiple_logistic_regression_with_types(y, "y", {&x, &g}, {"x", "g"}, {false, true});
  ASSERT_TRUE(o.success()) << o.result_text();
  const FigurePair f = PLotDesigner::logreg_odds_ratio_forest(y, "y", {&x, &g}, {"x", "g"}, 600, 400, {false, true});
  std::vector<std::string> labels;
  for (const auto& trace : f.figure["data"]) {
    if (!trace.contains("y") || trace["y"].size() != 1 || !trace["y"][0].is_string()) continue;
    const std::string label = trace["y"][0].get<std::string>();
    labels.push_back(label);
    const double* odds = o.numbers.find("coefficients." + key_part(label) + ".odds_ratio");
    ASSERT_NE(odds, nullptr) << label << " is no coefficient of the result";
    EXPECT_NEAR(trace["x"][0].get<double>(), *odds, 1e-12 * *odds) << label;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"x", "g[T.b]", "g[T.c]"}));
}

// A result and its model figures fit one model between them: the figure's design and response
// are the analysis's, so inside one run the figure is given the kept fit instead of a second one.
TEST(RegressionEdges, ResultAndFigureShareOneFit) {
  std::vector<std::string> yv, gv;
  std::vector<double> xv, zv;
  for (int i = 0; i < 60; ++i) {
    xv.push_back(std::fmod(i * 0.37, 3.0));
    zv.push_back(std::fmod(i * 1.91, 5.0) + 0.2 * xv.back());
    gv.push_back(std::string(1, static_cast<char>('a' + (i * 7) % 3)));
    yv.push_back((i * 13) % 5 < 2 + (xv.back() > 1.5) ? "yes" : "no");
  }
  const Column y = texts(yv), g = texts(gv), x = floats(xv), z = floats(zv);
  {
    const stats::FitReuseScope scope;
    const stats::detail::SeparationWork start = stats::detail::separation_work();
    ASSERT_TRUE(multiple_logistic_regression_with_types(y, "y", {&x, &g}, {"x", "g"}, {false, true}).success());
    // The model is kept, beside the fits of the predictors' likelihood-ratio tests.
    const std::size_t kept = stats::detail::kept_count<stats::LogitFit>();
    ASSERT_GE(kept, 1u);
    const stats::detail::SeparationWork analysed = stats::detail::separation_work();
    ASSERT_EQ(analysed.checks, start.checks + 1);
    PLotDesigner::multi_logregression_scatter_plot(y, "y", {&x, &g}, {"x", "g"}, 600, 400, {false, true});
    PLotDesigner::logreg_odds_ratio_forest(y, "y", {&x, &g}, {"x", "g"}, 600, 400, {false, true});
    EXPECT_EQ(stats::detail::kept_count<stats::LogitFit>(), kept);
    // The figures' model fits take the analysis's separation verdict: no linear program again.
    EXPECT_EQ(stats::detail::separation_work().checks, analysed.checks);
    EXPECT_EQ(stats::detail::separation_work().simplex_calls, analysed.simplex_calls);
  }
  {
    const stats::FitReuseScope scope;
    ASSERT_TRUE(multiple_linear_regression_with_types(z, "z", {&x, &g}, {"x", "g"}, {false, true}).success());
    // The model and the model without g, for g's F test.
    ASSERT_EQ(stats::detail::kept_count<stats::LeastSquaresFit>(), 2u);
    PLotDesigner::multi_regression_scatter_plot(z, "z", {&x, &g}, {"x", "g"}, 600, 400, {false, true});
    EXPECT_EQ(stats::detail::kept_count<stats::LeastSquaresFit>(), 2u);
  }
}

TEST(RegressionEdges, MultinomialBaselineAndBlockOrder) {
  const Column y = texts({"C", "A", "B", "A", "C", "B", "A", "C", "B", "B", "A", "C", "A", "B", "C"});
  const Column x = floats({3.1, 1.0, 2.2, 1.4, 2.9, 1.8, 0.7, 3.5, 2.6, 2.0, 1.9, 2.4, 1.2, 2.7, 3.0});
  const AnalysisOutcome o = multiple_multinomial_regression(y, "y", {&x}, {"x"});
  ASSERT_TRUE(o.success()) << o.result_text();
  const std::string& r = o.result_text();
  EXPECT_NE(r.find("Reference (baseline) category: A\n"), std::string::npos);
  const auto b = r.find("Category: B\n"), c = r.find("Category: C\n");
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(b, c);
  const Table* t = outcome_item<Table>(o, MULTIPLE_REGRESSION_SUMMARY_TABLE);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->find("Category")->text_data(), (std::vector<std::string>{"B", "C", "B", "C"}));
  EXPECT_EQ(t->find("Predictor")->text_data(), (std::vector<std::string>{"Intercept", "Intercept", "x", "x"}));
}

TEST(RegressionEdges, PerfectFitReadsAsStrongPower) {
  const Column x = floats({1, 2, 3, 4, 5}), y = floats({3, 5, 7, 9, 11});
  const AnalysisOutcome o = simple_linear_regression(x, "x", y, "y");
  ASSERT_TRUE(o.success());
  EXPECT_EQ(number(o, "r_squared"), 1.0);
  EXPECT_NE(o.result_text().find("(strong power)"), std::string::npos) << o.result_text();
  EXPECT_EQ(o.result_text().find("more samples"), std::string::npos);
}

// An outcome without spread has no Kendall's tau and no p: the texts say so in words, in both
// languages, where they once wrote "p = n/a".
TEST(RegressionEdges, APValueThatCannotBeComputedIsSaidInWords) {
  const Column x = floats({1, 2, 3, 4, 5}), y = floats({2, 2, 2, 2, 2});
  const std::string before = get_language();
  for (const auto& [lang, words, sentence] :
       {std::tuple{"en", "p cannot be computed", "Kendall’s τ and its p-value could not be computed."},
        std::tuple{"de", "p nicht berechenbar", "Kendalls τ und sein p-Wert ließen sich nicht berechnen."}}) {
    set_language(lang);
    const AnalysisOutcome o = theil_sen_regression(x, "x", y, "y");
    set_language(before);
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_TRUE(std::isnan(number(o, "p")));
    EXPECT_NE(o.result_text().find(std::string(", ") + words + "\n"), std::string::npos) << o.result_text();
    EXPECT_NE(o.report_text()->find(sentence), std::string::npos) << *o.report_text();
    for (const std::string& s : {o.result_text(), *o.report_text()}) EXPECT_EQ(s.find("n/a"), std::string::npos) << s;
  }
}

TEST(RegressionEdges, TheilSenVerdictFollowsTheInterval) {
  const auto& c = regression_reference()["theil_sen"];
  for (const auto& e : c) {
    if (!e.contains("x")) continue;
    const AnalysisOutcome o = theil_sen_regression(floats(e["x"].get<std::vector<double>>()), "x",
                                                   floats(e["y"].get<std::vector<double>>()), "y");
    const auto* s = outcome_item<stats::Significance>(o, OUTCOME_VERDICT);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value(), !(num(e["low"]) <= 0 && 0 <= num(e["high"])));
    ASSERT_TRUE(s->p().has_value());
    EXPECT_NEAR(*s->p(), num(e["p"]), 1e-12);
  }
  // Few points with a clear trend: Kendall's p (exact, n = 4) is 0.083, yet the slope interval
  // excludes 0, so the verdict is significant while the carried p is not below 0.05.
  const AnalysisOutcome o = theil_sen_regression(floats({1, 2, 3, 4}), "x", floats({1, 2, 3, 4}), "y");
  const auto* s = outcome_item<stats::Significance>(o, OUTCOME_VERDICT);
  ASSERT_NE(s, nullptr);
  EXPECT_GT(*s->p(), 0.05);
  EXPECT_EQ(s->value(), number(o, "ci_low") > 0 || number(o, "ci_high") < 0);
}

TEST(RegressionEdges, PairsByRowLabel) {
  // y lost its third row (an outlier removed): the rows still meet by label.
  Column x = floats({1, 2, 3, 4, 5});
  Column y = floats({2.1, 3.9, 8.2, 9.8});
  y.set_row_labels(std::make_shared<Column>(Column::ints({0, 1, 3, 4})));
  const AnalysisOutcome o = simple_linear_regression(x, "x", y, "y");
  ASSERT_TRUE(o.success());
  EXPECT_EQ(number(o, "n"), 4);
  const AnalysisOutcome same = simple_linear_regression(floats({1, 2, 4, 5}), "x", floats({2.1, 3.9, 8.2, 9.8}), "y");
  EXPECT_DOUBLE_EQ(number(o, "slope"), number(same, "slope"));
}

}  // namespace

// ---- predictors typed categorical over numbers ----
// tools/r-reference/categorical_predictors.R: lm(Ozone ~ factor(Month) + Temp + Wind, airquality),
// lm(len ~ factor(dose) + supp, ToothGrowth) and glm(vs ~ factor(gear) + wt, binomial, mtcars):
// the smallest code is the reference in every model; each entry names its call.

static const nlohmann::json& categorical_reference() {
  return test_data::reference("categorical_predictors_reference.json");
}

static std::vector<bool> flags_of(const nlohmann::json& c) { return c["categorical"].get<std::vector<bool>>(); }

TEST(CategoricalPredictors, LinearModelMatchesLmWithFactor) {
  ASSERT_EQ(categorical_reference()["linear"].size(), 2u);
  for (const auto& c : categorical_reference()["linear"]) {
    SCOPED_TRACE(c["call"].get<std::string>());
    const Model m = model_of(c);
    const AnalysisOutcome o =
        multiple_linear_regression_with_types(*m.outcome, c["outcome"], m.predictors, m.names, flags_of(c));
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(c["n"]));
    EXPECT_EQ(number(o, "df_model"), num(c["df_model"]));
    EXPECT_EQ(number(o, "df_resid"), num(c["df_resid"]));
    expect_near(number(o, "r_squared"), num(c["r_squared"]), 1e-10, "R2", kFloor);
    expect_near(number(o, "f"), num(c["f"]), 1e-9, "F", kFloor);
    expect_coefficients(o, c, "", {.estimate = 1e-9, .se = 1e-9, .p = 1e-7, .ci = 1e-9});
    // The formula names the levels, not a slope of the codes.
    for (const auto& [label, value] : c["coef"].items()) {
      if (label.find("[T.") != std::string::npos) {
        EXPECT_NE(o.result_text().find(label), std::string::npos) << o.result_text();
      }
    }
    // Without the type, the codes are one slope: a different model with fewer coefficients.
    const AnalysisOutcome slope = multiple_linear_regression(*m.outcome, c["outcome"], m.predictors, m.names);
    ASSERT_TRUE(slope.success());
    EXPECT_LT(number(slope, "df_model"), number(o, "df_model"));
  }
}

TEST(CategoricalPredictors, LogisticModelMatchesGlmWithFactorAgainstItsFirstLevel) {
  ASSERT_EQ(categorical_reference()["logistic"].size(), 1u);
  for (const auto& c : categorical_reference()["logistic"]) {
    SCOPED_TRACE(c["call"].get<std::string>());
    const Model m = model_of(c);
    const AnalysisOutcome o =
        multiple_logistic_regression_with_types(*m.outcome, c["outcome"], m.predictors, m.names, flags_of(c));
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_EQ(number(o, "n"), num(c["n"]));
    EXPECT_EQ(number(o, "df_model"), num(c["df_model"]));
    expect_near(number(o, "log_likelihood"), num(c["log_likelihood"]), 1e-9, "LL", kFloor);
    // R's glm stops this fit at its deviance tolerance after few iterations; its standard
    // errors, taken at that point, carry about six digits.
    expect_coefficients(o, c, "", {.estimate = 1e-7, .se = 2e-5, .p = 5e-5, .ci = std::nullopt});
  }
}

// Levels follow the numbers (9 before 10), not their texts, the smallest the reference, and a
// binary 0/1 predictor fits the same either way. The multinomial model takes the flag like the others: the typed
// numeric codes give the fit of the same codes written as texts that sort the same way.
TEST(CategoricalPredictors, NumericLevelOrderBinaryAndMultinomial) {
  const Column y = floats({1.0, 2.1, 2.9, 4.2, 5.1, 5.8, 7.2, 8.1, 8.8, 10.3, 1.5, 3.9});
  const Column codes = floats({9, 9, 10, 10, 9, 10, 11, 11, 9, 11, 10, 11});
  const AnalysisOutcome o = multiple_linear_regression_with_types(y, "y", {&codes}, {"code"}, {true});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(o.numbers.find("coefficients.code[T_9_0].estimate"), nullptr);  // 9 is the reference
  EXPECT_NE(o.numbers.find("coefficients.code[T_10_0].estimate"), nullptr);
  EXPECT_NE(o.numbers.find("coefficients.code[T_11_0].estimate"), nullptr);

  const Column binary = floats({0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0});
  const AnalysisOutcome as_number = multiple_linear_regression(y, "y", {&binary}, {"b"});
  const AnalysisOutcome as_factor = multiple_linear_regression_with_types(y, "y", {&binary}, {"b"}, {true});
  ASSERT_TRUE(as_number.success() && as_factor.success());
  EXPECT_NEAR(number(as_number, "r_squared"), number(as_factor, "r_squared"), 1e-12);
  EXPECT_NEAR(number(as_number, "coefficients.b.estimate"), number(as_factor, "coefficients.b[T_1_0].estimate"), 1e-12);

  const Column cls = texts({"a", "b", "c", "a", "b", "c", "a", "b", "c", "a", "c", "b"});
  const Column x = floats({1.2, 0.4, 2.2, 1.9, 0.1, 0.3, 2.5, 1.1, 0.7, 0.2, 1.6, 2.8});
  const Column g = floats({1, 2, 3, 1, 3, 2, 2, 1, 3, 3, 1, 2});
  const Column g_texts = texts({"1", "2", "3", "1", "3", "2", "2", "1", "3", "3", "1", "2"});
  const AnalysisOutcome typed =
      multiple_multinomial_regression_with_types(cls, "cls", {&x, &g}, {"x", "g"}, {false, true});
  const AnalysisOutcome by_text = multiple_multinomial_regression(cls, "cls", {&x, &g_texts}, {"x", "g"});
  ASSERT_TRUE(typed.success()) << typed.result_text();
  ASSERT_TRUE(by_text.success()) << by_text.result_text();
  EXPECT_NEAR(number(typed, "log_likelihood"), number(by_text, "log_likelihood"), 1e-9);
  EXPECT_EQ(number(typed, "df_model"), number(by_text, "df_model"));
  EXPECT_NE(typed.result_text().find("C(g)"), std::string::npos) << typed.result_text();

  EXPECT_FALSE(multiple_linear_regression_with_types(y, "y", {&codes}, {"code"}, {true, false}).success());
}

// The analysis object hands each predictor's type to the model: a run with Month typed
// categorical fits lm(Ozone ~ factor(Month) + Temp + Wind), the same run with Month continuous one
// slope of the month numbers.
TEST(CategoricalPredictors, TheAnalysisObjectFitsAVariableTypedCategoricalAsACategory) {
  const auto& c = categorical_reference()["linear"][0];
  ASSERT_EQ(c["label"], "airquality_month");
  const std::string data = c["data"];
  auto var = [&](const std::string& name, std::string_view type) {
    auto v = std::make_shared<Statvar>();
    v->name = name;
    v->type = std::string(type);
    v->set_data(std::make_shared<const Column>(test_data::col(data, name)));
    return v;
  };
  for (const std::string_view month_type : {Statvar::TYPE_CATEGORICAL, Statvar::TYPE_CONTINUOUS}) {
    SCOPED_TRACE(std::string(month_type));
    std::vector<Slot> slots;
    slots.emplace_back(var("Ozone", Statvar::TYPE_CONTINUOUS));
    slots.emplace_back(StatvarList{var("Month", month_type), var("Temp", Statvar::TYPE_CONTINUOUS),
                                   var("Wind", Statvar::TYPE_CONTINUOUS)});
    StatAnalysis a(std::move(slots));
    ASSERT_EQ(a.run_specifc_test(StatAnalysis::TEST_MULTIPLELINEARREG, 600, 0.6), true) << a.result_text;
    const double* df_model = a.numbers.find("df_model");
    const double* r2 = a.numbers.find("r_squared");
    ASSERT_TRUE(df_model && r2);
    if (month_type == Statvar::TYPE_CATEGORICAL) {
      EXPECT_EQ(*df_model, num(c["df_model"]));
      expect_near(*r2, num(c["r_squared"]), 1e-10, "R2", kFloor);
      expect_near(*a.numbers.find("coefficients.Month[T_7].estimate"), num(c["coef"]["Month[T.7]"]), 1e-9, "Month 7",
                  kFloor);
    } else {
      EXPECT_EQ(*df_model, 3);
      EXPECT_EQ(a.numbers.find("coefficients.Month[T_7].estimate"), nullptr);
    }
  }
}

// One variable, one reference: codes typed categorical are compared against their smallest value
// and texts against their first, in the linear, the logistic and the multinomial model alike (as
// one run fits a linear model for one outcome and a logistic one for another), and each result
// names it.
TEST(CategoricalPredictors, EveryModelTakesTheSmallestCodeAndTheFirstTextAsReferenceAndNamesIt) {
  const Column g = Column::ints({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 1, 3, 2});
  const Column x = floats({0.5, 1.9, 0.7, 2.4, 1.1, 0.2, 1.6, 2.8, 0.9, 1.3, 0.4, 2.2, 1.7, 0.8, 2.6, 0.3});
  const Column y = floats({3.1, 4.2, 6.3, 2.8, 5.1, 6.9, 3.7, 4.4, 7.2, 2.5, 4.9, 6.1, 5.0, 3.3, 6.6, 4.1});
  const Column b = Column::ints({0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0});
  // Every level of g has every class (and both outcomes of b): no separation.
  const Column cls = texts({"a", "b", "c", "b", "c", "a", "c", "a", "b", "a", "b", "c", "a", "b", "a", "c"});
  const Column t = texts({"p", "q", "r", "q", "r", "p", "r", "p", "q", "q", "p", "r", "p", "r", "q", "p"});
  const std::vector<const Column*> predictors{&g, &x, &t};
  const std::vector<std::string> names{"g", "x", "t"};
  const std::vector<bool> types{true, false, false};
  const std::pair<AnalysisOutcome, std::string> runs[] = {
      {multiple_linear_regression_with_types(y, "y", predictors, names, types), "coefficients."},
      {multiple_logistic_regression_with_types(b, "b", predictors, names, types), "coefficients."},
      {multiple_multinomial_regression_with_types(cls, "cls", predictors, names, types), "coefficients.b."},
  };
  for (const auto& run : runs) {
    const AnalysisOutcome& o = run.first;
    const std::string& prefix = run.second;
    ASSERT_TRUE(o.success()) << o.result_text();
    // A coefficient of the model has an estimate or is said to have none; the reference has neither.
    const auto in_model = [&](const std::string& label) {
      return o.numbers.find(prefix + label + ".estimate") || o.numbers.find(prefix + label + ".not_estimable");
    };
    EXPECT_FALSE(in_model("g[T_1]")) << o.result_text();
    EXPECT_TRUE(in_model("g[T_2]") && in_model("g[T_3]")) << o.result_text();
    EXPECT_FALSE(in_model("t[T_p]")) << o.result_text();
    EXPECT_TRUE(in_model("t[T_q]") && in_model("t[T_r]")) << o.result_text();
  }
  EXPECT_NE(runs[0].first.result_text().find("\nReference levels: g = 1, t = p\n"), std::string::npos)
      << runs[0].first.result_text();
  EXPECT_NE(runs[1].first.result_text().find("\nReference levels: g = 1, t = p\n"), std::string::npos)
      << runs[1].first.result_text();
  EXPECT_NE(runs[2].first.result_text().find("\nReference levels of the predictors: g = 1, t = p\n"), std::string::npos)
      << runs[2].first.result_text();
}

// ---- separation in the logit models ----
// tools/r-reference/logit_separation.R: summary(glm(y ~ x + z, family = binomial)) on a set that x
// nearly separates; the separated set beside it is where glm warns of fitted probabilities of 0
// or 1.

static const nlohmann::json& separation_reference() { return test_data::reference("logit_separation_reference.json"); }

// A predictor whose values above a threshold all have outcome 1 has no odds ratio: the result and
// the report say which predictor separates the outcome and show no number for it. The separation
// is complete (every row fitted at 0 or 1), so z, which any value fits, has none either.
TEST(LogitSeparation, ASeparatingPredictorIsNamedAndShowsNoNumbers) {
  const auto& r = separation_reference();
  const Column x = Column::floats(r["x"].get<std::vector<double>>());
  const Column z = Column::floats(r["z"].get<std::vector<double>>());
  const Column y = Column::floats(r["separated_y"].get<std::vector<double>>());
  const AnalysisOutcome o = multiple_logistic_regression(y, "y", {&x, &z}, {"x", "z"});
  ASSERT_TRUE(o.success()) << o.result_text();
  const std::string text = o.result_text(), report = *o.report_text();
  for (const char* line : {"\n  x: not estimable\n", "\n  z: not estimable\n", "\n  Intercept: not estimable\n",
                           "\nBest Predictor:\nnot estimable\n", "(not estimable × x)",
                           "\nSeparation: the outcome is completely separated by x (fitted probabilities of 0 or 1 for "
                           "every row), so no odds ratio or p-value of the model can be estimated.\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(report.find("No coefficient of a predictor could be estimated.\nThe power could not be computed."),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("The outcome was completely separated by x"), std::string::npos) << report;
  // The likelihood-ratio statistic of a fit that never converges gives no power.
  EXPECT_NE(text.find("\nPower: not computable\n"), std::string::npos) << text;
  EXPECT_TRUE(std::isnan(number(o, "power")));
  EXPECT_EQ(report.find("strongest predictor"), std::string::npos) << report;
  // No odds ratio anywhere.
  for (const std::string& s : {text, report}) EXPECT_TRUE(holds_no_huge_number(s)) << s;
  EXPECT_EQ(number(o, "separated"), 1.0);
  EXPECT_EQ(number(o, "coefficients.x.not_estimable"), 1.0);
  EXPECT_EQ(o.numbers.find("coefficients.x.odds_ratio"), nullptr);
  // The model's fit as a whole stands.
  EXPECT_NE(o.numbers.find("lr_statistic"), nullptr);
  // The summary table says so in the cells of every coefficient.
  const Table* t = std::get_if<Table>(&o[4]);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->rows(), 3u);
  for (std::size_t i = 0; i < t->rows(); ++i)
    for (std::size_t j = 1; j <= 5; ++j) EXPECT_EQ(value_to_text(t->cell(i, j)), "not estimable") << i << ", " << j;
}

// Quasi-complete separation: a level of a categorical predictor whose rows all have one outcome
// loses only that level's coefficient; the rest of the model keeps its estimates.
TEST(LogitSeparation, ALevelWithOneOutcomeLosesOnlyItsOwnCoefficient) {
  const Column g = texts({"c", "c", "c", "c", "b", "b", "b", "b", "a", "a", "a", "a", "c", "b", "a", "a"});
  const Column x = floats({0.5, 1.9, 0.7, 2.4, 1.1, 0.2, 1.6, 2.8, 0.9, 1.3, 0.4, 2.2, 1.7, 0.8, 2.6, 0.3});
  const Column y = Column::ints({1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0});  // every "c" has 1
  const AnalysisOutcome o = multiple_logistic_regression(y, "y", {&g, &x}, {"g", "x"});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(number(o, "coefficients.g[T_c].not_estimable"), 1.0) << o.result_text();
  EXPECT_NE(o.numbers.find("coefficients.g[T_b].estimate"), nullptr);
  EXPECT_NE(o.numbers.find("coefficients.x.estimate"), nullptr);
  EXPECT_NE(o.numbers.find("coefficients.Intercept.estimate"), nullptr);
  EXPECT_NE(o.result_text().find("Separation: g separates the outcome"), std::string::npos) << o.result_text();
}

// Two rows on the wrong side of the threshold: the fit exists and agrees with R's glm, and no
// word of separation is said.
TEST(LogitSeparation, ANearlySeparatedSetStillFitsAsGlm) {
  const auto& r = separation_reference();
  const auto& near = r["near"];
  const Column x = Column::floats(r["x"].get<std::vector<double>>());
  const Column z = Column::floats(r["z"].get<std::vector<double>>());
  const Column y = Column::floats(near["y"].get<std::vector<double>>());
  const AnalysisOutcome o = multiple_logistic_regression(y, "y", {&x, &z}, {"x", "z"});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(o.numbers.find("separated"), nullptr);
  EXPECT_EQ(o.result_text().find("not estimable"), std::string::npos) << o.result_text();
  for (const auto& [label, value] : near["coef"].items()) {
    const std::string k = "coefficients." + label + ".";
    expect_near(number(o, k + "estimate"), num(value), 1e-6, label, kFloor);
    expect_near(number(o, k + "se"), num(near["se"][label]), 1e-5, label + " se", kFloor);
    expect_near(number(o, k + "p"), num(near["p"][label]), 1e-5, label + " p", kFloor);
  }
  expect_near(number(o, "log_likelihood"), num(near["log_likelihood"]), 1e-9, "LL", kFloor);
}

// The cases of tools/r-reference/logit_separation.R with R's verdict (glm's warning that fitted
// probabilities numerically 0 or 1 occurred) and, for the coefficients that keep an estimate, the
// limit R's fit tends to: the fit on the rows the separation leaves unexplained.
static const nlohmann::json& separation_case(const char* name) { return separation_reference()["cases"][name]; }

// 34 rows where x1 + x2 splits the outcome, six rows on the line with both outcomes, neither
// predictor splitting it alone: once "x1: log-odds=53.03, OR=107457678595524443242496.000" and
// the Best Predictor. Now both and the intercept are not estimable, the sentence names both, and
// the log-likelihood is the limit R's glm tends to, 6 ln 0.5.
TEST(LogitSeparation, ASumOfTwoPredictorsThatSplitsTheOutcomeIsFound) {
  const auto& c = separation_case("sum_two");
  ASSERT_TRUE(c["glm_warns"].get<bool>());
  const Column x1 = float_cells(c["x1"]), x2 = float_cells(c["x2"]), y = float_cells(c["y"]);
  const AnalysisOutcome o = multiple_logistic_regression(y, "y", {&x1, &x2}, {"x1", "x2"});
  ASSERT_TRUE(o.success()) << o.result_text();
  const std::string text = o.result_text(), report = *o.report_text();
  for (const char* line : {"\n  x1: not estimable\n", "\n  x2: not estimable\n", "\n  Intercept: not estimable\n",
                           "\nBest Predictor:\nnot estimable\n",
                           "\nSeparation: x1, x2 separate the outcome quasi-completely (fitted probabilities of 0 or "
                           "1 for some rows), so their odds ratios and p-values cannot be estimated.\n",
                           "\nLog-Likelihood: -4.159\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Six rows lie on the line: the separation is quasi-complete, and the texts say so.
  EXPECT_NE(report.find("x1, x2 separate the outcome quasi-completely (fitted probabilities of 0 or 1 for some rows)"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("perfectly"), std::string::npos) << report;
  EXPECT_NE(text.find("\nPower: not computable\n"), std::string::npos) << text;
  EXPECT_EQ(report.find("strongest predictor"), std::string::npos) << report;
  for (const std::string& s : {text, report}) EXPECT_TRUE(holds_no_huge_number(s)) << s;
  expect_near(number(o, "log_likelihood"), num(c["log_likelihood"]), 1e-6, "LL", kFloor);
  for (const char* label : {"Intercept", "x1", "x2"}) {
    EXPECT_EQ(number(o, std::string("coefficients.") + label + ".not_estimable"), 1.0) << label;
    EXPECT_EQ(o.numbers.find(std::string("coefficients.") + label + ".odds_ratio"), nullptr) << label;
  }
  const Table* t = std::get_if<Table>(&o[4]);
  ASSERT_NE(t, nullptr);
  for (std::size_t i = 0; i < t->rows(); ++i)
    for (std::size_t j = 1; j <= 5; ++j) EXPECT_EQ(value_to_text(t->cell(i, j)), "not estimable") << i << ", " << j;
}

// One predictor splits the outcome with rows on the split: it and the intercept lose their
// estimates, z keeps its own, which is the fit of y ~ z on the rows at the split (the limit of
// R's glm); the rest of the result stands. z (p = 0.59) is no evidence, so no best predictor is
// named, and the separating x, which has no estimate, is not named either.
TEST(LogitSeparation, RowsOnTheSplitLeaveTheOtherPredictorsTheirEstimates) {
  const auto& c = separation_case("quasi");
  ASSERT_TRUE(c["glm_warns"].get<bool>());
  const Column x = float_cells(c["x"]), z = float_cells(c["z"]), y = float_cells(c["y"]);
  const AnalysisOutcome o = multiple_logistic_regression(y, "y", {&x, &z}, {"x", "z"});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(number(o, "coefficients.x.not_estimable"), 1.0) << o.result_text();
  EXPECT_EQ(number(o, "coefficients.Intercept.not_estimable"), 1.0);
  expect_near(number(o, "coefficients.z.estimate"), num(c["limit"]["z"]), 1e-5, "z", kFloor);
  EXPECT_NE(o.result_text().find("\nSeparation: x separates the outcome"), std::string::npos) << o.result_text();
  EXPECT_NE(o.result_text().find("\nBest Predictor:\nNo predictor reaches significance (p < 0.05).\n"),
            std::string::npos)
      << o.result_text();
}

// A level whose rows all have outcome 1: its coefficient alone is not estimable, and the others
// are those of the fit without that level's rows.
TEST(LogitSeparation, TheOtherCoefficientsOfASeparatedLevelAreTheFitWithoutIt) {
  const auto& c = separation_case("level");
  ASSERT_TRUE(c["glm_warns"].get<bool>());
  const Column g = text_cells(c["g"]), x = float_cells(c["x"]), y = float_cells(c["y"]);
  const AnalysisOutcome o = multiple_logistic_regression(y, "y", {&g, &x}, {"g", "x"});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(number(o, "coefficients.g[T_c].not_estimable"), 1.0) << o.result_text();
  for (const auto& [label, value] : c["limit"].items())
    expect_near(number(o, "coefficients." + key_part(label) + ".estimate"), num(value), 1e-5, label, kFloor);
}

// The multinomial model: a class above every other (c) has no estimates against the baseline;
// the block of b, which overlaps the baseline, is the logit of b against a on their rows (the
// limit), and names no separation of its own.
TEST(LogitSeparation, TheMultinomialModelMarksASeparatedClass) {
  const auto& c = separation_case("multinomial");
  ASSERT_TRUE(c["glm_warns"].get<bool>());
  const Column x = float_cells(c["x"]), cls = text_cells(c["cls"]);
  const AnalysisOutcome o = multiple_multinomial_regression(cls, "cls", {&x}, {"x"});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(number(o, "coefficients.c.x.not_estimable"), 1.0) << o.result_text();
  EXPECT_EQ(number(o, "coefficients.c.Intercept.not_estimable"), 1.0);
  for (const auto& [label, value] : c["limit_b"].items())
    expect_near(number(o, "coefficients.b." + label + ".estimate"), num(value), 1e-5, label, kFloor);
  EXPECT_NE(o.result_text().find("\nSeparation: x separates the outcome categories"), std::string::npos)
      << o.result_text();
  EXPECT_NE(o.report_text()->find("x separates the outcome categories quasi-completely (fitted probabilities of 0 or 1 "
                                  "for some rows)"),
            std::string::npos)
      << *o.report_text();
  EXPECT_EQ(o.result_text().find("Category: c, p="), std::string::npos) << o.result_text();
  for (const std::string& s : {o.result_text(), *o.report_text()}) EXPECT_TRUE(holds_no_huge_number(s)) << s;
}

// A class split from the baseline alone while a third lies between them is no separation: R's
// multinom converges, and so does the fit here, to the same estimates.
TEST(LogitSeparation, AClassSplitFromTheBaselineWithAnotherBetweenStillFits) {
  const auto& c = separation_case("between");
  const Column x = float_cells(c["x"]), cls = text_cells(c["cls"]);
  const AnalysisOutcome o = multiple_multinomial_regression(cls, "cls", {&x}, {"x"});
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(o.numbers.find("separated"), nullptr) << o.result_text();
  for (const auto& [cat, coefs] : c["coef"].items())
    for (const auto& [label, value] : coefs.items())
      expect_near(number(o, "coefficients." + cat + "." + label + ".estimate"), num(value), 1e-4, cat + label, kFloor);
}

// ---- what the texts call the best predictor ----

namespace {

// 48 rows in which every predictor is spread evenly over the outcome, so its coefficient is 0 and
// its p 1, while the outcome's own level (the intercept) is far from 0 with a small p: once the
// intercept was named the best predictor. And a binary and a multinomial outcome that x splits
// completely, whose coefficients have no estimate at all.
struct NoEvidence {
  std::vector<std::string> binary, classes;  // 2 of 16 "no"; a, b, c in 2 : 4 : 10
  std::vector<double> x, z, level, ordered;  // x, z centred, even over every outcome; level = 10 +- 0.5
  NoEvidence() {
    for (int i = 0; i < 48; ++i) {
      binary.push_back(i % 16 < 2 ? "no" : "yes");
      classes.push_back(i % 16 < 2 ? "a" : i % 16 < 6 ? "b" : "c");
      x.push_back(i % 2 ? 1.0 : -1.0);
      z.push_back(i / 16 - 1.0);
      level.push_back(10.0 + ((i / 2) % 2 ? 0.5 : -0.5));
      ordered.push_back(i);
    }
  }
};

enum class PowerShown { Number, NotComputable, None };

}  // namespace

TEST(BestPredictor, NoTextNamesTheInterceptOrAPredictorWithoutEvidence) {
  const NoEvidence d;
  const Column x = floats(d.x), z = floats(d.z), binary = texts(d.binary), classes = texts(d.classes);
  const Column level = floats(d.level), ordered = floats(d.ordered);
  std::vector<double> split;  // every row above 24 is "yes"
  std::vector<std::string> thirds;
  for (double v : d.ordered) {
    split.push_back(v >= 24 ? 1.0 : 0.0);
    thirds.push_back(v < 16 ? "a" : v < 32 ? "b" : "c");
  }
  const Column separated = floats(split), separated_classes = texts(thirds);
  const std::vector<const Column*> both{&x, &z};
  const std::vector<std::string> names{"x", "z"};
  struct Case {
    const char* name;
    AnalysisOutcome o;
    PowerShown power;
  };
  PredictorSearchControl one_thread;
  one_thread.threads = 1;
  const PredictorSearchScope scope(&one_thread);
  const std::vector<Case> cases{
      {"logistic", multiple_logistic_regression(binary, "y", both, names), PowerShown::Number},
      {"multinomial", multiple_multinomial_regression(classes, "y", both, names), PowerShown::Number},
      {"linear", multiple_linear_regression(level, "y", both, names), PowerShown::Number},
      {"predictor search", find_best_predictors(binary, "y", both, names), PowerShown::None},
      {"separated logistic", multiple_logistic_regression(separated, "y", {&ordered}, {"x"}),
       PowerShown::NotComputable},
      {"separated multinomial", multiple_multinomial_regression(separated_classes, "y", {&ordered}, {"x"}),
       PowerShown::NotComputable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.o.success()) << c.o.result_text();
    const std::string& text = c.o.result_text();
    const std::string& report = *c.o.report_text();
    for (const std::string& s : {text, report}) {
      for (const char* claim : {"was the strongest", "were the strongest", "Intercept (", "was Intercept"})
        EXPECT_FALSE(contains(s, claim)) << claim << "\n" << s;
    }
    // A heading of the best predictor says that none qualifies, or that none has an estimate.
    if (const auto at = text.find("Best Predictor:\n"); at != std::string::npos) {
      const std::string next = text.substr(at + 16, text.find('\n', at + 16) - at - 16);
      EXPECT_TRUE(next == "No predictor reaches significance (p < 0.05)." || next == "not estimable") << text;
    }
    const std::regex number_power("\nPower: [0-9]"), report_power("ower (was|of the test was) [0-9]");
    switch (c.power) {
      case PowerShown::Number:
        EXPECT_TRUE(std::regex_search(text, number_power)) << text;
        EXPECT_TRUE(std::regex_search(report, report_power)) << report;
        break;
      case PowerShown::NotComputable:
        EXPECT_TRUE(contains(text, "\nPower: not computable\n")) << text;
        EXPECT_TRUE(contains(report, "The power could not be computed.")) << report;
        EXPECT_FALSE(std::regex_search(text, number_power)) << text;
        EXPECT_FALSE(std::regex_search(report, report_power)) << report;
        break;
      case PowerShown::None: break;
    }
  }
  // The fixture is what it claims: the intercept has the smallest p of the logit models (so the
  // old rule named it), every predictor p is 1.
  for (const char* c : {"coefficients.x.p", "coefficients.z.p"}) {
    EXPECT_NEAR(number(cases[0].o, c), 1.0, 1e-9) << c;
    EXPECT_NEAR(number(cases[2].o, c), 1.0, 1e-9) << c;
  }
  EXPECT_LT(number(cases[0].o, "coefficients.Intercept.p"), 0.001);
  EXPECT_LT(number(cases[1].o, "coefficients.c.Intercept.p"), 0.001);
  EXPECT_TRUE(contains(*cases[0].o.report_text(), "\nNo predictor reached significance (p < 0.05).\n"));
  EXPECT_TRUE(contains(*cases[1].o.report_text(), "\nNo predictor reached significance (p < 0.05).\n"));
  EXPECT_TRUE(contains(*cases[3].o.report_text(),
                       " No candidate reached significance in its own test (p < 0.05). The top-ranked candidates "
                       "were: "));
  // The complete separations are called complete.
  EXPECT_TRUE(contains(cases[4].o.result_text(), "the outcome is completely separated by x"))
      << cases[4].o.result_text();
  EXPECT_TRUE(contains(cases[5].o.result_text(), "the outcome categories are completely separated by x"))
      << cases[5].o.result_text();
  EXPECT_TRUE(std::isnan(number(cases[5].o, "power")));
}

// In German the same words: no predictor named, and a power that cannot be computed said so.
TEST(BestPredictor, TheGermanTextsSayTheSame) {
  const NoEvidence d;
  const Column x = floats(d.x), binary = texts(d.binary), ordered = floats(d.ordered);
  std::vector<double> split;
  for (double v : d.ordered) split.push_back(v >= 24 ? 1.0 : 0.0);
  const Column separated = floats(split);
  const std::string before = get_language();
  set_language("de");
  const AnalysisOutcome none = multiple_logistic_regression(binary, "y", {&x}, {"x"});
  const AnalysisOutcome sep = multiple_logistic_regression(separated, "y", {&ordered}, {"x"});
  set_language(before);
  ASSERT_TRUE(none.success()) << none.result_text();
  ASSERT_TRUE(sep.success()) << sep.result_text();
  EXPECT_TRUE(contains(none.result_text(), "Bester Prädiktor:\nKein Prädiktor erreicht Signifikanz (p < 0.05).\n"))
      << none.result_text();
  EXPECT_TRUE(contains(*none.report_text(), "\nKein Prädiktor erreichte Signifikanz (p < 0.05).\n"))
      << *none.report_text();
  EXPECT_TRUE(contains(sep.result_text(), "\nTeststärke: nicht berechenbar\n")) << sep.result_text();
  EXPECT_TRUE(contains(*sep.report_text(), "Die Teststärke ließ sich nicht berechnen.")) << *sep.report_text();
  for (const auto* o : {&none, &sep}) EXPECT_FALSE(contains(*o->report_text(), "stärkste")) << *o->report_text();
}

// ---- the best predictor: the test of all of a predictor's coefficients together ----
// tools/r-reference/best_predictor.R: glm(lfp ~ factor(k5) + factor(k618) + age + wc + hc + lwg +
// inc, binomial, carData::Mroz) with drop1(test = "LRT"); lm(mpg ~ factor(cyl) + wt + factor(gear),
// mtcars) with drop1(test = "F"); nnet::multinom(factor(gear) ~ wt + factor(am), mtcars) against
// its fits without each predictor. Each entry names its call.

static const nlohmann::json& best_predictor_reference() {
  return test_data::reference("best_predictor_reference.json");
}

static void expect_predictor_tests(const AnalysisOutcome& o, const nlohmann::json& tests, double tol) {
  const auto& names = tests["names"];
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string key = "predictor_tests." + names[i].get<std::string>() + ".";
    SCOPED_TRACE(key);
    expect_near(number(o, key + "statistic"), num(tests["statistic"][i]), tol, "statistic", kFloor);
    EXPECT_EQ(number(o, key + "df"), num(tests["df"][i]));
    expect_near(number(o, key + "p"), num(tests["p"][i]), 10 * tol, "p", 1e-300);
  }
}

// Mroz: the counts k5 (0-3) and k618 (0-8) typed categorical, against their 0. Their top levels
// (k5 = 3, three rows; k618 = 6, 7 and 8, one row each) hold one outcome only and have no
// estimate, but every other coefficient has R's, and k5's likelihood-ratio test (66.58 on 3 df, p
// 2.3e-14) makes it the best predictor; once the top levels were the references, the model
// separated through them, no k5 or k618 term was estimable and age was named.
TEST(BestPredictor, MrozCountsTypedCategoricalAgainstGlmAndDrop1) {
  const auto& c = best_predictor_reference()["logistic"];
  const Model m = model_of(c);
  const AnalysisOutcome o =
      multiple_logistic_regression_with_types(*m.outcome, "lfp", m.predictors, m.names, flags_of(c));
  ASSERT_TRUE(o.success()) << o.result_text();
  EXPECT_EQ(number(o, "n"), num(c["n"]));
  // R stops its fit of the separated levels at glm's tolerance, some 1e-9 short of the limit.
  expect_near(number(o, "log_likelihood"), num(c["log_likelihood"]), 1e-8, "LL", kFloor);
  for (const auto& [label, value] : c["coef"].items()) {
    expect_near(number(o, "coefficients." + key_part(label) + ".estimate"), num(value), 1e-6, label, kFloor);
    expect_near(number(o, "coefficients." + key_part(label) + ".p"), num(c["p"][label]), 1e-5, label + " p", kFloor);
  }
  for (const auto& label : c["not_estimable"])
    EXPECT_EQ(number(o, "coefficients." + key_part(label.get<std::string>()) + ".not_estimable"), 1.0) << label;
  expect_predictor_tests(o, c["tests"], 1e-6);
  EXPECT_NE(o.result_text().find("\nReference levels: k5 = 0, k618 = 0, wc = no, hc = no\n"), std::string::npos)
      << o.result_text();
  EXPECT_NE(o.result_text().find("Best Predictor:\nk5 (likelihood-ratio test: χ²(3) = 66.580, p=0.0000)\n"),
            std::string::npos)
      << o.result_text();
  EXPECT_NE(o.report_text()->find("The strongest predictor was k5 (likelihood-ratio test: χ²(3) = 66.58, p=0.0000)."),
            std::string::npos)
      << *o.report_text();
  const std::string before = get_language();
  set_language("de");
  const AnalysisOutcome de =
      multiple_logistic_regression_with_types(*m.outcome, "lfp", m.predictors, m.names, flags_of(c));
  set_language(before);
  EXPECT_NE(de.result_text().find("Bester Prädiktor:\nk5 (Likelihood-Quotienten-Test: χ²(3) = 66.580, p=0.0000)\n"),
            std::string::npos)
      << de.result_text();
  EXPECT_NE(
      de.report_text()->find("Der stärkste Prädiktor war k5 (Likelihood-Quotienten-Test: χ²(3) = 66.58, p=0.0000)."),
      std::string::npos)
      << *de.report_text();
}

// The linear model: cyl and gear typed categorical are judged by their drop-one F tests, wt by its
// own t test (t² is its F); wt's p is the smallest.
TEST(BestPredictor, LinearModelJudgesACategoryByItsFTestAndASlopeByItsTTest) {
  const auto& c = best_predictor_reference()["linear"];
  const Model m = model_of(c);
  const AnalysisOutcome o =
      multiple_linear_regression_with_types(*m.outcome, "mpg", m.predictors, m.names, flags_of(c));
  ASSERT_TRUE(o.success()) << o.result_text();
  for (const auto& [label, value] : c["coef"].items()) {
    expect_near(number(o, "coefficients." + key_part(label) + ".estimate"), num(value), 1e-9, label, kFloor);
    expect_near(number(o, "coefficients." + key_part(label) + ".p"), num(c["p"][label]), 1e-7, label + " p", kFloor);
  }
  // The table gives wt's t and its df; its F of R's drop1 is that t squared.
  nlohmann::json tests = c["tests"];
  tests["statistic"][1] = num(c["tests"]["t"]["wt"]);
  tests["df"][1] = 1;
  expect_predictor_tests(o, tests, 1e-9);
  EXPECT_NEAR(std::pow(num(c["tests"]["t"]["wt"]), 2), num(c["tests"]["statistic"][1]), 1e-9);
  EXPECT_EQ(c["best"], "wt");
  EXPECT_NE(o.result_text().find("\nReference levels: cyl = 4, gear = 3\n"), std::string::npos) << o.result_text();
  EXPECT_NE(o.result_text().find("\nBest Predictor:\nwt (t test: t(26) = -4.146, p=0.0003)\n"), std::string::npos)
      << o.result_text();
  // Without wt, the category of smallest p is named by its F test.
  const AnalysisOutcome cats = multiple_linear_regression_with_types(
      *m.outcome, "mpg", {m.predictors[0], m.predictors[2]}, {"cyl", "gear"}, {true, true});
  ASSERT_TRUE(cats.success()) << cats.result_text();
  EXPECT_NE(cats.result_text().find("\nBest Predictor:\ncyl (F test: F(2, "), std::string::npos) << cats.result_text();
}

TEST(BestPredictor, MultinomialModelJudgesEveryPredictorByItsLikelihoodRatio) {
  const auto& c = best_predictor_reference()["multinomial"];
  const Model m = model_of(c);
  const AnalysisOutcome o =
      multiple_multinomial_regression_with_types(*m.outcome, "gear", m.predictors, m.names, flags_of(c));
  ASSERT_TRUE(o.success()) << o.result_text();
  // gear = 5 has am = 1 only: the fit approaches a limit, which multinom's BFGS stops short of by
  // some 1e-6 in the log-likelihood; the tests agree to 1e-4.
  expect_near(number(o, "log_likelihood"), num(c["log_likelihood"]), 1e-6, "LL", kFloor);
  expect_predictor_tests(o, c["tests"], 1e-4);
  // am separates the classes (am = 1 never has gear 3, am = 0 never gear 5): no coefficient of it
  // has an estimate, so its test, strong as it is, names no effect that could be estimated, and
  // wt's (p 0.15) does not reach significance.
  EXPECT_EQ(number(o, "coefficients.4.am[T_1].not_estimable"), 1.0) << o.result_text();
  EXPECT_EQ(number(o, "coefficients.5.am[T_1].not_estimable"), 1.0) << o.result_text();
  EXPECT_NE(o.result_text().find("\nBest Predictor:\nNo predictor reaches significance (p < 0.05).\n"),
            std::string::npos)
      << o.result_text();
  EXPECT_NE(o.report_text()->find("No predictor reached significance (p < 0.05).\n"), std::string::npos)
      << *o.report_text();
}
