#pragma once
// Data preparation shared by the figure builders of one variable and of groups: quantiles,
// category and group lists, row alignment by label, date conversion.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/column.h"
#include "core/value.h"

namespace tvx::figdata {

// Quantile of sorted values by linear interpolation between order statistics (R's type 7).
// NaN for no values.
double quantile_sorted(const std::vector<double>& sorted, double p);
double mean(const std::vector<double>& v);
// Standard deviation with divisor n - 1 (NaN below 2 values) or n (NaN for no values).
double sample_sd(const std::vector<double>& v);
double population_sd(const std::vector<double>& v);

// Non-missing, non-NaN numeric values of a column, in row order.
std::vector<double> numeric_values(const Column& c);

// One distinct value of a column: its value, its text (unescaped) and how often it occurs.
struct Category {
  Value value;
  std::string text;
  std::size_t count = 0;
  std::size_t first_row = 0;
};

// The distinct non-missing values of a column in order of first appearance, and each row's place
// among them (-1 for a missing cell).
struct RowCategories {
  std::vector<Category> cats;
  std::vector<std::ptrdiff_t> code;
};
// Worked out once and kept with the column (Column::memo) while it has at most
// KEPT_CATEGORIES categories, as a grouping column has: every analysis and figure of the variable
// reads the same. A column of more (a measurement) is worked out at each call.
inline constexpr std::size_t KEPT_CATEGORIES = 4096;
std::shared_ptr<const RowCategories> row_categories(const Column& c);

// Distinct non-missing values in order of first appearance.
std::vector<Category> distinct_values(const Column& c);
// Ascending by value; when the values cannot be compared with one another (numbers with texts,
// say), by their texts.
void sort_by_value(std::vector<Category>& cats);
void sort_by_text(std::vector<Category>& cats);
// Descending by count; equal counts keep their order.
void sort_by_count_desc(std::vector<Category>& cats);

// A hashable key under which equal group values meet (1 and 1.0 are one group, as in a data
// frame).
std::string group_key(const Value& v);

// Pairs of row indices (i in a, j in b) whose row labels are equal, in a's row order. Columns
// without stored labels are labelled 0..n-1, so unlabelled columns pair by position.
std::vector<std::pair<std::size_t, std::size_t>> aligned_rows(const Column& a, const Column& b);
// f(i, j) for each of those pairs in the same order, without listing the pairs of unlabelled
// columns.
template <class F>
void for_each_aligned_row(const Column& a, const Column& b, F&& f) {
  if (!a.row_labels() && !b.row_labels()) {
    for (std::size_t i = 0, n = std::min(a.size(), b.size()); i < n; ++i) f(i, i);
    return;
  }
  for (const auto& [i, j] : aligned_rows(a, b)) f(i, j);
}

// Values grouped by a group column: one entry per group, in the order asked for.
enum class GroupOrder { ByValue, ByText, FirstAppearance };
struct GroupValues {
  Value key;
  std::string text;                   // the group value as text, unescaped
  std::vector<double> values;         // the group's rows of the value column, NaN where missing
  std::vector<double> valid() const;  // without the missing ones
};
std::vector<GroupValues> group_values(const Column& groups, const Column& values, GroupOrder order);

// A point in time as microseconds since 1970-01-01 00:00:00.
using Micros = std::int64_t;
constexpr Micros MICROS_PER_DAY = 86'400'000'000LL;
// A cell read as a date: Date and DateTime cells, and texts in ISO form ("2024-03-01",
// "2024-03-01 10:00", "2024-03-01T10:00:00"). Anything else is not a date.
std::optional<Micros> as_date(const Value& v);
// ISO text of a point in time: "YYYY-MM-DD" when `date_only`, else "YYYY-MM-DD HH:MM:SS"
// (rounded to the second).
std::string iso_text(Micros t, bool date_only);
// ISO texts of several points: the date form when every one of them falls on midnight.
std::vector<std::string> iso_texts(const std::vector<Micros>& ts);

}  // namespace tvx::figdata

#include "figures/figure.h"

namespace tvx::figdata {

// The house-style title font at the current text size: Arial, LARGE_TEXT, black.
FigureJson title_font();
// The house-style body font: Arial, SMALL_TEXT.
FigureJson body_font();
// Ticks drawn outside the axis line, in black (what "black ticks" means on our figures).
void black_ticks(FigureJson& axis);
// Copies `texts` escaped for figure markup.
std::vector<std::string> escaped(const std::vector<std::string>& texts);

}  // namespace tvx::figdata
