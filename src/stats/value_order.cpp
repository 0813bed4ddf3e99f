/*
 * Turns each double into a 64-bit key that sorts as the number does, then has a radix sort return
 * the positions by key.
 */
#include "stats/value_order.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "stats/detail/radix_order.h"

namespace tvx::stats {

std::vector<std::size_t> stable_order(std::span<const double> x, bool descending) {
  // The sort hands back 32-bit positions.
  if (x.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many values to order");
  std::vector<std::uint64_t> keys(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    // -0 as +0, every NaN as the one positive NaN, which orders after +inf.
    const double v = std::isnan(x[i]) ? std::numeric_limits<double>::quiet_NaN() : x[i] + 0.0;
    const std::uint64_t ascending = detail::order_key(v);
    // Inverting the keys reverses their order but keeps equal keys equal, so ties stay stable;
    // reversing the result would not.
    keys[i] = descending ? ~ascending : ascending;
  }
  const std::vector<std::uint32_t> positions = detail::positions_by_key(keys);
  return {positions.begin(), positions.end()};
}

}  // namespace tvx::stats
