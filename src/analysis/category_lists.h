#pragma once
// Shared operations of the ROC, normality and rater-agreement analyses: the category list of a
// column, the text of a category, the Landis-Koch band of a kappa, and rows joined on their labels
// with an optional aligned side column.
#include <cstdint>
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

// The same join as row positions rather than values, for callers that read the columns' storage:
// rows[k][j] is the position in column j of the k-th kept row (a missing or NaN cell drops it).
struct JoinedPositions {
  std::vector<std::vector<std::size_t>> rows;  // [column][kept row]
  std::size_t size() const { return rows.empty() ? 0 : rows.front().size(); }
};
JoinedPositions join_positions(const std::vector<const Column*>& columns);

// The cells of a column at some of its positions as codes into their distinct texts (`text_of`
// maps a cell to its text; cells with the same text share a code), codes in order of first
// appearance. Each distinct cell's text is made once, so a million rows of a few categories cost
// no million texts.
struct CategoryCodes {
  std::vector<std::string> texts;
  std::vector<std::uint32_t> codes;  // one per position
};
CategoryCodes category_codes(const Column& column, const std::vector<std::size_t>& positions,
                             std::string (*text_of)(const Value&));

}  // namespace tvx
