#include "stats/ranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <utility>

#include "core/column.h"
#include "stats/column_order.h"
#include "stats/detail/radix_order.h"

namespace tvx::stats {
namespace {

// R: rank(c(3, 1, 4, 1, 5, 9, 2, 6, 5)) -> 4.0 1.5 5.0 1.5 6.5 9.0 3.0 8.0 6.5
TEST(Ranks, TiesShareTheirAverageRank) {
  const std::vector<double> x{3, 1, 4, 1, 5, 9, 2, 6, 5};
  const std::vector<double> want{4.0, 1.5, 5.0, 1.5, 6.5, 9.0, 3.0, 8.0, 6.5};
  EXPECT_EQ(average_ranks(x), want);
  EXPECT_EQ(tie_group_sizes(x), (std::vector<std::size_t>{2, 2}));
  EXPECT_DOUBLE_EQ(tie_correction_term(x), 12.0);
}

TEST(Ranks, EmptyAndAllTied) {
  EXPECT_TRUE(average_ranks(std::vector<double>{}).empty());
  const std::vector<double> same{7, 7, 7};
  EXPECT_EQ(average_ranks(same), (std::vector<double>{2, 2, 2}));
  EXPECT_DOUBLE_EQ(tie_correction_term(same), 24.0);
}

// Ranks as a comparison sort gives them: (value, position) pairs sorted, equal values averaged.
std::vector<double> ranks_by_comparison(const std::vector<double>& x) {
  std::vector<std::pair<double, std::size_t>> order(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) order[i] = {x[i], i};
  std::sort(order.begin(), order.end());
  std::vector<double> r(x.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && order[j].first == order[i].first) ++j;
    for (std::size_t k = i; k < j; ++k)
      r[order[k].second] = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
    i = j;
  }
  return r;
}

// Columns long enough for the radix sort, with what trips a sort on the bits of doubles: both
// signs, -0 beside 0, infinities, subnormals, values that differ in the last bit only, heavy ties,
// and values that share their high digits (so passes are skipped).
std::vector<std::vector<double>> awkward_columns() {
  std::mt19937_64 gen(17);
  std::normal_distribution<double> nd(0.0, 1.0);
  std::vector<std::vector<double>> out;
  std::vector<double> mixed;
  for (int i = 0; i < 3000; ++i) mixed.push_back(nd(gen) * std::pow(10.0, static_cast<int>(gen() % 9) - 4));
  for (double v : {0.0, -0.0, 0.0, -0.0, std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                   -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::lowest(), 1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0)})
    mixed.push_back(v);
  std::shuffle(mixed.begin(), mixed.end(), gen);
  out.push_back(mixed);
  std::vector<double> grid;  // a few hundred distinct values, each many times
  for (int i = 0; i < 5000; ++i) grid.push_back(std::round(nd(gen) * 20) / 4);
  out.push_back(grid);
  std::vector<double> narrow;  // all in [50, 51): the sign, exponent and top digits agree
  for (int i = 0; i < 4000; ++i) narrow.push_back(50.0 + static_cast<double>(gen() % 1000000) / 1e6);
  out.push_back(narrow);
  std::vector<double> descending(2000);
  std::iota(descending.rbegin(), descending.rend(), -1000.0);
  out.push_back(descending);
  out.push_back(std::vector<double>(1000, -3.5));
  return out;
}

TEST(Ranks, RadixOrderGivesTheRanksAndTiesOfAComparisonSort) {
  for (const std::vector<double>& x : awkward_columns()) {
    SCOPED_TRACE(x.size());
    EXPECT_EQ(average_ranks(x), ranks_by_comparison(x));
    // The positions come in a stable order: equal values (0 and -0 among them) by position.
    const std::vector<std::uint32_t> order = detail::ascending_positions(x);
    std::vector<std::uint32_t> stable(x.size());
    std::iota(stable.begin(), stable.end(), 0u);
    std::stable_sort(stable.begin(), stable.end(), [&](std::uint32_t a, std::uint32_t b) { return x[a] < x[b]; });
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(x[order[i]], x[stable[i]]) << i;
      if (i > 0 && x[order[i]] == x[order[i - 1]] && std::signbit(x[order[i]]) == std::signbit(x[order[i - 1]])) {
        ASSERT_LT(order[i - 1], order[i]) << i;
      }
    }
    std::vector<double> sorted = x, by_comparison = x;
    detail::sort_ascending(sorted);
    std::sort(by_comparison.begin(), by_comparison.end());
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(sorted[i], by_comparison[i]) << i;
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    std::vector<std::size_t> ties;
    for (std::size_t i = 0; i < by_comparison.size();) {
      std::size_t j = i + 1;
      while (j < by_comparison.size() && by_comparison[j] == by_comparison[i]) ++j;
      if (j - i > 1) ties.push_back(j - i);
      i = j;
    }
    EXPECT_EQ(tie_group_sizes(x), ties);
  }
}

// The ranks and the tie term from one sort are those of the functions one by one, bit for bit
// (the tie term summed over the same tie groups in the same order).
TEST(Ranks, RankedSampleIsTheRanksAndTheTieTermTogether) {
  std::vector<std::vector<double>> cases = awkward_columns();
  cases.push_back({3, 1, 4, 1, 5, 9, 2, 6, 5});
  cases.push_back({2.5});
  cases.push_back({});
  cases.push_back({1, 2, 3});
  for (const std::vector<double>& x : cases) {
    SCOPED_TRACE(x.size());
    const RankedSample r = ranked_sample(x);
    EXPECT_EQ(r.ranks, average_ranks(x));
    EXPECT_EQ(r.tie_term, tie_correction_term(x));
    EXPECT_EQ(r.tied, !tie_group_sizes(x).empty());
  }
}

TEST(Ranks, AWholeColumnKeepsItsOrderAndRanks) {
  const std::vector<double> x = awkward_columns()[1];
  const Column c = Column::floats(x);
  const auto order = complete_column_order(c);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(complete_column_order(c).get(), order.get());
  EXPECT_EQ(order->ascending, detail::ascending_positions(x));
  EXPECT_EQ(order->ranked.ranks, average_ranks(x));
  EXPECT_EQ(order->ranked.tie_term, tie_correction_term(x));
  // Integers are read as numbers too.
  const auto ints = complete_column_order(Column::ints({3, -1, 3, 0}));
  ASSERT_NE(ints, nullptr);
  EXPECT_EQ(ints->ranked.ranks, (std::vector<double>{3.5, 1, 3.5, 2}));
  // A column whose samples leave cells out has none.
  EXPECT_EQ(complete_column_order(Column::floats({1, 2, std::nan("")})), nullptr);
  EXPECT_EQ(complete_column_order(Column::floats({1, 2, 3}, {0, 1, 0})), nullptr);
  EXPECT_EQ(complete_column_order(Column::texts({"b", "a"})), nullptr);
}

}  // namespace
}  // namespace tvx::stats
