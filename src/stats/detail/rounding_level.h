#pragma once
// Spread at rounding level. A spread is judged against the size of the values about their centre,
// never against their magnitude: timestamps, optical frequencies and values stored with a large
// offset vary exactly as much as the same values without their common part, and the sums the
// tests and fits form are taken on centred values, whose rounding scales with that size. Sums of
// squared deviations whose every deviation stays within a few units in the last place of it are
// the arithmetic's noise, not variation in the data: the fits and tests take such a spread as
// none, so that it yields no F, t or effect.
//
// Where there is no spread, what is left to tell is whether two values differ at all (the means
// of groups without variation, a mean change without spread): a difference within a few units in
// the last place of the values' magnitude may be one number rounded two ways (0.1 + 0.2 and 0.3),
// and is taken as none rather than as infinitely many standard errors.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

namespace tvx::stats::detail {

// The lowest and highest of the values a test compares.
struct ValueRange {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();

  void add(std::span<const double> values) {
    for (double v : values) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  // The size of the values about their centre: the largest distance of one of them from the
  // midpoint of the range (0 when every value is equal or there is none).
  double centred_size() const { return high > low ? (high - low) / 2.0 : 0.0; }
  // The largest magnitude of the values (0 when there is none).
  double magnitude() const { return high >= low ? std::max(std::fabs(low), std::fabs(high)) : 0.0; }
};

// The largest deviation that is still rounding noise of values of the given centred size.
template <class Real>
Real rounding_level(double ulps, Real centred_size) {
  return static_cast<Real>(ulps) * static_cast<Real>(std::numeric_limits<double>::epsilon()) * centred_size;
}

// Whether a sum of squared deviations of `count` values of the given centred size is rounding
// noise: no larger than every deviation at rounding level would make it.
template <class Real>
bool spread_at_rounding_level(Real sum_of_squares, std::size_t count, Real centred_size, double ulps) {
  const Real level = rounding_level(ulps, centred_size);
  return sum_of_squares <= static_cast<Real>(count) * level * level;
}

// Whether a difference between values of the range, or their means, stands beyond rounding of
// their magnitude (for data without spread).
inline bool difference_beyond_rounding(double difference, const ValueRange& range, double ulps) {
  return std::fabs(difference) > rounding_level(ulps, range.magnitude());
}

}  // namespace tvx::stats::detail
