// The least-squares engine beyond the NIST sets: aliased columns, treatment coding, the size
// guard, type II sums of squares and contrasts against R; the logit fits on separated and
// collinear data; the Theil-Sen line and Kendall's exact distribution.
#include "stats/least_squares.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "reference.h"
#include "stats/glm_fit.h"
#include "stats/theil_sen.h"

namespace {

using namespace tvx;
using namespace tvx::stats;
using tvx::stats::testing::num;

const nlohmann::json& least_reference() { return tvx::test_data::reference("regression_reference.json"); }

Factor factor_column(const Column& c) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < c.size(); ++i) v.push_back(c.text_data().at(i));
  return factor_of(v);
}

TEST(LeastSquares, LaterCopyOfAColumnIsAliasedAsInR) {
  // x2 = 2 x1 + 1 lies in the span of the intercept and x1: R's lm gives it NA, keeps the others.
  const std::vector<double> x1{1, 2, 3, 4, 5, 6}, x2{3, 5, 7, 9, 11, 13}, x3{2, 1, 4, 3, 6, 5};
  const std::vector<double> y{1.1, 1.9, 3.2, 3.9, 5.1, 6.2};
  const Design d = build_design({{"x1", x1, {}}, {"x2", x2, {}}, {"x3", x3, {}}}, main_effects(3));
  const LeastSquaresFit f = least_squares(d, y);
  EXPECT_EQ(f.rank, 3u);
  EXPECT_EQ(f.aliased, (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(std::isnan(f.coef[2]));
  EXPECT_TRUE(std::isnan(f.se[2]));
  EXPECT_EQ(f.df_resid, 3.0);
  EXPECT_EQ(f.df_model, 2.0);
  // The same fit without the aliased column.
  const LeastSquaresFit g = least_squares(build_design({{"x1", x1, {}}, {"x3", x3, {}}}, main_effects(2)), y);
  EXPECT_NEAR(f.coef[1], g.coef[1], 1e-12);
  EXPECT_NEAR(f.coef[3], g.coef[2], 1e-12);
  EXPECT_NEAR(f.se[3], g.se[2], 1e-12);
  EXPECT_NEAR(f.r_squared, g.r_squared, 1e-14);
}

TEST(LeastSquares, SaturatedFitHasNoStandardErrors) {
  const std::vector<double> x{1, 2}, y{3, 5};
  const LeastSquaresFit f = least_squares(build_design({{"x", x, {}}}, main_effects(1)), y);
  EXPECT_EQ(f.df_resid, 0.0);
  EXPECT_NEAR(f.coef[1], 2.0, 1e-14);
  EXPECT_TRUE(std::isnan(f.se[1]));
  EXPECT_TRUE(std::isnan(f.sigma));
  EXPECT_TRUE(std::isnan(f.f));
}

TEST(LeastSquares, ExactFitGivesCoefficientsClearOfZeroAnInfiniteT) {
  // An exact fit has residuals at rounding level: F is infinite with p 0, and so is the t of a
  // coefficient that stands clear of zero (p 0; t squared is F in the simple regression). A
  // coefficient that is itself rounding noise has no t and no p. (R's summary(lm()) prints t
  // near 10^15 with p < 2e-16 for the first and t near 1 for the second, with its warning.)
  const std::vector<double> x1{0.3, 1.7, 2.2, 3.9, 4.1, 5.6, 6.8, 7.05}, x2{1, 0, 2, 1, 3, 0, 2, 1};
  const auto line = [&](double a, double b1, double b2) {
    std::vector<double> y;
    for (std::size_t i = 0; i < x1.size(); ++i) y.push_back(a + b1 * x1[i] + b2 * x2[i]);
    return y;
  };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<double> y;
    bool two;
    std::vector<double> t;  // NaN: no t
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"y = 1 + 2 x", line(1, 2, 0), false, {inf, inf}},
      {"y = 5 - 3 x", line(5, -3, 0), false, {inf, -inf}},
      {"y = 2 x", line(0, 2, 0), false, {nan, inf}},
      {"y = -1 + 0.5 x1 + 0 x2", line(-1, 0.5, 0), true, {-inf, inf, nan}},
      // A large common part, exact in double: the fit is judged on the values about their mean.
      {"y = 1e12 + 0 x1 - 4 x2", line(1e12, 0, -4), true, {inf, nan, -inf}},
  };
  for (const Case& c : cases) {
    const Design d = c.two ? build_design({{"x1", x1, {}}, {"x2", x2, {}}}, main_effects(2))
                           : build_design({{"x", x1, {}}}, main_effects(1));
    const LeastSquaresFit f = least_squares(d, c.y);
    ASSERT_TRUE(f.exact_fit) << c.what;
    EXPECT_EQ(f.f, inf) << c.what;
    EXPECT_EQ(f.f_p, 0.0) << c.what;
    for (std::size_t j = 0; j < c.t.size(); ++j) {
      if (std::isnan(c.t[j])) {
        EXPECT_TRUE(std::isnan(f.t[j])) << c.what << ", coefficient " << j << ": t " << f.t[j];
        EXPECT_TRUE(std::isnan(f.p[j])) << c.what << ", coefficient " << j;
      } else {
        EXPECT_EQ(f.t[j], c.t[j]) << c.what << ", coefficient " << j;
        EXPECT_EQ(f.p[j], 0.0) << c.what << ", coefficient " << j;
      }
    }
  }
  // Responses that do not vary are no fit to test: no t at all.
  const LeastSquaresFit flat = least_squares(build_design({{"x", x1, {}}}, main_effects(1)), line(4, 0, 0));
  EXPECT_TRUE(flat.no_variation);
  EXPECT_TRUE(std::isnan(flat.t[0]) && std::isnan(flat.t[1]) && std::isnan(flat.f));
}

TEST(LeastSquares, TreatmentCodingLabelsAndInteractions) {
  Factor a = factor_of({"lo", "hi", "mid", "hi", "lo", "mid"});
  EXPECT_EQ(a.levels, (std::vector<std::string>{"hi", "lo", "mid"}));
  a.reference = 2;  // "mid"
  const std::vector<double> x{1, 2, 3, 4, 5, 6};
  const Design d = build_design({{"a", {}, a}, {"x", x, {}}}, {Term{{0}}, Term{{1}}, Term{{0, 1}}});
  EXPECT_EQ(d.labels, (std::vector<std::string>{"Intercept", "a[T.hi]", "a[T.lo]", "x", "a[T.hi]:x", "a[T.lo]:x"}));
  EXPECT_EQ(d.term_labels, (std::vector<std::string>{"a", "x", "a:x"}));
  EXPECT_EQ(d.columns[1], (std::vector<double>{0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(d.columns[5], (std::vector<double>{1, 0, 0, 0, 5, 0}));
}

TEST(LeastSquares, RefusesADesignBeyondTheColumnLimit) {
  std::vector<std::string> v1, v2;
  for (int i = 0; i < 200; ++i) {
    v1.push_back("a" + std::to_string(i));
    v2.push_back("b" + std::to_string(i));
  }
  const std::vector<Predictor> p{{"f", {}, factor_of(v1)}, {"g", {}, factor_of(v2)}};
  EXPECT_THROW(build_design(p, {Term{{0}}, Term{{1}}, Term{{0, 1}}}), std::invalid_argument);
  EXPECT_NO_THROW(build_design(p, main_effects(2)));
}

TEST(LeastSquares, TypeTwoAnovaAndContrastMatchR) {
  const Column& breaks = test_data::col("warpbreaks", "breaks");
  const std::vector<Predictor> p{{"wool", {}, factor_column(test_data::col("warpbreaks", "wool"))},
                                 {"tension", {}, factor_column(test_data::col("warpbreaks", "tension"))}};
  const std::vector<Term> terms{Term{{0}}, Term{{1}}, Term{{0, 1}}};
  const Design d = build_design(p, terms);
  const std::vector<double> y = breaks.valid_doubles();
  const auto rows = type2_anova(d, terms, y);
  const auto& want = least_reference()["type2"];
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].term);
    EXPECT_EQ(rows[i].term, want["terms"][i].get<std::string>());
    EXPECT_EQ(rows[i].df, num(want["df"][i]));
    EXPECT_NEAR(rows[i].ss, num(want["ss"][i]), 1e-10 * num(want["ss"][i]));
    if (i < 3) {
      EXPECT_NEAR(rows[i].f, num(want["f"][i]), 1e-10 * num(want["f"][i]));
      EXPECT_NEAR(rows[i].p, num(want["p"][i]), 1e-9 * num(want["p"][i]));
    }
  }
  const auto& c = least_reference()["contrast"];
  const LeastSquaresFit fit = least_squares(d, y);
  EXPECT_EQ(fit.labels, c["labels"].get<std::vector<std::string>>());
  const Contrast k = contrast(fit, c["weights"].get<std::vector<double>>());
  EXPECT_NEAR(k.estimate, num(c["estimate"]), 1e-10 * std::fabs(num(c["estimate"])));
  EXPECT_NEAR(k.se, num(c["se"]), 1e-10 * num(c["se"]));
  EXPECT_EQ(k.df, num(c["df"]));
  EXPECT_NEAR(k.p, num(c["p"]), 1e-9);
}

TEST(LeastSquares, WeightsActAsRepeatedRows) {
  const std::vector<double> x{1, 2, 3, 4}, y{1, 3, 2, 5}, w{1, 2, 1, 3};
  const std::vector<double> xr{1, 2, 2, 3, 4, 4, 4}, yr{1, 3, 3, 2, 5, 5, 5};
  const LeastSquaresFit a = weighted_least_squares(build_design({{"x", x, {}}}, main_effects(1)), y, w);
  const LeastSquaresFit b = least_squares(build_design({{"x", xr, {}}}, main_effects(1)), yr);
  EXPECT_NEAR(a.coef[0], b.coef[0], 1e-13);
  EXPECT_NEAR(a.coef[1], b.coef[1], 1e-13);
  EXPECT_NEAR(a.rss, b.rss, 1e-12);
  EXPECT_THROW(
      weighted_least_squares(build_design({{"x", x, {}}}, main_effects(1)), y, std::vector<double>{1, 0, 1, 1}),
      std::invalid_argument);
}

// The same bits, NaN included.
void expect_same_bits(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i])) << what << " " << i;
}

TEST(LeastSquares, FitsOnSeveralThreadsAreTheFitsOfOne) {
  // Every step on several threads (however small), with a factor and an aliased copy of a column
  // among the predictors, unweighted and weighted; long enough for several blocks of rows.
  constexpr std::size_t n = 9000;
  std::mt19937_64 gen(7);
  std::normal_distribution<double> nd(0.0, 1.0);
  std::vector<Predictor> predictors;
  for (int j = 0; j < 12; ++j) {
    Predictor p{"x" + std::to_string(j), std::vector<double>(n), {}};
    for (double& v : p.values) v = nd(gen) * (j + 1);
    predictors.push_back(std::move(p));
  }
  predictors.push_back({"copy", predictors[3].values, {}});
  std::vector<std::string> levels(n);
  for (std::string& l : levels) l = "L" + std::to_string(gen() % 9);
  predictors.push_back({"f", {}, factor_of(levels)});
  const Design d = build_design(predictors, main_effects(predictors.size()));
  std::vector<double> y(n), w(n);
  for (std::size_t i = 0; i < n; ++i) {
    y[i] = 0.5 * predictors[0].values[i] - 0.2 * predictors[7].values[i] + nd(gen);
    w[i] = 0.5 + static_cast<double>(gen() % 100) / 50.0;
  }
  EXPECT_EQ(FitThreads::granted(), 1u);
  const LeastSquaresFit one = least_squares(d, y), one_w = weighted_least_squares(d, y, w);
  for (const unsigned threads : {2u, 5u}) {
    SCOPED_TRACE(threads);
    const FitThreads grant(threads, 1);
    EXPECT_EQ(FitThreads::granted(), threads);
    const LeastSquaresFit many = least_squares(d, y), many_w = weighted_least_squares(d, y, w);
    for (const auto& [a, b] : {std::pair{&one, &many}, std::pair{&one_w, &many_w}}) {
      EXPECT_EQ(a->rank, b->rank);
      EXPECT_EQ(a->aliased, b->aliased);
      expect_same_bits(a->coef, b->coef, "coef");
      expect_same_bits(a->se, b->se, "se");
      expect_same_bits(a->fitted, b->fitted, "fitted");
      expect_same_bits(a->residuals, b->residuals, "residuals");
      expect_same_bits(a->cov_unscaled, b->cov_unscaled, "cov");
      expect_same_bits({a->rss, a->tss, a->sigma, a->f}, {b->rss, b->tss, b->sigma, b->f}, "sums");
    }
  }
  EXPECT_TRUE(one.aliased[13]);  // the copy of x3, after the intercept and x0..x11
  EXPECT_EQ(one.rank, d.columns.size() - 1);
  // Grants nest and end with their scope; none means one thread.
  {
    const FitThreads outer(4);
    {
      const FitThreads inner(0);
      EXPECT_EQ(FitThreads::granted(), 1u);
    }
    EXPECT_EQ(FitThreads::granted(), 4u);
  }
  EXPECT_EQ(FitThreads::granted(), 1u);
}

// ---- logit fits ----

TEST(GlmFit, SeparatedDataGiveEstimatesNotAFailure) {
  // x separates the classes completely: the likelihood has no maximum. R's glm stops with large
  // estimates (and a warning); so does the fit here.
  const std::vector<double> x{1, 2, 3, 4, 5, 6, 7, 8}, y{0, 0, 0, 0, 1, 1, 1, 1};
  const LogitFit f = logistic_regression(build_design({{"x", x, {}}}, main_effects(1)), y);
  EXPECT_GT(f.coef[1], 5.0);
  EXPECT_GT(f.se[1], 100.0);
  EXPECT_GT(f.p[1], 0.9);
  EXPECT_NEAR(f.log_likelihood, 0.0, 1e-6);
  EXPECT_NEAR(f.lr_statistic, -2 * f.null_log_likelihood, 1e-5);
}

TEST(GlmFit, CollinearDesignIsRefused) {
  const std::vector<double> x{1, 2, 3, 4, 5, 6}, x2{2, 4, 6, 8, 10, 12}, y{0, 1, 0, 1, 1, 0};
  const Design d = build_design({{"x", x, {}}, {"x2", x2, {}}}, main_effects(2));
  EXPECT_THROW(logistic_regression(d, y), CollinearDesign);
  const std::vector<std::size_t> yc{0, 1, 2, 1, 2, 0};
  EXPECT_THROW(multinomial_regression(d, yc, 3), CollinearDesign);
}

TEST(GlmFit, TwoCategoryMultinomialIsTheLogisticModel) {
  const std::vector<double> x{0.5, 1.2, 2.2, 2.9, 3.1, 4.0, 4.8, 5.5, 6.1, 7.3}, y{0, 0, 1, 0, 1, 0, 1, 1, 0, 1};
  std::vector<std::size_t> yc;
  for (double v : y) yc.push_back(static_cast<std::size_t>(v));
  const Design d = build_design({{"x", x, {}}}, main_effects(1));
  const LogitFit a = logistic_regression(d, y);
  const MultinomialFit b = multinomial_regression(d, yc, 2);
  ASSERT_TRUE(a.converged && b.converged);
  for (std::size_t j = 0; j < 2; ++j) {
    EXPECT_NEAR(a.coef[j], b.coef[0][j], 1e-9);
    EXPECT_NEAR(a.se[j], b.se[0][j], 1e-9);
  }
  EXPECT_NEAR(a.log_likelihood, b.log_likelihood, 1e-11);
}

// ---- Theil-Sen and Kendall ----

TEST(TheilSen, MedianSlopeAndInterceptThroughTheMedians) {
  // Slopes over the pairs with different x: x = 1 twice gives one pair fewer.
  const std::vector<double> x{1, 1, 2, 4}, y{1, 2, 3, 9};
  const TheilSenLine t = theil_sen(x, y);
  EXPECT_EQ(t.slopes, 5u);  // (1,2): 2, 1; (1,4): 8/3, 7/3; (2,4): 3
  EXPECT_DOUBLE_EQ(t.slope, 7.0 / 3.0);
  EXPECT_DOUBLE_EQ(t.intercept, 2.5 - t.slope * 1.5);
  EXPECT_LE(t.low, t.slope);
  EXPECT_GE(t.high, t.slope);
  EXPECT_TRUE(std::isnan(theil_sen(std::vector<double>{2, 2, 2}, std::vector<double>{1, 2, 3}).slope));
}

TEST(Kendall, ExactDistributionSumsToOneAndIsSymmetric) {
  for (std::size_t n : {2u, 5u, 12u, 30u}) {
    const double top = static_cast<double>(n * (n - 1) / 2);
    EXPECT_NEAR(kendall_cdf(top, n), 1.0, 1e-12);
    for (double q = 0; q < top; q += 1) EXPECT_NEAR(kendall_cdf(q, n), 1.0 - kendall_cdf(top - q - 1, n), 1e-12);
  }
  EXPECT_NEAR(kendall_cdf(0, 4), 1.0 / 24.0, 1e-15);  // only the reversed order has no concordant pair
}

// The far tail of the exact test to full relative precision: n values in order have 0 discordant
// pairs, which one permutation of n! has, and swapping one neighbouring pair gives 1, which n - 1
// have; so p = 2 / n! and 2 n / n! (R: 2 / factorial(15) = 1.529432e-12, 2 / factorial(20) =
// 8.220635e-19, where cor.test(method = "kendall") prints < 2.2e-16). Once taken as 1 - cdf, the
// first read 1.52922e-12 and the second 2.2e-16.
TEST(Kendall, ExactFarTailKeepsItsRelativePrecision) {
  for (std::size_t n : {15u, 20u}) {
    std::vector<double> x, y;
    for (std::size_t i = 0; i < n; ++i) x.push_back(static_cast<double>(i));
    const double n_factorial = std::tgamma(static_cast<double>(n) + 1.0);
    for (int swapped : {0, 1}) {
      y = x;
      if (swapped) std::swap(y[3], y[4]);
      for (double sign : {1.0, -1.0}) {
        std::vector<double> ys = y;
        for (double& v : ys) v *= sign;
        const KendallTest k = kendall_test(x, ys);
        ASSERT_TRUE(k.exact);
        const double want = 2.0 * (swapped ? static_cast<double>(n) : 1.0) / n_factorial;
        EXPECT_NEAR(k.p, want, 1e-13 * want) << "n " << n << ", swapped " << swapped << ", sign " << sign;
      }
    }
  }
}

}  // namespace
