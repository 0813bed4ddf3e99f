#pragma once
// A typed column: contiguous storage per kind, a missing mask kept apart from NaN, and row labels.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/column_memo.h"
#include "core/value.h"

namespace tvx {

class Column;
// Row labels are a column themselves (usually Int); a null pointer means the range 0..n-1.
using RowLabels = std::shared_ptr<const Column>;

class Column {
 public:
  Column() = default;
  explicit Column(ValueKind kind) : kind_(kind) {}

  // Builders. `missing` is empty (no missing cell) or one flag per value (1 = missing).
  static Column ints(std::vector<std::int64_t> v, std::vector<std::uint8_t> missing = {});
  static Column floats(std::vector<double> v, std::vector<std::uint8_t> missing = {});
  static Column bools(std::vector<std::uint8_t> v, std::vector<std::uint8_t> missing = {});
  static Column texts(std::vector<std::string> v, std::vector<std::uint8_t> missing = {});
  static Column dates(std::vector<std::int64_t> days, std::vector<std::uint8_t> missing = {});
  static Column datetimes(std::vector<std::int64_t> micros, std::vector<std::uint8_t> missing = {});
  static Column mixed(std::vector<Value> v);
  // A column of the given kind from generic values; values of other kinds make it Mixed.
  static Column from_values(const std::vector<Value>& values);

  ValueKind kind() const { return kind_; }
  // Inline: loops over the cells call these once a row.
  std::size_t size() const {
    switch (kind_) {
      case ValueKind::Int:
      case ValueKind::Date:
      case ValueKind::DateTime: return i64_.size();
      case ValueKind::Float: return f64_.size();
      case ValueKind::Bool: return b8_.size();
      case ValueKind::Text: return str_.size();
      case ValueKind::Mixed: return mixed_.size();
    }
    return 0;
  }
  bool empty() const { return size() == 0; }

  // A stored missing cell (not NaN).
  bool is_null(std::size_t i) const;
  // Missing or NaN: what counts and statistics skip.
  bool is_na(std::size_t i) const {
    if (kind_ == ValueKind::Mixed) return tvx::is_na(mixed_[i]);
    if (!null_.empty() && null_[i]) return true;
    return kind_ == ValueKind::Float && std::isnan(f64_[i]);
  }
  std::size_t count_valid() const;
  // Whether some cell counts (stops at the first).
  bool has_valid() const;
  bool has_nulls() const;

  Value value(std::size_t i) const;
  // Numeric view of a cell: Int, Float, Bool (0/1), Date (days), DateTime (micros); NaN when
  // missing, for text and for a mixed cell that is not numeric.
  double as_double(std::size_t i) const;
  bool is_numeric_kind() const {
    return kind_ == ValueKind::Int || kind_ == ValueKind::Float || kind_ == ValueKind::Bool;
  }

  // Raw storage, valid for the matching kinds only.
  const std::vector<std::int64_t>& int_data() const { return i64_; }  // Int, Date, DateTime
  const std::vector<double>& float_data() const { return f64_; }
  const std::vector<std::uint8_t>& bool_data() const { return b8_; }
  const std::vector<std::string>& text_data() const { return str_; }
  const std::vector<Value>& mixed_data() const { return mixed_; }
  const std::vector<std::uint8_t>& null_mask() const { return null_; }

  // Non-missing values as doubles, in row order.
  std::vector<double> valid_doubles() const;

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  const RowLabels& row_labels() const { return labels_; }
  void set_row_labels(RowLabels labels) { labels_ = std::move(labels); }
  // The label of row i: the stored label, or i itself.
  Value row_label(std::size_t i) const;

  // A new column with the rows whose flag is set, labels kept.
  Column filter(const std::vector<std::uint8_t>& keep) const;
  // A new column holding rows [begin, begin + n).
  Column slice(std::size_t begin, std::size_t n) const;

  // What readers work out from the cells, kept with the column (column_memo.h).
  const ColumnMemo& memo() const { return memo_; }

  friend bool operator==(const Column& a, const Column& b);

 private:
  ValueKind kind_ = ValueKind::Float;
  std::vector<std::int64_t> i64_;
  std::vector<double> f64_;
  std::vector<std::uint8_t> b8_;
  std::vector<std::string> str_;
  std::vector<Value> mixed_;
  std::vector<std::uint8_t> null_;
  std::string name_;
  RowLabels labels_;
  ColumnMemo memo_;
};

}  // namespace tvx
