/*
 * Checks the outlier scan on small columns: the fences, the keep mask and row list built from
 * them, and how missing cells are counted apart from outliers.
 */
#include <gtest/gtest.h>

#include "stats/outliers.h"

namespace tvx::stats {
namespace {

TEST(Outliers, FencesFromType7QuartilesBothEndsKept) {
  // The quartiles fall on the 2nd and 4th values, so the spread is 2 and the fences are 2 - 1.5 *
  // 2 = -1 and 4 + 1.5 * 2 = 7.
  const Column c = Column::floats({1, 2, 3, 4, 100});
  const OutlierScan s = find_outliers(c);
  EXPECT_DOUBLE_EQ(s.fences.q1, 2.0);
  EXPECT_DOUBLE_EQ(s.fences.q3, 4.0);
  EXPECT_DOUBLE_EQ(s.fences.lower, -1.0);
  EXPECT_DOUBLE_EQ(s.fences.upper, 7.0);
  EXPECT_TRUE(s.has_outliers);
  EXPECT_EQ(s.keep, (std::vector<std::uint8_t>{1, 1, 1, 1, 0}));
  EXPECT_EQ(s.outlier_rows, (std::vector<std::size_t>{4}));
  EXPECT_EQ(s.kept, 4u);
  const Column kept = c.filter(s.keep);
  EXPECT_EQ(kept.valid_doubles(), (std::vector<double>{1, 2, 3, 4}));
}

TEST(Outliers, MissingCellsAreDroppedButAreNotOutliers) {
  // In the second list 1 marks a missing cell, the reverse of keep, where 1 means the row stays.
  const Column c = Column::floats({1, 2, 3, 4, 100, 0}, {0, 0, 0, 0, 0, 1});
  const OutlierScan s = find_outliers(c);
  EXPECT_EQ(s.kept, 4u);
  EXPECT_EQ(s.outlier_rows.size(), 1u);
  EXPECT_EQ(c.size() - s.kept, 2u);  // what a removal reports against the backup
  // A value exactly on a fence stays.
  const OutlierScan edge = find_outliers(Column::floats({1, 2, 3, 4, 7}));
  EXPECT_FALSE(edge.has_outliers);
}

TEST(Outliers, NoValuesNoOutliers) {
  const OutlierScan s = find_outliers(Column::floats({0, 0}, {1, 1}));
  EXPECT_FALSE(s.has_outliers);
  EXPECT_EQ(s.kept, 0u);
}

}  // namespace
}  // namespace tvx::stats
