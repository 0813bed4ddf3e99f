#pragma once
// Spread at rounding level: deviations of values whose largest magnitude is `largest` that stay
// within `ulps` units in the last place of it are the arithmetic's noise, not variation in the
// data. The fits and tests take such a spread as none, so that it yields no F, t or effect.
#include <cstddef>
#include <limits>

namespace tvx::stats::detail {

// The largest deviation that is still rounding noise.
template <class Real>
Real rounding_level(double ulps, Real largest) {
  return static_cast<Real>(ulps) * static_cast<Real>(std::numeric_limits<double>::epsilon()) * largest;
}

// The largest sum of squared deviations of `count` values that is still rounding noise.
template <class Real>
Real rounding_sum_of_squares(double ulps, std::size_t count, Real largest) {
  const Real level = rounding_level(ulps, largest);
  return static_cast<Real>(count) * level * level;
}

}  // namespace tvx::stats::detail
