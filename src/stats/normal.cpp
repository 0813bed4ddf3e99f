// Standard normal distribution through Boost.Math with the NaN policy.
#include <boost/math/distributions/normal.hpp>
#include <cmath>

#include "stats/detail/checks.h"
#include "stats/detail/policy.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {
// Double precision throughout (no internal promotion to long double): the normal quantile runs
// once per order statistic in the Shapiro-Wilk coefficients, and double-precision erfc_inv is
// accurate to a few ulps.
using fast_policy =
    boost::math::policies::normalise<detail::nan_policy, boost::math::policies::promote_double<false>>::type;
using normal_dist = boost::math::normal_distribution<double, fast_policy>;
const normal_dist unit{0.0, 1.0};
}  // namespace

double norm_pdf(double x) {
  if (std::isnan(x)) return detail::nan;
  if (std::isinf(x)) return 0.0;
  return boost::math::pdf(unit, x);
}

double norm_cdf(double x) {
  if (std::isnan(x)) return detail::nan;
  if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
  return boost::math::cdf(unit, x);
}

double norm_sf(double x) {
  if (std::isnan(x)) return detail::nan;
  if (std::isinf(x)) return x > 0 ? 0.0 : 1.0;
  return boost::math::cdf(boost::math::complement(unit, x));
}

double norm_quantile(double p) {
  if (!detail::check_probability(p)) return detail::nan;
  if (p == 0.0) return -detail::inf;
  if (p == 1.0) return detail::inf;
  return boost::math::quantile(unit, p);
}

double norm_isf(double p) {
  if (!detail::check_probability(p)) return detail::nan;
  if (p == 0.0) return detail::inf;
  if (p == 1.0) return -detail::inf;
  return boost::math::quantile(boost::math::complement(unit, p));
}

double norm_logcdf(double x) {
  if (std::isnan(x)) return detail::nan;
  if (x > -30.0) {
    // erfc keeps full relative accuracy down to about 1e-308, i.e. x of about -37.5.
    return std::log(0.5 * std::erfc(-x / std::sqrt(2.0)));
  }
  if (std::isinf(x)) return -detail::inf;
  // Mills ratio asymptotic series: Phi(x) = phi(x)/|x| * (1 - 1/x^2 + 3/x^4 - 15/x^6 ...).
  const double x2 = x * x;
  const double series = 1.0 - 1.0 / x2 + 3.0 / (x2 * x2) - 15.0 / (x2 * x2 * x2);
  return -0.5 * x2 - std::log(-x) - 0.5 * std::log(2.0 * M_PI) + std::log(series);
}

}  // namespace tvx::stats
