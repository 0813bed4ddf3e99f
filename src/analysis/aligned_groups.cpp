#include "analysis/aligned_groups.h"

#include <cmath>
#include <map>

#include "analysis/analysis_outcome.h"
#include "stats/aligned_rows.h"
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
  if (stats::same_row_labels(groups, values)) {
    for (std::size_t i = 0; i < groups.size(); ++i) out[i] = numeric_cell(values, i);
    return out;
  }
  std::map<Value, std::size_t, stats::detail::ValueLess> index;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!index.emplace(values.row_label(i), i).second)
      throw AnalysisInputError("The row labels of '" + values.name() +
                               "' are not unique; the columns cannot be aligned.");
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
  for (std::size_t i = 0; i < code.size(); ++i)
    if (code[i] >= 0 && !std::isnan(rows.value[i])) out[group_of[static_cast<std::size_t>(code[i])]].push_back(rows.value[i]);
  return out;
}

}  // namespace tvx
