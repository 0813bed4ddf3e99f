#pragma once
// Argument checks shared by the distribution and test functions. Each returns true when the
// argument is usable; callers return NaN (or their documented "undefined" result) otherwise,
// so that a check never throws and the same rule holds everywhere.
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/nan.h"

namespace tvx::stats::detail {

inline constexpr double nan = tvx::NaN;  // the stats files' short name for the shared value
inline constexpr double inf = std::numeric_limits<double>::infinity();

// A probability in [0, 1].
inline bool check_probability(double p) { return p >= 0.0 && p <= 1.0; }
// A probability strictly inside (0, 1), as a significance level or target power must be.
inline bool check_open_probability(double p) { return p > 0.0 && p < 1.0; }
// Degrees of freedom: positive, possibly infinite where the caller allows it.
inline bool check_df(double df) { return df > 0.0 && !std::isnan(df); }
inline bool check_finite_df(double df) { return df > 0.0 && std::isfinite(df); }
// A non-centrality parameter: finite and not negative (for chi-squared and F).
inline bool check_ncp(double ncp) { return ncp >= 0.0 && std::isfinite(ncp); }
// A location for t: any finite value.
inline bool check_finite(double x) { return std::isfinite(x); }
// A count of at least `min`, given as a double that must be a whole number.
inline bool check_count(double n, double min = 1.0) { return std::isfinite(n) && n >= min && n == std::floor(n); }

}  // namespace tvx::stats::detail
