#pragma once
// What the load checks of a result share: a refusal that names the field, a number of the
// result, and whether two stored values are the same number.
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "analysis/project_records.h"
#include "analysis/stat_analysis.h"
#include "stats/distributions.h"

namespace tvx::load_checks {

[[noreturn]] inline void refuse(const std::string& where, const std::string& what) {
  throw ProjectFormatError(where + ": " + what);
}

// Two stored values are the same number: equal within a relative tolerance that allows for the
// rounding of a value worked out again, not for a change of any digit a user reads.
inline bool same_number(double a, double b, double rel) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (std::isinf(a) || std::isinf(b)) return a == b;
  return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b)) + 1e-300;
}

// Stored copies of one value, and a value worked out again from stored ones (same code, other
// order of operations at most).
inline constexpr double kSameValue = 1e-9;
inline constexpr double kWorkedOut = 1e-6;
// A p-value worked out again from its statistic: distribution tails may be reached by other
// routes than the test's own, so only a change a reader could see counts.
inline constexpr double kSameP = 1e-3;

inline std::optional<double> number(const StatAnalysis& a, const std::string& key) {
  const double* x = a.numbers.find(key);
  if (!x) return std::nullopt;
  return *x;
}

inline std::string short_number(double x) { return fmt::format("{:.6g}", x); }

inline void check_same(const std::string& where, double stored, double other, const std::string& other_name,
                       double rel) {
  if (!same_number(stored, other, rel))
    refuse(where, fmt::format("{} disagrees with {} {}", short_number(stored), other_name, short_number(other)));
}

enum class Tail { t_two_sided, z_two_sided, chi_squared, f };

inline double p_of(Tail tail, double stat, double df1, double df2) {
  switch (tail) {
    case Tail::t_two_sided: return std::min(1.0, 2.0 * stats::t_sf(std::fabs(stat), df1));
    case Tail::z_two_sided: return std::min(1.0, 2.0 * stats::norm_sf(std::fabs(stat)));
    case Tail::chi_squared: return stats::chisq_sf(stat, df1);
    case Tail::f: return stats::f_sf(stat, df1, df2);
  }
  return std::nan("");
}

}  // namespace tvx::load_checks
