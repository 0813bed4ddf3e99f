#pragma once
// Shared machinery of the .xlsx and .xls readers: the sparse cell list a sheet is read into, the
// spreadsheet date serials, number-format classification, and the step that turns the cells
// into a table (first row as labels, one kind per column).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"
#include "core/value.h"

namespace tvx::workbook_detail {

// Guards against files that would need unreasonable memory. The readers use the defaults; the
// fuzz targets pass smaller ones so that a mutated input stays within their memory budget.
struct Limits {
  // Sum of the unpacked sizes of the archive parts read whole (the workbook, its relationships,
  // the styles; declared and counted while inflating). The sheet and its shared strings are
  // streamed, and bounded by their cells and the memory those take instead: a sheet of 48
  // million cells with references is 1.3 GB of XML, most of it gone once read.
  std::uint64_t max_unpacked_bytes = std::uint64_t{1} << 30;
  // The memory the cells and texts of a sheet take as they are read (packed cells, their own
  // texts, the shared strings), refused as soon as it is passed.
  std::uint64_t max_cell_memory = std::uint64_t{4} << 30;
  // Unpacked : packed ratio allowed for a part once it unpacks to more than ratio_floor_bytes;
  // XML sheets compress 5-50 fold, a zip bomb's deflate streams near 1000 fold.
  std::uint64_t max_ratio = 200;
  std::uint64_t ratio_floor_bytes = std::uint64_t{8} << 20;
  // Rows times columns of the table that the sheet would give (missing cells take room too).
  std::uint64_t max_cells = 50'000'000;
};

// The sheet grid of the file formats: 1,048,576 rows by 16,384 columns.
inline constexpr std::uint32_t kMaxSheetRows = 1u << 20;
inline constexpr std::uint32_t kMaxSheetCols = 1u << 14;

// One non-empty cell, zero-based position.
struct Cell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  Value value;
};

// Builds the table: the first row holding any value gives the labels (see header_text), the
// rows below it the values. Columns reach to the rightmost label or value; trailing rows with no
// value are dropped. A later cell at the same position replaces an earlier one. Throws
// ReadError (naming `file`) when the table would exceed limits.max_cells.
Table build_table(std::vector<Cell> cells, const std::string& file, const Limits& limits);

// The step build_table ends with for each column: its header cell as the label, its values typed.
void add_sheet_column(Table& table, const Value& header, std::vector<Value> values);

// The whole of a workbook file, refused with a ReadError naming it when it cannot be opened or
// read or is larger than the unpacked-size limit.
std::string read_workbook_file(const std::filesystem::path& path);

// The column for one run of cell values, typed by the shared rule: all whole numbers -> Int
// (spreadsheets store integers as floats), all numbers -> Float, all booleans -> Bool, all dates
// -> Date when none has a time of day else DateTime, all texts -> Text, otherwise Mixed (each
// cell keeps its own value, whole numbers as Int). No value at all -> a Float column of missing.
Column type_column(std::vector<Value> values);

// A header cell as its label: texts as they are, numbers in their shortest form ("2020", "2.5"),
// booleans "True"/"False", dates "YYYY-MM-DD" (with " HH:MM:SS" when there is a time of day),
// missing -> "".
std::string header_text(const Value& v);

// The date system of a workbook: serial 0 is 1899-12-30 in the 1900 system (with its phantom
// 29 February 1900, serial 60) and 1904-01-01 in the 1904 system.
enum class DateSystem { D1900, D1904 };

// A date serial as a date-time, rounded to the millisecond (the precision spreadsheets keep;
// finer digits are floating-point noise). False for serials that name no date: negative, NaN,
// beyond 9999-12-31, or the phantom 1900-02-29.
bool serial_to_datetime(double serial, DateSystem system, DateTime& out);

// A fraction of a day (or more, for elapsed-time formats) as "HH:MM:SS", hours not wrapped.
std::string serial_to_time_text(double serial);

// How a number format shows a number.
enum class FormatClass { Number, Date, Time };
// Built-in format ids (the ones with no format code in the file).
FormatClass classify_builtin_format(int id);
// A format code: Date when it has d, m or y (or h/s with a date part) outside quotes, brackets
// and escapes; Time when it has only h, m and s (or elapsed [h]/[mm]/[ss]); "General" and all
// others Number. Only the first section (before ';') counts.
FormatClass classify_format_code(std::string_view code);

// "C7" -> row 6, col 2. False for anything that is not a cell reference inside the sheet grid.
bool parse_cell_ref(std::string_view ref, std::uint32_t& row, std::uint32_t& col);
// Column letters for error messages: 0 -> "A", 27 -> "AB".
std::string column_letters(std::uint32_t col);

// What a reading of an .xlsx did, for those who watch its work: the XML bytes of its streamed
// parts, the cells it kept, and the most memory its cells and texts took.
struct XlsxWork {
  std::uint64_t streamed_bytes = 0;
  std::uint64_t cells = 0;
  std::uint64_t peak_cell_memory = 0;
};

// The readers with explicit limits (the public entry points use Limits{}).
Table read_xlsx_bytes(const void* data, std::size_t size, const std::string& name, const Limits& limits,
                      XlsxWork* work = nullptr);
Table read_xls_bytes(const void* data, std::size_t size, const std::string& name, const Limits& limits);

}  // namespace tvx::workbook_detail
