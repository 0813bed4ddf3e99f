#pragma once
// The generator of the predictor search's randomised steps. The 64-bit Mersenne Twister's output
// is fixed by the C++ standard; the uniform, index and normal draws on top of it are our own, so
// a seed gives the same numbers with every standard library. A step that runs in parallel parts
// (the trees of a forest, the columns of a permutation importance) seeds one generator per part
// from (seed, part), so the thread count changes no number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace tvx::stats::ml {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : g_(seed) {}

  // The seed of part `stream` under `seed` (splitmix64 of both).
  static std::uint64_t derive(std::uint64_t seed, std::uint64_t stream) {
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + stream + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::uint64_t next() { return g_(); }
  // Uniform on [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform on 0 .. n-1 (n > 0), without modulo bias.
  std::size_t below(std::size_t n) {
    const std::uint64_t m = static_cast<std::uint64_t>(n);
    const std::uint64_t limit =
        std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % m;
    std::uint64_t x;
    do x = next();
    while (x >= limit);
    return static_cast<std::size_t>(x % m);
  }
  // Standard normal by Box-Muller (one value per call, none kept back).
  double normal() {
    const double u1 = 1.0 - uniform();  // (0, 1]
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  }
  // Fisher-Yates, from the last position down.
  template <typename T>
  void shuffle(std::vector<T>& v) {
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[below(i)]);
  }

 private:
  std::mt19937_64 g_;
};

}  // namespace tvx::stats::ml
