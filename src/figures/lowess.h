#pragma once
// Locally weighted scatterplot smoothing (Cleveland 1979, "Robust locally weighted regression and
// smoothing scatterplots", JASA 74), computed as the classic LOWESS program does: tricube weights
// over the nearest f * n points, a local straight line, then robustness iterations with bisquare
// weights of the residuals scaled by six median absolute residuals. Points closer than `delta` to
// the last fitted point are interpolated instead of fitted.
#include <vector>

namespace tvx::detail {

struct LowessResult {
  std::vector<double> x;  // the input x in ascending order (ties keep their input order)
  std::vector<double> y;  // the smoothed values at those x
};

// `frac` is the share of points in each local fit, `iterations` the number of robustness passes
// after the first fit, `delta` < 0 asks for 1 % of the x range. Non-finite pairs must be removed
// by the caller; throws std::invalid_argument when x and y differ in length, when there are no
// points or when frac is not in (0, 1].
LowessResult lowess(const std::vector<double>& x, const std::vector<double>& y, double frac = 2.0 / 3.0,
                    int iterations = 3, double delta = -1.0);

}  // namespace tvx::detail
