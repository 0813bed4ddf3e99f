// The least-squares engine on the NIST StRD linear-regression sets: every certified estimate, its
// standard deviation, the residual standard deviation and R-squared, scored by the log relative
// error (LRE, the number of correct significant digits; for a certified 0 the absolute error).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/fileloader.h"
#include "stats/least_squares.h"

namespace {

using namespace tvx;
using namespace tvx::stats;

const std::string kDir = std::string(TVX_TEST_DATA_DIR) + "/nist-lr/";

// The cap of 15 is about what a double can hold. An estimate of 1e-10 for a certified 0 scores 10;
// 2.002 against a certified 2 is off by 0.001 and scores 3.
double least_lre(double x, double certified) {
  if (x == certified) return 15.0;
  if (certified == 0) return std::min(15.0, -std::log10(std::fabs(x)));
  return std::min(15.0, -std::log10(std::fabs(x - certified) / std::fabs(certified)));
}

// The name serves as CSV file name, JSON key and test name suffix, so it must be unique and
// limited to characters googletest accepts. The digits are the lowest score accepted for any value
// of the set.
struct Case {
  const char* name;
  double digits;
};

class NistRegression : public ::testing::TestWithParam<Case> {};

TEST_P(NistRegression, CertifiedValuesToTheRequiredDigits) {
  const Case c = GetParam();
  std::ifstream in(kDir + "certified.json");
  ASSERT_TRUE(in);
  // Must be a copy: the parsed document is a temporary that ends with this statement.
  const auto cert = nlohmann::json::parse(in)[c.name];
  const Table t = load_csv(kDir + c.name + ".csv");
  std::vector<Predictor> preds;
  // The order of this list fixes which coefficient is B1, B2 and so on; B0 is the intercept.
  for (const auto& name : cert["predictors"]) {
    const Column* col = t.find(name.get<std::string>());
    ASSERT_NE(col, nullptr);
    preds.push_back({name.get<std::string>(), col->valid_doubles(), std::nullopt});
  }
  const std::vector<double> y = t.find("y")->valid_doubles();
  ASSERT_EQ(y.size(), cert["n"].get<std::size_t>());
  const LeastSquaresFit fit = least_squares(build_design(preds, main_effects(preds.size())), y);
  // An aliased column has NaN for its coefficient and standard error, so full rank, predictors
  // plus intercept, is required before scoring.
  ASSERT_EQ(fit.rank, preds.size() + 1) << "a column was set aside as aliased";
  double worst = 15;
  const auto check = [&](double got, const nlohmann::json& want, const std::string& what) {
    const double w = std::stod(want.get<std::string>());
    const double l = least_lre(got, w);
    worst = std::min(worst, l);
    EXPECT_GE(l, c.digits) << c.name << " " << what << " = " << got << ", certified " << w;
  };
  for (std::size_t j = 0; j < fit.coef.size(); ++j) {
    check(fit.coef[j], cert["coefficients"][j], "B" + std::to_string(j));
    check(fit.se[j], cert["standard_errors"][j], "sd(B" + std::to_string(j) + ")");
  }
  check(fit.sigma, cert["residual_sd"], "residual SD");
  check(fit.r_squared, cert["r_squared"], "R-squared");
  std::printf("[LRE] %s: worst %.2f digits\n", c.name, worst);
}

// Filip asks for fewer digits because its tenth-degree polynomial has nearly collinear columns.
INSTANTIATE_TEST_SUITE_P(Sets, NistRegression,
                         ::testing::Values(Case{"Norris", 9}, Case{"Pontius", 9}, Case{"Longley", 9},
                                           Case{"Wampler1", 9}, Case{"Wampler2", 9}, Case{"Wampler3", 8},
                                           Case{"Wampler4", 8}, Case{"Filip", 6}, Case{"Wampler5", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
