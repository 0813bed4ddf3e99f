#pragma once
// A table of typed columns sharing one set of row labels: loaded data files and result tables.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/column.h"

namespace tvx {

class Table {
 public:
  Table() = default;

  std::size_t rows() const { return columns_.empty() ? row_count_ : columns_.front().size(); }
  std::size_t cols() const { return columns_.size(); }

  // Appends a column; every column must have the table's row count.
  void add_column(std::string label, Column column);
  const Column& column(std::size_t j) const { return columns_.at(j); }
  Column& column(std::size_t j) { return columns_.at(j); }
  const std::vector<Column>& columns() const { return columns_; }
  // The first column with that label, or none.
  const Column* find(const std::string& label) const;

  const std::vector<std::string>& column_labels() const { return column_labels_; }
  void set_column_labels(std::vector<std::string> labels);

  const RowLabels& row_labels() const { return row_labels_; }
  void set_row_labels(RowLabels labels) { row_labels_ = std::move(labels); }
  Value row_label(std::size_t i) const;
  // For a table with no columns yet (shape only).
  void set_row_count(std::size_t n) { row_count_ = n; }

  // The cell at row i, column j.
  Value cell(std::size_t i, std::size_t j) const { return columns_.at(j).value(i); }

  // Free-form attributes (titles, notes) kept with the table and in project files.
  std::map<std::string, Value>& attrs() { return attrs_; }
  const std::map<std::string, Value>& attrs() const { return attrs_; }

  friend bool operator==(const Table& a, const Table& b);

 private:
  std::vector<std::string> column_labels_;
  std::vector<Column> columns_;
  RowLabels row_labels_;
  std::size_t row_count_ = 0;
  std::map<std::string, Value> attrs_;
};

}  // namespace tvx
