#include "stats/value_order.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tvx::stats {

std::vector<std::size_t> stable_order(std::span<const double> x, bool descending) {
  struct Keyed {
    std::uint64_t key;
    std::size_t at;
  };
  const std::size_t n = x.size();
  std::vector<Keyed> rows(n), spare(n);
  for (std::size_t i = 0; i < n; ++i) {
    // -0 as +0, every NaN as the one positive NaN.
    const double v = std::isnan(x[i]) ? std::numeric_limits<double>::quiet_NaN() : x[i] + 0.0;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    // The bits of a double in ascending order of the number: every bit of a negative flipped,
    // the sign bit of a positive set.
    const std::uint64_t ascending = (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
    rows[i] = {descending ? ~ascending : ascending, i};
  }
  // Four passes of 16 bits, least significant first; each pass is stable, so the whole is.
  constexpr std::size_t kBuckets = std::size_t{1} << 16;
  std::vector<std::size_t> count(kBuckets);
  for (int shift = 0; shift < 64 && n > 1; shift += 16) {
    std::fill(count.begin(), count.end(), 0);
    for (const Keyed& r : rows) ++count[(r.key >> shift) & (kBuckets - 1)];
    // A pass where every row has the same digit (whole numbers leave their low bits zero) moves
    // nothing.
    if (count[(rows.front().key >> shift) & (kBuckets - 1)] == n) continue;
    std::size_t at = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = at;
      at += here;
    }
    for (const Keyed& r : rows) spare[count[(r.key >> shift) & (kBuckets - 1)]++] = r;
    rows.swap(spare);
  }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = rows[i].at;
  return order;
}

}  // namespace tvx::stats
