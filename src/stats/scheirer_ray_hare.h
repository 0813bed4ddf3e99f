#pragma once
// The Scheirer-Ray-Hare test of two factors on the ranks of the outcome: each effect's type II sum
// of squares of the ranks' two-way model with interaction, over the total mean square of the
// ranks, is referred to chi-squared on the effect's degrees of freedom. Type II sums stay
// non-negative in unbalanced layouts; in balanced ones they are the textbook marginal sums.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace tvx::stats {

struct RankEffect {
  double ss = 0, df = 0, h = 0;
  double p = 1.0;  // 1 for an effect the layout leaves without degrees of freedom
};

struct ScheirerRayHareResult {
  std::size_t n = 0;
  std::vector<double> ranks;          // the average ranks of the outcome, in row order
  double ss_total = 0;                // of the ranks about their mean
  std::array<RankEffect, 3> effects;  // the first factor, the second, their interaction
};

// `a` and `b` the two factors' levels per row, `y` the outcome. Throws StatsInputError when
// the lists differ in length.
ScheirerRayHareResult scheirer_ray_hare(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                        const std::vector<double>& y);

}  // namespace tvx::stats
