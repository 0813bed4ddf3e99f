// Studentized range distribution by direct numerical integration.
//
// For k means, the range R of k standard normals has
//   P(R <= w) = k * Int phi(x) [Phi(x) - Phi(x - w)]^(k-1) dx,
// and its complement is integrated directly as
//   P(R > w)  = k * Int phi(x) (Phi(x)^(k-1) - [Phi(x) - Phi(x - w)]^(k-1)) dx,
// written as -Phi(x)^(k-1) expm1((k-1) log1p(-Phi(x-w)/Phi(x))) so no cancellation occurs.
// The studentized version averages over the density of s = sqrt(chi2_df / df):
//   P(Q <= q) = Int g(s) P(R <= q s)^c ds   (c = number of ranges).
// Both integrals use Gauss-Legendre quadrature over fixed break points, so results are
// deterministic and need no shared state.
#include "stats/tukey.h"

#include <boost/math/quadrature/gauss.hpp>
#include <algorithm>
#include <array>
#include <vector>
#include <cmath>

#include "stats/detail/checks.h"
#include "stats/distributions.h"
#include "stats/root_finding.h"

namespace tvx::stats {
namespace {

constexpr double inv_sqrt2 = 0.70710678118654752440;
constexpr double inv_sqrt_2pi = 0.39894228040143267794;

inline double phi(double x) { return inv_sqrt_2pi * std::exp(-0.5 * x * x); }
inline double Phi(double x) { return 0.5 * std::erfc(-x * inv_sqrt2); }

// Fixed 30-point Gauss-Legendre on each panel: the panels are chosen so each holds one smooth
// piece of the integrand, where this rule is accurate to about 1e-12, at a fixed cost.
template <class F>
double integrate(F f, double a, double b) {
  if (!(b > a)) return 0.0;
  return boost::math::quadrature::gauss<double, 30>::integrate(f, a, b);
}

// Inner integral over x; `upper` selects P(R > w) instead of P(R <= w).
double range_prob(double w, double k, bool upper) {
  if (w <= 0.0) return upper ? 1.0 : 0.0;
  if (std::isinf(w)) return upper ? 0.0 : 1.0;
  const double km1 = k - 1.0;
  auto lower_integrand = [&](double x) {
    // Phi(x) - Phi(x - w), taken in the tail where both are small to keep digits.
    const double d = (x - w > 0.0) ? (Phi(w - x) - Phi(-x)) : (Phi(x) - Phi(x - w));
    if (d <= 0.0) return 0.0;
    return phi(x) * std::exp(km1 * std::log(d));
  };
  auto upper_integrand = [&](double x) {
    const double a = Phi(x);
    if (a <= 0.0) return 0.0;
    const double r = Phi(x - w) / a;
    return -phi(x) * std::exp(km1 * std::log(a)) * std::expm1(km1 * std::log1p(-r));
  };
  // The integrand lives where phi(x) does (|x| < 9 leaves < 1e-18 out); break at 0 and at w/2,
  // where the upper-tail integrand peaks for large w.
  std::array<double, 5> pts{-9.0, 0.0, 0.5 * w, w, 9.0 + w};
  if (pts[2] > pts[3]) pts[2] = pts[3];
  double total = 0.0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    total += upper ? integrate(upper_integrand, pts[i], pts[i + 1])
                   : integrate(lower_integrand, pts[i], pts[i + 1]);
  }
  const double v = k * total;
  return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The probability for c ranges from that of one.
double ranges_prob(double w, double k, double c, bool upper) {
  if (c == 1.0) return range_prob(w, k, upper);
  // Work with the smaller of the two single-range tails for accuracy.
  const double sf1 = range_prob(w, k, true);
  const double log_cdf_c = c * std::log1p(-sf1);
  return upper ? -std::expm1(log_cdf_c) : std::exp(log_cdf_c);
}

bool usable(double nmeans, double df, double nranges) {
  return nmeans >= 2.0 && std::isfinite(nmeans) && nranges >= 1.0 && std::isfinite(nranges) &&
         df > 0.0 && !std::isnan(df);
}

double studentized(double q, double k, double df, double c, bool upper) {
  if (std::isnan(q) || !usable(k, df, c)) return detail::nan;
  if (q <= 0.0) return upper ? 1.0 : 0.0;
  if (std::isinf(q)) return upper ? 0.0 : 1.0;
  if (std::isinf(df)) return ranges_prob(q, k, c, upper);

  const double half = 0.5 * df;
  const double log_norm = std::log(2.0) + half * std::log(half) - std::lgamma(half);
  auto integrand = [&](double s) {
    if (s <= 0.0) return 0.0;
    const double log_g = log_norm + (df - 1.0) * std::log(s) - half * s * s;
    const double g = std::exp(log_g);
    if (g == 0.0) return 0.0;
    return g * ranges_prob(q * s, k, c, upper);
  };
  // Break points at quantiles of s, so each panel holds a smooth, well-scaled piece of its
  // density, and where q s crosses the bulk of the range distribution (w = 1 .. 8), so a
  // steep rise of P(R <= q s) for large q falls on panel edges; zero to the far upper tail.
  const std::array<double, 5> probs{1e-9, 0.02, 0.5, 0.98, 1.0 - 1e-9};
  std::vector<double> pts{0.0};
  for (double pr : probs) {
    const double x = pr < 0.5 ? chisq_quantile(pr, df) : chisq_isf(1.0 - pr, df);
    pts.push_back(std::sqrt(x / df));
  }
  const double top = std::sqrt(chisq_isf(1e-18, df) / df);
  pts.push_back(top);
  for (double w : {0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0})
    if (w / q < top) pts.push_back(w / q);
  std::sort(pts.begin(), pts.end());
  double total = 0.0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) total += integrate(integrand, pts[i], pts[i + 1]);
  return total < 0.0 ? 0.0 : (total > 1.0 ? 1.0 : total);
}

}  // namespace

double ptukey(double q, double nmeans, double df, double nranges) {
  // The smaller tail is integrated directly and the other taken as its complement, so the
  // two functions agree exactly and each keeps the digits of the tail that matters.
  const double sf = studentized(q, nmeans, df, nranges, true);
  if (std::isnan(sf) || sf > 0.5) return studentized(q, nmeans, df, nranges, false);
  return 1.0 - sf;
}

double ptukey_sf(double q, double nmeans, double df, double nranges) {
  const double sf = studentized(q, nmeans, df, nranges, true);
  if (std::isnan(sf) || sf <= 0.5) return sf;
  return 1.0 - studentized(q, nmeans, df, nranges, false);
}

double qtukey(double p, double nmeans, double df, double nranges) {
  if (!detail::check_probability(p) || !usable(nmeans, df, nranges)) return detail::nan;
  if (p == 0.0) return 0.0;
  if (p == 1.0) return detail::inf;
  // Solve on whichever tail is smaller, so p near 1 keeps its digits.
  const bool upper = p > 0.5;
  const double target = upper ? 1.0 - p : p;
  auto f = [&](double q) {
    return upper ? target - ptukey_sf(q, nmeans, df, nranges)
                 : ptukey(q, nmeans, df, nranges) - target;
  };
  double hi = 4.0;
  if (!expand_bracket_up(f, 0.0, hi, 1e6, 2.0)) return detail::nan;
  const double lo = hi > 4.0 ? hi / 2.0 : 0.0;
  RootOptions opt;
  opt.x_tol = 1e-13;
  opt.rel_tol = 1e-13;
  const RootResult r = brent_root(f, lo, hi, opt);
  return r.converged ? r.root : detail::nan;
}

}  // namespace tvx::stats
