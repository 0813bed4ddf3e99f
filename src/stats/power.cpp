// Power calculations. Each calculator is the textbook two-sided power under the non-central
// distribution of its statistic:
//   two-sample t:  df = n1 + n2 - 2, ncp = d sqrt(n1 n2 / (n1 + n2))
//   one-sample t:  df = n - 1, ncp = d sqrt(n)
//   ANOVA F:       df = (k - 1, N - k), ncp = f^2 N
//   F test:        df = (u, v) with u the effect's df, ncp = f^2 (u + v + 1)
//   GOF chi2:      df = bins - 1, ncp = w^2 N
//   two-sample z:  power = P(Z > z_c - e) + P(Z < -z_c - e), e = h sqrt(n1 n2 / (n1 + n2))
// Sample sizes are solved with Brent's method on power(n) - target over a bracket grown from
// the smallest meaningful size.
#include "stats/power.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/log.h"
#include "core/number_format.h"
#include "stats/detail/checks.h"
#include "stats/distributions.h"
#include "stats/root_finding.h"

namespace tvx::stats {
namespace {

double two_sided_t(double df, double ncp, double alpha) {
  const double crit = t_isf(alpha / 2.0, df);
  return nct_sf(crit, df, ncp) + nct_cdf(-crit, df, ncp);
}

// The parameter the sample-size solve varies, and its smallest value.
double& open_parameter(PowerAnalysis a, PowerParams& p) { return a == PowerAnalysis::FTest ? p.df_denom : p.nobs; }

double lower_bound(PowerAnalysis a, const PowerParams& p) {
  switch (a) {
    case PowerAnalysis::TwoSampleT:
    case PowerAnalysis::TwoSampleNormal:
    case PowerAnalysis::OneSampleT: return 2.0 + 1e-10;
    case PowerAnalysis::AnovaF: return p.k_groups * (2.0 + 1e-10);
    case PowerAnalysis::FTest:
    case PowerAnalysis::ChiSquareGof: return 1.0 + 1e-10;
  }
  return 1.0;
}

}  // namespace

double power_of(PowerAnalysis a, double effect, const PowerParams& p) {
  if (!std::isfinite(effect) || !detail::check_open_probability(p.alpha)) return detail::nan;
  switch (a) {
    case PowerAnalysis::TwoSampleT: {
      const double n1 = p.nobs, n2 = p.nobs * p.ratio;
      if (!(n1 > 0) || !(n2 > 0)) return detail::nan;
      const double df = n1 + n2 - 2.0;
      if (!(df > 0)) return detail::nan;
      return two_sided_t(df, effect * std::sqrt(n1 * n2 / (n1 + n2)), p.alpha);
    }
    case PowerAnalysis::OneSampleT: {
      const double n = p.nobs;
      if (!(n > 1)) return detail::nan;
      return two_sided_t(n - 1.0, effect * std::sqrt(n), p.alpha);
    }
    case PowerAnalysis::AnovaF: {
      const double df1 = p.k_groups - 1.0, df2 = p.nobs - p.k_groups;
      if (!(df1 > 0) || !(df2 > 0)) return detail::nan;
      const double crit = f_isf(p.alpha, df1, df2);
      return ncf_sf(crit, df1, df2, effect * effect * p.nobs);
    }
    case PowerAnalysis::FTest: {
      const double u = p.df_num, v = p.df_denom;
      if (!(u > 0) || !(v > 0)) return detail::nan;
      const double crit = f_isf(p.alpha, u, v);
      return ncf_sf(crit, u, v, effect * effect * (u + v + 1.0));
    }
    case PowerAnalysis::ChiSquareGof: {
      const double df = p.n_bins - 1.0;
      if (!(df > 0) || !(p.nobs > 0)) return detail::nan;
      const double crit = chisq_isf(p.alpha, df);
      return ncchisq_sf(crit, df, effect * effect * p.nobs);
    }
    case PowerAnalysis::TwoSampleNormal: {
      const double n1 = p.nobs, n2 = p.nobs * p.ratio;
      if (!(n1 > 0) || !(n2 > 0)) return detail::nan;
      const double crit = norm_isf(p.alpha / 2.0);
      const double e = effect * std::sqrt(n1 * n2 / (n1 + n2));
      return norm_sf(crit - e) + norm_cdf(-crit - e);
    }
  }
  return detail::nan;
}

double solve_sample_size(PowerAnalysis a, double effect, const PowerParams& params, double target) {
  if (!detail::check_open_probability(target)) return detail::nan;
  PowerParams p = params;
  double& open = open_parameter(a, p);
  auto f = [&](double n) {
    open = n;
    return power_of(a, effect, p) - target;
  };
  const double lo = lower_bound(a, params);
  const double f_lo = f(lo);
  if (std::isnan(f_lo)) return detail::nan;
  if (f_lo >= 0.0) return lo;  // already powered at the smallest size
  double hi = 2.0 * lo + 8.0;
  if (!expand_bracket_up(f, lo, hi, 1e9, 2.0)) return detail::nan;
  RootOptions opt;
  opt.x_tol = 1e-10;
  opt.rel_tol = 1e-15;
  const RootResult r = brent_root(f, lo, hi, opt);
  return r.converged ? r.root : detail::nan;
}

double solve_power(PowerAnalysis a, double effect, const PowerParams& params) {
  double e = std::fabs(effect);
  if (e == 0.0 || !std::isfinite(e)) e = 1e-6;
  const double power = power_of(a, e, params);
  if (std::isnan(power)) {
    get_logger("statistical_functions")
        ->debug("_solve_power: power could not be computed (effect {}, nobs {})", e, params.nobs);
  }
  return power;
}

double n_for_power(PowerAnalysis a, double effect, double current_n, double alpha, double target, PowerParams params) {
  double e = std::fabs(effect);
  // No sample size gives an effect of exactly 0 any power beyond alpha; a floor here would
  // invent a size (tens of thousands) for an effect that was never seen.
  if (e == 0.0 || std::isnan(e)) return detail::nan;
  if (!std::isfinite(e) || e < 0.01) e = 0.01;
  params.alpha = alpha;
  double needed = solve_sample_size(a, e, params, target);
  if (!std::isfinite(needed)) return detail::nan;
  if (a == PowerAnalysis::TwoSampleT || a == PowerAnalysis::TwoSampleNormal)
    needed *= 1.0 + params.ratio;  // the total over both groups
  return std::max(0.0, needed - current_n);
}

std::string power_class(double power) {
  // The class goes with the power as the texts print it, with two decimals: 0.799 reads "0.80"
  // and is strong, never "0.80 (medium power)".
  if (std::isnan(power)) return "weak";
  const std::string text = format_number(power, ".2f");
  double shown = power;
  std::from_chars(text.data(), text.data() + text.size(), shown);  // "inf" stays as it was
  if (shown < 0.5) return "weak";
  if (shown < 0.8) return "medium";
  return "strong";
}

double correlation_power(double r, double n, double alpha) {
  if (std::isnan(n) || n <= 3.0) return detail::nan;
  const double rr = std::min(std::fabs(r), 0.999999);
  const double z = std::atanh(rr) * std::sqrt(n - 3.0);
  const double c = norm_isf(alpha / 2.0);
  return norm_cdf(z - c) + norm_cdf(-z - c);
}

double correlation_n_for_power(double r, double alpha, double target) {
  const double rr = std::min(std::fabs(r), 0.999999);
  if (!(rr > 0.0) || std::atanh(rr) == 0.0) return detail::inf;
  const double q = (norm_isf(alpha / 2.0) + norm_quantile(target)) / std::atanh(rr);
  return std::ceil(q * q + 3.0);
}

}  // namespace tvx::stats
