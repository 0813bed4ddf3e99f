#pragma once
// Pieces shared by the designs with several factors: the formula-safe forms of variable names,
// the complete rows of factor columns and an outcome matched on their row labels, and the cell
// statistics rows of the group means.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/column.h"
#include "figures/result_shapes.h"

namespace tvx {

// Which rules turn a name into its formula-safe form.
enum class FormulaNameRules {
  // Every character other than a letter, digit or underscore becomes "_" (a multi-byte
  // character is one "_"), runs of "_" become one, leading and trailing "_" go, a name that then
  // starts with a digit gets "var_" in front, and a reserved word of the model formulas gets
  // "_var" after it.
  Full,
  // The same without the reserved-word rule.
  NoReservedWords,
  // Only the first rule: each character outside letters, digits and "_" becomes "_".
  CharactersOnly,
};
std::string formula_safe_name(std::string_view name, FormulaNameRules rules);

// The rows where every factor and the outcome have a value: factors as texts, the outcome as a
// number (a text cell of the outcome counts as missing). Columns are matched on their row labels,
// in the row order of the first factor; a column whose labels are not unique where matching is
// needed raises AnalysisInputError.
struct FactorFrame {
  std::vector<std::vector<std::string>> factors;  // [factor][row]
  std::vector<double> outcome;
  std::size_t rows() const { return outcome.size(); }
};
FactorFrame complete_factor_rows(const std::vector<const Column*>& factors, const Column& outcome);

// The distinct values in order of first appearance.
std::vector<std::string> first_appearance(const std::vector<std::string>& values);

// The cell row of the group means: n, mean, sd (n - 1, NaN for one value), se (0 for one value)
// and the t interval of the mean.
CellStat mean_cell(std::string first, std::string second, const std::vector<double>& x);

// Sorted ascending by all fields in order.
void sort_cells(std::vector<CellStat>& rows);

}  // namespace tvx
