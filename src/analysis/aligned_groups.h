#pragma once
// A grouping column and a value column joined on their row labels, the way the k-group tests and
// their post-hoc recomputations read them.
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/column.h"
#include "core/value.h"
#include "figures/plot_designer_data.h"
#include "stats/ranks.h"

namespace tvx {

// One row of the grouping column with the value of the same row label (NaN when absent).
struct GroupedValue {
  Value group;  // Missing when the grouping cell is missing
  double value = std::numeric_limits<double>::quiet_NaN();
};

// A cell as a measurement: NaN when missing or not a number (a text cell is not a measurement).
double numeric_cell(const Column& c, std::size_t i);

// The rows of `groups` in table order, each with the value of `values` at the same label. Columns
// with the same labels pair by position. Throws AnalysisInputError when the labels of `values`
// repeat and the columns cannot be aligned.
std::vector<GroupedValue> align_on_labels(const Column& groups, const Column& values);

// The same rows without a value per cell: each row's category among the distinct grouping values
// (figdata::row_categories, kept with the grouping column for all its analyses; -1 for a missing
// cell) and the value at the row's label (NaN when absent). Throws as align_on_labels does.
struct CodedValues {
  std::shared_ptr<const figdata::RowCategories> categories;
  std::vector<double> value;  // one per row of the grouping column
};
CodedValues coded_on_labels(const Column& groups, const Column& values);

// The values of each group in row order, NaN left out: `group_of[c]` is the group of category c
// (categories that count as one group share it), `group_count` the number of groups.
std::vector<std::vector<double>> values_by_group(const CodedValues& rows, const std::vector<std::size_t>& group_of,
                                                 std::size_t group_count);

// Where the groups take in every row of the value column (no row without a group or a value, the
// two columns in the same rows without labels of their own), the value column's kept order
// (stats::complete_column_order) gives each group's values sorted and the ranks of the groups'
// values pooled group after group, rows in row order, without a sort. `code` is each row's
// category, `group_of` a category's group. None otherwise.
struct PooledOrder {
  std::vector<std::vector<double>> sorted;  // ascending, as detail::sort_ascending sorts
  stats::RankedSample pooled;
};
std::optional<PooledOrder> pooled_order(const Column& groups, const Column& values,
                                        const std::vector<std::ptrdiff_t>& code,
                                        const std::vector<std::size_t>& group_of, std::size_t group_count);

}  // namespace tvx
