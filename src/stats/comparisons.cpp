/*
 * Reduces a setting of varying type to a comparison count, and scales a p-value by a count. Usable
 * values pass through above_one, the others through not_a_count, which logs before giving none.
 */
#include "stats/comparisons.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"

namespace tvx::stats {
namespace {

std::optional<long long> above_one(long long n) { return n > 1 ? std::optional<long long>(n) : std::nullopt; }

std::optional<long long> not_a_count(const char* type_name) {
  get_logger("statistical_functions")
      ->warn(
          "_comparison_count: cannot interpret {} as a comparison count; skipping the "
          "multiple-comparison correction",
          type_name);
  return std::nullopt;
}

}  // namespace

std::optional<long long> comparison_count(const Value& v) {
  // The cases are positions in Value's list of alternatives, so reordering that list would
  // silently change their meaning.
  switch (v.index()) {
    case 0: return std::nullopt;  // absent
    case 3: return std::nullopt;  // a boolean is not a count
    case 1: return above_one(std::get<std::int64_t>(v));
    case 2: {
      const double d = std::get<double>(v);
      // The integer part of NaN or infinity does not exist: treat as "not a count".
      if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return not_a_count("float");
      // The 9.0e18 bound lies below 2^63, so the cast cannot overflow. 2.9 gives 2; 1.9 gives 1,
      // hence none.
      return above_one(static_cast<long long>(std::trunc(d)));
    }
    case 4: return above_one(static_cast<long long>(std::get<std::string>(v).size()));
    case 5: return not_a_count("date");
    default: return not_a_count("datetime");
  }
}

std::optional<long long> comparison_count(const std::vector<Value>& items) {
  return above_one(static_cast<long long>(items.size()));
}

// The argument order matters: a NaN product comes back as NaN, not 1.
double bonferroni(double p, double m) { return std::min(p * m, 1.0); }

}  // namespace tvx::stats
