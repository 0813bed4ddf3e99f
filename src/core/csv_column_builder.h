#pragma once
// The CSV reader's columns as they are read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "core/column.h"
#include "core/csv_cells.h"

namespace tvx::csv_detail {

// Large number columns are written once from front to back; on Linux, huge pages cut the cost of
// first touching them (page faults took a fifth of the time of a 100 MB numeric file).
inline void advise_huge_pages(const void* p, std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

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

  void set_reserve(std::size_t n) {
    reserve = n;
    switch (kind) {
      case Kind::Int:
        ints.reserve(n);
        advise_huge_pages(ints.data(), ints.capacity() * sizeof(std::int64_t));
        break;
      case Kind::Float:
        floats.reserve(n);
        advise_huge_pages(floats.data(), floats.capacity() * sizeof(double));
        break;
      case Kind::Bool: bools.reserve(n); break;
      case Kind::Text: texts.reserve(n); break;
      default: break;
    }
    if (!miss.empty()) miss.reserve(n);
  }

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
  void add_missing_text(MissingText m, std::string_view v) {
    if (m == MissingText::Word) ++missing_words;
    else if (m == MissingText::TextWord) text_words.emplace_back(rows, text_word_index(v));
    add_missing();
  }

  // The cells the finished column holds as missing that were written as a word.
  std::size_t words_read_as_missing() const { return missing_words + (kind == Kind::Text ? 0 : text_words.size()); }

  void begin(Kind k) {
    // Every earlier row was missing.
    kind = k;
    if (rows > 0) miss.assign(rows, 1);
    if (!miss.empty() && reserve > miss.size()) miss.reserve(reserve);
    switch (k) {
      case Kind::Int:
        ints.reserve(reserve);
        advise_huge_pages(ints.data(), ints.capacity() * sizeof(std::int64_t));
        ints.resize(rows, 0);
        break;
      case Kind::Float:
        floats.reserve(reserve);
        advise_huge_pages(floats.data(), floats.capacity() * sizeof(double));
        floats.resize(rows, std::numeric_limits<double>::quiet_NaN());
        break;
      case Kind::Bool:
        bools.reserve(reserve);
        bools.resize(rows, 0);
        break;
      case Kind::Text:
        texts.reserve(reserve);
        texts.resize(rows);
        break;
      case Kind::Empty: break;
    }
  }

  // Empty again, keeping the storage for the next chunk.
  void reset() {
    kind = Kind::Empty;
    ints.clear();
    floats.clear();
    bools.clear();
    texts.clear();
    miss.clear();
    text_words.clear();
    missing_words = 0;
    rows = rewind_rows = 0;
    comma_numbers = dot_numbers = false;
  }

  void widen_to_float() {
    floats.reserve(std::max(reserve, ints.size() + 1));
    advise_huge_pages(floats.data(), floats.capacity() * sizeof(double));
    floats.assign(ints.begin(), ints.end());
    for (std::size_t r = 0; r < miss.size(); ++r)
      if (miss[r]) floats[r] = std::numeric_limits<double>::quiet_NaN();
    ints = {};
    kind = Kind::Float;
  }

  // Takes the kind `target`, which is this kind joined with others. True when the cells read so
  // far must be given as written (rewind_rows is then set).
  bool convert_to(Kind target) {
    if (kind == target || target == Kind::Empty) return false;
    if (kind == Kind::Empty) {
      begin(target);
      return false;
    }
    if (kind == Kind::Int && target == Kind::Float) {
      widen_to_float();
      return false;
    }
    to_text();
    return true;
  }

  // Appends the rows of `c`, a column of the same kind (its texts are moved). The values are
  // copied into the reserved room as they are, with no pass that clears it first.
  void append(ColumnBuilder& c) {
    for (const auto& [r, w] : c.text_words) text_words.emplace_back(rows + r, w);
    missing_words += c.missing_words;
    if (kind != Kind::Empty && c.rows > 0) {
      if (!c.miss.empty() || !miss.empty()) {
        if (miss.empty()) {
          miss.reserve(std::max(reserve, rows + c.rows));
          miss.assign(rows, 0);
        }
        if (c.miss.empty()) miss.insert(miss.end(), c.rows, 0);
        else miss.insert(miss.end(), c.miss.begin(), c.miss.end());
      }
      switch (kind) {
        case Kind::Int: ints.insert(ints.end(), c.ints.begin(), c.ints.end()); break;
        case Kind::Float: floats.insert(floats.end(), c.floats.begin(), c.floats.end()); break;
        case Kind::Bool: bools.insert(bools.end(), c.bools.begin(), c.bools.end()); break;
        case Kind::Text:
          texts.insert(texts.end(), std::make_move_iterator(c.texts.begin()), std::make_move_iterator(c.texts.end()));
          break;
        case Kind::Empty: break;
      }
    }
    rows += c.rows;
  }

  void to_text() {
    if (kind != Kind::Empty) rewind_rows = rows;
    ints = {};
    floats = {};
    bools = {};
    texts.reserve(std::max(reserve, rows + 1));
    texts.resize(rows);
    kind = Kind::Text;
  }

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
    std::int64_t i = 0;
    double x = 0;
    // Plain integers and decimals, the bulk of a numeric file, take the fast road.
    const FastNumber f = fast_number(v, i, x);
    if (accepts(f, decimal_comma)) add_number(f, i, x, decimal_comma);
    else add_general(v, decimal_comma);
  }

  void add_general(std::string_view v, bool decimal_comma) {
    std::int64_t i;
    double x;
    bool b;
    switch (kind) {
      case Kind::Empty:
        if (parse_int(v, i)) {
          begin(Kind::Int);
          ints.push_back(i);
        } else if (NumberForm f = parse_double(v, decimal_comma, x); f != NumberForm::None) {
          note_form(f, decimal_comma, v);
          begin(Kind::Float);
          floats.push_back(x);
        } else if (parse_bool(v, b)) {
          begin(Kind::Bool);
          bools.push_back(b);
        } else {
          begin(Kind::Text);
          texts.emplace_back(v);
        }
        break;
      case Kind::Int:
        if (parse_int(v, i)) {
          ints.push_back(i);
        } else if (NumberForm f = parse_double(v, decimal_comma, x);
                   f != NumberForm::None && note_form(f, decimal_comma, v)) {
          widen_to_float();
          floats.push_back(x);
        } else {
          to_text();
          texts.emplace_back(v);
        }
        break;
      case Kind::Float:
        // An integer has the value it would have had in an integer column that widened ("-0" is 0),
        // whichever came first.
        if (parse_int(v, i)) {
          floats.push_back(static_cast<double>(i));
        } else if (NumberForm f = parse_double(v, decimal_comma, x);
                   f != NumberForm::None && note_form(f, decimal_comma, v)) {
          floats.push_back(x);
        } else {
          to_text();
          texts.emplace_back(v);
        }
        break;
      case Kind::Bool:
        if (parse_bool(v, b)) {
          bools.push_back(b);
        } else {
          to_text();
          texts.emplace_back(v);
        }
        break;
      case Kind::Text: texts.emplace_back(v); break;
    }
    push_valid();
  }

  Column finish() {
    switch (kind) {
      case Kind::Empty:
        return Column::floats(std::vector<double>(rows, std::numeric_limits<double>::quiet_NaN()),
                              std::vector<std::uint8_t>(rows, 1));
      case Kind::Int: return Column::ints(std::move(ints), std::move(miss));
      case Kind::Float: return Column::floats(std::move(floats), std::move(miss));
      case Kind::Bool: return Column::bools(std::move(bools), std::move(miss));
      case Kind::Text:
        for (const auto& [r, w] : text_words) {
          texts[r] = kTextWords[w];
          miss[r] = 0;
        }
        return Column::texts(std::move(texts), std::move(miss));
    }
    return {};
  }
};

}  // namespace tvx::csv_detail
