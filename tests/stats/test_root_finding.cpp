/*
 * Exercises the bracketing root finder on functions with known roots, on brackets it must refuse,
 * and on the helper that moves an upper bound until the bracket holds a sign change or a limit
 * stops it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "stats/root_finding.h"

namespace tvx::stats {
namespace {

TEST(BrentRoot, FindsRootsOfSmoothAndKinkedFunctions) {
  struct Case {
    std::function<double(double)> f;
    double a, b, root;
  } cases[] = {
      {[](double x) { return x * x - 2.0; }, 0.0, 2.0, std::sqrt(2.0)},
      {[](double x) { return std::cos(x) - x; }, 0.0, 1.0, 0.7390851332151607},
      {[](double x) { return std::exp(x) - 1e6; }, 0.0, 50.0, std::log(1e6)},
      {[](double x) { return std::cbrt(x - 1.0); }, -3.0, 10.0, 1.0},
      {[](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0.0, 1.0, 0.3},  // a jump: bisection
  };
  for (const auto& c : cases) {
    const RootResult r = brent_root(c.f, c.a, c.b);
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(r.root, c.root, 1e-11);
    EXPECT_LT(r.iterations, 200);
  }
}

TEST(BrentRoot, RefusesWithoutSignChangeOrWithNaN) {
  EXPECT_FALSE(brent_root([](double x) { return x * x + 1.0; }, -1.0, 1.0).converged);
  // f(0) is -0.7 but f(1) is NaN, so the ends show no usable sign change.
  EXPECT_FALSE(brent_root([](double x) { return x > 0.5 ? std::nan("") : x - 0.7; }, 0.0, 1.0).converged);
  // f(1) is exactly 0 and f(3) is 2: a zero at an end counts as a root and is returned unchanged.
  const RootResult at_end = brent_root([](double x) { return x - 1.0; }, 1.0, 3.0);
  EXPECT_TRUE(at_end.converged);
  EXPECT_EQ(at_end.root, 1.0);
}

TEST(BrentRoot, BracketExpansionStopsAtLimit) {
  auto f = [](double x) { return x - 1000.0; };
  double hi = 2.0;
  ASSERT_TRUE(expand_bracket_up(f, 1.0, hi, 1e9));
  // hi is updated in place; f is negative below 1000, so a valid bracket must reach at least that
  // far.
  EXPECT_GE(hi, 1000.0);
  double hi2 = 2.0;
  // f(500) is still -500, so no sign change exists within the limit.
  EXPECT_FALSE(expand_bracket_up(f, 1.0, hi2, 500.0));
}

}  // namespace
}  // namespace tvx::stats
