// Fisher F distribution.
#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>

#include "stats/detail/checks.h"
#include "stats/detail/policy.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {
using fisher_f_dist = boost::math::fisher_f_distribution<double, detail::nan_policy>;

bool usable(double x, double df1, double df2) {
  return !std::isnan(x) && detail::check_finite_df(df1) && detail::check_finite_df(df2);
}
}  // namespace

double f_cdf(double x, double df1, double df2) {
  if (!usable(x, df1, df2)) return detail::nan;
  if (x <= 0.0) return 0.0;
  if (std::isinf(x)) return 1.0;
  return boost::math::cdf(fisher_f_dist(df1, df2), x);
}

double f_sf(double x, double df1, double df2) {
  if (!usable(x, df1, df2)) return detail::nan;
  if (x <= 0.0) return 1.0;
  if (std::isinf(x)) return 0.0;
  return boost::math::cdf(boost::math::complement(fisher_f_dist(df1, df2), x));
}

double f_quantile(double p, double df1, double df2) {
  if (!detail::check_probability(p) || !usable(0.0, df1, df2)) return detail::nan;
  if (p == 0.0) return 0.0;
  if (p == 1.0) return detail::inf;
  return boost::math::quantile(fisher_f_dist(df1, df2), p);
}

double f_isf(double p, double df1, double df2) {
  if (!detail::check_probability(p) || !usable(0.0, df1, df2)) return detail::nan;
  if (p == 1.0) return 0.0;
  if (p == 0.0) return detail::inf;
    // Inlined here, Boost's complement quantile divides by a value its inverse incomplete beta writes
    // through a pointer, which g++ 12 cannot prove written on every path. The warning is about Boost's
    // code, so it is silenced at this one call and nowhere else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  return boost::math::quantile(boost::math::complement(fisher_f_dist(df1, df2), p));
#pragma GCC diagnostic pop
}

}  // namespace tvx::stats
