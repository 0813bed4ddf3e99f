#pragma once
// Which bin of a histogram holds a value: the one rule of every histogram the renderer draws and
// of the figures that count values over bins themselves (the frequency polygon), so that two
// figures of one variable agree and agree with plotly.js on the HTML page.
//
// Edges such as 10.4 + 8 x 1.1 come out a rounding step off the decimal they stand for
// (19.200000000000003), so a value on such an edge would fall into the bin below it. As plotly.js
// does, a value is placed with a tolerance of a billionth of a bin: it belongs to the bin whose
// lower edge it reaches within that tolerance. Each bin holds its lower edge; the last one also
// holds its upper edge (where the bins end at the data's maximum).
#include <cstddef>
#include <vector>

namespace tvx::render {

// Sorted bin edges; `size` is the common width of uniform bins (start = edges.front()), NaN when
// the widths differ (month bins, grids continued in coarser steps).
struct BinEdges {
  std::vector<double> edges;
  double size;
};

// The index of the bin that holds v, or -1 when v lies outside the bins (or is not finite).
std::ptrdiff_t bin_of(double v, const BinEdges& bins);

// How many of `values` each bin holds (values outside the bins are not counted).
std::vector<long> bin_counts(const std::vector<double>& values, const BinEdges& bins);

}  // namespace tvx::render
