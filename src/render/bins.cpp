#include "render/bins.h"

#include <algorithm>
#include <cmath>

namespace tvx::render {

namespace {
// The tolerance, in bins, within which a value counts as reaching an edge (plotly.js's).
constexpr double ROUNDING = 1e-9;
}  // namespace

std::ptrdiff_t bin_of(double v, const BinEdges& bins) {
  const std::vector<double>& e = bins.edges;
  if (e.size() < 2 || !std::isfinite(v)) return -1;
  const auto n = static_cast<std::ptrdiff_t>(e.size() - 1);
  const bool uniform = std::isfinite(bins.size) && bins.size > 0;
  const double width = uniform ? bins.size : (e.back() - e.front()) / static_cast<double>(n);
  std::ptrdiff_t k;
  if (uniform) {
    const double f = std::floor((v - e.front()) / width + ROUNDING);
    if (f < 0 || f > static_cast<double>(n)) return -1;
    k = static_cast<std::ptrdiff_t>(f);
  } else {
    k = static_cast<std::ptrdiff_t>(std::upper_bound(e.begin(), e.end(), v + width * ROUNDING) - e.begin()) - 1;
    if (k < 0) return -1;
  }
  if (k < n) return k;
  // On the last edge (within the tolerance): the last bin's.
  return v <= e.back() + width * ROUNDING ? n - 1 : -1;
}

std::vector<long> bin_counts(const std::vector<double>& values, const BinEdges& bins) {
  std::vector<long> counts(bins.edges.size() > 1 ? bins.edges.size() - 1 : 0, 0);
  for (double v : values)
    if (const std::ptrdiff_t k = bin_of(v, bins); k >= 0) ++counts[static_cast<std::size_t>(k)];
  return counts;
}

}  // namespace tvx::render
