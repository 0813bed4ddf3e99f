#pragma once
// The summary shapes that analyses keep and the result figures read: a table of counts of two
// categorical variables and the group statistics rows.
#include <cstdint>
#include <string>
#include <vector>

#include "core/table.h"
#include "core/value.h"

namespace tvx {

// Counts of two categorical variables: rows are the first variable's categories, columns the
// second's, both in the order the table holds them. counts[r][c].
struct ContingencyTable {
  std::vector<std::string> row_labels;
  std::vector<std::string> column_labels;
  std::vector<std::vector<double>> counts;

  double row_total(std::size_t r) const;
  double grand_total() const;
};

// Reads a count table kept as a Table: row labels are the first variable's categories, column
// labels the second's; missing cells count as 0. Throws std::invalid_argument for a column that
// is not numeric.
ContingencyTable contingency_from_table(const Table& table);

// One row of group statistics: the group label, n, mean, standard deviation, standard error and
// the bounds of the 95 % interval of the mean.
struct GroupStat {
  std::string group;
  std::int64_t n = 0;
  double mean = 0, sd = 0, se = 0, lower = 0, upper = 0;
};

// One cell of a two-factor design: the two keys (the levels of factor A and B, or for the
// multivariate designs the factor name and its level), n, the centre (the mean, or the median for
// rank-based designs), standard deviation, standard error and the interval bounds.
struct CellStat {
  Value first;
  Value second;
  std::int64_t n = 0;
  double mean = 0, sd = 0, se = 0, lower = 0, upper = 0;
};

}  // namespace tvx
