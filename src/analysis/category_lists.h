#pragma once
// Shared operations of the ROC, normality and rater-agreement analyses: the category list of a
// column, the text of a category, the Landis-Koch band of a kappa, and rows joined on their labels
// with an optional aligned side column.
#include <optional>
#include <string>
#include <vector>

#include "core/column.h"
#include "core/value.h"

namespace tvx {

// A category's text: the value in its column's own form (an integer column gives "1", a float
// column "1.0"), surrounding blanks trimmed.
std::string category_text(const Value& v);

// The distinct texts in order of first appearance, sorted numerically when every text reads as a
// number, otherwise by character codes.
std::vector<std::string> sorted_categories(const std::vector<std::string>& texts);

// The number a text reads as in full ("2", " 1.5e3"), or none.
std::optional<double> text_number(const std::string& text);

// "not estimable" (NaN), "poor (worse than chance)", "slight", "fair", "moderate", "substantial"
// or "almost perfect", with the bounds 0, 0.21, 0.41, 0.61 and 0.81.
std::string landis_koch(double k);

// Rows of several columns joined on their row labels (by position when every column has the same
// labels), in the first column's order. `side` is aligned to the kept rows and may be missing
// there; `complete` drops rows where a main column is missing (NaN counts as missing).
struct JoinedRows {
  std::vector<std::vector<Value>> values;  // [row][column]
  std::vector<Value> side;                 // one per row when a side column was given
};
JoinedRows join_on_labels(const std::vector<const Column*>& columns, const Column* side = nullptr);

}  // namespace tvx
