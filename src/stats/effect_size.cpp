#include "stats/effect_size.h"

#include <algorithm>
#include <cmath>

#include "stats/descriptives.h"

namespace tvx::stats {

double clamp_effect_size(double value, double limit) {
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, -limit, limit);
}

double cohens_d_pooled(std::span<const double> a, std::span<const double> b) {
  const double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
  if (n1 < 2 || n2 < 2) return 0.0;
  const double pooled = std::sqrt(((n1 - 1.0) * variance(a) + (n2 - 1.0) * variance(b)) / (n1 + n2 - 2.0));
  if (!(pooled > 0.0) || !std::isfinite(pooled)) return 0.0;
  return clamp_effect_size(std::fabs(mean(a) - mean(b)) / pooled);
}

double cohens_f_from_f_stat(double F, double k, double N) {
  const double df1 = k - 1.0, df2 = N - k;
  if (!(df1 > 0.0) || !(df2 > 0.0) || !std::isfinite(F) || F <= 0.0) return 0.0;
  return clamp_effect_size(std::sqrt(F * df1 / df2));
}

}  // namespace tvx::stats
