#pragma once
// The rows of a model's table: several columns joined on their row labels, complete rows only.
#include <vector>

#include "core/column.h"
#include "core/value.h"

namespace tvx::stats {

bool is_number_value(const Value& v);  // integers, floats and booleans
double number_of(const Value& v);      // NaN for anything else

// The two columns have the same row labels in the same order (and so pair by position).
bool same_row_labels(const Column& a, const Column& b);

// rows[r][j]: the value of column j in joined row r, for the rows where every column holds a
// value (a NaN counts as missing; with `drop_infinite`, an infinite number too). Columns with the
// same row labels pair by position, others by label, in order of first appearance. Throws
// std::runtime_error naming the column when its labels repeat and the columns cannot be aligned.
std::vector<std::vector<Value>> complete_value_rows(const std::vector<const Column*>& columns,
                                                    bool drop_infinite = false);

}  // namespace tvx::stats
