#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reference.h"
#include "stats/descriptives.h"

namespace tvx::stats {
namespace {

using testing::kernel_reference;
using testing::num;
using testing::nums;
using testing::rel_err;

double lre(double x, double c) { return -std::log10(std::fabs(x - c) / std::fabs(c)); }

// The exact sample SD of the doubles, independent of the code under test: the mean as an
// exact rational (sum of doubles scaled to integers in 128 bits) and the squared deviations
// in long double around that exact mean.
double exact_sd(const std::vector<double>& x) {
  // Every value here (10^6 <= x < 2^24) is a multiple of 2^-33, so x * 2^33 is an exact integer.
  __int128 sum = 0;
  for (double v : x) sum += static_cast<__int128>(std::ldexp(v, 33));
  const long double n = static_cast<long double>(x.size());
  long double ss = 0;
  for (double v : x) {
    // (x_i - S/n) * 2^33 = (n x_i 2^33 - S) / n, numerator exact in 128 bits.
    const __int128 num = static_cast<__int128>(x.size()) * static_cast<__int128>(std::ldexp(v, 33)) - sum;
    const long double d = static_cast<long double>(num) / n;
    ss += d * d;
  }
  return static_cast<double>(std::sqrt(ss / (n - 1)) / std::ldexp(1.0L, 33));
}

std::vector<double> numacc(double base) {
  std::vector<double> x{base + 0.2};
  for (int i = 0; i < 500; ++i) {
    x.push_back(base + 0.1);
    x.push_back(base + 0.3);
  }
  return x;
}

TEST(Descriptives, NistNumAcc1) {
  const std::vector<double> x{10000001, 10000003, 10000002};
  EXPECT_GE(lre(mean(x), 10000002.0), 13.0);
  EXPECT_GE(lre(standard_deviation(x), 1.0), 13.0);
}

TEST(Descriptives, NistNumAcc2to4) {
  // NumAcc2: 1.2, then 1.1 and 1.3 alternating; certified mean 1.2, sd 0.1.
  const std::vector<double> a2 = numacc(1.0);
  EXPECT_GE(lre(mean(a2), 1.2), 13.0);
  EXPECT_GE(lre(standard_deviation(a2), 0.1), 13.0);
  // NumAcc3 and 4: offsets 10^6 and 10^7. The decimal data are not exactly representable,
  // so the SD is held to the exact SD of the parsed doubles.
  for (double base : {1000000.0, 10000000.0}) {
    std::vector<double> x{std::stod(std::to_string(static_cast<long>(base)) + ".2")};
    for (int i = 0; i < 500; ++i) {
      x.push_back(std::stod(std::to_string(static_cast<long>(base)) + ".1"));
      x.push_back(std::stod(std::to_string(static_cast<long>(base)) + ".3"));
    }
    EXPECT_GE(lre(mean(x), base + 0.2), 13.0) << base;
    const double want = exact_sd(x);
    EXPECT_GE(lre(standard_deviation(x), want), 13.0) << base << " exact " << want;
    EXPECT_NEAR(want, 0.1, 1e-8);  // and the exact SD is close to the certified one
  }
}

// One set of sums gives the very numbers of the estimators one by one (the group lines of the
// t test and the ANOVA read them so).
TEST(Descriptives, MeanSummaryIsTheEstimatorsTogether) {
  std::vector<std::vector<double>> cases{numacc(1.0),     numacc(10000000.0), {10000001, 10000003, 10000002},
                                         {4.0, 4.0, 4.0}, {1.5, -2.25},       {7.0}};
  std::vector<double> spread;
  for (int i = 0; i < 1001; ++i) spread.push_back(std::sin(i * 0.37) * 1e3 + i);
  cases.push_back(spread);
  auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const auto& x : cases) {
    SCOPED_TRACE(x.size());
    for (double confidence : {0.95, 0.99}) {
      const MeanSummary s = mean_summary(x, confidence);
      EXPECT_TRUE(same(s.mean, mean(x)));
      EXPECT_TRUE(same(s.sd, standard_deviation(x)));
      EXPECT_TRUE(same(s.se, standard_error(x)));
      const MeanInterval ci = mean_ci(x, confidence);
      EXPECT_TRUE(same(s.ci.lower, ci.lower)) << s.ci.lower << " " << ci.lower;
      EXPECT_TRUE(same(s.ci.upper, ci.upper)) << s.ci.upper << " " << ci.upper;
    }
  }
}

TEST(Descriptives, EstimatorsAgreeWithR) {
  testing::WorstError worst{"R mean/sd/quantile type 7/t.test conf.int/moments"};
  for (const auto& e : kernel_reference()["descriptives"]) {
    const std::vector<double> x = nums(e["x"]);
    const std::string at = e["call"].get<std::string>() + " n=" + std::to_string(x.size());
    auto check = [&](double got, double want, double tol, double floor = 1e-12) {
      const double err = rel_err(got, want, floor);
      worst.add(err, at);
      EXPECT_LT(err, tol) << at << " got " << got << " want " << want;
    };
    check(mean(x), num(e["mean"]), 1e-14);
    check(standard_deviation(x), num(e["sd"]), 1e-13);
    const auto probs = nums(e["probs"]);
    const auto qs = nums(e["quantiles"]);
    for (std::size_t i = 0; i < probs.size(); ++i) check(quantile(x, probs[i]), qs[i], 1e-14);
    const auto ci = nums(e["ci"]);
    const MeanInterval got_ci = mean_ci(x);
    check(got_ci.lower, ci[0], 1e-12);
    check(got_ci.upper, ci[1], 1e-12);
    // Two values have skewness 0 up to rounding noise: absolute comparison near 0.
    check(skewness(x), num(e["g1"]), 1e-11, 1e-3);
    check(kurtosis(x), num(e["g2"]), 1e-11);
  }
}

TEST(Descriptives, ContinuousColumnSkipsMissingCells) {
  Column c = Column::floats({1, 2, 3, 4, 100, std::nan(""), 7}, {0, 0, 0, 0, 0, 0, 1});
  const ContinuousDescriptives d = continuous_descriptives(c);
  EXPECT_EQ(d.N, 5u);
  EXPECT_EQ(d.missing, 2u);  // one stored missing cell, one NaN
  EXPECT_DOUBLE_EQ(d.mean, 22.0);
  EXPECT_DOUBLE_EQ(d.median, 3.0);
  EXPECT_DOUBLE_EQ(d.q25, 2.0);
  EXPECT_DOUBLE_EQ(d.q75, 4.0);
  EXPECT_DOUBLE_EQ(d.IQR, 2.0);
  EXPECT_DOUBLE_EQ(d.min, 1.0);
  EXPECT_DOUBLE_EQ(d.max, 100.0);
  EXPECT_NEAR(d.STD, 43.617656975128774, 1e-12);  // sd(c(1, 2, 3, 4, 100))
  EXPECT_NEAR(d.se, d.STD / std::sqrt(5.0), 1e-14);
  EXPECT_TRUE(d.vote_run);
}

TEST(Descriptives, OverrideReplacesTheVote) {
  Column c = Column::ints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_TRUE(continuous_descriptives(c).normal_distribution);
  const ContinuousDescriptives forced = continuous_descriptives(c, false);
  EXPECT_FALSE(forced.normal_distribution);
  EXPECT_FALSE(forced.vote_run);
}

TEST(Descriptives, EmptyAndSingleValue) {
  const ContinuousDescriptives empty = continuous_descriptives(Column::floats({1.0}, {1}));
  EXPECT_EQ(empty.N, 0u);
  EXPECT_EQ(empty.missing, 1u);
  EXPECT_TRUE(std::isnan(empty.mean));
  EXPECT_FALSE(empty.normal_distribution);
  const ContinuousDescriptives one = continuous_descriptives(Column::floats({4.5}));
  EXPECT_EQ(one.mean, 4.5);
  EXPECT_EQ(one.median, 4.5);
  EXPECT_TRUE(std::isnan(one.STD));  // as R's sd of one value
  EXPECT_FALSE(one.normal_distribution);
}

// The location read without sorting is the description's own, to the last bit of the order
// statistics and within rounding of the compensated sums: even and odd counts (the quartiles
// between two values or on one), ties, one and two values, missing cells, whole numbers.
TEST(Descriptives, LocationWithoutSortingIsTheDescriptionsOwn) {
  std::vector<double> shuffled;
  for (int i = 0; i < 1001; ++i) shuffled.push_back(std::fmod(i * 7919.0, 1009.0) / 7.0 - 40.0);
  const std::vector<Column> columns{
      Column::floats(shuffled),
      Column::floats(std::vector<double>(shuffled.begin(), shuffled.begin() + 1000)),
      Column::floats({3, 1, 2, 2, 2, 5, 1, 2}),
      Column::floats({4.5}),
      Column::floats({7, -2}),
      Column::floats({1, 9, 3, 3, 7}, {0, 1, 0, 0, 1}),
      Column::ints({6, 4, 8, 4, 4, 6, 8, 8, 8, 4, 6}),
  };
  for (const Column& c : columns) {
    SCOPED_TRACE(c.size());
    const ContinuousDescriptives full = continuous_descriptives(c, false);
    const ContinuousDescriptives fast = continuous_location(c);
    EXPECT_EQ(fast.N, full.N);
    EXPECT_EQ(fast.missing, full.missing);
    for (const auto& [got, want] :
         {std::pair{fast.median, full.median}, std::pair{fast.q25, full.q25}, std::pair{fast.q75, full.q75},
          std::pair{fast.IQR, full.IQR}, std::pair{fast.min, full.min}, std::pair{fast.max, full.max}})
      EXPECT_EQ(got, want);
    EXPECT_NEAR(fast.mean, full.mean, 1e-12 * std::fabs(full.mean) + 1e-300);
    if (std::isnan(full.STD)) EXPECT_TRUE(std::isnan(fast.STD));
    else EXPECT_NEAR(fast.STD, full.STD, 1e-12 * full.STD + 1e-300);
  }
  const ContinuousDescriptives empty = continuous_location(Column::floats({1, 2}, {1, 1}));
  EXPECT_EQ(empty.N, 0u);
  EXPECT_TRUE(std::isnan(empty.median) && std::isnan(empty.min) && std::isnan(empty.mean));
}

TEST(Descriptives, ModesListEveryMostFrequentValue) {
  EXPECT_EQ(modes(std::vector<double>{3, 1, 3, 2, 1}), (std::vector<double>{1, 3}));
  EXPECT_EQ(modes(std::vector<double>{5, 5, 2}), (std::vector<double>{5}));
}

TEST(Descriptives, CategoricalCountsAndTopCategory) {
  Column c = Column::texts({"b", "a", "b", "", "c", "a"}, {0, 0, 0, 1, 0, 0});
  const CategoricalDescriptives d = categorical_descriptives(c);
  EXPECT_EQ(d.N, 5u);
  EXPECT_EQ(d.missing, 1u);
  EXPECT_EQ(d.nr_categ, 3u);
  // "a" and "b" both occur twice: the smaller value wins, as which.max(table(x)) in R.
  EXPECT_EQ(std::get<std::string>(d.top_categ), "a");
  EXPECT_EQ(d.top_categ_c, 2u);
  EXPECT_NEAR(d.top_categ_p, 200.0 / 6.0, 1e-12);
  EXPECT_NEAR(d.top_categ_fp, 40.0, 1e-12);
  ASSERT_EQ(d.categories.size(), 3u);  // first appearance
  EXPECT_EQ(std::get<std::string>(d.categories[0]), "b");
  EXPECT_EQ(std::get<std::string>(d.categories[2]), "c");
  const auto ranked = frequency_table(c, FrequencyOrder::DescendingCount);
  EXPECT_EQ(std::get<std::string>(ranked[0].value), "a");
  EXPECT_EQ(std::get<std::string>(ranked[2].value), "c");
  EXPECT_EQ(ranked[2].count, 1u);
}

// Distinct values are told apart as the frequency table tells categories apart: in a column of
// mixed cells 1, 1.0 and true are one number (their texts differ), -0.0 is 0, and missing cells
// and NaN are no value. The count stops once it reaches the bound asked for.
TEST(Descriptives, DistinctCountTellsValuesApartAsTheFrequencyTable) {
  const Column mixed = Column::mixed({Value(std::int64_t{1}), Value(1.0), Value(true), Value(std::string("1")),
                                      Value(Missing{}), Value(std::nan("")), Value(-0.0), Value(0.0)});
  EXPECT_EQ(distinct_count(mixed), 3u);  // 1, "1" and 0
  EXPECT_EQ(distinct_count(mixed), frequency_table(mixed).size());
  const Column floats = Column::floats({2.5, -0.0, 0.0, 2.5, std::nan(""), 7.0}, {0, 0, 0, 0, 0, 1});
  EXPECT_EQ(distinct_count(floats), 2u);
  EXPECT_EQ(distinct_count(floats), frequency_table(floats).size());
  EXPECT_EQ(distinct_count(Column::ints({4, 4, 7, 9, 7}), 2), 2u);
  EXPECT_EQ(distinct_count(Column::ints({4, 4, 4}), 2), 1u);
  EXPECT_EQ(distinct_count(Column::texts({"a", "b"}, {1, 1})), 0u);
}

// A float column's whole count comes from its sorted values, kept with the column (the
// descriptives leave it there); it must tell values apart as the row-order walk does, whichever
// reads the column first.
TEST(Descriptives, AFloatColumnsDistinctCountFromItsSortedValues) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* name;
    Column column;
    std::size_t distinct;
  };
  const Case cases[] = {
      {"empty", Column::floats({}), 0},
      {"all missing", Column::floats({nan, nan, 1.0}, {0, 0, 1}), 0},
      {"one value", Column::floats({3.0}), 1},
      {"signed zeros", Column::floats({0.0, -0.0, 0.0, -0.0}), 1},
      {"infinities", Column::floats({inf, -inf, inf, 1.0, nan}), 3},
      {"repeats apart", Column::floats({5.0, 1.0, 5.0, 2.0, 1.0, 5.0}), 3},
      {"nulls", Column::floats({2.5, -0.0, 0.0, 2.5, nan, 7.0}, {0, 0, 0, 0, 0, 1}), 2},
      {"every value once", Column::floats({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1}), 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Column fresh = c.column;
    EXPECT_EQ(distinct_count(fresh), c.distinct);
    EXPECT_EQ(frequency_table(fresh).size(), c.distinct);
    const Column described = c.column;
    continuous_descriptives(described);
    EXPECT_EQ(distinct_count(described), c.distinct);
    // A count that stops early, after the whole one was kept.
    EXPECT_EQ(distinct_count(described, 2), std::min<std::size_t>(c.distinct, 2));
  }
}

TEST(Descriptives, BinaryWithOneAndTwoValues) {
  const BinaryDescriptives one = binary_descriptives(Column::ints({1, 1, 1, 0}, {0, 0, 0, 1}));
  EXPECT_FALSE(one.has_c2);
  EXPECT_EQ(std::get<std::int64_t>(one.c1), 1);
  EXPECT_EQ(one.c1c, 3u);
  EXPECT_DOUBLE_EQ(one.c1p, 75.0);
  EXPECT_DOUBLE_EQ(one.c1fp, 100.0);
  const BinaryDescriptives two = binary_descriptives(Column::bools({1, 0, 0, 1, 0}));
  ASSERT_TRUE(two.has_c2);
  EXPECT_EQ(std::get<bool>(two.c1), false);
  EXPECT_EQ(two.c1c, 3u);
  EXPECT_EQ(std::get<bool>(two.c2), true);
  EXPECT_DOUBLE_EQ(two.c2fp, 40.0);
}

TEST(Descriptives, DatetimeRangeAndLabelCounts) {
  const DatetimeDescriptives d = datetime_descriptives(Column::dates({19000, 18000, 19500, 0}, {0, 0, 0, 1}));
  EXPECT_EQ(d.N, 3u);
  EXPECT_EQ(d.missing, 1u);
  EXPECT_EQ(std::get<Date>(d.min).days, 18000);
  EXPECT_EQ(std::get<Date>(d.max).days, 19500);
  const CellCounts l = label_descriptives(Column::texts({"x", "y", ""}, {0, 0, 1}));
  EXPECT_EQ(l.N, 2u);
  EXPECT_EQ(l.missing, 1u);
}

}  // namespace
}  // namespace tvx::stats
