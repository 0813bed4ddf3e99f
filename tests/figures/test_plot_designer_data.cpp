/*
 * Checks how rows are gathered into categories and how values follow their groups. A plain
 * reference walks the cells and tells groups apart by figdata::group_key; distinct_values and
 * group_values must agree with it on a set of awkward columns. The middle test instead compares
 * result addresses, to see when row_categories hands back the same object and when it works the
 * categories out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "figures/plot_designer_data.h"

using namespace tvx;

namespace {

// The categories of a column as the group keys define them, row by row through its values.
struct KeyedCategory {
  std::string text;
  // first_row is a row of the column with missing rows counted in, not a position among the
  // categories.
  std::size_t count = 0, first_row = 0;
};
std::vector<KeyedCategory> categories_by_key(const Column& c) {
  std::vector<KeyedCategory> out;
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c.is_na(i)) continue;
    // out.size() is the slot a new key will take; for a known key try_emplace changes nothing and
    // returns the slot stored earlier.
    const auto [it, fresh] = index.try_emplace(figdata::group_key(c.value(i)), out.size());
    // The count starts at 0 because the next line counts this row too. The text stays that of the
    // first cell, even if later cells share the key but print differently.
    if (fresh) out.push_back({value_to_text(c.value(i)), 0, i});
    ++out[it->second].count;
  }
  return out;
}

// Every kind of group column, with what makes two cells one group or two: 1 and 1.0 and true,
// 0 and -0, missing cells, NaN, texts that differ only in case or by a space.
std::vector<std::pair<std::string, Column>> group_columns() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<std::string, Column>> out;
  // A 1 in the second list marks a missing cell. The 2 stands only in such a cell, so it forms no
  // category.
  out.emplace_back("ints", Column::ints({3, 1, 3, 2, 1, 0, 3}, {0, 0, 0, 1, 0, 0, 0}));
  out.emplace_back("floats", Column::floats({0.5, -0.0, 0.0, nan, 0.5, 2.0, -0.0, 1e300}));
  out.emplace_back("bools", Column::bools({1, 0, 1, 1, 0}, {0, 0, 1, 0, 0}));
  out.emplace_back("texts", Column::texts({"b", "a", "B", "b", "a ", "", "a"}, {0, 0, 0, 0, 0, 0, 1}));
  out.emplace_back("mixed", Column::mixed({Value(std::int64_t{1}), Value(1.0), Value(true), Value(std::string("1")),
                                           Value(std::int64_t{2}), Value(Missing{}), Value(2.5)}));
  return out;
}

}  // namespace

TEST(GroupData, CategoriesMeetAsTheirGroupKeysDo) {
  for (const auto& [name, c] : group_columns()) {
    SCOPED_TRACE(name);
    const std::vector<figdata::Category> got = figdata::distinct_values(c);
    const std::vector<KeyedCategory> want = categories_by_key(c);
    // Stops here on a mismatch, since the loop below indexes got by the size of want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got[k].text, want[k].text) << k;
      EXPECT_EQ(got[k].count, want[k].count) << k;
      EXPECT_EQ(got[k].first_row, want[k].first_row) << k;
    }
  }
}

TEST(GroupData, AGroupingColumnKeepsItsCategoriesAndAMeasurementDoesNot) {
  std::vector<std::string> texts;
  // Row 0 is "x" and row 1 is "y", so by first appearance they get the codes 0 and 1.
  for (int i = 0; i < 1000; ++i) texts.push_back(i % 3 == 0 ? "x" : "y");
  const Column groups = Column::texts(texts);
  const auto first = figdata::row_categories(groups);
  EXPECT_EQ(figdata::row_categories(groups).get(), first.get());
  ASSERT_EQ(first->cats.size(), 2u);
  EXPECT_EQ(first->code[0], 0);
  EXPECT_EQ(first->code[1], 1);
  // A copy of the column works them out again, to the same categories.
  const Column copy = groups;
  const auto of_copy = figdata::row_categories(copy);
  EXPECT_NE(of_copy.get(), first.get());
  EXPECT_EQ(of_copy->code, first->code);

  // One distinct value more than KEPT_CATEGORIES, the smallest column here that is worked out
  // afresh on a second call.
  std::vector<double> v(figdata::KEPT_CATEGORIES + 1);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i);
  const Column measurement = Column::floats(v);
  const auto once = figdata::row_categories(measurement);
  EXPECT_EQ(once->cats.size(), v.size());
  const auto twice = figdata::row_categories(measurement);
  EXPECT_NE(twice.get(), once.get());
  EXPECT_EQ(twice->code, once->code);
}

TEST(GroupData, GroupValuesFollowTheCategoriesInEachOrder) {
  for (const auto& [name, groups] : group_columns()) {
    SCOPED_TRACE(name);
    std::vector<double> v(groups.size());
    // The value names its row, so a value taken from the wrong row shows up as a wrong number.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 10.0 * static_cast<double>(i);
    std::vector<std::uint8_t> missing(v.size(), 0);
    // In "ints", row 1 belongs to group 1, whose values must then be NaN and 40 from rows 1 and 4.
    missing[1] = 1;
    const Column values = Column::floats(v, missing);
    for (const auto order :
         {figdata::GroupOrder::ByValue, figdata::GroupOrder::ByText, figdata::GroupOrder::FirstAppearance}) {
      // These come in order of first appearance, so that order needs no sort below.
      std::vector<figdata::Category> cats = figdata::distinct_values(groups);
      if (order == figdata::GroupOrder::ByValue) figdata::sort_by_value(cats);
      if (order == figdata::GroupOrder::ByText) figdata::sort_by_text(cats);
      const std::vector<figdata::GroupValues> got = figdata::group_values(groups, values, order);
      ASSERT_EQ(got.size(), cats.size());
      for (std::size_t k = 0; k < cats.size(); ++k) {
        EXPECT_EQ(got[k].text, cats[k].text);
        // The rows whose key is the category's, in row order, NaN where the value is missing.
        const std::string key = figdata::group_key(cats[k].value);
        std::vector<double> want;
        for (std::size_t i = 0; i < groups.size(); ++i)
          if (!groups.is_na(i) && figdata::group_key(groups.value(i)) == key) want.push_back(values.as_double(i));
        ASSERT_EQ(got[k].values.size(), want.size()) << got[k].text;
        for (std::size_t i = 0; i < want.size(); ++i) {
          // NaN compares unequal to itself, so it needs a check of its own.
          if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[k].values[i]));
          else EXPECT_EQ(got[k].values[i], want[i]);
        }
      }
    }
  }
}
