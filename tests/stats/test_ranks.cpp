#include "stats/ranks.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tvx::stats
