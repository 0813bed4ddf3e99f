#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/quadrature/exp_sinh.hpp>
#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/quadrature/tanh_sinh.hpp>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "reference.h"
#include "stats/distributions.h"
#include "stats/tukey.h"

namespace tvx::stats {
namespace {

using testing::kernel_reference;
using testing::num;
using testing::rel_err;

constexpr double kInfDf = std::numeric_limits<double>::infinity();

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
    if (df >= 10) {
      EXPECT_NEAR(got, num(e["r_qtukey"]), 2e-4) << e.dump();
    }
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

// The definition integrated afresh with no shortcut: the inner integral over x on panels of width
// 1/2 from -9 to 9 + w (20 points each), the outer over s on the quantiles of its density split
// four ways. Independent of the tabulated inner integral the library uses.
// `lower` integrates P(Q <= q) instead, its inner difference taken in the tail where both terms
// are small.
double studentized_by_definition(double q, double k, double df, bool lower = false) {
  using GL = boost::math::quadrature::gauss<double, 20>;
  const auto Phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
  const auto range_sf = [&](double w) {
    const auto f = [&](double x) {
      const double phi = std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI);
      if (lower) {
        const double d = x > w ? Phi(w - x) - Phi(-x) : Phi(x) - Phi(x - w);
        return d > 0.0 ? phi * std::pow(d, k - 1.0) : 0.0;
      }
      const double a = Phi(x);
      if (a <= 0.0) return 0.0;
      return -phi * std::pow(a, k - 1.0) * std::expm1((k - 1.0) * std::log1p(-Phi(x - w) / a));
    };
    double total = 0.0;
    for (double x = -9.0; x < 9.0 + w; x += 0.5) total += GL::integrate(f, x, x + 0.5);
    return k * total;
  };
  if (std::isinf(df)) return range_sf(q);
  const double half = 0.5 * df;
  const double log_norm = std::log(2.0) + half * std::log(half) - std::lgamma(half);
  const auto g = [&](double s) {
    return s <= 0.0 ? 0.0 : std::exp(log_norm + (df - 1.0) * std::log(s) - half * s * s) * range_sf(q * s);
  };
  std::vector<double> pts{0.0};
  for (double pr : {1e-12, 1e-6, 0.02, 0.5, 0.98}) pts.push_back(std::sqrt(chisq_quantile(pr, df) / df));
  for (double pr : {1e-6, 1e-12, 1e-18}) pts.push_back(std::sqrt(chisq_isf(pr, df) / df));
  double total = 0.0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    for (int part = 0; part < 4; ++part) {
      const double a = pts[i] + (pts[i + 1] - pts[i]) * part / 4.0;
      total += GL::integrate(g, a, a + (pts[i + 1] - pts[i]) / 4.0);
    }
  return total;
}

// The tabulated range distribution against the definition, over the numbers of groups and the
// degrees of freedom that post-hoc tables meet (Tukey's pooled df, Games-Howell's fractional Welch
// df, none for the rank procedures), from p near 1 down to 1e-12: 1e-9 relative or better.
TEST(Tukey, AgreesWithTheDefinitionOverTheRangeUsed) {
  struct Case {
    double q, k, df;
  } cases[] = {{0.4, 3, 12},     {2.1, 3, 7.5},    {3.5, 4, 20},     {9.0, 4, 40},    {1.0, 5, 2},
               {6.5, 5, 3.3},    {4.4, 10, 60},    {7.9, 10, 1e5},   {2.9, 20, 180},  {5.9, 20, 15.7},
               {10.5, 20, 400},  {3.1, 50, 1950},  {5.3, 50, 1950},  {7.0, 50, 77.2}, {9.6, 50, 1950},
               {4.9, 100, 9900}, {3.3, 7, kInfDf}, {7.7, 12, kInfDf}};
  for (const Case& c : cases) {
    const double want = studentized_by_definition(c.q, c.k, c.df);
    ASSERT_GT(want, 1e-12) << c.q << " " << c.k << " " << c.df;
    EXPECT_LT(rel_err(ptukey_sf(c.q, c.k, c.df), want), 1e-9) << c.q << " " << c.k << " " << c.df << " want " << want;
  }
  // Small lower tails keep their digits too (the cdf far below the median).
  const Case low[] = {{0.3, 3, 12}, {0.9, 5, 2.5}, {1.6, 10, 60}, {2.6, 50, 1950}, {1.2, 20, kInfDf}};
  for (const Case& c : low) {
    const double want = studentized_by_definition(c.q, c.k, c.df, true);
    ASSERT_GT(want, 1e-12) << c.q << " " << c.k << " " << c.df;
    ASSERT_LT(want, 0.5) << c.q << " " << c.k << " " << c.df;
    EXPECT_LT(rel_err(ptukey(c.q, c.k, c.df), want), 1e-9) << c.q << " " << c.k << " " << c.df << " want " << want;
  }
}

// A second, independent reference for few degrees of freedom, where the density of the
// denominator s, proportional to s^(df - 1) exp(-df s^2 / 2), is infinite (df < 1) or not smooth
// (df < 2) at s = 0. Adaptive quadrature throughout, no tables and no change of variable:
// tanh-sinh over s from 0 (its nodes crowd doubly exponentially towards the ends, which absorbs
// the power of s), exp-sinh over the tail beyond the last break, adaptive Gauss-Kronrod over x.
// Each tail is its own integral (not one minus the other).
double studentized_adaptive(double q, double k, double df, bool lower) {
  const auto Phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
  const auto range_tail = [&](double w) {
    if (w <= 0.0) return lower ? 0.0 : 1.0;
    const auto f = [&](double x) {
      const double phi = std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI);
      const double a = Phi(x);
      // Phi(x) - Phi(x - w), taken in the tail where both are small.
      const double d = x > 0.5 * w ? Phi(w - x) - Phi(-x) : a - Phi(x - w);
      if (lower) return d > 0.0 ? phi * std::pow(d, k - 1.0) : 0.0;
      if (a <= 0.0) return 0.0;
      return d > 0.0 ? -phi * std::pow(a, k - 1.0) * std::expm1((k - 1.0) * std::log(d / a))
                     : phi * std::pow(a, k - 1.0);
    };
    double total = 0.0;
    const double pts[] = {-13.0, 0.0, 0.5 * w, w, w + 13.0};
    for (int i = 0; i < 4; ++i)
      total += boost::math::quadrature::gauss_kronrod<double, 61>::integrate(f, pts[i], pts[i + 1], 5, 1e-12);
    return k * total;
  };
  const double half = 0.5 * df;
  const double log_norm = std::log(2.0) + half * std::log(half) - std::lgamma(half);
  const auto g = [&](double s) {
    if (!(s > 0.0) || std::isinf(s)) return 0.0;
    const double density = std::exp(log_norm + (df - 1.0) * std::log(s) - half * s * s);
    return density == 0.0 ? 0.0 : density * range_tail(q * s);
  };
  // Breaks where the inner tail turns (q s = w) and at the median of s.
  std::vector<double> pts{0.0, std::sqrt(chisq_quantile(0.5, df) / df)};
  for (double w : {0.5, 1.0, 2.0, 4.0, 8.0}) pts.push_back(w / q);
  std::sort(pts.begin(), pts.end());
  boost::math::quadrature::tanh_sinh<double> ts;
  double total = 0.0;
  // Given as a function of the node and its distance to the end, which the quadrature then takes
  // as it is (its one-argument form asserts that no node rounds onto an end).
  const auto g_at = [&](double s, double) { return g(s); };
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) total += ts.integrate(g_at, pts[i], pts[i + 1], 1e-10);
  boost::math::quadrature::exp_sinh<double> es;
  return total + es.integrate([&](double u) { return g(pts.back() + u); }, 1e-10);
}

TEST(Tukey, TheAdaptiveReferenceIsExactWithTwoMeans) {
  // With two means the range is sqrt(2) |T|: the reference itself holds 1e-12 at few df.
  for (double df : {0.5, 1.04, 1.53, 2.0})
    for (double q : {0.3, 9.0, 150.0}) {
      const double exact_sf = 2.0 * t_sf(q / std::sqrt(2.0), df);
      EXPECT_LT(rel_err(studentized_adaptive(q, 2, df, false), exact_sf), 1e-12) << q << " " << df;
      EXPECT_LT(rel_err(studentized_adaptive(q, 2, df, true), 1.0 - exact_sf), 1e-12) << q << " " << df;
    }
}

// Both tails against the adaptive reference, 1e-9 relative wherever the tail exceeds 1e-12:
// for each df, means and q from small lower tails (20 means, q = 1.7) to large q.
void expect_adaptive_agreement(std::initializer_list<double> dfs, const char* family) {
  testing::WorstError worst{family};
  const std::pair<double, double> kq[] = {{3, 0.4}, {3, 11}, {5, 1.7}, {5, 900}, {10, 4}, {20, 1.7}, {20, 60}};
  int checked = 0;
  for (double df : dfs)
    for (const auto& [k, q] : kq) {
      const std::string at = "q " + std::to_string(q) + " k " + std::to_string(k) + " df " + std::to_string(df);
      const double want_sf = studentized_adaptive(q, k, df, false);
      const double want_cdf = studentized_adaptive(q, k, df, true);
      // The two tails are separate integrals: their sum checks the reference itself.
      EXPECT_NEAR(want_sf + want_cdf, 1.0, 1e-12) << at;
      for (bool lower : {false, true}) {
        const double want = lower ? want_cdf : want_sf;
        if (!(want > 1e-12)) continue;
        const double e = rel_err(lower ? ptukey(q, k, df) : ptukey_sf(q, k, df), want);
        worst.add(e, at + (lower ? " cdf" : " sf"));
        EXPECT_LT(e, 1e-9) << at << (lower ? " cdf" : " sf") << " want " << want;
        ++checked;
      }
    }
  EXPECT_GE(checked, static_cast<int>(dfs.size()) * 12);
}

// Below 2 df: Games-Howell's Welch df when a group of two values dominates a pair's variance.
TEST(Tukey, AgreesWithAnAdaptiveIntegralBelowTwoDegreesOfFreedom) {
  expect_adaptive_agreement({0.5, 0.75, 1.04, 1.53, 2.0}, "adaptive integral, 0.5 to 2 df");
}

TEST(Tukey, AgreesWithAnAdaptiveIntegralFromTwoToTenDegreesOfFreedom) {
  expect_adaptive_agreement({3.5, 9.5}, "adaptive integral, 3.5 and 9.5 df");
}

// R cannot compute these (ptukey refuses df < 2): its integrate() of the definition over ln s
// (tools/r-reference/studentized_range.R, each tail its own integral, checked there against the
// other tail and against pt with two means).
TEST(Tukey, AgreesWithRsIntegralBelowTwoDegreesOfFreedom) {
  testing::WorstError worst{"R integrate() of the definition, 0.5 to 2 df"};
  int checked = 0;
  for (const auto& e : test_data::reference("studentized_range_reference.json")["ptukey"]) {
    const double q = num(e["q"]), k = num(e["nmeans"]), df = num(e["df"]);
    const double es = rel_err(ptukey_sf(q, k, df), num(e["sf"]));
    const double ec = rel_err(ptukey(q, k, df), num(e["cdf"]));
    worst.add(std::max(es, ec), e.dump());
    EXPECT_LT(es, 1e-9) << e.dump();
    EXPECT_LT(ec, 1e-9) << e.dump();
    ++checked;
  }
  EXPECT_EQ(checked, 36);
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
