#pragma once
// Ranks with ties sharing their average rank (R's rank(ties.method = "average")), and the tie
// counts the rank tests' variance corrections need.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvx::stats {

// Ranks 1..n of the values; tied values share the mean of the ranks they span. NaN values are
// not allowed (drop them first).
std::vector<double> average_ranks(std::span<const double> x);

// The average ranks and the tie term of one sample, from one sort: what the rank tests need, the
// same numbers as average_ranks and tie_correction_term give one by one.
struct RankedSample {
  std::vector<double> ranks;
  double tie_term = 0.0;  // tie_correction_term
  bool tied = false;      // some value occurs more than once
};
RankedSample ranked_sample(std::span<const double> x);
// The same from the positions of x in ascending order (detail::ascending_positions).
RankedSample ranked_sample(std::span<const double> x, std::span<const std::uint32_t> ascending);

// The sizes of the groups of tied values (only groups of two or more).
std::vector<std::size_t> tie_group_sizes(std::span<const double> x);

// sum over tie groups of (t^3 - t): the term of the tie corrections of the rank tests.
double tie_correction_term(std::span<const double> x);

}  // namespace tvx::stats
