/*
 * Turns cells into category texts, sorts and codes them, and pairs the rows of several columns.
 * Rows pair by position when all columns share their labels, otherwise by label text, and the
 * result follows the first column's row order. join_positions finds the row numbers, and
 * join_on_labels reads the values at them and can add a side column. category_codes works on one
 * column and a list of row positions, giving each distinct text a number.
 */
#include "analysis/category_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

#include "stats/aligned_rows.h"

namespace tvx {
namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

bool is_missing(const Value& v) {
  if (std::holds_alternative<Missing>(v)) return true;
  if (const auto* d = std::get_if<double>(&v)) return std::isnan(*d);
  return false;
}

}  // namespace

std::string category_text(const Value& v) { return trimmed(value_to_text(v)); }

// The whole trimmed text must parse: "12" and "1e3" give numbers, while "12 kg" and blank text
// give none.
std::optional<double> text_number(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double x = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return x;
}

std::vector<std::string> sorted_categories(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& raw : texts) {
    std::string t = trimmed(raw);
    // Duplicates are judged after trimming, so "a" and " a" become one category, while "1" and
    // "1.0" stay two.
    if (seen.insert(t).second) out.push_back(std::move(t));
  }
  // One text that is not a number switches the whole list to text order: "10", "9", "2" sort as 2,
  // 9, 10, but with "x" added as 10, 2, 9, x.
  const bool numeric =
      std::all_of(out.begin(), out.end(), [](const std::string& t) { return text_number(t).has_value(); });
  // Stable, so texts of equal value such as "1" and "1.0" keep their order of first appearance.
  if (numeric)
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return *text_number(a) < *text_number(b); });
  else std::sort(out.begin(), out.end());
  return out;
}

std::string landis_koch(double k) {
  // Must come first: NaN fails every comparison below and would end up as "almost perfect".
  if (std::isnan(k)) return "not estimable";
  if (k < 0) return "poor (worse than chance)";
  // Each upper bound is exclusive, so 0.205 is still "slight" and 0.21 is "fair".
  if (k < 0.21) return "slight";
  if (k < 0.41) return "fair";
  if (k < 0.61) return "moderate";
  if (k < 0.81) return "substantial";
  return "almost perfect";
}

namespace {

// Every column's rows by label text, or none when all columns share their labels (rows pair by
// position then); a repeated label cannot pair.
std::vector<std::map<std::string, std::size_t>> label_index(const std::vector<const Column*>& columns, bool& same) {
  same = true;
  for (const Column* c : columns) same = same && stats::same_row_labels(*columns.front(), *c);
  std::vector<std::map<std::string, std::size_t>> index;
  // The index is empty here, so callers must test `same` before looking anything up in it.
  // Repeated labels are accepted in this case, since position decides the pairing.
  if (same) return index;
  for (const Column* c : columns) {
    std::map<std::string, std::size_t> m;
    for (std::size_t i = 0; i < c->size(); ++i)
      if (!m.emplace(value_to_text(c->row_label(i)), i).second)
        throw std::runtime_error("the row labels of '" + c->name() + "' repeat, so its rows cannot be paired");
    index.push_back(std::move(m));
  }
  return index;
}

}  // namespace

// Gives one list of row numbers per column, where rows[j][k] is the row of column j in the k-th
// joined row. Labels a, b, c against c, a give {0, 2} and {1, 0}: b has no partner and drops out.
JoinedPositions join_positions(const std::vector<const Column*>& columns) {
  JoinedPositions out;
  if (columns.empty()) return out;
  bool same = true;
  const auto index = label_index(columns, same);
  const Column& first = *columns.front();
  out.rows.assign(columns.size(), {});
  for (auto& r : out.rows) r.reserve(first.size());
  std::vector<std::size_t> at(columns.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    const std::string label = same ? std::string() : value_to_text(first.row_label(i));
    bool complete = true;
    for (std::size_t j = 0; j < columns.size() && complete; ++j) {
      std::size_t r = i;
      if (!same) {
        const auto it = index[j].find(label);
        if (it == index[j].end()) {
          complete = false;
          break;
        }
        r = it->second;
      }
      // A missing cell in one column drops the row for all of them.
      if (columns[j]->is_na(r)) complete = false;
      at[j] = r;
    }
    if (!complete) continue;
    // Appended only once every column has matched, which keeps the lists equally long.
    for (std::size_t j = 0; j < columns.size(); ++j) out.rows[j].push_back(at[j]);
  }
  return out;
}

JoinedRows join_on_labels(const std::vector<const Column*>& columns, const Column* side) {
  JoinedRows out;
  if (columns.empty()) return out;
  std::vector<const Column*> all = columns;
  if (side) all.push_back(side);
  bool same = true;
  // Checks every label, the side column's too, before any row is read.
  const auto index = label_index(all, same);
  // Joins without the side column, so a row whose side value is missing or unmatched stays in,
  // with Missing beside it.
  const JoinedPositions joined = join_positions(columns);
  const Column& first = *columns.front();
  out.values.reserve(joined.size());
  for (std::size_t k = 0; k < joined.size(); ++k) {
    std::vector<Value> row;
    row.reserve(columns.size());
    for (std::size_t j = 0; j < columns.size(); ++j) row.push_back(columns[j]->value(joined.rows[j][k]));
    out.values.push_back(std::move(row));
    if (side) {
      // The side value is looked up through the first column's row, whose label stands for the
      // joined row.
      const std::size_t i = joined.rows[0][k];
      Value g = Missing{};
      if (same) {
        g = side->value(i);
      } else if (const auto it = index.back().find(value_to_text(first.row_label(i))); it != index.back().end()) {
        g = side->value(it->second);
      }
      // A NaN becomes Missing, so that callers meet a single form of "no value".
      if (is_missing(g)) g = Missing{};
      out.side.push_back(std::move(g));
    }
  }
  return out;
}

// Codes count up from 0 in order of first appearance and index `texts`. A short list of cells
// already seen spares repeated calls of text_of.
CategoryCodes category_codes(const Column& column, const std::vector<std::size_t>& positions,
                             std::string (*text_of)(const Value&)) {
  CategoryCodes out;
  out.codes.resize(positions.size());
  // Distinct cells seen so far with their codes; a float keeps its sign bit apart (-0.0 and 0.0
  // read differently). Past a few dozen distinct cells the texts themselves are looked up.
  constexpr std::size_t kDistinctCells = 32;
  std::vector<std::pair<Value, std::uint32_t>> cells;
  std::map<std::string, std::uint32_t> by_text;
  const auto same_cell = [](const Value& a, const Value& b) {
    // The kinds must match first, because the std::get on b below would throw on another kind.
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<double>(&a))
      return std::signbit(*x) == std::signbit(std::get<double>(b)) && *x == std::get<double>(b);
    return a == b;
  };
  const auto code_of_text = [&](std::string text) {
    // The candidate code is the current size of `texts`, so a newly added text lands at exactly
    // that index; a known text keeps its old code.
    const auto [it, added] = by_text.emplace(std::move(text), static_cast<std::uint32_t>(out.texts.size()));
    if (added) out.texts.push_back(it->first);
    return it->second;
  };
  std::size_t last = 0;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    Value v = column.value(positions[k]);
    // Tries the cell matched last first, so a run of equal values costs one comparison each.
    if (!cells.empty() && same_cell(cells[last].first, v)) {
      out.codes[k] = cells[last].second;
      continue;
    }
    bool found = false;
    for (std::size_t c = 0; c < cells.size() && !found; ++c)
      if (same_cell(cells[c].first, v)) {
        out.codes[k] = cells[c].second;
        last = c;
        found = true;
      }
    if (found) continue;
    // Cells that differ but read alike, such as "a" and "a " under category_text, meet here and
    // share one code.
    const std::uint32_t code = code_of_text(text_of(v));
    out.codes[k] = code;
    // Once the list is full, a new cell is still coded through its text but not remembered, which
    // bounds the scan above.
    if (cells.size() < kDistinctCells) {
      cells.emplace_back(std::move(v), code);
      last = cells.size() - 1;
    }
  }
  return out;
}

}  // namespace tvx
