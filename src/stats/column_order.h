#pragma once
// A measurement column's ascending order and ranks, worked out once and kept with the column
// (Column::memo): the rank tests and the Spearman correlations of one variable against each of
// the others read the same, where their sample is the whole column.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/column.h"
#include "stats/ranks.h"

namespace tvx::stats {

struct ColumnOrder {
  std::vector<std::uint32_t> ascending;  // detail::ascending_positions of the cells as numbers
  RankedSample ranked;                   // ranked_sample of them
};

// The order of a numeric column (Int, Float, Bool) none of whose cells is missing or NaN; none
// for any other column, whose samples leave cells out.
std::shared_ptr<const ColumnOrder> complete_column_order(const Column& c);

}  // namespace tvx::stats
