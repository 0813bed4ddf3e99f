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

namespace {

// Units in the last place of the values' centred size within which a spread is rounding.
constexpr double kSpreadUlps = 16;

// A difference in units of an sd of values of the range, clamped. An sd at rounding level of the
// values' centred size leaves the effect unbounded when the difference is beyond rounding,
// undefined when it is not.
double standardised(double difference, double sd, const detail::ValueRange& range) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(sd) || std::isnan(difference)) return nan;
  if (detail::spread_at_rounding_level(sd * sd, 1, range.centred_size(), kSpreadUlps)) {
    if (!detail::difference_beyond_rounding(difference, range, kSpreadUlps)) return nan;
    return std::copysign(std::numeric_limits<double>::infinity(), difference);
  }
  return clamp_effect_size(difference / sd);
}

}  // namespace

double cohens_d_pooled(std::span<const double> a, std::span<const double> b) {
  const double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
  if (n1 < 2 || n2 < 2) return std::numeric_limits<double>::quiet_NaN();
  const double pooled = pooled_sd(n1, variance(a), n2, variance(b));
  detail::ValueRange range;
  range.add(a);
  range.add(b);
  return standardised(std::fabs(mean_difference(a, b)), pooled, range);
}

double paired_standardised_change(double mean_change, double sd_change, std::span<const double> before,
                                  std::span<const double> after) {
  detail::ValueRange range;
  range.add(before);
  range.add(after);
  return standardised(mean_change, sd_change, range);
}

double cohens_f_from_f_stat(double F, double k, double N) {
  const double df1 = k - 1.0, df2 = N - k;
  if (!(df1 > 0.0) || !(df2 > 0.0) || std::isnan(F)) return std::numeric_limits<double>::quiet_NaN();
  if (F <= 0.0) return 0.0;
  return clamp_effect_size(std::sqrt(F * df1 / df2));
}

}  // namespace tvx::stats
