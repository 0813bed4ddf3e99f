// The radix order of numbers against a stable comparison sort: ties, signs, zeros of both signs,
// infinities and NaN, in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "core/nan.h"
#include "stats/roc.h"
#include "stats/value_order.h"

namespace tvx::stats {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
using tvx::NaN;

// std::stable_sort with NaN after every number (before them when descending).
std::vector<std::size_t> reference_order(const std::vector<double>& x, bool descending) {
  std::vector<std::size_t> order(x.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const bool na = std::isnan(x[a]), nb = std::isnan(x[b]);
    if (na || nb) return descending ? (na && !nb) : (!na && nb);
    return descending ? x[a] > x[b] : x[a] < x[b];
  });
  return order;
}

TEST(StableOrder, MatchesAStableSortOnTiesSignsZerosAndNaN) {
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<double> wide(5000);
  for (double& v : wide) {
    switch (pick(rng)) {
      case 0: v = -0.0; break;
      case 1: v = 0.0; break;
      case 2: v = kInf; break;
      case 3: v = -kInf; break;
      case 4: v = -std::nan(""); break;                                           // a NaN with its sign bit set
      case 5: v = 1e-310; break;                                                  // subnormal
      default: v = std::round(std::normal_distribution<double>(0, 50)(rng)) / 4;  // many ties
    }
  }
  const std::vector<std::vector<double>> cases = {
      {}, {2.5}, {3, 1, 2}, {1, 1, 1, 1}, {-1, -2, -0.5, 0, -0.0, 0.5}, {NaN, 1, NaN, -1}, wide};
  for (const auto& x : cases)
    for (bool descending : {false, true})
      EXPECT_EQ(stable_order(x, descending), reference_order(x, descending))
          << x.size() << " values, descending " << descending;
}

TEST(StableOrder, RocTakesBothZerosAsOneThreshold) {
  const RocCurve r = roc_curve(std::vector<double>{0, 1, 0, 1}, std::vector<double>{-0.0, 0.0, 1, 2});
  EXPECT_EQ(r.thresholds.size(), 4u);  // +inf, 2, 1, 0
  EXPECT_EQ(r.thresholds.back(), 0.0);
  EXPECT_FALSE(std::signbit(r.thresholds.back()));
  EXPECT_DOUBLE_EQ(r.auc, 0.625);
}

}  // namespace
}  // namespace tvx::stats
