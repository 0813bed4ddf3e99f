// The part both workbook readers share: from a sheet's cells to a typed table.
#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/number_format.h"
#include "core/read_error.h"
#include "core/regular_file.h"
#include "core/workbook_detail.h"
#include "core/workbook_reader.h"

namespace tvx::workbook_detail {

namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;
// Doubles are exact integers up to 2^53; beyond that a "whole" float is no integer we can trust.
constexpr double kMaxExactInt = 9007199254740992.0;

// Booleans, texts and dates are never whole numbers here, nor are NaN and infinities. `out` is
// written only when the result is true.
bool whole_number(const Value& v, std::int64_t& out) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    out = *i;
    return true;
  }
  if (const auto* d = std::get_if<double>(&v)) {
    if (std::isfinite(*d) && std::floor(*d) == *d && std::fabs(*d) <= kMaxExactInt) {
      out = static_cast<std::int64_t>(*d);
      return true;
    }
  }
  return false;
}

bool has_time_of_day(DateTime t) {
  constexpr std::int64_t per_day = 86'400'000'000LL;
  return t.micros % per_day != 0;
}

}  // namespace

// Works in two passes: the first narrows the flags over the cells that are not missing, the second
// converts values so that a column of one kind holds a single alternative before from_values sees
// it. For example, 1 and 2.5 both become doubles, while 3.0 beside a text becomes the integer 3 in
// a mixed column.
Column type_column(std::vector<Value> values) {
  bool any = false, all_whole = true, all_num = true, all_date = true, any_time = false;
  for (const Value& v : values) {
    if (is_missing_value(v)) continue;
    any = true;
    std::int64_t i;
    const bool num = std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
    all_num = all_num && num;
    all_whole = all_whole && num && whole_number(v, i);
    const bool date = std::holds_alternative<Date>(v) || std::holds_alternative<DateTime>(v);
    all_date = all_date && date;
    if (const auto* t = std::get_if<DateTime>(&v)) any_time = any_time || has_time_of_day(*t);
  }
  const std::size_t n = values.size();
  // With no value every all_ flag is still true, so this case has to leave before they are read.
  if (!any) return Column::floats(std::vector<double>(n, std::nan("")), std::vector<std::uint8_t>(n, 1));
  if (all_whole || !all_num) {
    // Whole numbers become integers, also inside a mixed column: the file format has no
    // integer type, so 3.0 there is what the user typed as 3.
    for (Value& v : values) {
      std::int64_t i;
      if (std::holds_alternative<double>(v) && whole_number(v, i)) v = i;
    }
  }
  if (all_num && !all_whole) {
    for (Value& v : values)
      if (const auto* i = std::get_if<std::int64_t>(&v)) v = static_cast<double>(*i);
  }
  // One cell with a time of day decides for the whole column: plain dates then become midnight
  // date-times. Otherwise every date-time lies exactly on a day boundary, so the division below
  // loses nothing, before 1970 either.
  if (all_date) {
    for (Value& v : values) {
      if (any_time) {
        if (const auto* d = std::get_if<Date>(&v)) v = DateTime{d->days * 86'400'000'000LL};
      } else if (const auto* t = std::get_if<DateTime>(&v)) {
        v = Date{t->micros / 86'400'000'000LL};
      }
    }
  }
  // Booleans, texts and the rest need no conversion: from_values picks their kind, or Mixed.
  return Column::from_values(values);
}

std::string header_text(const Value& v) {
  if (is_missing_value(v)) return "";
  if (const auto* d = std::get_if<double>(&v)) {
    std::int64_t i;
    // Spreadsheet numbers arrive as doubles, so a year heading of 2020.0 is printed through the
    // integer as "2020"; 2.5 goes on to python_repr.
    if (whole_number(v, i) && std::fabs(*d) < 1e16) return fmt::format("{}", i);
    return python_repr(*d);
  }
  if (const auto* t = std::get_if<DateTime>(&v)) {
    if (!has_time_of_day(*t)) return format_date(Date{t->micros / 86'400'000'000LL});
  }
  return value_to_text(v);
}

// Turns the file layer's error into a ReadError that names the path, so both failures to open and
// oversized files reach the caller as one type.
std::string read_workbook_file(const std::filesystem::path& path) {
  try {
    return read_regular_file(path, static_cast<std::size_t>(Limits{}.max_unpacked_bytes));
  } catch (const FileReadError& e) {
    throw ReadError(fmt::format("Reading '{}': {}", path.string(), e.reason()));
  }
}

// Drops missing cells, finds the extent, checks its size, groups the cells by column and hands
// each column to add_sheet_column. Columns are counted from 0, so empty ones left of the data stay
// in the table, with an empty label and missing values. The cells' values are moved out on the
// way.
Table build_table(std::vector<Cell> cells, const std::string& file, const Limits& limits) {
  // Done first so that a missing cell can neither become the header row nor stretch the table.
  std::erase_if(cells, [](const Cell& c) { return is_missing_value(c.value); });
  Table table;
  if (cells.empty()) return table;
  std::uint32_t header_row = cells.front().row, last_row = 0, last_col = 0;
  for (const Cell& c : cells) {
    header_row = std::min(header_row, c.row);
    last_row = std::max(last_row, c.row);
    last_col = std::max(last_col, c.col);
  }
  // The header is not counted as a row: header row 2 and last row 5 give 3 rows. A sheet with
  // labels only gives columns of no rows.
  const std::uint64_t rows = last_row - header_row, cols = std::uint64_t{last_col} + 1;
  // Checked before the columns are allocated, because one stray cell far down or to the right can
  // make a few cells span a huge table. Both factors are below 2^33 and their product fits 64
  // bits.
  if (rows * cols > limits.max_cells)
    throw ReadError(
        fmt::format("Reading '{}': the first sheet spans {} rows by {} columns, more than the {} cells this "
                    "program reads",
                    file, rows, cols, limits.max_cells));
  // Column by column in file order (a counting sort, stable), so a later cell at the same
  // position overwrites an earlier one.
  std::vector<std::size_t> start(last_col + 2, 0);
  // Counts go one place to the right, so that the running sum below turns start[c] into the first
  // slot of column c and start[c + 1] into its end. Cells in columns 1, 0, 1 give start = 0, 1, 3
  // and order = 1, 0, 2.
  for (const Cell& c : cells) ++start[c.col + 1];
  for (std::size_t j = 1; j < start.size(); ++j) start[j] += start[j - 1];
  std::vector<std::size_t> order(cells.size());
  {
    // The write positions advance in a copy, since start is still needed as the column bounds in
    // the loop below.
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < cells.size(); ++k) order[next[cells[k].col]++] = k;
  }
  for (std::uint32_t col = 0; col <= last_col; ++col) {
    Value header;
    // A default Value is Missing, its first alternative, so positions without a cell need no
    // further work.
    std::vector<Value> values(rows);
    for (std::size_t k = start[col]; k < start[col + 1]; ++k) {
      Cell& cell = cells[order[k]];
      if (cell.row == header_row) header = std::move(cell.value);
      else values[cell.row - header_row - 1] = std::move(cell.value);
    }
    add_sheet_column(table, header, std::move(values));
  }
  return table;
}

void add_sheet_column(Table& table, const Value& header, std::vector<Value> values) {
  std::string label = header_text(header);
  Column column = type_column(std::move(values));
  // The name is set before the next line moves the label away.
  column.set_name(label);
  table.add_column(std::move(label), std::move(column));
}

// The whole serial is scaled to milliseconds and added to the epoch, so 1.5 in the 1900 system is
// 1900-01-01 12:00. `out` is left alone when the result is false.
bool serial_to_datetime(double serial, DateSystem system, DateTime& out) {
  // Also keeps the rounding and the multiplications below well inside 64 bits.
  if (!std::isfinite(serial) || serial < 0 || serial > 3'000'000) return false;
  std::int64_t epoch;
  if (system == DateSystem::D1904) {
    epoch = days_from_civil(1904, 1, 1);
  } else if (serial < 60) {
    // Serials 1-59 count from 1900-01-01 as day 1: the 1900 system believes in 1900-02-29.
    epoch = days_from_civil(1899, 12, 31);
  } else if (serial < 61) {
    return false;  // 1900-02-29, a day that never was
  } else {
    // From serial 61 on, the epoch lies one day earlier to make up for the day that never was:
    // serial 59 is 1900-02-28 and 61 is 1900-03-01.
    epoch = days_from_civil(1899, 12, 30);
  }
  const std::int64_t ms = std::llround(serial * static_cast<double>(kMillisPerDay));
  const std::int64_t total_ms = epoch * kMillisPerDay + ms;
  // Tested after rounding, which can carry a time just before midnight into the next day.
  if (total_ms / kMillisPerDay > days_from_civil(9999, 12, 31)) return false;
  out = DateTime{total_ms * 1000};
  return true;
}

std::string serial_to_time_text(double serial) {
  // Rounding the total once, before it is split, keeps the seconds from showing as 60: 0.999999
  // gives 86400 seconds and "24:00:00". A serial of 1.5 gives "36:00:00".
  const std::int64_t secs = std::llround(serial * 86400.0);
  return fmt::format("{:02d}:{:02d}:{:02d}", secs / 3600, (secs / 60) % 60, secs % 60);
}

FormatClass classify_builtin_format(int id) {
  if ((id >= 14 && id <= 17) || id == 22) return FormatClass::Date;
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return FormatClass::Time;
  // Locale-dependent ids (East Asian calendars and the like): their codes are dates.
  if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return FormatClass::Date;
  return FormatClass::Number;
}

// Scans the first section for part letters and decides only at the end, because an m means month
// or minutes depending on what else is there. Thus "yyyy-mm" is a Date, "mm:ss" a Time, and a d
// inside quotes counts for nothing.
FormatClass classify_format_code(std::string_view code) {
  bool date = false, time = false, month = false, quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    switch (c) {
      case '"': quoted = true; continue;
      case '\\':
      case '_':
      // Steps over the character that follows, so the d in "\d" is not taken for a day.
      case '*': ++i; continue;              // escaped, padding or fill character
      case ';': i = code.size(); continue;  // the first section decides
      case '[': {
        const std::size_t end = code.find(']', i);
        // An unclosed bracket makes the whole code a Number, even when date letters came before
        // it.
        if (end == std::string_view::npos) return FormatClass::Number;
        const std::string_view inner = code.substr(i + 1, end - i - 1);
        // [h], [mm], [ss]: elapsed time; anything else ([Red], [$-409], [>100]) is not a part.
        if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos) time = true;
        // Leaves i on the closing bracket, which the loop's own step then passes, so letters
        // inside "[Red]" are not read as parts.
        i = end;
        continue;
      }
      default: break;
    }
    switch (std::tolower(static_cast<unsigned char>(c))) {
      case 'd':
      case 'y': date = true; break;
      case 'h':
      case 's': time = true; break;
      case 'm': month = true; break;
      default: break;
    }
  }
  if (date) return FormatClass::Date;
  if (time) return FormatClass::Time;   // "mm:ss" and "h:mm": the m is minutes
  if (month) return FormatClass::Date;  // "mmm" alone names a month
  return FormatClass::Number;
}

// Reads the letters as a base-26 number with A as 1, then the digits: "AB12" gives 1 * 26 + 2 = 28
// and 12, stored as column 27 and row 11. Lower case is accepted, "$" is not. `row` and `col` are
// written only on success.
bool parse_cell_ref(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
  std::size_t i = 0;
  std::uint64_t c = 0, r = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    // Three letters and seven digits are enough for the largest sheet, and stopping there keeps
    // both sums from overflowing on long input.
    if (i >= 3) return false;
    c = c * 26 + static_cast<unsigned>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
  }
  if (i == 0 || i == ref.size()) return false;
  const std::size_t digits = i;
  for (; i < ref.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(ref[i])) || i - digits >= 7) return false;
    r = r * 10 + static_cast<unsigned>(ref[i] - '0');
  }
  if (c < 1 || c > kMaxSheetCols || r < 1 || r > kMaxSheetRows) return false;
  row = static_cast<std::uint32_t>(r - 1);
  col = static_cast<std::uint32_t>(c - 1);
  return true;
}

std::string column_letters(std::uint32_t col) {
  std::string s;
  // There is no zero digit in column letters, hence the c - 1 at each step: column 27 starts as
  // 28, gives B, then 1 gives A, for "AB". The 64-bit counter keeps the + 1 from wrapping.
  for (std::uint64_t c = std::uint64_t{col} + 1; c > 0; c = (c - 1) / 26)
    s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

}  // namespace tvx::workbook_detail
