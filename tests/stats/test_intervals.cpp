#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "reference.h"
#include "stats/descriptives.h"
#include "stats/detail/bootstrap_random.h"
#include "stats/distributions.h"
#include "stats/intervals.h"

namespace tvx::stats {
namespace {

using testing::kernel_reference;
using testing::num;
using testing::nums;
using testing::rel_err;

// The order statistics ks of `all` (sorted), NaN for a rank beyond the last.
std::vector<double> ranks_of(const std::vector<double>& all, const std::vector<std::uint64_t>& ks) {
  std::vector<double> out;
  for (std::uint64_t k : ks) out.push_back(k < all.size() ? all[k] : std::nan(""));
  return out;
}

// Equal element by element, NaN equal to NaN.
void expect_same(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[i])) << i;
    else EXPECT_EQ(got[i], want[i]) << i;
  }
}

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
  const std::vector<std::uint64_t> ks{0, 12345, all.size() / 2, all.size() - 1};
  for (std::uint64_t k : ks) EXPECT_EQ(kth_pairwise_difference(a, b, k), all[k]) << k;
  // Found together, in any order, with a rank beyond the last among them.
  const std::vector<std::uint64_t> together{all.size() / 2, all.size() / 2 - 1, 0, all.size(), 12345, all.size() - 1};
  expect_same(kth_pairwise_differences(a, b, together), ranks_of(all, together));
}

TEST(Intervals, PairwiseDifferenceSelectionMatchesFullSortWhereTheCountsBendSharply) {
  // Heavy tails (Cauchy), a far outlier cluster and a skewed sample: the counts of differences
  // are far from proportional to the value, where a selection aimed by interpolation could stall
  // or step past the rank sought. Every rank tried is checked against a full sort.
  std::mt19937_64 gen(11);
  std::cauchy_distribution<double> heavy(0.0, 1.0);
  std::exponential_distribution<double> skewed(0.1);
  std::normal_distribution<double> nd(0.0, 1.0);
  struct Case {
    const char* name;
    std::vector<double> a, b;
  };
  std::vector<Case> cases(3);
  cases[0].name = "cauchy";
  for (int i = 0; i < 1500; ++i) cases[0].a.push_back(heavy(gen));
  for (int i = 0; i < 1000; ++i) cases[0].b.push_back(heavy(gen) + 0.5);
  cases[1].name = "outlier cluster";
  for (int i = 0; i < 1400; ++i) cases[1].a.push_back(i < 100 ? 1e6 + nd(gen) : nd(gen));
  for (int i = 0; i < 1100; ++i) cases[1].b.push_back(nd(gen));
  cases[2].name = "skewed";
  for (int i = 0; i < 1300; ++i) cases[2].a.push_back(skewed(gen));
  for (int i = 0; i < 1200; ++i) cases[2].b.push_back(std::round(skewed(gen) * 4) / 4);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::sort(c.a.begin(), c.a.end());
    std::sort(c.b.begin(), c.b.end());
    std::vector<double> all;
    for (double x : c.a)
      for (double y : c.b) all.push_back(x - y);
    std::sort(all.begin(), all.end());
    const std::uint64_t n = all.size();
    const std::vector<std::uint64_t> ks{0, 1, 2600, n / 40, n / 2 - 1, n / 2, n - n / 40, n - 2601, n - 1};
    for (std::uint64_t k : ks) EXPECT_EQ(kth_pairwise_difference(c.a, c.b, k), all[k]) << k;
    expect_same(kth_pairwise_differences(c.a, c.b, ks), ranks_of(all, ks));
  }
}

TEST(Intervals, PairwiseDifferenceSelectionMatchesFullSortWhenBothSamplesLieOnAGrid) {
  // Both samples rounded to 0.1: about a hundred distinct differences, each shared by thousands of
  // pairs (more than the selection ever lists), so it settles on tied values; every order statistic tried, including
  // the first and last of a tied run, is checked against a full sort.
  std::mt19937_64 gen(5);
  std::normal_distribution<double> nd(0.0, 1.0);
  std::vector<double> a(1300), b(900);
  for (double& x : a) x = std::round((10 + nd(gen)) * 10) / 10;
  for (double& x : b) x = std::round((10.2 + 1.3 * nd(gen)) * 10) / 10;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<double> all;
  for (double x : a)
    for (double y : b) all.push_back(x - y);
  std::sort(all.begin(), all.end());
  const std::uint64_t mid = all.size() / 2;
  std::vector<std::uint64_t> ks{0, 1, 777, mid - 1, mid, all.size() - 2, all.size() - 1};
  // The ends of the tied run that holds the median.
  const auto run = std::equal_range(all.begin(), all.end(), all[mid]);
  ks.push_back(static_cast<std::uint64_t>(run.first - all.begin()));
  ks.push_back(static_cast<std::uint64_t>(run.second - all.begin()) - 1);
  ks.push_back(static_cast<std::uint64_t>(run.second - all.begin()));
  ASSERT_GT(run.second - run.first, 2 * static_cast<std::ptrdiff_t>(a.size() + b.size()));  // ties heavily
  for (std::uint64_t k : ks) EXPECT_EQ(kth_pairwise_difference(a, b, k), all[k]) << k;
  expect_same(kth_pairwise_differences(a, b, ks), ranks_of(all, ks));
  const HodgesLehmann h = hodges_lehmann_ci(a, b, 0.95);
  EXPECT_EQ(h.estimate, all[mid - 1] + (all[mid] - all[mid - 1]) / 2.0);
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

TEST(Intervals, FairCoinHeadsCountTheSameBitsOnEveryProcessor) {
  // The count the bootstrap uses (the processor's own where it has one) against the portable
  // count, from generators in the same state; both must also leave them in the same state.
  for (const std::uint64_t m : {0u, 1u, 2u, 63u, 64u, 65u, 127u, 128u, 1000u, 100001u}) {
    SCOPED_TRACE(m);
    detail::Xoshiro256StarStar used(BOOTSTRAP_SEED, m), portable(BOOTSTRAP_SEED, m);
    for (int round = 0; round < 5; ++round)
      EXPECT_EQ(detail::fair_coin_heads(used, m), detail::fair_coin_heads_counted(portable, m));
    EXPECT_EQ(used(), portable());
  }
  // All heads and no heads: the words themselves decide, not the generator.
  EXPECT_EQ(detail::set_bits(~std::uint64_t{0}), 64u);
  EXPECT_EQ(detail::set_bits(0), 0u);
  EXPECT_EQ(detail::set_bits(0x8000000000000001ULL), 2u);
}

// Pearson's chi-squared of observed counts against expected probabilities, neighbouring cells
// pooled until each expects at least 20; its upper tail probability.
double chi_squared_p(const std::vector<double>& observed, const std::vector<double>& probability, double total) {
  std::vector<std::pair<double, double>> cells;  // (observed, expected)
  double o = 0.0, e = 0.0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    o += observed[i];
    e += probability[i] * total;
    if (e >= 20.0) {
      cells.emplace_back(o, e);
      o = e = 0.0;
    }
  }
  if (cells.empty()) return 0.0;
  cells.back().first += o;
  cells.back().second += e;
  double chi2 = 0.0;
  for (const auto& [co, ce] : cells) chi2 += (co - ce) * (co - ce) / ce;
  return chisq_sf(chi2, static_cast<double>(cells.size() - 1));
}

TEST(Intervals, BinomialDrawsFollowTheBinomialDistribution) {
  struct Case {
    std::uint64_t m, u, v;
  };
  // p = 1/2 (one digit), p with a finite and with an endless binary expansion, small and large m.
  for (const Case c : {Case{1, 1, 2}, Case{40, 1, 2}, Case{10, 3, 8}, Case{57, 1, 3}, Case{1001, 28, 57},
                       Case{100000, 49999, 100000}}) {
    SCOPED_TRACE(::testing::Message() << c.m << " trials, p = " << c.u << "/" << c.v);
    const double p = static_cast<double>(c.u) / static_cast<double>(c.v);
    detail::Xoshiro256StarStar gen(BOOTSTRAP_SEED, c.m);
    const int draws = 20000;
    const double mean = static_cast<double>(c.m) * p, sd = std::sqrt(mean * (1.0 - p));
    const double first = std::max(0.0, std::floor(mean - 6.0 * sd)),
                 last = std::min(static_cast<double>(c.m), std::ceil(mean + 6.0 * sd));
    std::vector<double> observed(static_cast<std::size_t>(last - first) + 1), probability(observed.size());
    for (int i = 0; i < draws; ++i) {
      const double k = static_cast<double>(detail::binomial_draw(gen, c.m, c.u, c.v));
      ASSERT_LE(k, static_cast<double>(c.m));
      ASSERT_GE(k, first);
      ASSERT_LE(k, last);
      observed[static_cast<std::size_t>(k - first)] += 1.0;
    }
    for (std::size_t i = 0; i < probability.size(); ++i)
      probability[i] = binom_pmf(first + static_cast<double>(i), static_cast<double>(c.m), p);
    EXPECT_GT(chi_squared_p(observed, probability, draws), 1e-4);
  }
  detail::Xoshiro256StarStar gen(BOOTSTRAP_SEED, 0);
  EXPECT_EQ(detail::binomial_draw(gen, 30, 0, 7), 0u);
  EXPECT_EQ(detail::binomial_draw(gen, 30, 7, 7), 30u);
}

// The distribution of twice the median of n draws with replacement from the ranks 0..n-1:
// P(2 median = s) for s = 0..2n-2. Odd n: the middle order statistic X_(k), k = (n + 1) / 2, is at
// most i when at least k draws are. Even n (k = n / 2): X_(k) = i < X_(k+1) = j when exactly k
// draws are at most i, one of them at i, and the other n - k are at least j, one of them at j.
std::vector<double> twice_median_distribution(std::size_t n) {
  const double N = static_cast<double>(n);
  std::vector<double> prob(2 * n - 1, 0.0);
  const double k = n % 2 ? (N + 1.0) / 2.0 : N / 2.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double di = static_cast<double>(i);
    const double at = binom_sf(k - 1.0, N, (di + 1.0) / N) - binom_sf(k - 1.0, N, di / N);  // P(X_(k) = i)
    if (n % 2 == 1) {
      prob[2 * i] = at;
      continue;
    }
    double apart = 0.0;
    const double k_at_most_i = binom_pmf(k, N, (di + 1.0) / N) * (1.0 - std::pow(di / (di + 1.0), k));
    for (std::size_t j = i + 1; j < n; ++j) {
      const double rest = N - di - 1.0, dj = static_cast<double>(j);
      const double pij = k_at_most_i * (std::pow((N - dj) / rest, N - k) - std::pow((N - dj - 1.0) / rest, N - k));
      prob[i + j] += pij;
      apart += pij;
    }
    prob[2 * i] += at - apart;
  }
  return prob;
}

TEST(Intervals, ResampleMedianHasTheDistributionOfTheMedianOfNDraws) {
  // Medians of many resamples of the ranks themselves, against the exact distribution; with the
  // bootstrap's own way and with the search carried down to single ranks.
  for (const std::size_t n : {2u, 5u, 8u, 61u, 200u}) {
    std::vector<double> ranks(n);
    for (std::size_t i = 0; i < n; ++i) ranks[i] = static_cast<double>(i);
    const std::vector<double> prob = twice_median_distribution(n);
    double total = 0.0;
    for (double q : prob) total += q;
    ASSERT_NEAR(total, 1.0, 1e-9) << n;
    for (const std::size_t leaf : {std::size_t{0}, detail::kResampleLeaf}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " leaf " << leaf);
      const int resamples = 20000;
      std::vector<double> observed(prob.size());
      for (int r = 0; r < resamples; ++r)
        observed[static_cast<std::size_t>(2.0 * detail::bootstrap_resample_median(ranks, BOOTSTRAP_SEED, r, leaf))] +=
            1.0;
      EXPECT_GT(chi_squared_p(observed, prob, resamples), 1e-4);
    }
  }
}

TEST(Intervals, ResampleMedianDrawnOneByOneIsTheMedianOfTheDrawnResample) {
  // A node that holds all n draws has them drawn one by one from stream r: the resample itself.
  for (const std::size_t n : {2u, 3u, 58u, 501u}) {
    std::vector<double> x;
    for (std::size_t i = 0; i < n; ++i) x.push_back(std::round(std::cos(static_cast<double>(i) * 0.77) * 50.0) / 4.0);
    std::sort(x.begin(), x.end());
    for (std::uint64_t r : {0u, 1u, 17u}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " r " << r);
      detail::Xoshiro256StarStar gen(BOOTSTRAP_SEED, r);
      detail::BoundedDraws draw(gen, n);
      std::vector<double> resample;
      for (std::size_t i = 0; i < n; ++i) resample.push_back(x[draw()]);
      std::sort(resample.begin(), resample.end());
      const std::size_t mid = n / 2;
      const double lo = resample[n % 2 ? mid : mid - 1], hi = resample[mid];
      EXPECT_EQ(detail::bootstrap_resample_median(x, BOOTSTRAP_SEED, r, n), lo + (hi - lo) / 2.0);
    }
  }
}

TEST(Intervals, BootstrapIntervalIsThePercentilesOfTheResampleMedians) {
  struct Case {
    const char* name;
    std::size_t n;
    int resamples;
  };
  // Odd and even sizes, heavy ties, and sizes beyond the first splits of the ranks.
  for (const Case c : {Case{"57", 57, 300}, Case{"40 with ties", 40, 300}, Case{"9000", 9000, 60},
                       Case{"8193 with ties", 8193, 60}, Case{"5000", 5000, 1000}}) {
    SCOPED_TRACE(c.name);
    std::vector<double> x;
    for (std::size_t i = 0; i < c.n; ++i) {
      const double v = std::sin(static_cast<double>(i) * 1.37) * 10.0;
      x.push_back(std::string(c.name).find("ties") != std::string::npos ? std::round(v) : v);
    }
    std::shuffle(x.begin(), x.end(), std::mt19937_64(3));
    std::vector<double> sorted = x;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> medians;
    for (int r = 0; r < c.resamples; ++r)
      medians.push_back(detail::bootstrap_resample_median(sorted, BOOTSTRAP_SEED, static_cast<std::uint64_t>(r)));
    std::sort(medians.begin(), medians.end());
    const Interval got = bootstrap_median_ci(x, 0.95, BOOTSTRAP_SEED, c.resamples);
    EXPECT_EQ(got.lower, quantile_sorted(medians, (1.0 - 0.95) / 2.0));
    EXPECT_EQ(got.upper, quantile_sorted(medians, (1.0 + 0.95) / 2.0));
    EXPECT_LE(got.lower, got.upper);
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
