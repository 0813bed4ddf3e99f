#pragma once
// The pseudo-random numbers of the bootstrap: a small generator written out here, with its
// streams and its integer draws fixed by this code alone, so one seed gives one sequence with
// every compiler and standard library.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tvx::stats::detail {

// xoshiro256** 1.0 (Blackman and Vigna, "Scrambled linear pseudorandom number generators",
// 2018), with its state filled from splitmix64 as its authors advise.
class Xoshiro256StarStar {
 public:
  // The state is the outputs 4 k + 1 to 4 k + 4 of splitmix64 started at `seed`: stream k of
  // one seed, computed without running through the streams before it.
  Xoshiro256StarStar(std::uint64_t seed, std::uint64_t stream) {
    std::uint64_t x = seed + 4 * stream * kGolden;
    for (auto& w : s_) w = splitmix64(x);
  }

  std::uint64_t operator()() {
    const std::uint64_t result = std::rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = std::rotl(s_[3], 45);
    return result;
  }

 private:
  static constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
  static std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += kGolden);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::uint64_t s_[4];
};

// Uniform integers in [0, n), written out here rather than taken from the library's
// distribution classes (whose algorithms differ between standard libraries), so one seed gives
// one sequence everywhere. For n < 2^32 each 64-bit output gives two 32-bit words (high half
// first), mapped by Lemire's multiply-and-shift with rejection; beyond, the 64-bit output is
// reduced by rejection and remainder.
class BoundedDraws {
 public:
  BoundedDraws(Xoshiro256StarStar& gen, std::uint64_t n) : gen_(gen), n_(n) {
    if (n_ <= kWord) threshold32_ = static_cast<std::uint32_t>((kWord + 1 - n_) % n_);
    else
      limit64_ = std::numeric_limits<std::uint64_t>::max() - (std::numeric_limits<std::uint64_t>::max() % n_ + 1) % n_;
  }

  std::uint64_t operator()() {
    if (n_ > kWord) {
      std::uint64_t x;
      do x = gen_();
      while (x > limit64_);
      return x % n_;
    }
    for (;;) {
      const std::uint64_t m = static_cast<std::uint64_t>(word()) * n_;
      if (static_cast<std::uint32_t>(m) >= threshold32_) return m >> 32;
    }
  }

 private:
  static constexpr std::uint64_t kWord = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t word() {
    if (have_low_) {
      have_low_ = false;
      return static_cast<std::uint32_t>(bits_);
    }
    bits_ = gen_();
    have_low_ = true;
    return static_cast<std::uint32_t>(bits_ >> 32);
  }
  Xoshiro256StarStar& gen_;
  std::uint64_t n_;
  std::uint32_t threshold32_ = 0;
  std::uint64_t limit64_ = 0;
  std::uint64_t bits_ = 0;
  bool have_low_ = false;
};

// The set bits of a word, counted in the word itself. std::popcount becomes a library call on
// processors the build does not assume to have the instruction, and the bootstrap counts bits in
// its innermost loop.
inline std::uint64_t set_bits(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return (x * 0x0101010101010101ULL) >> 56;
}

// The number of heads in m tosses of a fair coin: the set bits of m random bits, taken 64 to a
// word (the last word's top bits for the rest).
inline std::uint64_t fair_coin_heads_counted(Xoshiro256StarStar& gen, std::uint64_t m) {
  std::uint64_t heads = 0;
  for (; m >= 64; m -= 64) heads += set_bits(gen());
  if (m > 0) heads += set_bits(gen() >> (64 - m));
  return heads;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with the processor's own bit count, for processors that have it (nearly all x86-64
// processors since 2008; the build does not assume it).
__attribute__((target("popcnt"))) inline std::uint64_t fair_coin_heads_popcnt(Xoshiro256StarStar& gen,
                                                                              std::uint64_t m) {
  std::uint64_t heads = 0;
  for (; m >= 64; m -= 64) heads += static_cast<std::uint64_t>(__builtin_popcountll(gen()));
  if (m > 0) heads += static_cast<std::uint64_t>(__builtin_popcountll(gen() >> (64 - m)));
  return heads;
}

inline std::uint64_t fair_coin_heads(Xoshiro256StarStar& gen, std::uint64_t m) {
  static const bool has_popcnt = __builtin_cpu_supports("popcnt");
  return has_popcnt ? fair_coin_heads_popcnt(gen, m) : fair_coin_heads_counted(gen, m);
}
#else
inline std::uint64_t fair_coin_heads(Xoshiro256StarStar& gen, std::uint64_t m) {
  return fair_coin_heads_counted(gen, m);
}
#endif

// A draw of the binomial distribution of m trials with success probability u / v (0 <= u, 0 < v),
// exact in integer arithmetic. Trial i succeeds when a uniform X_i in [0, 1) is below p = u / v;
// X_i and p are compared digit by digit in base 2, and at each digit the trials still undecided
// split by a fair coin: where p has a 1, those whose X_i has a 0 succeed; where p has a 0, those
// whose X_i has a 1 fail; the others stay undecided. Once the digits of p end (a remainder of 0)
// the undecided trials fail. About half the undecided trials are settled at each digit, so the
// cost is about 2 m random bits, and m / 64 words when p = 1/2.
inline std::uint64_t binomial_draw(Xoshiro256StarStar& gen, std::uint64_t m, std::uint64_t u, std::uint64_t v) {
  if (u >= v) return m;
  std::uint64_t successes = 0, r = u;  // p's remaining digits are those of r / v
  while (m > 0 && r > 0) {
    const bool one = r >= v - r;  // the next digit of p; 2 r is never formed, so v may be any size
    r = one ? r - (v - r) : r + r;
    const std::uint64_t zeros = fair_coin_heads(gen, m);
    if (one) {
      successes += zeros;
      m -= zeros;
    } else {
      m = zeros;
    }
  }
  return successes;
}

// The median of resample r of `sorted` (ascending, at least two values) as the bootstrap finds it.
// A node of ranks holding at most `leaf` draws has them drawn one by one; the bootstrap's own
// value is kResampleLeaf. For tests, which also take other values (0 descends to single ranks).
inline constexpr std::size_t kResampleLeaf = 48;
double bootstrap_resample_median(const std::vector<double>& sorted, std::uint64_t seed, std::uint64_t r,
                                 std::size_t leaf = kResampleLeaf);

}  // namespace tvx::stats::detail
