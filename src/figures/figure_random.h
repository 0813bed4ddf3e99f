#pragma once
// The pseudo-random numbers of the jitter figures. Each build owns its generator, seeded 42, so a
// figure's jitter is the same on every build whatever other builds run beside it on other threads.
#include <cstdint>
#include <random>

namespace tvx {

class FigureRandom {
 public:
  static constexpr std::uint64_t DEFAULT_SEED = 42;
  explicit FigureRandom(std::uint64_t seed = DEFAULT_SEED) : engine_(seed) {}

  // Uniform on [low, high). The mapping from the engine's bits is written out here (53 random
  // bits scaled by 2^-53) instead of std::uniform_real_distribution, whose algorithm differs
  // between standard libraries: the same seed gives the same figure on every platform.
  double uniform(double low, double high) {
    const double u = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    return low + (high - low) * u;
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace tvx
