/*
 * Joins several columns into one table of complete rows. The table is filled first, by position
 * when every column carries the labels of the first and otherwise through a map from label to row,
 * and incomplete rows are dropped in one pass at the end. The numeric helpers agree with each
 * other: a value that is_number_value rejects comes out of number_of as NaN.
 */
#include "stats/aligned_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "stats/detail/value_order.h"

namespace tvx::stats {

bool same_row_labels(const Column& a, const Column& b) {
  if (a.size() != b.size()) return false;
  if (a.row_labels() == b.row_labels()) return true;
  // Lists that differ under == get a second look through compare_values, whose verdict on each
  // pair of labels is final.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (detail::compare_values(a.row_label(i), b.row_label(i)) != 0) return false;
  return true;
}

bool is_number_value(const Value& v) {
  return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v) ||
         std::holds_alternative<bool>(v);
}

double number_of(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  return std::numeric_limits<double>::quiet_NaN();
}

std::vector<std::vector<Value>> complete_value_rows(const std::vector<const Column*>& columns, bool drop_infinite) {
  std::vector<std::vector<Value>> table;
  if (columns.empty()) return table;
  const std::size_t m = columns.size();
  // Repeated labels do no harm on this path, since rows pair by index and no label is looked up.
  const bool positional =
      std::all_of(columns.begin(), columns.end(), [&](const Column* c) { return same_row_labels(*columns[0], *c); });
  if (positional) {
    table.assign(columns[0]->size(), std::vector<Value>(m));
    for (std::size_t j = 0; j < m; ++j)
      for (std::size_t r = 0; r < table.size(); ++r) table[r][j] = columns[j]->value(r);
  } else {
    std::map<Value, std::size_t, detail::ValueLess> row_of;
    for (const Column* c : columns) {
      // A fresh set for each column: a label may recur across columns, but not within one.
      std::set<Value, detail::ValueLess> seen;
      for (std::size_t i = 0; i < c->size(); ++i) {
        const Value label = c->row_label(i);
        if (!seen.insert(label).second)
          throw std::runtime_error("The row labels of '" + c->name() +
                                   "' are not unique; the columns cannot be aligned.");
        // A new label gets the index of the row appended right after it, so map and table grow in
        // step. Labels a, b in one column and b, c in the next give rows a=0, b=1, c=2.
        if (row_of.emplace(label, table.size()).second) table.emplace_back(m, Value(Missing{}));
      }
    }
    // at() finds every label, because the pass above entered them all. Cells no column fills stay
    // Missing, so in the a, b / b, c example only row b survives the filter below.
    for (std::size_t j = 0; j < m; ++j)
      for (std::size_t i = 0; i < columns[j]->size(); ++i)
        table[row_of.at(columns[j]->row_label(i))][j] = columns[j]->value(i);
  }
  const auto missing = [drop_infinite](const Value& v) {
    if (is_na(v)) return true;
    const auto* d = std::get_if<double>(&v);
    return drop_infinite && d && !std::isfinite(*d);
  };
  std::erase_if(table, [&](const auto& row) { return std::any_of(row.begin(), row.end(), missing); });
  return table;
}

}  // namespace tvx::stats
