#include "stats/ranks.h"

#include <algorithm>
#include <utility>

namespace tvx::stats {

std::vector<double> average_ranks(std::span<const double> x) {
  // (value, position) pairs sorted as pairs are in the order a stable sort by value gives, with
  // each value beside its position: much faster than comparing values through positions.
  std::vector<std::pair<double, std::size_t>> order(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) order[i] = {x[i], i};
  std::sort(order.begin(), order.end());
  std::vector<double> r(x.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && order[j].first == order[i].first) ++j;
    // Ranks i+1 .. j share their mean.
    const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
    for (std::size_t k = i; k < j; ++k) r[order[k].second] = rank;
    i = j;
  }
  return r;
}

std::vector<std::size_t> tie_group_sizes(std::span<const double> x) {
  std::vector<double> s(x.begin(), x.end());
  std::sort(s.begin(), s.end());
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
    const double d = static_cast<double>(t);
    sum += d * d * d - d;
  }
  return sum;
}

}  // namespace tvx::stats
