#include "stats/detail/radix_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace tvx::stats::detail {
namespace {

constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr int kPasses = (64 + kDigitBits - 1) / kDigitBits;
// Below this many values a comparison sort is as quick and needs no counts.
constexpr std::size_t kRadixFrom = 512;

unsigned digit(std::uint64_t k, int pass) { return static_cast<unsigned>((k >> (pass * kDigitBits)) & (kBuckets - 1)); }

// Sorts the items stably by all the digits of their keys. A pass whose digit is the same for
// every key moves nothing and is skipped. The second buffer is left uninitialised: every pass
// writes all of it before it is read.
template <class Item, class KeyOf>
void radix_sort(std::vector<Item>& items, KeyOf key_of) {
  const std::size_t n = items.size();
  std::vector<std::array<std::uint32_t, kBuckets>> counts(kPasses);
  for (auto& c : counts) c.fill(0);
  for (const Item& it : items) {
    const std::uint64_t k = key_of(it);
    for (int p = 0; p < kPasses; ++p) ++counts[p][digit(k, p)];
  }
  const auto other = std::make_unique_for_overwrite<Item[]>(n);
  Item* from = items.data();
  Item* to = other.get();
  for (int p = 0; p < kPasses; ++p) {
    auto& c = counts[p];
    if (std::any_of(c.begin(), c.end(), [n](std::uint32_t x) { return x == n; })) continue;
    std::uint32_t at = 0;
    for (auto& x : c) at += std::exchange(x, at);
    for (std::size_t i = 0; i < n; ++i) to[c[digit(key_of(from[i]), p)]++] = from[i];
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + n, items.data());
}

struct Keyed {
  std::uint64_t key;
  std::uint32_t position;
};

// Positions 0..n-1 stably ordered by key_at(i), each key computed once, as the items are filled.
template <class KeyAt>
std::vector<std::uint32_t> positions_in_key_order(std::size_t n, KeyAt key_at) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many values to order");
  std::vector<std::uint32_t> out(n);
  if (n < kRadixFrom) {
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = key_at(i);
    std::iota(out.begin(), out.end(), 0u);
    std::stable_sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    return out;
  }
  std::vector<Keyed> items(n);
  for (std::size_t i = 0; i < n; ++i) items[i] = {key_at(i), static_cast<std::uint32_t>(i)};
  radix_sort(items, [](const Keyed& k) { return k.key; });
  for (std::size_t i = 0; i < n; ++i) out[i] = items[i].position;
  return out;
}

}  // namespace

// Negative values have every bit flipped, the others only their sign bit.
std::uint64_t order_key(double v) {
  const std::uint64_t u = std::bit_cast<std::uint64_t>(v);
  return (u & (std::uint64_t{1} << 63)) ? ~u : u | (std::uint64_t{1} << 63);
}

std::vector<std::uint32_t> positions_by_key(std::span<const std::uint64_t> keys) {
  return positions_in_key_order(keys.size(), [&](std::size_t i) { return keys[i]; });
}

std::vector<std::uint32_t> ascending_positions(std::span<const double> x) {
  return positions_in_key_order(x.size(), [&](std::size_t i) { return order_key(x[i]); });
}

void sort_ascending(std::vector<double>& x) {
  if (x.size() < kRadixFrom || x.size() > std::numeric_limits<std::uint32_t>::max()) {
    std::sort(x.begin(), x.end());
    return;
  }
  // The values move themselves, their keys taken as they are read: one buffer beside them.
  radix_sort(x, order_key);
}

}  // namespace tvx::stats::detail
