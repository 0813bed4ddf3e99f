#pragma once
// Sorting numbers by the bits of their values: a stable least-significant-digit radix sort, for
// the rank tests, which sort whole columns of 100,000 values and more several times per analysis.
// Comparison sorts of such columns were their largest cost.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvx::stats::detail {

// The positions 0..n-1 of x in ascending order of value, equal values by position (the order a
// stable sort gives). -0 comes before 0, which compare equal: callers that group equal values
// find them next to each other. x holds no NaN.
std::vector<std::uint32_t> ascending_positions(std::span<const double> x);

// x sorted ascending (no NaN), -0 before 0.
void sort_ascending(std::vector<double>& x);

// The positions 0..n-1 in ascending order of their keys, equal keys by position: the one radix
// sort behind the orders above, for callers that map their values to keys of their own.
std::vector<std::uint32_t> positions_by_key(std::span<const std::uint64_t> keys);

// The bits of a double as an unsigned number in the values' order.
std::uint64_t order_key(double v);

}  // namespace tvx::stats::detail
