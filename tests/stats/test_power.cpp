#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "reference.h"
#include "stats/power.h"

namespace tvx::stats {
namespace {

using testing::kernel_reference;
using testing::num;
using testing::rel_err;

PowerAnalysis kind_of(const std::string& k) {
  static const std::map<std::string, PowerAnalysis> kinds{{"TwoSampleT", PowerAnalysis::TwoSampleT},
                                                          {"OneSampleT", PowerAnalysis::OneSampleT},
                                                          {"AnovaF", PowerAnalysis::AnovaF},
                                                          {"FTest", PowerAnalysis::FTest},
                                                          {"ChiSquareGof", PowerAnalysis::ChiSquareGof},
                                                          {"TwoSampleNormal", PowerAnalysis::TwoSampleNormal}};
  return kinds.at(k);
}

PowerParams params_of(const nlohmann::json& e) {
  PowerParams p;
  if (e.contains("nobs")) p.nobs = num(e["nobs"]);
  if (e.contains("ratio")) p.ratio = num(e["ratio"]);
  if (e.contains("alpha")) p.alpha = num(e["alpha"]);
  if (e.contains("k_groups")) p.k_groups = num(e["k_groups"]);
  if (e.contains("n_bins")) p.n_bins = num(e["n_bins"]);
  if (e.contains("df_num")) p.df_num = num(e["df_num"]);
  if (e.contains("df_denom")) p.df_denom = num(e["df_denom"]);
  return p;
}

TEST(Power, CalculatorsAgreeWithPwr) {
  std::map<std::string, testing::WorstError> worst;
  for (const auto& e : kernel_reference()["power"]) {
    const std::string k = e["kind"];
    worst[k].family = "pwr power " + k;
    const double got = solve_power(kind_of(k), num(e["effect"]), params_of(e));
    const double err = rel_err(got, num(e["power"]));
    worst[k].add(err, e["call"].get<std::string>() + " " + e.dump());
    EXPECT_LT(err, 1e-6) << e.dump() << " got " << got;
  }
}

TEST(Power, SampleSizesAgreeWithPreciseSolveOfPwr) {
  testing::WorstError worst{"pwr sample sizes (uniroot tol 1e-12)"};
  for (const auto& e : kernel_reference()["sample_size"]) {
    const std::string k = e["kind"];
    const double got = solve_sample_size(kind_of(k), num(e["effect"]), params_of(e), num(e["target"]));
    const double err = rel_err(got, num(e["value"]));
    worst.add(err, e.dump());
    EXPECT_LT(err, 1e-6) << e.dump() << " got " << got;
    // pwr's own answers carry uniroot's default tolerance.
    if (!e["pwr_value"].is_null()) {
      EXPECT_NEAR(got, num(e["pwr_value"]), 1e-3 * got) << e.dump();
    }
  }
}

TEST(Power, FTestUsesTheEffectDfAsNumerator) {
  PowerParams p;
  p.df_num = 2;
  p.df_denom = 30;
  const double right = solve_power(PowerAnalysis::FTest, 0.5164, p);
  std::swap(p.df_num, p.df_denom);
  const double swapped = solve_power(PowerAnalysis::FTest, 0.5164, p);
  EXPECT_NEAR(right, 0.714842, 2e-6);
  EXPECT_LT(swapped, 0.2);  // what a calculator with the df names reversed would report
}

TEST(Power, GuardsOfTheHelpers) {
  PowerParams p;
  p.nobs = 20;
  // Effect 0 or NaN: 1e-6, power at alpha.
  EXPECT_NEAR(solve_power(PowerAnalysis::TwoSampleT, 0.0, p), 0.05, 1e-6);
  EXPECT_NEAR(solve_power(PowerAnalysis::TwoSampleT, std::nan(""), p), 0.05, 1e-6);
  EXPECT_EQ(solve_power(PowerAnalysis::TwoSampleT, -0.5, p), solve_power(PowerAnalysis::TwoSampleT, 0.5, p));
  PowerParams bad;
  bad.nobs = 1;
  EXPECT_TRUE(std::isnan(solve_power(PowerAnalysis::OneSampleT, 0.5, bad)));
  // Additional n: total over both groups for two-sample tests.
  PowerParams two;
  const double per_group = solve_sample_size(PowerAnalysis::TwoSampleT, 0.5, two, 0.8);
  EXPECT_NEAR(per_group, 63.7656, 1e-3);  // pwr.t.test(d = 0.5, power = 0.8)$n, to its tolerance
  EXPECT_NEAR(n_for_power(PowerAnalysis::TwoSampleT, 0.5, 40), 2 * per_group - 40, 1e-8);
  EXPECT_EQ(n_for_power(PowerAnalysis::TwoSampleT, 0.5, 1000), 0.0);
  // A small effect below 0.01 is floored there (a finite, large answer, not a failure).
  PowerParams one;
  const double floor_n = n_for_power(PowerAnalysis::OneSampleT, 0.001, 0, 0.05, 0.8, one);
  EXPECT_NEAR(floor_n, solve_sample_size(PowerAnalysis::OneSampleT, 0.01, one, 0.8), 1e-6);
  EXPECT_GT(floor_n, 70000);
  // An effect of exactly 0 reaches no power at any size: no number, for every calculator.
  for (const PowerAnalysis a : {PowerAnalysis::TwoSampleT, PowerAnalysis::OneSampleT, PowerAnalysis::AnovaF,
                                PowerAnalysis::ChiSquareGof, PowerAnalysis::TwoSampleNormal}) {
    PowerParams p;
    p.k_groups = 3;
    EXPECT_TRUE(std::isnan(n_for_power(a, 0.0, 10, 0.05, 0.8, p)));
    EXPECT_TRUE(std::isnan(n_for_power(a, -0.0, 10, 0.05, 0.8, p)));
    EXPECT_TRUE(std::isnan(n_for_power(a, std::nan(""), 10, 0.05, 0.8, p)));
  }
  PowerParams f_only;
  f_only.df_num = 2;
  EXPECT_TRUE(std::isnan(n_for_power(PowerAnalysis::FTest, 0.0, 0, 0.05, 0.8, f_only)));
  // A solve that cannot run reaches no target either.
  EXPECT_TRUE(std::isnan(n_for_power(PowerAnalysis::OneSampleT, 0.5, 10, 1.5)));
}

// The class is read from the power as the texts print it, with two decimals: a power printed
// "0.80" is strong and one printed "0.50" medium, whatever digits follow.
TEST(Power, Wording) {
  EXPECT_EQ(power_class(0.5), "medium");
  EXPECT_EQ(power_class(0.4949), "weak");
  EXPECT_EQ(power_class(0.4999), "medium");  // "0.50"
  EXPECT_EQ(power_class(0.8), "strong");
  EXPECT_EQ(power_class(0.7949), "medium");  // "0.79"
  EXPECT_EQ(power_class(0.799), "strong");   // "0.80"
  EXPECT_EQ(power_class(std::nan("")), "weak");
}

TEST(Power, CorrelationByFisherZ) {
  EXPECT_EQ(correlation_n_for_power(0.3), 85.0);
  EXPECT_NEAR(correlation_power(0.3, 85), 0.8003, 5e-5);
  EXPECT_TRUE(std::isnan(correlation_power(0.3, 3)));
  EXPECT_TRUE(std::isnan(correlation_power(0.3, std::nan(""))));
  EXPECT_TRUE(std::isinf(correlation_n_for_power(0.0)));
  EXPECT_EQ(correlation_n_for_power(-0.3), 85.0);
  // r = 1 is capped at 0.999999: finite.
  EXPECT_GT(correlation_power(1.0, 10), 0.99);
  EXPECT_EQ(correlation_n_for_power(1.0), 4.0);
}

}  // namespace
}  // namespace tvx::stats
