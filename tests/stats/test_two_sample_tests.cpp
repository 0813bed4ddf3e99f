// The chi-squared test of independence and the two-sample and paired location tests against R
// (tools/r-reference/two_sample.R -> tests/data/stats/two_sample_reference.json).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../test_data.h"
#include "reference.h"
#include "stats/chi_squared_independence.h"
#include "stats/two_sample_tests.h"

namespace tvx::stats {
namespace {

using testing::num;
using testing::nums;
using testing::rel_err;

const nlohmann::json& two_reference() { return test_data::reference("two_sample_reference.json"); }

// Statistics to 1e-9 relative; p-values from the same formulas to 1e-8 (far within the
// 6 significant digits asked of every number, and loose enough for summation order).
constexpr double TOL_STAT = 1e-9;
constexpr double TOL_P = 1e-8;

std::vector<std::vector<double>> two_matrix(const nlohmann::json& j) {
  std::vector<std::vector<double>> m;
  for (const auto& row : j) m.push_back(nums(row));
  return m;
}

TEST(ChiSquaredIndependence, MatchesR) {
  testing::WorstError worst("chisq.test");
  for (const auto& c : two_reference()["chisq"]) {
    const auto tab = two_matrix(c["table"]);
    const bool correct = c["correct"].get<bool>();
    const ChiSquaredResult r = chi_squared_independence(tab, correct);
    const std::string at = c["call"].get<std::string>() + " " + c["table"].dump();
    EXPECT_LT(rel_err(r.statistic, num(c["statistic"])), TOL_STAT) << at;
    EXPECT_EQ(r.df, num(c["df"])) << at;
    EXPECT_LT(rel_err(r.p, num(c["p"])), TOL_P) << at;
    worst.add(rel_err(r.p, num(c["p"])), at);
    const auto expected = two_matrix(c["expected"]);
    ASSERT_EQ(r.expected.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      for (std::size_t j = 0; j < expected[i].size(); ++j)
        EXPECT_LT(rel_err(r.expected[i][j], expected[i][j]), 1e-12) << at;
    // Yates only ever on 2 x 2 tables.
    EXPECT_EQ(r.yates, correct && tab.size() == 2 && tab[0].size() == 2) << at;
  }
}

TEST(ChiSquaredIndependence, UncorrectedStatisticIgnoresYates) {
  // The uncorrected statistic of a 2 x 2 table equals R's chisq.test(correct = FALSE).
  for (const auto& c : two_reference()["chisq"]) {
    if (c["correct"].get<bool>()) continue;
    const auto tab = two_matrix(c["table"]);
    const ChiSquaredResult with = chi_squared_independence(tab, true);
    EXPECT_LT(rel_err(with.statistic_uncorrected, num(c["statistic"])), TOL_STAT) << c["call"];
    if (with.yates) {
      EXPECT_LT(with.statistic, with.statistic_uncorrected) << c["call"];
    }
  }
}

TEST(ChiSquaredIndependence, YatesNeverOvercorrects) {
  // |O - E| = 0.25 < 0.5: the correction takes |O - E| to 0, not below (R's min(0.5, |O - E|)).
  const ChiSquaredResult r = chi_squared_independence({{2, 2}, {2, 3}}, true);
  ASSERT_TRUE(r.yates);
  EXPECT_NEAR(r.statistic, 0.0, 1e-15);
  EXPECT_NEAR(r.p, 1.0, 1e-15);
}

TEST(ChiSquaredIndependence, UndefinedTables) {
  // One row: df 0, no p.
  const ChiSquaredResult one_row = chi_squared_independence({{3, 4, 5}});
  EXPECT_EQ(one_row.df, 0.0);
  EXPECT_TRUE(std::isnan(one_row.p));
  // No cells, a zero total, a negative count.
  EXPECT_TRUE(std::isnan(chi_squared_independence({}).p));
  EXPECT_TRUE(std::isnan(chi_squared_independence({{0, 0}, {0, 0}}).p));
  EXPECT_TRUE(std::isnan(chi_squared_independence({{1, -1}, {2, 3}}).p));
  // A column of zeros has expected counts 0: the statistic is 0/0.
  EXPECT_TRUE(std::isnan(chi_squared_independence({{1, 0}, {2, 0}}).p));
  // Ragged rows are refused rather than read past.
  EXPECT_TRUE(std::isnan(chi_squared_independence({{1, 2}, {3}}).p));
}

TEST(WelchTTest, MatchesR) {
  testing::WorstError worst("t.test welch");
  for (const auto& c : two_reference()["welch"]) {
    const auto x = nums(c["x"]), y = nums(c["y"]);
    const TTestResult r = welch_t_test(x, y);
    ASSERT_TRUE(r.defined);
    EXPECT_LT(rel_err(r.t, num(c["t"])), TOL_STAT);
    EXPECT_LT(rel_err(r.df, num(c["df"])), TOL_STAT);
    EXPECT_LT(rel_err(r.p, num(c["p"])), TOL_P);
    worst.add(rel_err(r.p, num(c["p"])), c["x"].dump().substr(0, 30));
  }
}

TEST(WelchTTest, IsNotStudentsPooledTest) {
  // Unequal sizes and variances: Student's pooled test gives t = -1.586 on 9 df here.
  const std::vector<double> a{1, 2, 3, 4, 5, 6, 7, 8}, b{2, 9, 14};
  const TTestResult r = welch_t_test(a, b);
  EXPECT_NEAR(r.t, -1.068900648, 1e-8);  // R: t.test(a, b)$statistic
  EXPECT_NEAR(r.df, 2.252907749, 1e-8);  // R: t.test(a, b)$parameter
}

TEST(PairedTTest, MatchesR) {
  for (const auto& c : two_reference()["paired_t"]) {
    const auto x = nums(c["x"]), y = nums(c["y"]);
    const TTestResult r = paired_t_test(x, y);
    ASSERT_TRUE(r.defined);
    EXPECT_LT(rel_err(r.t, num(c["t"])), TOL_STAT);
    EXPECT_EQ(r.df, num(c["df"]));
    EXPECT_LT(rel_err(r.p, num(c["p"])), TOL_P);
  }
}

TEST(TTests, DataWithoutSpread) {
  // Constant differences away from 0: infinitely many standard errors, p = 0.
  const std::vector<double> before{1.1, 2.2, 3.3}, after{3.1, 4.2, 5.3};
  const TTestResult shifted = paired_t_test(before, after);
  ASSERT_TRUE(shifted.defined);
  EXPECT_EQ(shifted.t, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(shifted.p, 0.0);
  // Differences that are all zero up to rounding (0.1 + 0.2 against 0.3) have no p.
  const std::vector<double> sums{0.1 + 0.2, 0.1 + 0.2}, plain{0.3, 0.3};
  EXPECT_FALSE(paired_t_test(sums, plain).defined);
  // Two constant groups: equal means have no p; different means give p = 0.
  EXPECT_FALSE(welch_t_test(std::vector<double>{5, 5}, std::vector<double>{5, 5, 5}).defined);
  const TTestResult apart = welch_t_test(std::vector<double>{5, 5}, std::vector<double>{7, 7});
  ASSERT_TRUE(apart.defined);
  EXPECT_EQ(apart.p, 0.0);
  // Too few values.
  EXPECT_FALSE(welch_t_test(std::vector<double>{1}, std::vector<double>{1, 2}).defined);
  EXPECT_FALSE(paired_t_test(std::vector<double>{1}, std::vector<double>{2}).defined);
  EXPECT_FALSE(paired_t_test(std::vector<double>{1, 2}, std::vector<double>{2}).defined);
}

TEST(MannWhitneyU, MatchesR) {
  testing::WorstError worst("wilcox.test two-sample");
  for (const auto& c : two_reference()["mann_whitney"]) {
    const auto x = nums(c["x"]), y = nums(c["y"]);
    const RankTestResult r = mann_whitney_u(x, y);
    const std::string at = "n = " + std::to_string(x.size()) + "/" + std::to_string(y.size());
    ASSERT_TRUE(r.defined) << at;
    EXPECT_EQ(r.statistic, num(c["W"])) << at;
    EXPECT_EQ(r.exact, c["exact"].get<bool>()) << at;
    EXPECT_LT(rel_err(r.p, num(c["p"])), TOL_P) << at;
    worst.add(rel_err(r.p, num(c["p"])), at);
  }
}

TEST(MannWhitneyU, ExactBoundaryAndTies) {
  std::vector<double> a49(49), b49(49), b50(50);
  for (int i = 0; i < 49; ++i) a49[i] = 2.0 * i, b49[i] = 2.0 * i + 1.5;
  for (int i = 0; i < 50; ++i) b50[i] = 2.0 * i + 1.5;
  EXPECT_TRUE(mann_whitney_u(a49, b49).exact);
  EXPECT_FALSE(mann_whitney_u(a49, b50).exact);
  // One tie anywhere switches to the approximation.
  EXPECT_FALSE(mann_whitney_u(std::vector<double>{1, 2, 3}, std::vector<double>{3, 4, 5}).exact);
  // Every value tied: no variance, no p.
  EXPECT_FALSE(mann_whitney_u(std::vector<double>{2, 2}, std::vector<double>{2, 2, 2}).defined);
  EXPECT_FALSE(mann_whitney_u(std::vector<double>{}, std::vector<double>{1, 2}).defined);
}

TEST(WilcoxonSignedRank, MatchesR) {
  testing::WorstError worst("wilcox.test paired");
  for (const auto& c : two_reference()["signed_rank"]) {
    const auto x = nums(c["x"]), y = nums(c["y"]);
    const RankTestResult r = wilcoxon_signed_rank(x, y);
    const std::string at = "n = " + std::to_string(x.size());
    ASSERT_TRUE(r.defined) << at;
    EXPECT_EQ(r.statistic, num(c["V"])) << at;
    EXPECT_EQ(r.exact, c["exact"].get<bool>()) << at;
    EXPECT_LT(rel_err(r.p, num(c["p"])), TOL_P) << at;
    worst.add(rel_err(r.p, num(c["p"])), at);
  }
}

TEST(WilcoxonSignedRank, ZerosAreDroppedAndForceTheApproximation) {
  // Differences x - y: -1, 2, 0, 4, 5 -> zero dropped, n = 4, V = 2 + 3 + 4 = 9.
  const std::vector<double> x{1, 4, 3, 8, 10}, y{2, 2, 3, 4, 5};
  const RankTestResult r = wilcoxon_signed_rank(x, y);
  EXPECT_EQ(r.n, 4.0);
  EXPECT_EQ(r.statistic, 9.0);
  EXPECT_FALSE(r.exact);
  EXPECT_NEAR(r.p, 0.2012426, 1e-7);  // R: wilcox.test(x, y, paired = TRUE)$p.value
  // Nothing but zeros: undefined.
  EXPECT_FALSE(wilcoxon_signed_rank(x, x).defined);
  EXPECT_FALSE(wilcoxon_signed_rank(x, std::vector<double>{1, 2}).defined);
}

}  // namespace
}  // namespace tvx::stats
