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

std::vector<GroupedValue> align_on_labels(const Column& groups, const Column& values) {
  std::vector<GroupedValue> rows(groups.size());
  const bool same = stats::same_row_labels(groups, values);
  std::map<Value, std::size_t, stats::detail::ValueLess> index;
  if (!same) {
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!index.emplace(values.row_label(i), i).second)
        throw AnalysisInputError("The row labels of '" + values.name() +
                                 "' are not unique; the columns cannot be aligned.");
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (!groups.is_na(i)) rows[i].group = groups.value(i);
    if (same) {
      rows[i].value = numeric_cell(values, i);
    } else if (auto it = index.find(groups.row_label(i)); it != index.end()) {
      rows[i].value = numeric_cell(values, it->second);
    }
  }
  return rows;
}

}  // namespace tvx
