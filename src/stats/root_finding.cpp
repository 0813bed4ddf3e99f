// Brent's method as described in R. P. Brent, "Algorithms for Minimization without
// Derivatives" (1973), chapter 4: keep a bracket [b, c] with f(b) f(c) <= 0, try inverse
// quadratic or secant steps and fall back to bisection whenever a step is not safely inside.
#include "stats/root_finding.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tvx::stats {

// b is the best estimate, c the other end of the bracket and a the previous b; d is the latest
// step and e the one before it.
RootResult brent_root(const std::function<double(double)>& f, double a, double b, const RootOptions& options) {
  RootResult out;
  out.root = std::numeric_limits<double>::quiet_NaN();
  double fa = f(a);
  double fb = f(b);
  if (std::isnan(fa) || std::isnan(fb)) return out;
  if (fa == 0.0) return {a, 0.0, 0, true};
  if (fb == 0.0) return {b, 0.0, 0, true};
  if ((fa > 0) == (fb > 0)) return out;

  double c = a, fc = fa;
  double d = b - a, e = d;
  for (int iter = 1; iter <= options.max_iterations; ++iter) {
    // The new b has landed on c's side of the root, so the previous b, held in a, becomes the
    // opposite end.
    if ((fb > 0) == (fc > 0)) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    // Keeps the smaller residual at b; a then equals c, which selects the secant formula below.
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol = 2.0 * options.rel_tol * std::fabs(b) + 0.5 * options.x_tol;
    const double m = 0.5 * (c - b);
    if (std::fabs(m) <= tol || fb == 0.0) return {b, fb, iter, true};
    if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
      double p, q;
      const double s = fb / fa;
      if (a == c) {
        p = 2.0 * m * s;  // secant
        q = 1.0 - s;
      } else {
        const double qq = fa / fc;  // inverse quadratic interpolation
        const double r = fb / fc;
        p = s * (2.0 * m * qq * (qq - r) - (b - a) * (r - 1.0));
        q = (qq - 1.0) * (r - 1.0) * (s - 1.0);
      }
      // The step is -p / q; moving the sign here leaves p non-negative, as the next test requires.
      if (p > 0) q = -q;
      else p = -p;
      // Accepts a step only if it stays within about three quarters of the way to c and is under
      // half of e; otherwise bisects.
      if (2.0 * p < std::min(3.0 * m * q - std::fabs(tol * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = m;
        e = m;
      }
    } else {
      d = m;
      e = m;
    }
    a = b;
    fa = fb;
    // Moves by at least tol towards c, so tiny steps cannot stall the search.
    b += std::fabs(d) > tol ? d : (m > 0 ? tol : -tol);
    fb = f(b);
    if (std::isnan(fb)) return out;
  }
  // The last estimate is returned with converged still false, so callers must check the flag, not
  // the root.
  out.root = b;
  out.f_root = fb;
  out.iterations = options.max_iterations;
  return out;
}

// lo stays fixed and hi is overwritten, even on failure. From [2, 4] with factor 2, hi goes 4, 6,
// 10, 18. Progress needs hi > lo and factor > 1.
bool expand_bracket_up(const std::function<double(double)>& f, double lo, double& hi, double limit, double factor) {
  const double flo = f(lo);
  if (std::isnan(flo)) return false;
  if (flo == 0.0) return true;
  double width = hi - lo;
  while (true) {
    const double fhi = f(hi);
    if (std::isnan(fhi)) return false;
    if ((fhi > 0) != (flo > 0) || fhi == 0.0) return true;
    if (hi >= limit) return false;
    width *= factor;
    hi = std::min(lo + width, limit);
  }
}

}  // namespace tvx::stats
