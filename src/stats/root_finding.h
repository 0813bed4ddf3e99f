#pragma once
// Bracketing root finder (Brent's method) for the power, sample-size and quantile solves.
#include <functional>

namespace tvx::stats {

struct RootResult {
  double root = 0.0;    // the approximate root (NaN when not converged)
  double f_root = 0.0;  // f at the root
  int iterations = 0;
  bool converged = false;  // false: no sign change in the bracket, NaN met, or no convergence
};

struct RootOptions {
  double x_tol = 1e-12;    // absolute tolerance on x
  double rel_tol = 4e-16;  // relative tolerance on x
  int max_iterations = 200;
};

// Brent's method (inverse quadratic interpolation, secant and bisection) on [a, b], where f(a)
// and f(b) must have opposite signs (or one be zero). Deterministic; never throws; a NaN value
// of f stops the search with converged = false.
RootResult brent_root(const std::function<double(double)>& f, double a, double b, const RootOptions& options = {});

// Finds an increasing bracket for f starting at [lo, hi]: while f(lo) and f(hi) have the same
// sign, hi moves away from lo by a growing factor (hi = lo + (hi - lo) * factor) up to `limit`.
// Returns true with [lo, hi] bracketing a sign change. For monotone functions of a sample size.
bool expand_bracket_up(const std::function<double(double)>& f, double lo, double& hi, double limit,
                       double factor = 2.0);

}  // namespace tvx::stats
