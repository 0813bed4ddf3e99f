#pragma once
// The CSV reader's columns as they are read.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/column.h"
#include "core/csv_cells.h"

namespace tvx::csv_detail {

// One column being read: typed storage that widens as values arrive (Int -> Float, anything ->
// Text). A column that turns into text after numbers or booleans needs the earlier cells as
// written: those rows are fetched in a second pass (`rewind_rows`), so numbers never keep a copy
// of their text.
struct ColumnBuilder {
  enum class Kind : std::uint8_t { Empty, Int, Float, Bool, Text };
  Kind kind = Kind::Empty;
  std::vector<std::int64_t> ints;
  std::vector<double> floats;
  std::vector<std::uint8_t> bools;
  std::vector<std::string> texts;
  std::vector<std::uint8_t> miss;  // empty until the first missing cell after a value
  // The rows read as missing from "None", "NULL" or "null" (with the word's index in kTextWords):
  // they take their word back if the column ends as text.
  std::vector<std::pair<std::size_t, std::uint8_t>> text_words;
  std::size_t missing_words = 0;  // cells read as missing from another word of the missing list
  std::size_t rows = 0;
  std::size_t rewind_rows = 0;
  std::size_t reserve = 0;
  bool comma_numbers = false;  // some value had a decimal comma
  bool dot_numbers = false;    // some value had a decimal point or an exponent

  void set_reserve(std::size_t n);

  void add_missing() {
    if (kind != Kind::Empty) {
      if (miss.empty()) miss.assign(rows, 0);
      miss.push_back(1);
      switch (kind) {
        case Kind::Int: ints.push_back(0); break;
        case Kind::Float: floats.push_back(std::numeric_limits<double>::quiet_NaN()); break;
        case Kind::Bool: bools.push_back(0); break;
        case Kind::Text: texts.emplace_back(); break;
        case Kind::Empty: break;
      }
    }
    ++rows;
  }

  // A cell that missing_text() does not call a value.
  void add_missing_text(MissingText m, std::string_view v);

  // The cells the finished column holds as missing that were written as a word.
  std::size_t words_read_as_missing() const { return missing_words + (kind == Kind::Text ? 0 : text_words.size()); }

  void begin(Kind k);

  // Empty again, keeping the storage for the next chunk.
  void reset();

  void widen_to_float();

  // Takes the kind `target`, which is this kind joined with others. True when the cells read so
  // far must be given as written (rewind_rows is then set).
  bool convert_to(Kind target);

  // Appends the rows of `c`, a column of the same kind (its texts are moved). The values are
  // copied into the reserved room as they are, with no pass that clears it first.
  void append(ColumnBuilder& c);

  void to_text();

  void push_valid() {
    if (!miss.empty()) miss.push_back(0);
    ++rows;
  }

  bool note_form(NumberForm f, bool decimal_comma, std::string_view v) {
    if (!decimal_comma) return true;
    if (f == NumberForm::DecimalComma) comma_numbers = true;
    else if (v.find_first_of(".eE") != std::string_view::npos) dot_numbers = true;
    // A column mixing "1,5" and "1.5" is not a column of decimal-comma numbers.
    return !(comma_numbers && dot_numbers);
  }

  // Whether add_number() takes a plain number of form `f`: integers go into number columns,
  // decimals into decimal columns (not after a decimal comma when commas are decimal marks).
  bool accepts(FastNumber f, bool decimal_comma) const {
    switch (f) {
      case FastNumber::Int: return kind == Kind::Int || kind == Kind::Float;
      case FastNumber::Float: return kind == Kind::Float && !(decimal_comma && comma_numbers);
      case FastNumber::Other: return false;
    }
    return false;
  }

  // A plain number that accepts() takes.
  void add_number(FastNumber f, std::int64_t i, double x, bool decimal_comma) {
    if (f == FastNumber::Int) {
      if (kind == Kind::Int) ints.push_back(i);
      else floats.push_back(static_cast<double>(i));
    } else {
      if (decimal_comma) dot_numbers = true;
      floats.push_back(x);
    }
    push_valid();
  }

  void add(std::string_view v, bool decimal_comma) {
    // A text column takes every cell as written.
    if (kind == Kind::Text) {
      texts.emplace_back(v);
      push_valid();
      return;
    }
    std::int64_t i = 0;
    double x = 0;
    // Plain integers and decimals, the bulk of a numeric file, take the fast road.
    const FastNumber f = fast_number(v, i, x);
    if (accepts(f, decimal_comma)) add_number(f, i, x, decimal_comma);
    else add_general(v, decimal_comma);
  }

  void add_general(std::string_view v, bool decimal_comma);

  Column finish();
};

}  // namespace tvx::csv_detail
