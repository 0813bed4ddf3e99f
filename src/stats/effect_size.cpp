#include "stats/effect_size.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/descriptives.h"
#include "stats/detail/rounding_level.h"

namespace tvx::stats {

double clamp_effect_size(double value, double limit) {
  if (!std::isfinite(value)) return value;
  return std::clamp(value, -limit, limit);
}

double pooled_sd(double n1, double var1, double n2, double var2) {
  return std::sqrt(((n1 - 1.0) * var1 + (n2 - 1.0) * var2) / (n1 + n2 - 2.0));
}

double cohens_d_pooled(std::span<const double> a, std::span<const double> b) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
  if (n1 < 2 || n2 < 2) return nan;
  const double pooled = pooled_sd(n1, variance(a), n2, variance(b));
  const double diff = std::fabs(mean(a) - mean(b));
  if (std::isnan(pooled) || std::isnan(diff)) return nan;
  double largest = 0.0;
  for (double x : a) largest = std::max(largest, std::fabs(x));
  for (double x : b) largest = std::max(largest, std::fabs(x));
  const double rounding = detail::rounding_level(16, largest);
  if (pooled <= rounding) return diff <= rounding ? nan : std::numeric_limits<double>::infinity();
  return clamp_effect_size(diff / pooled);
}

double cohens_f_from_f_stat(double F, double k, double N) {
  const double df1 = k - 1.0, df2 = N - k;
  if (!(df1 > 0.0) || !(df2 > 0.0) || std::isnan(F)) return std::numeric_limits<double>::quiet_NaN();
  if (F <= 0.0) return 0.0;
  return clamp_effect_size(std::sqrt(F * df1 / df2));
}

}  // namespace tvx::stats
