#pragma once
// Ranks with ties sharing their average rank (R's rank(ties.method = "average")), and the tie
// counts the rank tests' variance corrections need.
#include <cstddef>
#include <span>
#include <vector>

namespace tvx::stats {

// Ranks 1..n of the values; tied values share the mean of the ranks they span. NaN values are
// not allowed (drop them first).
std::vector<double> average_ranks(std::span<const double> x);

// The sizes of the groups of tied values (only groups of two or more).
std::vector<std::size_t> tie_group_sizes(std::span<const double> x);

// sum over tie groups of (t^3 - t): the term of the tie corrections of the rank tests.
double tie_correction_term(std::span<const double> x);

}  // namespace tvx::stats
