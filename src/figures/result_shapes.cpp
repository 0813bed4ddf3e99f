/*
 * Turns a generic table into labelled counts and sums them by row or as a whole; an empty table
 * gives a grand total of 0.
 */
#include "figures/result_shapes.h"

#include <stdexcept>

namespace tvx {

double ContingencyTable::row_total(std::size_t r) const {
  double t = 0;
  // A row index out of range throws std::out_of_range.
  for (double v : counts.at(r)) t += v;
  return t;
}

double ContingencyTable::grand_total() const {
  double t = 0;
  for (std::size_t r = 0; r < counts.size(); ++r) t += row_total(r);
  return t;
}

ContingencyTable contingency_from_table(const Table& table) {
  ContingencyTable ct;
  ct.column_labels = table.column_labels();
  for (std::size_t i = 0; i < table.rows(); ++i) ct.row_labels.push_back(value_to_text(table.row_label(i)));
  // Filling with zeros first lets the loop below simply skip missing cells.
  ct.counts.assign(table.rows(), std::vector<double>(table.cols(), 0.0));
  for (std::size_t j = 0; j < table.cols(); ++j) {
    const Column& col = table.column(j);
    if (!col.is_numeric_kind())
      throw std::invalid_argument("contingency table: column '" + ct.column_labels.at(j) + "' holds no counts");
    for (std::size_t i = 0; i < table.rows(); ++i)
      if (!col.is_na(i)) ct.counts[i][j] = col.as_double(i);
  }
  return ct;
}

}  // namespace tvx
