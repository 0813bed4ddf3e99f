#pragma once
// The order that sorts a column of numbers, by a radix sort on the numbers' bits: several times
// faster than a comparison sort on a million rows, and stable (equal numbers keep their order).
#include <cstddef>
#include <span>
#include <vector>

namespace tvx::stats {

// Positions of `x` in ascending (or descending) order of their values; equal values keep their
// order, -0 and +0 count as equal. NaN values go last in ascending and first in descending order.
std::vector<std::size_t> stable_order(std::span<const double> x, bool descending = false);

}  // namespace tvx::stats
