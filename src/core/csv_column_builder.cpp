/*
 * Collects a column's cells, one by one or a chunk at a time, in the vector of its current kind,
 * and hands them over as a Column. Missing rows get a placeholder, so once a kind is set its
 * vector stays as long as the row count, and miss is either empty or just as long. A cell that
 * does not fit changes the kind: integers widen in place, while a change from numbers or booleans
 * to text loses the earlier cells. The reader must then refill the rows below rewind_rows before
 * finish().
 */
#include "core/csv_column_builder.h"

#include <algorithm>
#include <iterator>
#include <limits>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tvx::csv_detail {

namespace {

// Large number columns are written once from front to back; on Linux, huge pages cut the cost of
// first touching them (page faults took a fifth of the time of a 100 MB numeric file).
void advise_huge_pages(const void* p, std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  // The start is rounded up and the end down, so only whole 2 MB blocks inside the buffer are
  // advised: 6 MB at address 5 MB gives 6 to 10 MB.
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace

// An Empty column only remembers n; begin() allocates by it once the kind is known.
void ColumnBuilder::set_reserve(std::size_t n) {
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

void ColumnBuilder::add_missing_text(MissingText m, std::string_view v) {
  // rows is still this cell's own index here; add_missing() then moves it on. Blank cells are not
  // counted as words.
  if (m == MissingText::Word) ++missing_words;
  else if (m == MissingText::TextWord) text_words.emplace_back(rows, text_word_index(v));
  add_missing();
}

void ColumnBuilder::begin(Kind k) {
  // Every earlier row was missing.
  kind = k;
  // An Empty column only counted its rows. After three missing cells, miss becomes {1,1,1} and
  // three placeholders follow, so the next value lands at index 3.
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

void ColumnBuilder::reset() {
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

void ColumnBuilder::widen_to_float() {
  // The extra place is for the value that caused the widening.
  floats.reserve(std::max(reserve, ints.size() + 1));
  advise_huge_pages(floats.data(), floats.capacity() * sizeof(double));
  floats.assign(ints.begin(), ints.end());
  // Missing rows hold 0 as integers and must become NaN: {1,0,3} with the middle one missing gives
  // {1,NaN,3}.
  for (std::size_t r = 0; r < miss.size(); ++r)
    if (miss[r]) floats[r] = std::numeric_limits<double>::quiet_NaN();
  ints = {};
  kind = Kind::Float;
}

bool ColumnBuilder::convert_to(Kind target) {
  if (kind == target || target == Kind::Empty) return false;
  if (kind == Kind::Empty) {
    begin(target);
    return false;
  }
  if (kind == Kind::Int && target == Kind::Float) {
    widen_to_float();
    return false;
  }
  // What is left is a number or boolean column whose joined kind is Text; the target is not looked
  // at again.
  to_text();
  return true;
}

void ColumnBuilder::append(ColumnBuilder& c) {
  // Row numbers in c count from its own start: row 2 of a chunk added after 100 rows becomes 102.
  // This needs the old value of rows, which therefore grows last.
  for (const auto& [r, w] : c.text_words) text_words.emplace_back(rows + r, w);
  missing_words += c.missing_words;
  if (kind != Kind::Empty && c.rows > 0) {
    if (!c.miss.empty() || !miss.empty()) {
      // The earlier rows had no missing cell, so they get zeros first: four such rows and a chunk
      // with {0,1} give {0,0,0,0,0,1}.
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

void ColumnBuilder::to_text() {
  // An Empty column held only missing cells, so nothing needs fetching. The cell being added is
  // not counted in rows yet and is stored by the caller.
  if (kind != Kind::Empty) rewind_rows = rows;
  ints = {};
  floats = {};
  bools = {};
  texts.reserve(std::max(reserve, rows + 1));
  texts.resize(rows);
  kind = Kind::Text;
}

void ColumnBuilder::add_general(std::string_view v, bool decimal_comma) {
  std::int64_t i;
  double x;
  bool b;
  switch (kind) {
    case Kind::Empty:
      if (parse_int(v, i)) {
        begin(Kind::Int);
        ints.push_back(i);
      } else if (NumberForm f = parse_double(v, decimal_comma, x); f != NumberForm::None) {
        // The result can be ignored: this is the first value, so at most one of the two flags is
        // set.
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
        // Also reached when "2.5" follows "1,5" with decimal commas on: both then stay as written.
        to_text();
        texts.emplace_back(v);
      }
      break;
    case Kind::Bool:
      if (parse_bool(v, b)) {
        bools.push_back(b);
      } else {
        // Numbers do not join booleans: "true" followed by "1" makes a text column.
        to_text();
        texts.emplace_back(v);
      }
      break;
    case Kind::Text: texts.emplace_back(v); break;
  }
  // Comes last because begin() and to_text() above need rows to count only the earlier cells.
  push_valid();
}

// Moves the storage out, so the builder needs reset() before it is used again. A column without a
// value becomes decimals, all NaN and all missing.
Column ColumnBuilder::finish() {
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
        // miss cannot be empty here, since each of these rows was marked missing by add_missing()
        // or begin(). "None" followed by "x" ends as two texts with nothing missing.
        miss[r] = 0;
      }
      return Column::texts(std::move(texts), std::move(miss));
  }
  return {};
}

}  // namespace tvx::csv_detail
