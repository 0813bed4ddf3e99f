// Anderson-Darling statistic for normality with mean and SD (divisor n - 1) estimated from the
// sample:  A^2 = -n - (1/n) sum (2i - 1) [log Phi(z_i) + log(1 - Phi(z_(n+1-i)))].
// The tails are taken as log Phi(-z) directly, so extreme values do not produce log(0).
#include "stats/anderson_darling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "stats/descriptives.h"
#include "stats/detail/anderson_darling_known.h"
#include "stats/detail/checks.h"
#include "stats/detail/summation.h"
#include "stats/distributions.h"

namespace tvx::stats {

AndersonDarlingResult anderson_darling_sorted(std::span<const double> x) {
  if (x.size() < 3) return detail::anderson_darling_sorted(x, detail::nan, detail::nan);
  return detail::anderson_darling_sorted(x, mean(x), standard_deviation(x));
}

AndersonDarlingResult detail::anderson_darling_sorted(std::span<const double> x, double m, double s) {
  AndersonDarlingResult out;
  out.A2 = out.critical_5 = out.p = detail::nan;
  const std::size_t n = x.size();
  if (n < 3) return out;
  if (!(s > 0.0) || !std::isfinite(s)) return out;
  const double an = static_cast<double>(n);
  // A2 = -n - (1/n) sum_i (2i + 1) [log Phi(z_i) + log Phi(-z_{n-1-i})]. Regrouped by value, the
  // k-th value contributes (2k + 1) log Phi(z_k) + (2(n - k) - 1) log Phi(-z_k), so one pass over
  // the values needs no buffers. log Phi(z) and log Phi(-z) come from one erfc: the smaller tail
  // directly, the other as log1p of minus it.
  detail::CompensatedSum acc;
  for (std::size_t k = 0; k < n; ++k) {
    const double z = (x[k] - m) / s;
    double log_lower, log_upper;
    if (std::fabs(z) > 30.0) {
      log_lower = norm_logcdf(z);
      log_upper = norm_logcdf(-z);
    } else {
      const double tail = 0.5 * std::erfc(std::fabs(z) / std::sqrt(2.0));  // Phi(-|z|)
      const double log_tail = std::log(tail), log_body = std::log1p(-tail);
      log_lower = z < 0 ? log_tail : log_body;
      log_upper = z < 0 ? log_body : log_tail;
    }
    const double kk = static_cast<double>(k);
    acc.add((2.0 * kk + 1.0) * log_lower);
    acc.add((2.0 * (an - kk) - 1.0) * log_upper);
  }
  out.A2 = -an - acc.value() / an;
  const double denom = 1.0 + 4.0 / an - 25.0 / (an * an);
  out.critical_5 = denom > 0.0 ? 0.787 / denom : detail::nan;
  out.ok = true;

  if (n >= 8) {
    // Stephens' adjusted statistic and D'Agostino's piecewise p-value formulas, as nortest.
    const double aa = (1.0 + 0.75 / an + 2.25 / (an * an)) * out.A2;
    double p;
    if (aa < 0.2) p = 1.0 - std::exp(-13.436 + 101.14 * aa - 223.73 * aa * aa);
    else if (aa < 0.34) p = 1.0 - std::exp(-8.318 + 42.796 * aa - 59.938 * aa * aa);
    else if (aa < 0.6) p = std::exp(0.9177 - 4.279 * aa - 1.38 * aa * aa);
    else if (aa < 10.0) p = std::exp(1.2937 - 5.709 * aa + 0.0186 * aa * aa);
    else p = 3.7e-24;
    out.p = p;
  }
  return out;
}

AndersonDarlingResult anderson_darling(std::vector<double> values) {
  std::erase_if(values, [](double v) { return std::isnan(v); });
  std::sort(values.begin(), values.end());
  return anderson_darling_sorted(values);
}

}  // namespace tvx::stats
