/*
 * Pairs each row of a grouping column with the value at the same row label, then splits the values
 * into groups. The label join sits in one helper that serves both the per-cell and the coded form,
 * and the coded form feeds the split by group. Building the pooled order is a separate path that
 * skips the join and reuses the value column's existing order, giving nothing when its conditions
 * fail.
 */
#include "analysis/aligned_groups.h"

#include <cmath>
#include <map>

#include "analysis/analysis_outcome.h"
#include "stats/aligned_rows.h"
#include "stats/column_order.h"
#include "stats/detail/value_order.h"

namespace tvx {

double numeric_cell(const Column& c, std::size_t i) {
  if (c.is_na(i)) return std::numeric_limits<double>::quiet_NaN();
  return c.as_double(i);
}

namespace {

// The value at the label of each row of `groups`: NaN where `values` has no such label.
std::vector<double> values_on_labels(const Column& groups, const Column& values) {
  std::vector<double> out(groups.size(), std::numeric_limits<double>::quiet_NaN());
  // Pairing by position comes first, so labels that repeat identically in both columns do not
  // reach the uniqueness check below.
  if (stats::same_row_labels(groups, values)) {
    for (std::size_t i = 0; i < groups.size(); ++i) out[i] = numeric_cell(values, i);
    return out;
  }
  std::map<Value, std::size_t, stats::detail::ValueLess> index;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!index.emplace(values.row_label(i), i).second)
      throw AnalysisInputError("The row labels of '" + values.name() +
                               "' are not unique; the columns cannot be aligned.");
  // A label repeated in `groups` is fine here: each such row looks up the same value.
  for (std::size_t i = 0; i < groups.size(); ++i)
    if (auto it = index.find(groups.row_label(i)); it != index.end()) out[i] = numeric_cell(values, it->second);
  return out;
}

}  // namespace

std::vector<GroupedValue> align_on_labels(const Column& groups, const Column& values) {
  const std::vector<double> at = values_on_labels(groups, values);
  std::vector<GroupedValue> rows(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (!groups.is_na(i)) rows[i].group = groups.value(i);
    rows[i].value = at[i];
  }
  return rows;
}

CodedValues coded_on_labels(const Column& groups, const Column& values) {
  return {figdata::row_categories(groups), values_on_labels(groups, values)};
}

std::vector<std::vector<double>> values_by_group(const CodedValues& rows, const std::vector<std::size_t>& group_of,
                                                 std::size_t group_count) {
  std::vector<std::vector<double>> out(group_count);
  const std::vector<std::ptrdiff_t>& code = rows.categories->code;
  // The sign test must come before the cast, which would turn -1 into a huge index.
  for (std::size_t i = 0; i < code.size(); ++i)
    if (code[i] >= 0 && !std::isnan(rows.value[i]))
      out[group_of[static_cast<std::size_t>(code[i])]].push_back(rows.value[i]);
  return out;
}

std::optional<PooledOrder> pooled_order(const Column& groups, const Column& values,
                                        const std::vector<std::ptrdiff_t>& code,
                                        const std::vector<std::size_t>& group_of, std::size_t group_count) {
  if (groups.row_labels() || values.row_labels() || groups.size() != values.size() || code.size() != values.size())
    return std::nullopt;
  for (std::ptrdiff_t c : code)
    if (c < 0) return std::nullopt;
  const auto order = stats::complete_column_order(values);
  if (!order) return std::nullopt;
  const auto group = [&](std::size_t row) { return group_of[static_cast<std::size_t>(code[row])]; };
  PooledOrder out;
  out.sorted.resize(group_count);
  // Visiting rows in ascending value order leaves each group sorted: values 5, 1, 3 in groups 0,
  // 1, 0 give {3, 5} and {1}.
  for (std::uint32_t row : order->ascending) out.sorted[group(row)].push_back(values.as_double(row));
  std::vector<std::size_t> at(group_count, 0);
  // Each group's first slot follows the previous group's last; sizes 2 and 1 give starts 0 and 2.
  for (std::size_t g = 1; g < group_count; ++g) at[g] = at[g - 1] + out.sorted[g - 1].size();
  out.pooled.ranks.resize(values.size());
  // Row order matters within a group: ranks 3, 1, 2 in groups 0, 1, 0 become 3, 2, 1.
  for (std::size_t row = 0; row < values.size(); ++row) out.pooled.ranks[at[group(row)]++] = order->ranked.ranks[row];
  out.pooled.tie_term = order->ranked.tie_term;
  out.pooled.tied = order->ranked.tied;
  return out;
}

}  // namespace tvx
