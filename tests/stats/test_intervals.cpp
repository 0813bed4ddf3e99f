#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "reference.h"
#include "stats/descriptives.h"
#include "stats/detail/bootstrap_random.h"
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

TEST(Intervals, BootstrapGeneratorFollowsItsPublishedDefinition) {
  // Reference outputs from tools/xoshiro-reference.py (splitmix64 and xoshiro256** written from
  // their published descriptions in Python).
  detail::Xoshiro256StarStar first(BOOTSTRAP_SEED, 0), last(BOOTSTRAP_SEED, 999);
  EXPECT_EQ(first(), 0x377a5023c73b6955ULL);
  EXPECT_EQ(first(), 0x085067dc43f063d1ULL);
  EXPECT_EQ(first(), 0x68542d1482da0b42ULL);
  EXPECT_EQ(last(), 0x02f62d0a44705defULL);
  EXPECT_EQ(last(), 0xfe064dfb968f8b82ULL);
  EXPECT_EQ(last(), 0xcd330e78b2be520bULL);
  detail::Xoshiro256StarStar gen(BOOTSTRAP_SEED, 0);
  detail::BoundedDraws draw(gen, 57);
  std::vector<std::uint64_t> got;
  for (int i = 0; i < 12; ++i) got.push_back(draw());
  EXPECT_EQ(got, (std::vector<std::uint64_t>{12, 44, 1, 15, 23, 29, 11, 44, 18, 7, 43, 9}));
}

// The interval from resamples drawn and sorted one by one, from the same streams.
Interval brute_force_bootstrap(std::vector<double> x, int resamples) {
  std::sort(x.begin(), x.end());
  std::vector<double> medians;
  for (int r = 0; r < resamples; ++r) {
    detail::Xoshiro256StarStar gen(BOOTSTRAP_SEED, static_cast<std::uint64_t>(r));
    detail::BoundedDraws draw(gen, x.size());
    std::vector<double> resample;
    for (std::size_t i = 0; i < x.size(); ++i) resample.push_back(x[draw()]);
    std::sort(resample.begin(), resample.end());
    const std::size_t mid = resample.size() / 2;
    const double lo = resample[resample.size() % 2 ? mid : mid - 1], hi = resample[mid];
    medians.push_back(lo + (hi - lo) / 2.0);
  }
  std::sort(medians.begin(), medians.end());
  return {quantile_sorted(medians, (1.0 - 0.95) / 2.0), quantile_sorted(medians, (1.0 + 0.95) / 2.0)};
}

TEST(Intervals, BootstrapMediansAreThoseOfTheDrawnResamples) {
  struct Case {
    const char* name;
    std::size_t n;
    int resamples;
  };
  // Odd and even sizes, heavy ties, and sizes beyond one rank per bucket; the last is large
  // enough to run on several threads.
  for (const Case c : {Case{"57", 57, 300}, Case{"40 with ties", 40, 300}, Case{"9000", 9000, 60},
                       Case{"8193 with ties", 8193, 60}, Case{"5000 threaded", 5000, 1000}}) {
    SCOPED_TRACE(c.name);
    std::vector<double> x;
    for (std::size_t i = 0; i < c.n; ++i) {
      const double v = std::sin(static_cast<double>(i) * 1.37) * 10.0;
      x.push_back(std::string(c.name).find("ties") != std::string::npos ? std::round(v) : v);
    }
    std::shuffle(x.begin(), x.end(), std::mt19937_64(3));
    const Interval want = brute_force_bootstrap(x, c.resamples);
    const Interval got = bootstrap_median_ci(x, 0.95, BOOTSTRAP_SEED, c.resamples);
    EXPECT_EQ(got.lower, want.lower);
    EXPECT_EQ(got.upper, want.upper);
    EXPECT_LE(got.lower, got.upper);
  }
}

TEST(Intervals, ResampleMedianIsTheSameWhicheverWayItIsFound) {
  // A narrow window of ranks around the middle makes most resamples take the way of bucket
  // counts over all ranks; both must give the median of the drawn resample.
  for (const std::size_t n : {2u, 3u, 58u, 5001u, 9000u}) {
    std::vector<double> x;
    for (std::size_t i = 0; i < n; ++i) x.push_back(std::round(std::cos(static_cast<double>(i) * 0.77) * 50.0) / 4.0);
    std::sort(x.begin(), x.end());
    for (std::uint64_t r : {0u, 1u, 17u}) {
      detail::Xoshiro256StarStar gen(BOOTSTRAP_SEED, r);
      detail::BoundedDraws draw(gen, n);
      std::vector<double> resample;
      for (std::size_t i = 0; i < n; ++i) resample.push_back(x[draw()]);
      std::sort(resample.begin(), resample.end());
      const std::size_t mid = n / 2;
      const double lo = resample[n % 2 ? mid : mid - 1], hi = resample[mid];
      const double want = lo + (hi - lo) / 2.0;
      for (const std::size_t width : {std::size_t{0}, std::size_t{1}, std::size_t{7}, n}) {
        SCOPED_TRACE(::testing::Message() << "n " << n << " r " << r << " width " << width);
        EXPECT_EQ(detail::bootstrap_resample_median(x, BOOTSTRAP_SEED, r, width), want);
      }
    }
  }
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
