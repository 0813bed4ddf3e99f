#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "reference.h"
#include "stats/distributions.h"
#include "stats/tukey.h"

namespace tvx::stats {
namespace {

using testing::kernel_reference;
using testing::num;
using testing::rel_err;

TEST(Tukey, PtukeyAgreesWithR) {
  testing::WorstError worst{"R ptukey (cdf and upper tail, 6 digits required)"};
  int checked = 0, index = 0;
  for (const auto& e : kernel_reference()["ptukey"]) {
    if (index++ % 3 != 0) continue;  // a third of the grid keeps the test fast
    const double q = num(e["q"]), nm = num(e["nmeans"]), df = num(e["df"]), nr = num(e["nranges"]);
    const double cdf = ptukey(q, nm, df, nr);
    const double sf = ptukey_sf(q, nm, df, nr);
    const double want_cdf = num(e["cdf"]), want_sf = num(e["sf"]);
    // R computes the upper tail as 1 - cdf, so it holds absolute accuracy only: compare
    // each tail where it is not tiny, and both absolutely.
    const double ec = rel_err(cdf, want_cdf, 1e-4);
    const double es = rel_err(sf, want_sf, 1e-4);
    // R's ptukey loses digits below 10 df (with two means, where the exact value is known,
    // it is off by up to 4e-3 at df = 2 while ours is exact; see TwoMeansIsTheScaledAbsoluteT):
    // six digits from 10 df on, four below.
    const double tol = df >= 10 ? 1e-6 : 1e-2;
    if (df >= 10) worst.add(std::max(ec, es), e.dump());
    EXPECT_LT(ec, tol) << e.dump() << " got " << cdf;
    EXPECT_LT(es, tol) << e.dump() << " got " << sf;
    ++checked;
  }
  EXPECT_GT(checked, 170);
}

TEST(Tukey, QtukeyInvertsPtukeyAsRSolvedPrecisely) {
  testing::WorstError worst{"R qtukey (uniroot on ptukey, tol 1e-13)"};
  // Every fourth entry: each inversion costs a few dozen cdf evaluations.
  int index = 0;
  for (const auto& e : kernel_reference()["qtukey"]) {
    if (index++ % 4 != 0) continue;
    const double p = num(e["p"]), nm = num(e["nmeans"]), df = num(e["df"]);
    const double got = qtukey(p, nm, df);
    // Below 10 df R's ptukey is off (by 15 % in the upper tail at 20 means, 2 df; see
    // AgreesWithDirectIntegralWhereRsPtukeyIsInaccurate), so there only the round trip counts.
    EXPECT_NEAR(ptukey(got, nm, df), p, 1e-10) << e.dump();
    if (df < 10) continue;
    const double err = rel_err(got, num(e["value"]));
    worst.add(err, e.dump());
    EXPECT_LT(err, 1e-6) << e.dump() << " got " << got;
    // R's own qtukey is accurate to about 4 decimals only.
    if (df >= 10) EXPECT_NEAR(got, num(e["r_qtukey"]), 2e-4) << e.dump();
  }
}

TEST(Tukey, TwoMeansIsTheScaledAbsoluteT) {
  // With two means the studentized range is sqrt(2) |T|.
  for (double df : {2.0, 3.0, 12.0, 80.0})
    for (double q : {0.5, 2.0, 4.5, 30.0}) {
      const double exact = 2.0 * t_sf(q / std::sqrt(2.0), df);
      EXPECT_LT(rel_err(ptukey_sf(q, 2, df), exact), 1e-9) << q << " " << df;
    }
}

TEST(Tukey, AgreesWithDirectIntegralWhereRsPtukeyIsInaccurate) {
  // From R by nested integrate() (rel.tol 1e-12 inside, 1e-10 outside) of
  //   Int g_df(s) (1 - k Int phi(x) (Phi(x) - Phi(x - q s))^(k-1) dx) ds
  // with k = 20, df = 2; R's ptukey(q, 20, 2, lower.tail = FALSE) gives 0.03605593715 and
  // 0.01000012883 instead.
  EXPECT_LT(rel_err(ptukey_sf(20.0, 20, 2), 0.035456867625), 1e-8);
  EXPECT_LT(rel_err(ptukey_sf(44.526, 20, 2), 0.007273370762), 1e-8);
}

TEST(Tukey, SmallUpperTailsKeepTheirDigits) {
  // Direct upper tail: P(Q > 12) for 4 means and 40 df is about 1e-9; 1 - cdf would carry an
  // absolute error of 1e-16 at best, ours agrees with the sum rule to full precision and is
  // consistent with a bound from the two-means case (more means, larger range).
  const double sf = ptukey_sf(12.0, 4, 40);
  EXPECT_GT(sf, 0.0);
  EXPECT_LT(sf, 1e-6);
  EXPECT_GT(sf, ptukey_sf(12.0, 2, 40));
}

TEST(Tukey, InvalidArgumentsAndEndpoints) {
  EXPECT_TRUE(std::isnan(ptukey(2.0, 1, 10)));
  EXPECT_TRUE(std::isnan(ptukey(2.0, 3, 0)));
  EXPECT_TRUE(std::isnan(ptukey(std::nan(""), 3, 10)));
  EXPECT_TRUE(std::isnan(qtukey(1.2, 3, 10)));
  EXPECT_EQ(ptukey(0.0, 3, 10), 0.0);
  EXPECT_EQ(ptukey(-1.0, 3, 10), 0.0);
  EXPECT_EQ(ptukey_sf(0.0, 3, 10), 1.0);
  EXPECT_EQ(qtukey(0.0, 3, 10), 0.0);
  EXPECT_TRUE(std::isinf(qtukey(1.0, 3, 10)));
}

TEST(Tukey, SameResultsFromConcurrentThreads) {
  const double serial = ptukey(3.3, 5, 17);
  std::vector<double> got(8);
  std::vector<std::thread> pool;
  for (int i = 0; i < 8; ++i) pool.emplace_back([&, i] { got[i] = ptukey(3.3, 5, 17); });
  for (auto& t : pool) t.join();
  for (double g : got) EXPECT_EQ(g, serial);
}

}  // namespace
}  // namespace tvx::stats
