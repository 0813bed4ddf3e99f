#pragma once
// Argument checks shared by the statistical functions, of two kinds.
//
// Value checks (check_probability ... check_count) return true when the argument is usable;
// callers return NaN (or their documented "undefined" result) otherwise, so that a value check
// never throws and the same rule holds everywhere.
//
// Contract checks (require_...) guard what a caller must hand over: arguments of one length,
// a count of at least so many, codes inside their range. A broken contract raises
// StatsInputError whose message names the function, the argument and the bad value
// ("kaplan_meier: event has 4 values, time 5").
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "core/nan.h"
#include "stats/errors.h"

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

// Raises StatsInputError "function: message".
[[noreturn]] void raise_input_error(std::string_view function, std::string_view message);
// Two arguments that go side by side: "function: b has n values, a m".
void require_same_length(std::string_view function, std::string_view a, std::size_t a_size, std::string_view b,
                         std::size_t b_size);
// A count of at least `least`: "function: argument must be at least m, got n".
void require_at_least(std::string_view function, std::string_view argument, std::size_t value, std::size_t least);
// A code among `bound` codes 0 .. bound - 1: "function: argument holds code c, outside 0 .. bound - 1".
void require_code_below(std::string_view function, std::string_view argument, std::size_t code, std::size_t bound);

}  // namespace tvx::stats::detail
