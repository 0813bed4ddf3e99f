#pragma once
// A grouping column and a value column joined on their row labels, the way the k-group tests and
// their post-hoc recomputations read them.
#include <cstddef>
#include <limits>
#include <vector>

#include "core/column.h"
#include "core/value.h"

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

}  // namespace tvx
