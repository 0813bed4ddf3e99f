#include "stats/intervals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "stats/descriptives.h"
#include "stats/detail/checks.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {

void drop_nan(std::vector<double>& v) {
  std::erase_if(v, [](double x) { return std::isnan(x); });
}

// Uniform index in [0, n) from the generator's raw 64-bit output by rejection, so the
// sequence depends only on the engine (which the standard fixes), not on the library's
// distribution classes (which it does not).
std::uint64_t draw_index(std::mt19937_64& gen, std::uint64_t n) {
  const std::uint64_t excess = (std::numeric_limits<std::uint64_t>::max() % n + 1) % n;
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - excess;
  std::uint64_t x;
  do x = gen(); while (x > limit);
  return x % n;
}

// Number of pairs with a_i - b_j <= t (a, b sorted): for each a_i, the b_j >= a_i - t.
std::uint64_t count_at_most(const std::vector<double>& a, const std::vector<double>& b, double t) {
  std::uint64_t count = 0;
  // The test is on the computed difference itself (not b_j >= a_i - t, which rounds
  // differently), so counting and the final pick agree exactly. Rounding is monotone, so the
  // first qualifying b_j only moves up as a_i grows.
  std::size_t first = 0;
  for (double ai : a) {
    while (first < b.size() && ai - b[first] > t) ++first;
    count += b.size() - first;
  }
  return count;
}

}  // namespace

double kth_pairwise_difference(const std::vector<double>& a, const std::vector<double>& b,
                               std::uint64_t k) {
  const std::uint64_t total = static_cast<std::uint64_t>(a.size()) * b.size();
  if (total == 0 || k >= total) return detail::nan;
  if (total <= 1000000) {
    std::vector<double> d;
    d.reserve(total);
    for (double x : a)
      for (double y : b) d.push_back(x - y);
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(k), d.end());
    return d[k];
  }
  // Bisection on the value: keep count(<= lo) <= k < count(<= hi) until lo and hi are
  // adjacent doubles; then the answer is the largest difference not above hi.
  double lo = std::nextafter(a.front() - b.back(), -detail::inf);
  double hi = a.back() - b.front();
  for (int iter = 0; iter < 4000; ++iter) {
    const double mid = lo + (hi - lo) / 2.0;
    if (!(mid > lo) || !(mid < hi)) break;
    if (count_at_most(a, b, mid) > k) hi = mid; else lo = mid;
  }
  double best = -detail::inf;
  std::size_t first = 0;
  for (double ai : a) {
    while (first < b.size() && ai - b[first] > hi) ++first;
    if (first < b.size()) best = std::max(best, ai - b[first]);
  }
  return best;
}

Interval bootstrap_median_ci(std::vector<double> sample, double confidence, std::uint64_t seed,
                             int resamples) {
  drop_nan(sample);
  const std::size_t n = sample.size();
  if (n == 0) return {detail::nan, detail::nan};
  if (n < 2) return {sample[0], sample[0]};
  std::mt19937_64 gen(seed);
  std::vector<double> medians;
  medians.reserve(static_cast<std::size_t>(resamples));
  // A resample is only counted, never sorted: with the sample in order, the median of a
  // resample is found by walking the counts of how often each sorted position was drawn. The
  // draws (and so the interval) are the same as drawing the values themselves.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return sample[x] < sample[y]; });
  std::vector<std::uint32_t> rank_of(n);
  std::vector<double> sorted(n);
  for (std::size_t r = 0; r < n; ++r) {
    rank_of[order[r]] = static_cast<std::uint32_t>(r);
    sorted[r] = sample[order[r]];
  }
  std::vector<std::uint32_t> counts(n);
  const std::size_t mid = n / 2;
  for (int r = 0; r < resamples; ++r) {
    std::fill(counts.begin(), counts.end(), 0u);
    for (std::size_t i = 0; i < n; ++i) ++counts[rank_of[draw_index(gen, n)]];
    // The values at positions mid - 1 and mid of the sorted resample.
    double lo = detail::nan, hi = detail::nan;
    std::size_t seen = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (counts[k] == 0) continue;
      const std::size_t next = seen + counts[k];
      if (seen <= mid - 1 && mid - 1 < next) lo = sorted[k];
      if (seen <= mid && mid < next) {
        hi = sorted[k];
        break;
      }
      seen = next;
    }
    medians.push_back(n % 2 == 1 ? hi : lo + (hi - lo) / 2.0);
  }
  std::sort(medians.begin(), medians.end());
  return {quantile_sorted(medians, (1.0 - confidence) / 2.0),
          quantile_sorted(medians, (1.0 + confidence) / 2.0)};
}

HodgesLehmann hodges_lehmann_ci(std::vector<double> a, std::vector<double> b, double confidence) {
  drop_nan(a);
  drop_nan(b);
  HodgesLehmann out{detail::nan, detail::nan, detail::nan};
  if (a.empty() || b.empty()) return out;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  const std::uint64_t total = static_cast<std::uint64_t>(a.size()) * b.size();
  if (total % 2 == 1) {
    out.estimate = kth_pairwise_difference(a, b, total / 2);
  } else {
    const double lo = kth_pairwise_difference(a, b, total / 2 - 1);
    const double hi = kth_pairwise_difference(a, b, total / 2);
    out.estimate = lo + (hi - lo) / 2.0;
  }
  if (a.size() < 2 || b.size() < 2) return out;
  const double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
  const double z = norm_quantile(1.0 - (1.0 - confidence) / 2.0);
  const double kd = std::floor(n1 * n2 / 2.0 - z * std::sqrt(n1 * n2 * (n1 + n2 + 1.0) / 12.0));
  const double td = static_cast<double>(total);
  if (!(kd >= 0.0) || kd >= td - kd - 1.0) return out;
  const std::uint64_t k = static_cast<std::uint64_t>(kd);
  out.lower = kth_pairwise_difference(a, b, k);
  out.upper = kth_pairwise_difference(a, b, total - 1 - k);
  return out;
}

DiffInterval diff_ci(std::vector<double> a, std::vector<double> b, double confidence) {
  drop_nan(a);
  drop_nan(b);
  DiffInterval out{detail::nan, detail::nan, detail::nan, detail::nan};
  if (a.size() < 2 || b.size() < 2) return out;
  const double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
  const double v1 = variance(a) / n1, v2 = variance(b) / n2;
  out.se = std::sqrt(v1 + v2);
  if (!(out.se > 0.0) || !std::isfinite(out.se)) return out;
  out.df = (v1 + v2) * (v1 + v2) / (v1 * v1 / (n1 - 1.0) + v2 * v2 / (n2 - 1.0));
  const double t = t_quantile((1.0 + confidence) / 2.0, out.df);
  const double diff = mean(a) - mean(b);
  out.lower = diff - t * out.se;
  out.upper = diff + t * out.se;
  return out;
}

}  // namespace tvx::stats
