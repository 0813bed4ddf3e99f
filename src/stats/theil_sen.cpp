#include "stats/theil_sen.h"
#include "core/nan.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "stats/descriptives.h"
#include "stats/detail/checks.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {

// Sums over the tie groups of a sample: t(t-1), t(t-1)(2t+5), t(t-1)(t-2).
struct TieSums {
  double a = 0, b = 0, c = 0;
};
TieSums tie_sums(std::span<const double> v) {
  std::map<double, double> count;
  for (double x : v) count[x] += 1;
  TieSums s;
  for (const auto& [value, t] : count) {
    s.a += t * (t - 1);
    s.b += t * (t - 1) * (2 * t + 5);
    s.c += t * (t - 1) * (t - 2);
  }
  return s;
}

double variance_of_s(double n, const TieSums& tx, const TieSums& ty) {
  return (n * (n - 1) * (2 * n + 5) - tx.b - ty.b) / 18.0 + tx.a * ty.a / (2 * n * (n - 1)) +
         (n > 2 ? tx.c * ty.c / (9 * n * (n - 1) * (n - 2)) : 0.0);
}

double median_of(std::vector<double> v) {
  if (v.empty()) return NaN;
  const std::size_t m = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
  const double hi = v[m];
  if (v.size() % 2) return hi;
  return 0.5 * (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m)) + hi);
}

}  // namespace

TheilSenLine theil_sen(std::span<const double> x, std::span<const double> y, double alpha) {
  detail::require_same_length("theil_sen", "x", x.size(), "y", y.size());
  const std::size_t n = x.size();
  std::vector<double> slopes;
  slopes.reserve(n * (n > 0 ? n - 1 : 0) / 2);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (x[j] != x[i]) slopes.push_back((y[j] - y[i]) / (x[j] - x[i]));
  TheilSenLine line;
  line.slopes = slopes.size();
  if (slopes.empty()) return line;
  std::sort(slopes.begin(), slopes.end());
  line.slope = median_of(slopes);
  const double nd = static_cast<double>(n);
  const double var = variance_of_s(nd, tie_sums(x), tie_sums(y));
  const double c = norm_isf(alpha / 2) * std::sqrt(std::max(var, 0.0));
  const double big_n = static_cast<double>(slopes.size());
  const auto at_rank = [&](double r) {
    const double k = std::clamp(r, 1.0, big_n);
    return slopes[static_cast<std::size_t>(k) - 1];
  };
  line.low = at_rank(std::round((big_n - c) / 2));
  line.high = at_rank(std::round((big_n + c) / 2) + 1);
  line.intercept = median_of({y.begin(), y.end()}) - line.slope * median_of({x.begin(), x.end()});
  return line;
}

double kendall_cdf(double q, std::size_t n) {
  // The inversion counts of a random permutation: P_n(k) = (1/n) sum_{j<n} P_{n-1}(k - j). Every
  // step and the tail sum add positive terms only, so a far tail keeps its relative precision.
  std::vector<double> pr{1.0};
  for (std::size_t m = 2; m <= n; ++m) {
    std::vector<double> next(pr.size() + m - 1, 0.0);
    for (std::size_t k = 0; k < next.size(); ++k) {
      double s = 0;
      for (std::size_t j = 0; j < m && j <= k; ++j)
        if (k - j < pr.size()) s += pr[k - j];
      next[k] = s / static_cast<double>(m);
    }
    pr = std::move(next);
  }
  if (q < 0) return 0.0;
  double s = 0;
  for (std::size_t k = 0; k < pr.size() && static_cast<double>(k) <= q; ++k) s += pr[k];
  return std::min(1.0, s);
}

KendallTest kendall_test(std::span<const double> x, std::span<const double> y) {
  detail::require_same_length("kendall_test", "x", x.size(), "y", y.size());
  const std::size_t n = x.size();
  KendallTest k;
  if (n < 2) return k;
  double s = 0, ties_x = 0, ties_y = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = x[j] - x[i], dy = y[j] - y[i];
      if (dx == 0) ties_x += 1;
      if (dy == 0) ties_y += 1;
      s += static_cast<double>((dx > 0) - (dx < 0)) * static_cast<double>((dy > 0) - (dy < 0));
    }
  const double nd = static_cast<double>(n), t0 = nd * (nd - 1) / 2;
  if (ties_x == t0 || ties_y == t0) return k;
  k.s = s;
  k.tau = s / std::sqrt((t0 - ties_x) * (t0 - ties_y));
  const bool ties = ties_x > 0 || ties_y > 0;
  if (n < 50 && !ties) {
    k.exact = true;
    // The tail beyond q on the side it lies, summed from the probabilities of the counts it holds:
    // T and n(n-1)/2 - T have one distribution, so P(T >= q) = P(T <= n(n-1)/2 - q). Taken as
    // 1 - P(T <= q - 1) it would keep only the digits of 1 that the tail leaves (2/15! read as
    // 1.5292e-12 for 1.5294e-12, and nothing below 1e-16).
    const double q = std::round((k.tau + 1) * nd * (nd - 1) / 4);
    const double p = q > nd * (nd - 1) / 4 ? kendall_cdf(t0 - q, n) : kendall_cdf(q, n);
    k.p = std::min(1.0, 2.0 * p);
    return k;
  }
  const double var = variance_of_s(nd, tie_sums(x), tie_sums(y));
  k.z = s / std::sqrt(var);
  k.p = 2.0 * norm_sf(std::fabs(k.z));
  return k;
}

}  // namespace tvx::stats
