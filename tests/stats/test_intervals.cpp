#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "reference.h"
#include "stats/descriptives.h"
#include "stats/intervals.h"

namespace tvx::stats {
namespace {

using testing::kernel_reference;
using testing::num;
using testing::nums;
using testing::rel_err;

TEST(Intervals, HodgesLehmannWorkedExample) {
  const HodgesLehmann h = hodges_lehmann_ci({1, 2, 3}, {4, 5, 6});
  EXPECT_EQ(h.estimate, -3.0);
  EXPECT_EQ(h.lower, -5.0);
  EXPECT_EQ(h.upper, -1.0);
}

TEST(Intervals, HodgesLehmannDegenerateInput) {
  const HodgesLehmann empty = hodges_lehmann_ci({}, {1, 2});
  EXPECT_TRUE(std::isnan(empty.estimate));
  const HodgesLehmann single = hodges_lehmann_ci({std::nan(""), 10}, {1, 2, 3});
  EXPECT_EQ(single.estimate, 8.0);
  EXPECT_TRUE(std::isnan(single.lower));
  // Two values each: k = floor(2 - 1.96 sqrt(20/12)) = -1 < 0: no interval.
  const HodgesLehmann tiny = hodges_lehmann_ci({1, 2}, {3, 4});
  EXPECT_EQ(tiny.estimate, -2.0);
  EXPECT_TRUE(std::isnan(tiny.upper));
}

TEST(Intervals, PairwiseDifferenceSelectionMatchesFullSortOnLargeSamples) {
  // Above the listing threshold the order statistics come from bisection; check them
  // against a full sort of all differences.
  std::mt19937_64 gen(3);
  std::normal_distribution<double> nd(0.0, 1.0);
  std::vector<double> a(1200), b(1100);
  for (double& x : a) x = std::round(nd(gen) * 100) / 10;  // ties on purpose
  for (double& x : b) x = nd(gen) + 0.3;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<double> all;
  for (double x : a)
    for (double y : b) all.push_back(x - y);
  std::sort(all.begin(), all.end());
  for (std::uint64_t k : {std::uint64_t{0}, std::uint64_t{12345}, std::uint64_t{all.size() / 2},
                          std::uint64_t{all.size() - 1}})
    EXPECT_EQ(kth_pairwise_difference(a, b, k), all[k]) << k;
}

TEST(Intervals, WelchDifferenceWorkedExampleAndR) {
  const DiffInterval d = diff_ci({1, 2, 3}, {2, 3, 4});
  EXPECT_NEAR(d.se, 0.8165, 5e-5);
  EXPECT_NEAR(d.df, 4.0, 1e-12);
  EXPECT_NEAR(d.lower, -3.2670, 5e-5);
  EXPECT_NEAR(d.upper, 1.2670, 5e-5);
  testing::WorstError worst{"R t.test(a, b) Welch interval"};
  for (const auto& e : kernel_reference()["welch_interval"]) {
    const DiffInterval r = diff_ci(nums(e["a"]), nums(e["b"]), num(e["confidence"]));
    for (auto [got, key] : {std::pair{r.se, "se"}, {r.df, "df"}, {r.lower, "lower"}, {r.upper, "upper"}}) {
      const double err = rel_err(got, num(e[key]));
      worst.add(err, e.dump());
      EXPECT_LT(err, 1e-10) << key << " " << e.dump();
    }
  }
  EXPECT_TRUE(std::isnan(diff_ci({1}, {1, 2}).lower));
  const DiffInterval flat = diff_ci({2, 2}, {2, 2});
  EXPECT_EQ(flat.se, 0.0);
  EXPECT_TRUE(std::isnan(flat.lower));
}

TEST(Intervals, BootstrapIsReproducibleAndDegenerateCases) {
  std::vector<double> x;
  for (int i = 0; i < 57; ++i) x.push_back(std::sin(i * 0.91) * 10 + i * 0.1);
  const Interval a = bootstrap_median_ci(x);
  const Interval b = bootstrap_median_ci(x);
  EXPECT_EQ(a.lower, b.lower);
  EXPECT_EQ(a.upper, b.upper);
  EXPECT_LT(a.lower, median(x));
  EXPECT_GT(a.upper, median(x));
  const Interval one = bootstrap_median_ci({4.25});
  EXPECT_EQ(one.lower, 4.25);
  EXPECT_EQ(one.upper, 4.25);
  const Interval none = bootstrap_median_ci({std::nan("")});
  EXPECT_TRUE(std::isnan(none.lower));
}

TEST(Intervals, BootstrapCoversTheTrueMedianAtAboutTheNominalRate) {
  // 200 normal samples of 41 values with median 0: a 95 % percentile interval should cover
  // 0 in most of them; the percentile bootstrap of a median is known to be somewhat liberal
  // at this size (about 90 % here), so the bounds are 85 % and 99 %.
  std::mt19937_64 gen(11);
  std::normal_distribution<double> nd(0.0, 1.0);
  int covered = 0;
  const int trials = 200;
  for (int t = 0; t < trials; ++t) {
    std::vector<double> x(41);
    for (double& v : x) v = nd(gen);
    const Interval ci = bootstrap_median_ci(x, 0.95, BOOTSTRAP_SEED, 400);
    covered += ci.lower <= 0.0 && 0.0 <= ci.upper;
  }
  EXPECT_GE(covered, 170);
  EXPECT_LE(covered, 199);
}

}  // namespace
}  // namespace tvx::stats
