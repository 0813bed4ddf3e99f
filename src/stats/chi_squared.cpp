// Chi-squared distribution.
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>

#include "stats/detail/checks.h"
#include "stats/detail/policy.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {
using chi_squared_dist = boost::math::chi_squared_distribution<double, detail::nan_policy>;

// An infinite x passes this check; the cdf and the upper tail each answer it themselves before
// calling Boost.
bool usable(double x, double df) { return !std::isnan(x) && detail::check_finite_df(df); }
}  // namespace

double chisq_cdf(double x, double df) {
  if (!usable(x, df)) return detail::nan;
  if (x <= 0.0) return 0.0;
  if (std::isinf(x)) return 1.0;
  return boost::math::cdf(chi_squared_dist(df), x);
}

double chisq_sf(double x, double df) {
  if (!usable(x, df)) return detail::nan;
  if (x <= 0.0) return 1.0;
  if (std::isinf(x)) return 0.0;
  // The complement computes the upper tail directly. Subtracting the cdf from 1 would lose the
  // digits of a small p and end at 0 once the cdf rounds to 1.
  return boost::math::cdf(boost::math::complement(chi_squared_dist(df), x));
}

double chisq_quantile(double p, double df) {
  if (!detail::check_probability(p) || !detail::check_finite_df(df)) return detail::nan;
  if (p == 0.0) return 0.0;
  if (p == 1.0) return detail::inf;
  return boost::math::quantile(chi_squared_dist(df), p);
}

double chisq_isf(double p, double df) {
  if (!detail::check_probability(p) || !detail::check_finite_df(df)) return detail::nan;
  // The ends are swapped against chisq_quantile, because p is an upper tail here: all of the mass
  // lies above 0.
  if (p == 1.0) return 0.0;
  if (p == 0.0) return detail::inf;
  // Passing p through the complement keeps tiny values usable; for p = 1e-20, 1 - p would round to
  // 1.
  return boost::math::quantile(boost::math::complement(chi_squared_dist(df), p));
}

}  // namespace tvx::stats
