/*
 * Checks how a column stores its cells and how a table holds columns together. A null is recorded
 * in a mask beside the cells, so it stays distinct from a NaN that was really stored, while both
 * count as not available. Filtering and slicing carry the original row labels along, and dates are
 * formatted from counts of days or microseconds around 1970.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/table.h"

using namespace tvx;

TEST(Column, MissingIsKeptApartFromNaN) {
  const Column c = Column::floats({1.0, std::nan(""), 3.0, 0.0}, {0, 0, 0, 1});
  EXPECT_FALSE(c.is_null(1));
  EXPECT_TRUE(c.is_na(1));
  EXPECT_TRUE(c.is_null(3));
  EXPECT_TRUE(c.is_na(3));
  EXPECT_EQ(c.count_valid(), 2u);
  EXPECT_TRUE(is_missing_value(c.value(3)));
  EXPECT_TRUE(std::isnan(std::get<double>(c.value(1))));
  EXPECT_EQ(c.valid_doubles(), (std::vector<double>{1.0, 3.0}));
}

TEST(Column, AllZeroMaskMeansNoNulls) {
  // The mask must have one entry per cell; the shorter one below is refused.
  const Column c = Column::ints({1, 2}, {0, 0});
  EXPECT_FALSE(c.has_nulls());
  EXPECT_THROW(Column::ints({1, 2}, {0}), std::invalid_argument);
}

TEST(Column, FromValuesPicksOneKindOrMixed) {
  EXPECT_EQ(Column::from_values({std::int64_t{1}, Missing{}, std::int64_t{3}}).kind(), ValueKind::Int);
  EXPECT_EQ(Column::from_values({std::string("a"), Missing{}}).kind(), ValueKind::Text);
  const Column m = Column::from_values({std::int64_t{1}, std::string("a")});
  EXPECT_EQ(m.kind(), ValueKind::Mixed);
  EXPECT_EQ(m.as_double(0), 1.0);
  EXPECT_TRUE(std::isnan(m.as_double(1)));
}

TEST(Column, FilterKeepsRowLabels) {
  const Column c = Column::texts({"a", "b", "c", "d"});
  const Column f = c.filter({1, 0, 1, 1});
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f.value(1), Value(std::string("c")));
  // "c" moves to position 1 but keeps label 2. Filtering again starts from these labels, not from
  // the positions.
  EXPECT_EQ(f.row_label(1), Value(std::int64_t{2}));
  const Column g = f.filter({0, 1, 1});
  EXPECT_EQ(g.row_label(0), Value(std::int64_t{2}));
  EXPECT_EQ(c.slice(2, 2).row_label(0), Value(std::int64_t{2}));
}

TEST(Column, DatesFormatAsIso) {
  EXPECT_EQ(format_date(Date{days_from_civil(2024, 2, 29)}), "2024-02-29");
  EXPECT_EQ(format_date(Date{days_from_civil(1899, 12, 30)}), "1899-12-30");
  const std::int64_t d = days_from_civil(2020, 1, 2);
  // 3,723,000,000 microseconds are 3723 seconds: 1 hour, 2 minutes and 3 seconds.
  EXPECT_EQ(format_datetime(DateTime{d * 86'400'000'000LL + 3'723'000'000LL}), "2020-01-02 01:02:03");
  // Times before 1970 must round down to the previous day, not towards zero.
  EXPECT_EQ(format_datetime(DateTime{-1}), "1969-12-31 23:59:59.999999");
}

TEST(Table, ColumnsMustShareTheRowCount) {
  Table t;
  t.add_column("a", Column::ints({1, 2, 3}));
  EXPECT_THROW(t.add_column("b", Column::ints({1})), std::invalid_argument);
  EXPECT_EQ(t.rows(), 3u);
  ASSERT_NE(t.find("a"), nullptr);
  EXPECT_EQ(t.find("b"), nullptr);
  EXPECT_EQ(t.cell(2, 0), Value(std::int64_t{3}));
}
