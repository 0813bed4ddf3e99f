// Pearson, Spearman, least-squares residuals and partial correlation against R
// (tools/r-reference/correlation.R -> tests/data/stats/correlation_reference.json), then the
// alignment of columns on row labels, then the undefined cases.
#include "stats/correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../test_data.h"
#include "core/fileloader.h"
#include "reference.h"
#include "stats/ranks.h"

using namespace tvx;
using namespace tvx::stats;
using tvx::stats::testing::num;
using tvx::stats::testing::nums;
using tvx::stats::testing::rel_err;

namespace {

const nlohmann::json& reference() { return test_data::reference("correlation_reference.json"); }

using test_data::col;
using test_data::dataset;

// R computes in double precision too; what is left is summation order and the t tail.
constexpr double TOL = 1e-9;

Column labelled(std::vector<double> v, std::vector<std::int64_t> labels) {
  Column c = Column::floats(std::move(v));
  c.set_row_labels(std::make_shared<const Column>(Column::ints(std::move(labels))));
  return c;
}

}  // namespace

TEST(Correlation, PearsonAndSpearmanMatchCorTest) {
  for (const auto& e : reference()["plain"]) {
    const std::string label = e["label"];
    if (label == "airquality_trimmed") continue;  // covered with its filtered column below
    SCOPED_TRACE(e["pearson_call"].get<std::string>());
    const auto rows = complete_rows({&col(label, e["x"]), &col(label, e["y"])});
    ASSERT_EQ(rows[0].size(), e["n"].get<std::size_t>());

    const CorrelationTest p = pearson_test(rows[0], rows[1]);
    EXPECT_LT(rel_err(p.r, num(e["pearson_r"])), TOL);
    EXPECT_LT(rel_err(p.t, num(e["pearson_t"])), TOL);
    EXPECT_EQ(p.df, num(e["pearson_df"]));
    EXPECT_LT(rel_err(p.p, num(e["pearson_p"])), 1e-8);
    EXPECT_EQ(p.n, rows[0].size());

    const CorrelationTest s = spearman_test(rows[0], rows[1]);
    EXPECT_LT(rel_err(s.r, num(e["spearman_rho"])), TOL);
    EXPECT_LT(rel_err(s.t, num(e["spearman_t"])), TOL);
    EXPECT_LT(rel_err(s.p, num(e["spearman_p"])), 1e-8);
  }
}

// Without ties and at n = 10, R's default would be the exact null distribution; the program's
// p is the t approximation, which cor.test gives with exact = FALSE.
TEST(Correlation, SpearmanPIsTheTApproximationEvenWithoutTies) {
  const auto& e = reference()["spearman_small"];
  const std::vector<double> x = nums(e["x"]), y = nums(e["y"]);
  const CorrelationTest s = spearman_test(x, y);
  EXPECT_LT(rel_err(s.r, num(e["rho"])), TOL);
  EXPECT_LT(rel_err(s.p, num(e["p"])), 1e-8);
  EXPECT_EQ(s.df, 8.0);
  const CorrelationTest p = pearson_test(x, y);
  EXPECT_LT(rel_err(p.r, num(e["pearson_r"])), TOL);
  EXPECT_LT(rel_err(p.p, num(e["pearson_p"])), 1e-8);
}

TEST(Correlation, OlsResidualsMatchLmIncludingAnAliasedCovariate) {
  for (const auto& e : reference()["ols"]) {
    SCOPED_TRACE(e["call"].get<std::string>());
    const std::vector<double> y = col("mtcars", e["y"]).valid_doubles();
    std::vector<std::vector<double>> covs;
    for (const auto& name : e["covariates"]) {
      if (name == "hp2") {
        std::vector<double> hp = col("mtcars", "hp").valid_doubles();
        for (double& v : hp) v *= 2.0;
        covs.push_back(hp);
      } else {
        covs.push_back(col("mtcars", name).valid_doubles());
      }
    }
    const std::vector<double> res = ols_residuals(y, covs);
    const std::vector<double> want = nums(e["residuals"]);
    ASSERT_EQ(res.size(), want.size());
    for (std::size_t i = 0; i < res.size(); ++i)
      EXPECT_NEAR(res[i], want[i], 1e-9 * (1.0 + std::fabs(want[i]))) << "row " << i;
  }
}

TEST(Correlation, PartialCorrelationMatchesResidualsOfLm) {
  for (const auto& e : reference()["partial"]) {
    SCOPED_TRACE(e["call"].get<std::string>() + " on " + e["label"].get<std::string>());
    const std::string label = e["label"];
    std::vector<const Column*> columns{&col(label, e["x"]), &col(label, e["y"])};
    for (const auto& c : e["covariates"]) columns.push_back(&col(label, c));
    auto rows = complete_rows(columns);
    ASSERT_EQ(rows[0].size(), e["n"].get<std::size_t>());
    if (e["spearman"].get<bool>())
      for (auto& r : rows) r = average_ranks(r);
    const std::vector<std::vector<double>> covs(rows.begin() + 2, rows.end());
    const CorrelationTest t = partial_correlation(rows[0], rows[1], covs);
    EXPECT_LT(rel_err(t.r, num(e["r"])), TOL);
    EXPECT_LT(rel_err(t.t, num(e["t"])), TOL);
    EXPECT_EQ(t.df, num(e["df"]));
    EXPECT_LT(rel_err(t.p, num(e["p"])), 1e-8);
  }
}

// The covariate that is a multiple of another adds nothing to the fit, but its degree of freedom
// is still charged: df = n - 2 - k with k the covariates given.
TEST(Correlation, AliasedCovariateLeavesTheCoefficientOfTheSmallerModel) {
  const std::vector<double> mpg = col("mtcars", "mpg").valid_doubles();
  const std::vector<double> wt = col("mtcars", "wt").valid_doubles();
  std::vector<double> hp = col("mtcars", "hp").valid_doubles(), hp2 = hp;
  for (double& v : hp2) v *= 2.0;
  const CorrelationTest one = partial_correlation(mpg, wt, {hp});
  const CorrelationTest two = partial_correlation(mpg, wt, {hp, hp2});
  EXPECT_NEAR(two.r, one.r, 1e-12);
  EXPECT_EQ(two.df, one.df - 1.0);
}

// ---- alignment on row labels ------------------------------------------------------------

TEST(CompleteRows, JoinsOnLabelsNotPositions) {
  // b holds the same rows in reverse order, one row fewer (label 2 removed) and a label (9)
  // that a lacks; a has a missing value at label 3.
  const Column a = Column::floats({10, 11, 12, 13, 14}, {0, 0, 0, 1, 0});
  const Column b = labelled({4.5, 1.5, 0.5, 7.0}, {4, 1, 0, 9});
  const auto rows = complete_rows({&a, &b});
  ASSERT_EQ(rows[0].size(), 3u);
  std::map<double, double> pairs;
  for (std::size_t i = 0; i < rows[0].size(); ++i) pairs[rows[0][i]] = rows[1][i];
  EXPECT_EQ(pairs, (std::map<double, double>{{10, 0.5}, {11, 1.5}, {14, 4.5}}));
}

TEST(CompleteRows, IntegerAndFloatLabelsOfTheSameRowMeet) {
  const Column a = labelled({1, 2, 3}, {5, 6, 7});
  Column b = Column::floats({30, 20, 10});
  b.set_row_labels(std::make_shared<const Column>(Column::floats({7.0, 6.0, 5.0})));
  const auto rows = complete_rows({&a, &b});
  EXPECT_EQ(rows[0], (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(rows[1], (std::vector<double>{10, 20, 30}));
}

TEST(CompleteRows, TextsThatReadAsNumbersCountOthersAreMissing) {
  const Column a = Column::texts({"2.5", " 1e3 ", "abc", "", "+4", "7x"});
  const Column b = Column::ints({1, 2, 3, 4, 5, 6});
  const auto rows = complete_rows({&a, &b});
  EXPECT_EQ(rows[0], (std::vector<double>{2.5, 1000.0, 4.0}));
  EXPECT_EQ(rows[1], (std::vector<double>{1, 2, 5}));
}

TEST(CompleteRows, DuplicateLabelsCannotBeJoined) {
  const Column a = labelled({1, 2, 3}, {0, 1, 1});
  const Column b = labelled({1, 2}, {0, 1});
  EXPECT_THROW(complete_rows({&a, &b}), StatsInputError);
  // The same label sequence on both sides pairs by position, duplicates or not.
  const Column c = labelled({4, 5, 6}, {0, 1, 1});
  EXPECT_EQ(complete_rows({&a, &c})[1].size(), 3u);
}

// ---- undefined and boundary cases -------------------------------------------------------

TEST(Correlation, ConstantSampleHasNoCoefficient) {
  // The mean of these is not exactly 0.1, so a formula without the constant check would
  // correlate rounding noise.
  const std::vector<double> x(7, 0.1), y{1, 2, 3, 4, 5, 6, 8};
  EXPECT_TRUE(std::isnan(pearson_r(x, y)));
  EXPECT_TRUE(std::isnan(pearson_test(y, x).p));
  EXPECT_TRUE(std::isnan(spearman_test(x, y).p));
}

TEST(Correlation, TooFewPairsOrNonFiniteValuesGiveNaN) {
  EXPECT_TRUE(std::isnan(pearson_r(std::vector<double>{1.0}, std::vector<double>{2.0})));
  // Two pairs: r = -1 but no degree of freedom for a p-value.
  const CorrelationTest two = pearson_test(std::vector<double>{1, 2}, std::vector<double>{5, 3});
  EXPECT_EQ(two.r, -1.0);
  EXPECT_TRUE(std::isnan(two.p));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(pearson_r(std::vector<double>{1, 2, inf}, std::vector<double>{1, 2, 3})));
}

TEST(Correlation, PerfectCorrelationHasPZero) {
  const std::vector<double> x{1, 2, 3, 4, 5}, y{3, 5, 7, 9, 11};
  const CorrelationTest t = pearson_test(x, y);
  EXPECT_EQ(t.r, 1.0);
  EXPECT_EQ(t.p, 0.0);
  EXPECT_EQ(t.t, std::numeric_limits<double>::infinity());
  const CorrelationTest neg = correlation_t_test(-1.0, 3.0);
  EXPECT_EQ(neg.p, 0.0);
  EXPECT_EQ(neg.t, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(correlation_t_test(0.5, 0.0).p));
}

TEST(Correlation, ZeroCorrelationHasPOne) {
  const std::vector<double> x{-2, -1, 0, 1, 2}, y{4, 1, 0, 1, 4};
  EXPECT_EQ(pearson_test(x, y).r, 0.0);
  EXPECT_EQ(pearson_test(x, y).p, 1.0);
  EXPECT_EQ(spearman_test(x, y).r, 0.0);
}

// An outcome that the covariates explain exactly leaves residuals of rounding noise only; they
// must not be correlated into a number.
TEST(Correlation, OutcomeInsideTheCovariateSpanHasNoPartialCoefficient) {
  const std::vector<double> c{0.1, 0.7, 0.3, 0.9, 0.45, 0.2};
  std::vector<double> x, y{1.3, 0.2, 2.2, 1.9, 0.4, 3.1};
  for (double v : c) x.push_back(0.3 + 1.7 * v);
  const std::vector<double> res = ols_residuals(x, {c});
  for (double r : res) EXPECT_EQ(r, 0.0);
  EXPECT_TRUE(std::isnan(partial_correlation(x, y, {c}).r));
}

// Microsecond time stamps are about 1e15; centring keeps their variation from being read as
// rounding noise.
TEST(Correlation, LargeOffsetsDoNotHideTheResiduals) {
  const std::vector<double> c{1, 2, 3, 4, 5, 6, 7};
  std::vector<double> x, y{2, 1, 4, 3, 6, 5, 8}, x_small;
  const std::vector<double> wiggle{0.5, -1, 2, 0, -0.5, 1.5, -2};
  for (std::size_t i = 0; i < c.size(); ++i) {
    x_small.push_back(c[i] * 86400.0 + wiggle[i] * 3600.0);
    x.push_back(1.7e15 + x_small.back() * 1e6);
  }
  const double r_big = partial_correlation(x, y, {c}).r;
  const double r_small = partial_correlation(x_small, y, {c}).r;
  ASSERT_FALSE(std::isnan(r_big));
  EXPECT_NEAR(r_big, r_small, 1e-6);
}

TEST(Correlation, MismatchedCovariateLengthRaises) {
  EXPECT_THROW(ols_residuals(std::vector<double>{1, 2, 3}, {{1, 2}}), StatsInputError);
}
