/*
 * Keeps labels and columns in two parallel vectors, so both must grow and change together; the
 * checks here throw before anything is altered.
 */
#include "core/table.h"

#include <stdexcept>

namespace tvx {

void Table::add_column(std::string label, Column column) {
  // The first column fixes the row count that later ones must match.
  if (!columns_.empty() && column.size() != rows())
    throw std::invalid_argument("Table::add_column: column '" + label + "' has " + std::to_string(column.size()) +
                                " rows, the table " + std::to_string(rows()));
  // A row count of 0 counts as not set, so the first column may then have any length.
  if (columns_.empty() && row_count_ && column.size() != row_count_)
    throw std::invalid_argument("Table::add_column: column '" + label + "' does not fit the row count");
  column_labels_.push_back(std::move(label));
  columns_.push_back(std::move(column));
}

const Column* Table::find(const std::string& label) const {
  for (std::size_t j = 0; j < column_labels_.size(); ++j)
    if (column_labels_[j] == label) return &columns_[j];
  return nullptr;
}

void Table::set_column_labels(std::vector<std::string> labels) {
  if (labels.size() != columns_.size())
    throw std::invalid_argument("Table::set_column_labels: one label per column expected");
  column_labels_ = std::move(labels);
}

Value Table::row_label(std::size_t i) const {
  // Without row labels a row is named by its position, from 0.
  if (row_labels_) return row_labels_->value(i);
  return static_cast<std::int64_t>(i);
}

bool operator==(const Table& a, const Table& b) {
  // Compares rows(), not row_count_, which has no effect once there are columns.
  if (a.column_labels_ != b.column_labels_ || a.columns_ != b.columns_ || a.rows() != b.rows()) return false;
  if (static_cast<bool>(a.row_labels_) != static_cast<bool>(b.row_labels_)) return false;
  if (a.row_labels_ && !(*a.row_labels_ == *b.row_labels_)) return false;
  return a.attrs_ == b.attrs_;
}

}  // namespace tvx
