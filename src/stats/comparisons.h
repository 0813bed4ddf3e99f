#pragma once
// The paired tests' own multiple-comparison option: how many comparisons, and Bonferroni.
#include <optional>
#include <vector>

#include "core/value.h"

namespace tvx::stats {

// The comparison count of an analysis' `multiple_test` setting: none for a missing value or a
// true/false value (a boolean is not a count); the integer part of a number; the length of a
// text. A value that is not a count (NaN, infinity, a date) logs a warning and gives none.
// Only counts above 1 are returned.
std::optional<long long> comparison_count(const Value& multiple_test);
// A list of items: its length, when above 1.
std::optional<long long> comparison_count(const std::vector<Value>& items);

// min(p * m, 1).
double bonferroni(double p, double m);

}  // namespace tvx::stats
