// Non-central t, F and chi-squared: the distributions of the test statistics under an
// alternative, used by the power calculations.
#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <boost/math/distributions/non_central_f.hpp>
#include <boost/math/distributions/non_central_t.hpp>
#include <cmath>

#include "stats/detail/checks.h"
#include "stats/detail/policy.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {
using nct_dist = boost::math::non_central_t_distribution<double, detail::nan_policy>;
using ncf_dist = boost::math::non_central_f_distribution<double, detail::nan_policy>;
using ncchisq_dist = boost::math::non_central_chi_squared_distribution<double, detail::nan_policy>;
}  // namespace

double nct_cdf(double x, double df, double ncp) {
  // The parameters are checked before x, so a bad df or ncp gives NaN even at infinite x.
  if (std::isnan(x) || !detail::check_df(df) || !detail::check_finite(ncp)) return detail::nan;
  if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
  // At infinite df the statistic is normal with mean ncp and standard deviation 1: x = 3 with ncp
  // = 1 gives norm_cdf(2).
  if (std::isinf(df)) return norm_cdf(x - ncp);
  if (ncp == 0.0) return t_cdf(x, df);
  return boost::math::cdf(nct_dist(df, ncp), x);
}

double nct_sf(double x, double df, double ncp) {
  if (std::isnan(x) || !detail::check_df(df) || !detail::check_finite(ncp)) return detail::nan;
  if (std::isinf(x)) return x > 0 ? 0.0 : 1.0;
  if (std::isinf(df)) return norm_sf(x - ncp);
  if (ncp == 0.0) return t_sf(x, df);
  // The complement asks for the upper tail itself; 1 - nct_cdf would round tails below about 1e-16
  // to 0.
  return boost::math::cdf(boost::math::complement(nct_dist(df, ncp), x));
}

double ncf_cdf(double x, double df1, double df2, double ncp) {
  if (std::isnan(x) || !detail::check_finite_df(df1) || !detail::check_finite_df(df2) || !detail::check_ncp(ncp))
    return detail::nan;
  // The F statistic has no mass below 0. This also takes negative infinity, so the infinity test
  // after it sees only the positive one.
  if (x <= 0.0) return 0.0;
  if (std::isinf(x)) return 1.0;
  // Without non-centrality this is the central F, so the result equals that of f_cdf exactly.
  if (ncp == 0.0) return f_cdf(x, df1, df2);
  return boost::math::cdf(ncf_dist(df1, df2, ncp), x);
}

double ncf_sf(double x, double df1, double df2, double ncp) {
  if (std::isnan(x) || !detail::check_finite_df(df1) || !detail::check_finite_df(df2) || !detail::check_ncp(ncp))
    return detail::nan;
  // All the mass lies above such an x, the mirror of the 0 in ncf_cdf.
  if (x <= 0.0) return 1.0;
  if (std::isinf(x)) return 0.0;
  if (ncp == 0.0) return f_sf(x, df1, df2);
  return boost::math::cdf(boost::math::complement(ncf_dist(df1, df2, ncp), x));
}

double ncchisq_cdf(double x, double df, double ncp) {
  if (std::isnan(x) || !detail::check_finite_df(df) || !detail::check_ncp(ncp)) return detail::nan;
  // Chi-squared has no mass below 0 either, so negative infinity ends here as well.
  if (x <= 0.0) return 0.0;
  if (std::isinf(x)) return 1.0;
  if (ncp == 0.0) return chisq_cdf(x, df);
  return boost::math::cdf(ncchisq_dist(df, ncp), x);
}

double ncchisq_sf(double x, double df, double ncp) {
  if (std::isnan(x) || !detail::check_finite_df(df) || !detail::check_ncp(ncp)) return detail::nan;
  if (x <= 0.0) return 1.0;
  if (std::isinf(x)) return 0.0;
  if (ncp == 0.0) return chisq_sf(x, df);
  // As in the other upper tails, the complement keeps the small p-values that subtracting from 1
  // would lose.
  return boost::math::cdf(boost::math::complement(ncchisq_dist(df, ncp), x));
}

}  // namespace tvx::stats
