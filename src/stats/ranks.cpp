/*
 * Ranking walks an ascending order of positions, finds each run of equal values, and writes the
 * run's mean rank back at the original positions while summing the tie term. The tie-only
 * functions sort a copy and scan it for the same runs.
 */
#include "stats/ranks.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "stats/detail/radix_order.h"

namespace tvx::stats {

RankedSample ranked_sample(std::span<const double> x) { return ranked_sample(x, detail::ascending_positions(x)); }

// `order` must list every position of x once, with equal values adjacent; a position left out
// would keep rank 0.
RankedSample ranked_sample(std::span<const double> x, std::span<const std::uint32_t> order) {
  RankedSample out;
  std::vector<double>& r = out.ranks;
  r.resize(x.size());
  // The tie term sums over the tie groups in ascending order of their values, as
  // tie_correction_term does.
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && x[order[j]] == x[order[i]]) ++j;
    // Ranks i+1 .. j share their mean.
    const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
    // For 10, 20, 20, 30 the run i = 1, j = 3 gives both 20s rank 2.5 and adds 6 to the tie term.
    for (std::size_t k = i; k < j; ++k) r[order[k]] = rank;
    if (j - i > 1) {
      const double d = static_cast<double>(j - i);
      out.tie_term += d * d * d - d;
      out.tied = true;
    }
    i = j;
  }
  return out;
}

std::vector<double> average_ranks(std::span<const double> x) { return ranked_sample(x).ranks; }

std::vector<std::size_t> tie_group_sizes(std::span<const double> x) {
  std::vector<double> s(x.begin(), x.end());
  detail::sort_ascending(s);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] == s[i]) ++j;
    if (j - i > 1) out.push_back(j - i);
    i = j;
  }
  return out;
}

double tie_correction_term(std::span<const double> x) {
  double sum = 0.0;
  for (std::size_t t : tie_group_sizes(x)) {
    // Cubing as a double avoids integer wraparound for huge groups.
    const double d = static_cast<double>(t);
    sum += d * d * d - d;
  }
  return sum;
}

}  // namespace tvx::stats
