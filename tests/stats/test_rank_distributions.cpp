/*
 * Checks the rank-sum and signed-rank distribution functions in three ways: against stored R
 * values, against small cases that can be counted by hand, and against themselves when called from
 * several threads. The reference tests walk a table of cases, compute lower tail, upper tail and
 * point mass for each, and record the worst error as well as asserting a bound. Invalid arguments
 * are expected to come back as NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "reference.h"
#include "stats/rank_distributions.h"

namespace tvx::stats {
namespace {

using testing::kernel_reference;
using testing::num;
using testing::rel_err;

TEST(RankDistributions, PwilcoxAgreesWithR) {
  testing::WorstError worst{"R pwilcox/dwilcox"};
  for (const auto& e : kernel_reference()["pwilcox"]) {
    const double q = num(e["q"]), m = num(e["m"]), n = num(e["n"]);
    const double ec = rel_err(pwilcox(q, m, n), num(e["cdf"]), 1e-300);
    // The upper tail has its own reference value because 1 - cdf would lose digits once the cdf is
    // close to 1.
    const double es = rel_err(pwilcox_sf(q, m, n), num(e["sf"]), 1e-15);
    const double ed = rel_err(dwilcox(q, m, n), num(e["pmf"]), 1e-300);
    worst.add(std::max({ec, es, ed}), e.dump());
    EXPECT_LT(ec, 1e-10) << e.dump();
    EXPECT_LT(es, 1e-10) << e.dump();
    EXPECT_LT(ed, 1e-10) << e.dump();
  }
  // Quantiles are points of an integer support, so they are compared exactly.
  for (const auto& e : kernel_reference()["qwilcox"])
    EXPECT_EQ(qwilcox(num(e["p"]), num(e["m"]), num(e["n"])), num(e["value"])) << e.dump();
}

TEST(RankDistributions, PsignrankAgreesWithR) {
  testing::WorstError worst{"R psignrank/dsignrank"};
  for (const auto& e : kernel_reference()["psignrank"]) {
    const double q = num(e["q"]), n = num(e["n"]);
    const double ec = rel_err(psignrank(q, n), num(e["cdf"]), 1e-300);
    const double es = rel_err(psignrank_sf(q, n), num(e["sf"]), 1e-15);
    const double ed = rel_err(dsignrank(q, n), num(e["pmf"]), 1e-300);
    worst.add(std::max({ec, es, ed}), e.dump());
    EXPECT_LT(ec, 1e-10) << e.dump();
    EXPECT_LT(es, 1e-10) << e.dump();
    EXPECT_LT(ed, 1e-10) << e.dump();
  }
}

TEST(RankDistributions, SmallCasesByEnumeration) {
  // m = 2, n = 2: the 6 arrangements give W = 0, 1, 2, 2, 3, 4.
  EXPECT_DOUBLE_EQ(dwilcox(2, 2, 2), 2.0 / 6.0);
  EXPECT_DOUBLE_EQ(pwilcox(1, 2, 2), 2.0 / 6.0);
  // The upper tail is strict, P(W > 1): it counts 2, 2, 3, 4 and leaves out 1, so it adds up to 1
  // with the line above.
  EXPECT_DOUBLE_EQ(pwilcox_sf(1, 2, 2), 4.0 / 6.0);
  // n = 3 signed ranks: subsets of {1,2,3} have sums 0,1,2,3,3,4,5,6.
  EXPECT_DOUBLE_EQ(dsignrank(3, 3), 2.0 / 8.0);
  EXPECT_DOUBLE_EQ(psignrank(2, 3), 3.0 / 8.0);
  // The cdf is 3/8 at 2 and 5/8 at 3, so 3 is the smallest value that reaches 0.5.
  EXPECT_DOUBLE_EQ(qsignrank(0.5, 3), 3.0);
  // Symmetry of both distributions.
  EXPECT_NEAR(pwilcox(10, 6, 9), pwilcox_sf(6 * 9 - 10 - 1, 6, 9), 1e-15);
  // The ranks 1 to 12 sum to 78, so P(V <= 20) = P(V >= 58), which as a strict tail is P(V > 57).
  EXPECT_NEAR(psignrank(20, 12), psignrank_sf(78 - 20 - 1, 12), 1e-15);
  // Support ends.
  EXPECT_EQ(pwilcox(-1, 3, 3), 0.0);
  EXPECT_EQ(pwilcox(9, 3, 3), 1.0);
  // A point between integers has zero mass; it is not an invalid argument.
  EXPECT_EQ(dwilcox(2.5, 3, 3), 0.0);
}

TEST(RankDistributions, InvalidSizesGiveNaN) {
  EXPECT_TRUE(std::isnan(pwilcox(1, 0, 3)));
  EXPECT_TRUE(std::isnan(pwilcox(1, 2.5, 3)));
  EXPECT_TRUE(std::isnan(psignrank(1, -1)));
  EXPECT_TRUE(std::isnan(psignrank(std::nan(""), 5)));
  EXPECT_TRUE(std::isnan(qwilcox(1.5, 3, 3)));
}

TEST(RankDistributions, ConcurrentCallsWithDifferentSizesAgreeWithSerial) {
  // Each thread alternates sizes, so a shared memo without a lock would hand one thread
  // another's table.
  std::vector<std::pair<int, int>> sizes{{5, 7}, {12, 3}, {20, 20}, {9, 14}};
  std::vector<double> want;
  // Computed before any thread starts; the divisions are integer ones, so {5, 7} asks for
  // pwilcox(11, 5, 7) and psignrank(8, 12).
  for (auto [m, n] : sizes) want.push_back(pwilcox(m * n / 3, m, n) + psignrank(m * n / 4, m + n));
  // One counter per thread, so the increments need no lock; they are read only after the joins.
  std::vector<int> bad(8, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < 8; ++t)
    pool.emplace_back([&, t] {
      for (int rep = 0; rep < 50; ++rep)
        for (std::size_t i = 0; i < sizes.size(); ++i) {
          // The offset t makes neighbouring threads begin at different sizes: thread 0 at {5, 7},
          // thread 1 at {12, 3}.
          const std::size_t k = (i + t) % sizes.size();
          auto [m, n] = sizes[k];
          if (pwilcox(m * n / 3, m, n) + psignrank(m * n / 4, m + n) != want[k]) ++bad[t];
        }
    });
  for (auto& th : pool) th.join();
  for (int b : bad) EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace tvx::stats
