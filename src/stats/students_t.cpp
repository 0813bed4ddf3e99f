// Student t distribution with real degrees of freedom (Welch tests need non-integer df).
#include <boost/math/distributions/students_t.hpp>
#include <cmath>

#include "stats/detail/checks.h"
#include "stats/detail/policy.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {
using students_t_dist = boost::math::students_t_distribution<double, detail::nan_policy>;

// Infinite x passes, so the functions below settle it themselves before calling Boost.
bool usable(double x, double df) { return !std::isnan(x) && detail::check_df(df); }
}  // namespace

double t_pdf(double x, double df) {
  if (!usable(x, df)) return detail::nan;
  // The t distribution tends to the normal as df grows without bound; testing df first leaves an
  // infinite x to the normal function too.
  if (std::isinf(df)) return norm_pdf(x);
  if (std::isinf(x)) return 0.0;
  return boost::math::pdf(students_t_dist(df), x);
}

double t_cdf(double x, double df) {
  if (!usable(x, df)) return detail::nan;
  if (std::isinf(df)) return norm_cdf(x);
  if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
  return boost::math::cdf(students_t_dist(df), x);
}

double t_sf(double x, double df) {
  if (!usable(x, df)) return detail::nan;
  if (std::isinf(df)) return norm_sf(x);
  if (std::isinf(x)) return x > 0 ? 0.0 : 1.0;
  // The complement computes the upper tail directly; 1 - t_cdf would drop to 0 once the cdf rounds
  // to 1.
  return boost::math::cdf(boost::math::complement(students_t_dist(df), x));
}

double t_quantile(double p, double df) {
  if (!detail::check_probability(p) || !detail::check_df(df)) return detail::nan;
  if (std::isinf(df)) return norm_quantile(p);
  // The support is unbounded, so probabilities 0 and 1 map to the infinities.
  if (p == 0.0) return -detail::inf;
  if (p == 1.0) return detail::inf;
  return boost::math::quantile(students_t_dist(df), p);
}

double t_isf(double p, double df) {
  if (!detail::check_probability(p) || !detail::check_df(df)) return detail::nan;
  if (std::isinf(df)) return norm_isf(p);
  if (p == 0.0) return detail::inf;
  if (p == 1.0) return -detail::inf;
  // Works from the upper tail p itself: for p = 1e-20, 1 - p rounds to 1 and t_quantile would
  // return infinity.
  return boost::math::quantile(boost::math::complement(students_t_dist(df), p));
}

}  // namespace tvx::stats
