#include "stats/two_sample_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "stats/descriptives.h"
#include "stats/detail/checks.h"
#include "stats/detail/rounding_level.h"
#include "stats/distributions.h"
#include "stats/rank_distributions.h"
#include "stats/ranks.h"

namespace tvx::stats {
namespace {

using detail::nan;

// Units in the last place of the compared values' centred size within which a spread is rounding:
// well above the error of a two-pass variance, well below any real spread.
constexpr double kSpreadUlps = 16;

// The values the test compares.
detail::ValueRange range_of(std::span<const double> a, std::span<const double> b) {
  detail::ValueRange range;
  range.add(a);
  range.add(b);
  return range;
}

TTestResult undefined_t() { return {false, nan, nan, nan, nan, nan}; }

// The t statistic and two-sided p from an estimate, its standard error and df. `sum_of_squares`
// is the spread behind the standard error (the squared deviations of `count` values about their
// means), judged against rounding of the compared values' centred size. Data without spread: a
// difference beyond rounding is infinitely many standard errors away (p = 0); a difference at
// rounding level is 0/0 and has no p.
TTestResult t_result(double estimate, double se, double df, double sum_of_squares, std::size_t count,
                     const detail::ValueRange& range) {
  TTestResult r{true, 0.0, df, 0.0, estimate, se};
  if (!(sum_of_squares >= 0.0) ||
      detail::spread_at_rounding_level(sum_of_squares, count, range.centred_size(), kSpreadUlps)) {
    if (!detail::difference_beyond_rounding(estimate, range, kSpreadUlps)) return undefined_t();
    r.t = std::copysign(std::numeric_limits<double>::infinity(), estimate);
    r.p = 0.0;
    return r;
  }
  r.t = estimate / se;
  r.p = std::min(1.0, 2.0 * t_sf(std::fabs(r.t), df));
  if (std::isnan(r.t) || std::isnan(r.p)) return undefined_t();
  return r;
}

// Two-sided p from a continuity-corrected z, as R's wilcox.test forms it.
double normal_two_sided(double z) { return 2.0 * std::min(norm_cdf(z), norm_sf(z)); }

}  // namespace

TTestResult welch_t_test(std::span<const double> a, std::span<const double> b) {
  const double na = static_cast<double>(a.size()), nb = static_cast<double>(b.size());
  if (na < 2 || nb < 2) return undefined_t();
  const double va = variance(a) / na, vb = variance(b) / nb;
  const double se = std::sqrt(va + vb);
  double df = (va + vb) * (va + vb) / (va * va / (na - 1.0) + vb * vb / (nb - 1.0));
  // Both variances 0: the Welch df is 0/0; its limit lies between min(n) - 1 and n_a + n_b - 2,
  // and only matters for a finite t, which this case never has.
  if (std::isnan(df)) df = na + nb - 2.0;
  const double spread = (na - 1.0) * variance(a) + (nb - 1.0) * variance(b);
  return t_result(mean_difference(a, b), se, df, spread, a.size() + b.size(), range_of(a, b));
}

TTestResult paired_t_test(std::span<const double> before, std::span<const double> after) {
  if (before.size() != after.size() || before.size() < 2) return undefined_t();
  std::vector<double> d(before.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = before[i] - after[i];
  const double n = static_cast<double>(d.size());
  const double sd = standard_deviation(d);
  // The differences' spread, judged against the size of the paired values about their centre.
  return t_result(mean(d), sd / std::sqrt(n), n - 1.0, (n - 1.0) * sd * sd, d.size(), range_of(before, after));
}

RankTestResult mann_whitney_u(std::span<const double> a, std::span<const double> b) {
  if (a.empty() || b.empty()) return mann_whitney_u(a, b, RankedSample{});
  std::vector<double> pooled(a.begin(), a.end());
  pooled.insert(pooled.end(), b.begin(), b.end());
  return mann_whitney_u(a, b, ranked_sample(pooled));
}

RankTestResult mann_whitney_u(std::span<const double> a, std::span<const double> b, const RankedSample& ranked) {
  RankTestResult r{false, nan, nan, false, nan, 0.0};
  const double na = static_cast<double>(a.size()), nb = static_cast<double>(b.size());
  if (a.empty() || b.empty()) return r;
  const std::vector<double>& ranks = ranked.ranks;
  double rank_sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) rank_sum += ranks[i];
  const double w = rank_sum - na * (na + 1.0) / 2.0;
  r.statistic = w;
  r.n = na + nb;
  const bool ties = ranked.tied;
  if (na < EXACT_RANK_TEST_LIMIT && nb < EXACT_RANK_TEST_LIMIT && !ties) {
    r.exact = true;
    const double p = w > na * nb / 2.0 ? pwilcox_sf(w - 1.0, na, nb) : pwilcox(w, na, nb);
    r.p = std::min(1.0, 2.0 * p);
  } else {
    const double n = na + nb;
    const double sigma = std::sqrt(na * nb / 12.0 * ((n + 1.0) - ranked.tie_term / (n * (n - 1.0))));
    const double z0 = w - na * nb / 2.0;
    const double correction = z0 > 0 ? 0.5 : (z0 < 0 ? -0.5 : 0.0);
    // Every value tied: no variance, no p.
    if (!(sigma > 0.0)) return r;
    r.z = (z0 - correction) / sigma;
    r.p = normal_two_sided(r.z);
  }
  r.defined = !std::isnan(r.p);
  return r;
}

RankTestResult wilcoxon_signed_rank(std::span<const double> x, std::span<const double> y) {
  RankTestResult r{false, nan, nan, false, nan, 0.0};
  if (x.size() != y.size()) return r;
  std::vector<double> d;
  d.reserve(x.size());
  bool zeros = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double v = x[i] - y[i];
    if (v == 0.0) zeros = true;
    else d.push_back(v);
  }
  const double n = static_cast<double>(d.size());
  r.n = n;
  if (d.empty()) return r;
  std::vector<double> abs_d(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) abs_d[i] = std::fabs(d[i]);
  // The ranks and the tie term from one sort.
  const RankedSample ranked = ranked_sample(abs_d);
  double v = 0.0;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (d[i] > 0) v += ranked.ranks[i];
  r.statistic = v;
  const bool ties = ranked.tied;
  if (n < EXACT_RANK_TEST_LIMIT && !ties && !zeros) {
    r.exact = true;
    const double p = v > n * (n + 1.0) / 4.0 ? psignrank_sf(v - 1.0, n) : psignrank(v, n);
    r.p = std::min(1.0, 2.0 * p);
  } else {
    const double z0 = v - n * (n + 1.0) / 4.0;
    const double sigma = std::sqrt(n * (n + 1.0) * (2.0 * n + 1.0) / 24.0 - ranked.tie_term / 48.0);
    if (!(sigma > 0.0)) return r;
    const double correction = z0 > 0 ? 0.5 : (z0 < 0 ? -0.5 : 0.0);
    r.z = (z0 - correction) / sigma;
    r.p = normal_two_sided(r.z);
  }
  r.defined = !std::isnan(r.p);
  return r;
}

}  // namespace tvx::stats
