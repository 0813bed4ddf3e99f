/*
 * Checks the Shapiro-Wilk and Anderson-Darling tests against stored R results, then the vote that
 * joins them with skewness and kurtosis into one verdict. Hand-built results go straight into
 * decide_normality, so that single votes can be flipped; normality_vote and
 * is_normally_distributed run the whole path from raw values. Samples that cannot be tested come
 * back with ok false or a "not normal" verdict.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reference.h"
#include "stats/descriptives.h"
#include "stats/normality.h"

namespace tvx::stats {
namespace {

using testing::kernel_reference;
using testing::num;
using testing::nums;
using testing::rel_err;

TEST(ShapiroWilk, AgreesWithRFrom3To5000) {
  testing::WorstError worst_w{"R shapiro.test W"};
  testing::WorstError worst_p{"R shapiro.test p"};
  int checked = 0;
  for (const auto& e : kernel_reference()["shapiro_wilk"]) {
    const std::vector<double> x = nums(e["x"]);
    const ShapiroWilkResult r = shapiro_wilk(x);
    const std::string at = e["shape"].get<std::string>() + " n=" + std::to_string(x.size());
    ASSERT_TRUE(r.ok) << at;
    EXPECT_FALSE(r.approximate);
    const double ew = rel_err(r.W, num(e["W"]));
    const double ep = rel_err(r.p, num(e["p"]), 1e-300);
    worst_w.add(ew, at);
    worst_p.add(ep, at);
    EXPECT_LT(ew, 1e-6) << at << " W " << r.W;
    EXPECT_LT(ep, 1e-6) << at << " p " << r.p << " want " << num(e["p"]);
    ++checked;
  }
  // An empty or shortened reference list would let the loop pass without comparing anything.
  EXPECT_GT(checked, 70);
}

TEST(ShapiroWilk, RefusesTooFewOrConstantValuesAndFlagsLargeSamples) {
  EXPECT_FALSE(shapiro_wilk({1.0, 2.0}).ok);
  EXPECT_FALSE(shapiro_wilk({3.0, 3.0, 3.0, 3.0}).ok);
  EXPECT_FALSE(shapiro_wilk({1.0, std::nan(""), 2.0}).ok);  // NaN dropped: two values left
  // Above 5000 values the result still counts as ok but carries the approximate flag. The sine
  // gives varied values without a random generator.
  std::vector<double> big(6000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::sin(static_cast<double>(i) * 0.7);
  const ShapiroWilkResult r = shapiro_wilk(big);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.approximate);
  EXPECT_GT(r.W, 0.0);
  EXPECT_LE(r.W, 1.0);
}

TEST(AndersonDarling, AgreesWithNortest) {
  testing::WorstError worst{"R nortest::ad.test A and p"};
  for (const auto& e : kernel_reference()["anderson_darling"]) {
    const std::vector<double> x = nums(e["x"]);
    const AndersonDarlingResult r = anderson_darling(x);
    const std::string at = e["shape"].get<std::string>() + " n=" + std::to_string(x.size());
    ASSERT_TRUE(r.ok);
    const double ea = rel_err(r.A2, num(e["A"]));
    const double ep = rel_err(r.p, num(e["p"]), 1e-300);
    worst.add(std::max(ea, ep), at);
    EXPECT_LT(ea, 1e-9) << at;
    EXPECT_LT(ep, 1e-8) << at;
    // The 5% limit shrinks for small samples: at n = 10 it is 0.787 / (1 + 0.4 - 0.25), about
    // 0.684.
    const double n = static_cast<double>(x.size());
    EXPECT_DOUBLE_EQ(r.critical_5, 0.787 / (1 + 4 / n - 25 / (n * n)));
  }
}

TEST(AndersonDarling, SmallSamples) {
  EXPECT_FALSE(anderson_darling({1.0, 2.0}).ok);
  EXPECT_FALSE(anderson_darling({2.0, 2.0, 2.0}).ok);
  const AndersonDarlingResult three = anderson_darling({1.0, 2.0, 4.0});
  EXPECT_TRUE(three.ok);
  // ok can be true while the limit and p are both NaN, so each needs its own check before use.
  EXPECT_TRUE(std::isnan(three.critical_5));  // 1 + 4/3 - 25/9 < 0: no critical value
  EXPECT_TRUE(std::isnan(three.p));           // ad.test needs 8 values
}

ShapiroWilkResult sw(double p) { return {true, 0.9, p, false, ""}; }
// The p of 0.5 stays fixed even where a2 exceeds crit and the vote is no: the vote compares A2
// with the critical value and does not read p.
AndersonDarlingResult ad(double a2, double crit) { return {true, a2, crit, 0.5}; }

TEST(NormalityVote, ThreeOfFourDecide) {
  // One vote each for p > 0.05, A2 below its critical value, and skewness and kurtosis inside 1.5
  // in size; three make it normal. In the fifth row A2 equals its limit and the skewness is
  // exactly 1.5, so only Shapiro and kurtosis vote yes: 2, not normal.
  struct Case {
    ShapiroWilkResult s;
    AndersonDarlingResult a;
    double skew, kurt;
    int yes;
    bool normal;
  } cases[] = {
      {sw(0.20), ad(0.3, 0.75), 0.1, 0.2, 4, true},
      {sw(0.01), ad(0.3, 0.75), 0.1, 0.2, 3, true},  // Shapiro rejects, others pass
      {sw(0.05), ad(0.3, 0.75), 0.1, 0.2, 3, true},  // p = 0.05 is not > 0.05
      {sw(0.01), ad(0.9, 0.75), 0.1, 0.2, 2, false},
      {sw(0.30), ad(0.75, 0.75), 1.5, 0.2, 2, false},  // bounds are strict
      {sw(0.30), ad(0.3, 0.75), -1.49, -1.5, 3, true},
      {sw(0.30), ad(0.3, 0.75), std::nan(""), std::nan(""), 2, false},  // NaN votes no
      {ShapiroWilkResult{}, ad(0.3, 0.75), 0.0, 0.0, 3, true},          // a failed test votes no
      {ShapiroWilkResult{}, AndersonDarlingResult{}, 0.0, 0.0, 2, false},
  };
  for (const auto& c : cases) {
    const NormalityVote v = decide_normality(c.s, c.a, c.skew, c.kurt);
    EXPECT_EQ(v.yes_votes, c.yes) << c.s.p << " " << c.a.A2 << " " << c.skew << " " << c.kurt;
    EXPECT_EQ(v.normal, c.normal);
  }
}

TEST(NormalityVote, MissingValueDoesNotChangeTheVerdict) {
  std::vector<double> x;
  for (int i = 1; i <= 40; ++i) x.push_back(std::sqrt(static_cast<double>(i)) * 3.0);
  const NormalityVote a = normality_vote(x);
  x.push_back(std::nan(""));
  const NormalityVote b = normality_vote(x);
  EXPECT_EQ(a.normal, b.normal);
  // Exact equality holds only if the NaN is dropped before any arithmetic. It would also fail if
  // both sides were NaN.
  EXPECT_EQ(a.shapiro.W, b.shapiro.W);
  EXPECT_EQ(a.anderson.A2, b.anderson.A2);
}

TEST(NormalityVote, ConstantAndTinySamplesAreNotNormalAndDoNotThrow) {
  EXPECT_FALSE(is_normally_distributed({5.0, 5.0, 5.0, 5.0, 5.0}));
  EXPECT_FALSE(is_normally_distributed({1.0, 2.0}));
  EXPECT_FALSE(is_normally_distributed({}));
  // Strongly skewed data fail; symmetric bell-shaped data pass.
  std::vector<double> skewed, bell;
  // The exponential climbs from about 1.05 to 22026, a long right tail; three sines of unrelated
  // frequencies sum to a bounded, central heap.
  for (int i = 1; i <= 200; ++i) {
    skewed.push_back(std::exp(0.05 * i));
    bell.push_back(std::sin(i * 1.3) + std::sin(i * 2.9) + std::sin(i * 0.37));
  }
  EXPECT_FALSE(is_normally_distributed(skewed));
  EXPECT_TRUE(is_normally_distributed(bell));
}

}  // namespace
}  // namespace tvx::stats
