// Groups of a value column read from its kept order: the same sorted groups and pooled ranks as
// sorting and ranking them, and the same results of the rank tests as a column that cannot be read
// so (row labels of its own make every analysis align and sort).
#include "analysis/aligned_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/k_group_analyses.h"
#include "analysis/two_sample_analyses.h"
#include "stats/detail/radix_order.h"
#include "stats/ranks.h"

using namespace tvx;

namespace {

// The two columns are parallel: row i of `groups` names the group of row i of `values`. A test can
// swap one of them for a changed copy and leave the other as it was.
struct Data {
  Column groups, values;
};

// Values with ties and -0 beside 0, in `k` groups named by texts, shifted by group.
Data grouped_data(std::size_t n, int k, unsigned seed) {
  // A fixed seed makes the draws repeatable, so a failing row can be found again.
  std::mt19937_64 gen(seed);
  std::vector<std::string> g;
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i) {
    const int group = static_cast<int>(gen() % static_cast<unsigned>(k));
    g.push_back("g" + std::to_string(group));
    // The values lie on a grid of quarters from -5.0 to 4.75, and the shift of 0.5 per group stays
    // on that grid, so ties occur across groups as well as within them. In group 1 a draw of 18
    // gives 4.5 - 5.0 + 0.5 = 0.
    const double x = static_cast<double>(gen() % 40) / 4.0 - 5.0 + 0.5 * group;
    // About half of the zeros become -0.0. The second draw happens only when x is zero, so
    // changing this condition shifts the whole sequence after it.
    v.push_back(x == 0.0 && gen() % 2 ? -0.0 : x);
  }
  return {Column::texts(g), Column::floats(v)};
}

// The labels are simply 0 to n - 1, so the rows keep their meaning and order; what matters is that
// the copy has labels of its own. The argument is left unlabelled.
Column labelled(const Column& c) {
  std::vector<std::int64_t> labels(c.size());
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = static_cast<std::int64_t>(i);
  Column out = c;
  out.set_row_labels(std::make_shared<const Column>(Column::ints(labels)));
  return out;
}

}  // namespace

TEST(PooledOrder, SortedGroupsAndPooledRanksAsSortingAndRankingThem) {
  const Data d = grouped_data(3000, 4, 5);
  const auto cats = figdata::row_categories(d.groups);
  // Groups in another order than the categories: category c is group 3 - c.
  const std::vector<std::size_t> group_of{3, 2, 1, 0};
  const auto whole = pooled_order(d.groups, d.values, cats->code, group_of, 4);
  ASSERT_TRUE(whole.has_value());
  // The expected groups are filled in row order through the same two steps, row to category code
  // and code to group, that pooled_order is given.
  std::vector<std::vector<double>> groups(4);
  for (std::size_t i = 0; i < d.values.size(); ++i)
    groups[group_of[static_cast<std::size_t>(cats->code[i])]].push_back(d.values.as_double(i));
  std::vector<double> pooled;
  for (std::size_t g = 0; g < 4; ++g) {
    // The pooled sample is joined group after group from the unsorted values, so the expected
    // ranks follow that layout: group 0 in row order, then group 1 and so on. Sorting the groups
    // in place would change the order of the ranks.
    pooled.insert(pooled.end(), groups[g].begin(), groups[g].end());
    std::vector<double> sorted = groups[g];
    stats::detail::sort_ascending(sorted);
    ASSERT_EQ(whole->sorted[g].size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      ASSERT_EQ(whole->sorted[g][i], sorted[i]) << g << " " << i;
      // -0.0 == 0.0 holds, so the comparison above cannot tell them apart; the sign bit shows
      // whether both sorts put the two zeros in the same order.
      ASSERT_EQ(std::signbit(whole->sorted[g][i]), std::signbit(sorted[i])) << g << " " << i;
    }
  }
  const stats::RankedSample want = stats::ranked_sample(pooled);
  EXPECT_EQ(whole->pooled.ranks, want.ranks);
  EXPECT_EQ(whole->pooled.tie_term, want.tie_term);
  EXPECT_EQ(whole->pooled.tied, want.tied);
}

// Each refused call spoils one thing: a missing group, a missing value, a NaN without a missing
// mark, or row labels on one column only. The last call passes the same data intact, which shows
// that the refusals come from the spoiled input and not from the setup.
TEST(PooledOrder, NoneWhereTheGroupsLeaveRowsOut) {
  const Data d = grouped_data(200, 3, 6);
  const std::vector<std::size_t> group_of{0, 1, 2};
  std::vector<std::uint8_t> missing(200, 0);
  missing[17] = 1;
  std::vector<double> with_nan = d.values.float_data();
  with_nan[3] = std::nan("");
  const Column missing_group = Column::texts(d.groups.text_data(), missing);
  EXPECT_FALSE(pooled_order(missing_group, d.values, figdata::row_categories(missing_group)->code, group_of, 3));
  const auto code = figdata::row_categories(d.groups)->code;
  EXPECT_FALSE(pooled_order(d.groups, Column::floats(d.values.float_data(), missing), code, group_of, 3));
  EXPECT_FALSE(pooled_order(d.groups, Column::floats(with_nan), code, group_of, 3));
  EXPECT_FALSE(pooled_order(d.groups, labelled(d.values), code, group_of, 3));
  EXPECT_TRUE(pooled_order(d.groups, d.values, code, group_of, 3));
}

TEST(PooledOrder, RankTestsReadingTheKeptOrderGiveTheSameResults) {
  struct Case {
    std::size_t n;
    int k;
  };
  for (const Case c : {Case{400, 2}, Case{3000, 2}, Case{500, 5}, Case{4000, 3}}) {
    SCOPED_TRACE(c.n);
    const Data d = grouped_data(c.n, c.k, static_cast<unsigned>(c.n + c.k));
    // Both columns get equal labels, so aligning them pairs the same rows as before and only the
    // route to the result differs.
    const Column groups = labelled(d.groups), values = labelled(d.values);
    const AnalysisOutcome kept = c.k == 2 ? mann_whitney_analysis(d.groups, "g", d.values, "y")
                                          : kruskal_wallis_analysis_with_pairwise(d.groups, "g", d.values, "y");
    const AnalysisOutcome sorted = c.k == 2 ? mann_whitney_analysis(groups, "g", values, "y")
                                            : kruskal_wallis_analysis_with_pairwise(groups, "g", values, "y");
    ASSERT_TRUE(kept.success()) << kept.result_text();
    EXPECT_EQ(kept.result_text(), sorted.result_text());
    // The loop below tests only the end of the first range while stepping through both, so the
    // lengths must agree first.
    ASSERT_EQ(std::distance(kept.numbers.begin(), kept.numbers.end()),
              std::distance(sorted.numbers.begin(), sorted.numbers.end()));
    for (auto a = kept.numbers.begin(), b = sorted.numbers.begin(); a != kept.numbers.end(); ++a, ++b) {
      EXPECT_EQ(a->first, b->first);
      // NaN is unequal to itself, so two NaNs are let through as agreement; a NaN on one side only
      // still fails.
      if (!(std::isnan(a->second) && std::isnan(b->second))) {
        EXPECT_EQ(a->second, b->second) << a->first;
      }
    }
    if (c.k > 2) {
      // The pairwise table with its Hodges-Lehmann intervals from the sorted groups.
      const Table* a = std::get_if<Table>(&kept[KRUSKAL_WALLIS_PAIRWISE]);
      const Table* b = std::get_if<Table>(&sorted[KRUSKAL_WALLIS_PAIRWISE]);
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      // Rows are read from both tables by one index, so the counts are compared before any cell.
      ASSERT_EQ(a->rows(), b->rows());
      for (const char* col : {"P-Value", "Median Diff", "Lower CI", "Upper CI"})
        for (std::size_t r = 0; r < a->rows(); ++r) {
          const double x = a->find(col)->as_double(r), y = b->find(col)->as_double(r);
          if (!(std::isnan(x) && std::isnan(y))) {
            EXPECT_EQ(x, y) << col << " " << r;
          }
        }
    }
  }
}
