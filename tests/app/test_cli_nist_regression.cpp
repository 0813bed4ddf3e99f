// The NIST StRD linear-regression sets run through `analyze --test "Multiple Linear Regression"`:
// the coefficients, their standard errors, the residual standard deviation and R-squared in the
// driver's `numbers` object against the certified values, by the log relative error. Also one
// run of each other regression through the driver, checked against R.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

const std::string kCliNistNist = std::string(TVX_SOURCE_DIR) + "/tests/data/nist-lr/";
const std::string kCliNistData = std::string(TVX_SOURCE_DIR) + "/tests/data/datasets/";

// Roughly the number of correct significant digits, capped at 15: 1.001 against 1 gives 3. An
// exact match returns early to avoid the logarithm of zero, and a certified value of zero, which
// has no relative error, is judged by the absolute error.
double cli_nist_lre(double x, double certified) {
  if (x == certified) return 15.0;
  if (certified == 0) return std::min(15.0, -std::log10(std::fabs(x)));
  return std::min(15.0, -std::log10(std::fabs(x - certified) / std::fabs(certified)));
}

// Expects exit status 0 even for a test that refuses its data; such a refusal shows in the
// document's success field. The output is parsed whatever the status, so a run that printed
// nothing throws here.
nlohmann::json analyze(const std::string& args) {
  const CliRun r = run_cli("analyze " + args);
  EXPECT_EQ(r.status, 0) << r.err;
  return nlohmann::json::parse(r.out);
}

// Read on the first call and kept until the program ends, so references into it stay valid across
// tests.
const nlohmann::json& cli_nist_reference() {
  static const nlohmann::json j = [] {
    std::ifstream in(std::string(TVX_SOURCE_DIR) + "/tests/data/stats/regression_reference.json");
    return nlohmann::json::parse(in);
  }();
  return j;
}

// One data set, named as in its CSV file and in certified.json, with the fewest correct digits
// that its results may have.
struct Case {
  const char* name;
  double digits;
};

class NistRegressionCli : public testing::TestWithParam<Case> {};

TEST_P(NistRegressionCli, CertifiedValuesThroughTheDriver) {
  const Case c = GetParam();
  std::ifstream in(kCliNistNist + "certified.json");
  ASSERT_TRUE(in);
  const auto cert = nlohmann::json::parse(in)[c.name];
  std::string preds;
  // Builds the comma-separated list for --v2; the comma is left out while the list is still empty.
  for (const auto& p : cert["predictors"]) preds += (preds.empty() ? "" : ",") + p.get<std::string>();
  const auto doc =
      analyze("'" + kCliNistNist + c.name + ".csv' --test 'Multiple Linear Regression' --v1 y --v2 " + preds);
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  const auto& nb = doc["numbers"];
  // An ASSERT inside a lambda leaves only the lambda, so a value that isn't a number fails its own
  // check and the rest still run. The certified values are stored as strings and converted here.
  const auto check = [&](const nlohmann::json& got, const nlohmann::json& want, const std::string& what) {
    ASSERT_TRUE(got.is_number()) << what << ": " << got;
    const double w = std::stod(want.get<std::string>());
    EXPECT_GE(cli_nist_lre(got.get<double>(), w), c.digits)
        << c.name << " " << what << " = " << got << ", certified " << w;
  };
  const auto& coefs = nb["coefficients"];
  check(coefs["Intercept"]["estimate"], cert["coefficients"][0], "B0");
  check(coefs["Intercept"]["se"], cert["standard_errors"][0], "sd(B0)");
  // The certified lists start with the intercept, so predictor j is found at j + 1, while the
  // driver's coefficients are looked up by name.
  for (std::size_t j = 0; j < cert["predictors"].size(); ++j) {
    const std::string p = cert["predictors"][j];
    check(coefs[p]["estimate"], cert["coefficients"][j + 1], p);
    check(coefs[p]["se"], cert["standard_errors"][j + 1], "sd(" + p + ")");
  }
  check(nb["residual_sd"], cert["residual_sd"], "residual SD");
  check(nb["r_squared"], cert["r_squared"], "R-squared");
}

// The required digits differ from set to set, from 9 down to 6. The lambda names each test after
// its data set instead of a number.
INSTANTIATE_TEST_SUITE_P(Sets, NistRegressionCli,
                         testing::Values(Case{"Norris", 9}, Case{"Pontius", 9}, Case{"Longley", 9}, Case{"Wampler1", 9},
                                         Case{"Wampler2", 9}, Case{"Wampler3", 8}, Case{"Wampler4", 8},
                                         Case{"Filip", 6}, Case{"Wampler5", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegressionCli, EveryRegressionRunsThroughTheDriver) {
  // Simple linear: the outcome is the first slot, the predictor the second.
  auto doc = analyze("'" + kCliNistData + "cats.csv' --test 'Simple Linear Regression' --v1 Hwt --v2 Bwt");
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  const auto& lin = cli_nist_reference()["linear"][2];  // cats_simple
  EXPECT_NEAR(doc["numbers"]["slope"].get<double>(), lin["coef"]["Bwt"].get<double>(), 1e-10);
  EXPECT_TRUE(doc.contains("fig_type"));

  doc = analyze("'" + kCliNistData + "cats.csv' --test 'Theil-Sen Regression' --v1 Hwt --v2 Bwt");
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  EXPECT_NEAR(doc["numbers"]["slope"].get<double>(), cli_nist_reference()["theil_sen"][1]["slope"].get<double>(),
              1e-12);

  doc =
      analyze("'" + kCliNistData + "birthwt.csv' --test 'Multiple Logical Regression' --v1 low --v2 age,lwt,smoke,ht");
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  const auto& lg = cli_nist_reference()["logistic"][0];
  EXPECT_NEAR(doc["numbers"]["coefficients"]["lwt"]["estimate"].get<double>(), lg["coef"]["lwt"].get<double>(), 1e-9);
  EXPECT_TRUE(doc["summary_table"].is_object() || doc["summary_table"].is_array());

  doc = analyze("'" + kCliNistData +
                "birthwt.csv' --test 'Multiple Multinomial Regression' --v1 race --v2 age,lwt,smoke");
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  const auto& mn = cli_nist_reference()["multinomial"][1];
  // Multinomial coefficients are grouped by outcome level first, so "2" is a value of race and lwt
  // the predictor within that block. The tolerance is wider than for the logistic model above.
  EXPECT_NEAR(doc["numbers"]["coefficients"]["2"]["lwt"]["estimate"].get<double>(),
              mn["blocks"]["2"]["coef"]["lwt"].get<double>(), 1e-6);

  // A regression refused by its own message comes back as a failed run, not a driver error.
  doc = analyze("'" + kCliNistData + "birthwt.csv' --test 'Multiple Logical Regression' --v1 race --v2 age");
  EXPECT_EQ(doc["success"], false);
  EXPECT_EQ(doc["result_text"], "Outcome variable must be binary (two unique values).");
}

}  // namespace
