// Binomial distribution (exact tests of proportions, sign tests).
#include <boost/math/distributions/binomial.hpp>
#include <cmath>

#include "stats/detail/checks.h"
#include "stats/detail/policy.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {
using binomial_dist = boost::math::binomial_distribution<double, detail::nan_policy>;

bool usable(double k, double n, double p) {
  return !std::isnan(k) && detail::check_count(n, 0.0) && detail::check_probability(p);
}
}  // namespace

double binom_pmf(double k, double n, double p) {
  if (!usable(k, n, p)) return detail::nan;
  if (k < 0 || k > n || k != std::floor(k)) return 0.0;
  return boost::math::pdf(binomial_dist(n, p), k);
}

double binom_cdf(double k, double n, double p) {
  if (!usable(k, n, p)) return detail::nan;
  k = std::floor(k);
  if (k < 0) return 0.0;
  if (k >= n) return 1.0;
  return boost::math::cdf(binomial_dist(n, p), k);
}

double binom_sf(double k, double n, double p) {
  if (!usable(k, n, p)) return detail::nan;
  k = std::floor(k);
  if (k < 0) return 1.0;
  if (k >= n) return 0.0;
  return boost::math::cdf(boost::math::complement(binomial_dist(n, p), k));
}

double binom_quantile(double q, double n, double p) {
  if (!detail::check_probability(q) || !usable(0.0, n, p)) return detail::nan;
  // Search from the mode outwards on the cdf itself, so the answer is exactly the smallest k
  // with cdf(k) >= q, whatever rounding the library's own inversion uses.
  double k = std::floor(n * p);
  // A relative fuzz as R uses, so that q = cdf(k) computed elsewhere still gives k.
  const double target = q * (1.0 - 64.0 * 2.220446049250313e-16);
  if (binom_cdf(k, n, p) >= target) {
    while (k > 0 && binom_cdf(k - 1, n, p) >= target) k -= 1;
  } else {
    while (k < n && binom_cdf(k, n, p) < target) k += 1;
  }
  return k;
}

}  // namespace tvx::stats
