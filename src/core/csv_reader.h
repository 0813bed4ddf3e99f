#pragma once
// Reading CSV text into a table: RFC 4180 quoting, typed columns inferred per column.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding.h"
#include "core/read_error.h"
#include "core/table.h"

namespace tvx {

// Where CSV bytes come from: a file read in blocks, or a buffer in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to n bytes; returns how many (0 at the end). Throws ReadError on an I/O failure.
  virtual std::size_t read(char* buf, std::size_t n) = 0;
  // Starts again from the first byte.
  virtual void rewind() = 0;
  // Total size when known (used to reserve storage), else 0.
  virtual std::size_t size_hint() const { return 0; }
  // Sources that can be read at any offset say so; large inputs are then read in pieces at once.
  virtual bool positional() const { return false; }
  // Fills up to n bytes from `offset` without moving read()'s position; returns how many (fewer
  // only at the end). Only called when positional().
  virtual std::size_t read_at(std::size_t offset, char* buf, std::size_t n) {
    (void)offset;
    (void)buf;
    (void)n;
    return 0;
  }
};

std::unique_ptr<ByteSource> file_source(const std::filesystem::path& path);
std::unique_ptr<ByteSource> memory_source(std::string_view bytes);  // the bytes must outlive it

struct CsvOptions {
  char delimiter = ',';
  TextEncoding encoding = TextEncoding::Utf8;
  // "1,5" is a number: set for files whose delimiter is ";" (spreadsheet exports of
  // German-speaking locales write decimal commas there).
  bool decimal_comma = false;
  // Every row must have exactly the header's number of fields (used to tell tables from prose);
  // otherwise shorter rows are padded with missing cells and only longer rows are errors.
  bool exact_width = false;
  // The name used in messages ("data.csv").
  std::string display_name;
  // Large inputs are read in chunks of about this many bytes on several threads; the result never
  // depends on either (0: chosen from the input's size). Tests set them to cut small inputs.
  std::size_t chunk_bytes = 0;
  unsigned threads = 0;
};

// A decoding error while reading: the caller may read again in another encoding.
class CsvDecodeError : public ReadError {
 public:
  CsvDecodeError(const std::string& what, std::size_t offset) : ReadError(what), offset_(offset) {}
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// Reads the whole source, from its first byte. The first row gives the column labels, kept as written (a byte-order
// mark removed). Cells:
//  - missing: empty (or only blanks), "NA", "N/A", "n/a", "NaN", "nan", "NULL", "null", "None",
//    "#N/A", "<NA>"; but in a column that ends as text, "None", "NULL" and "null" are values;
//  - a column whose values are all integers is an Int column (with missing cells), all numbers a
//    Float column, all "True"/"False" (any case) a Bool column, anything else Text;
//  - with decimal_comma, "1,5" and "-0,25" are numbers (a column mixing "1,5" and "1.5" is text).
// Line ends CRLF, LF or CR; blank lines are skipped. Throws CsvDecodeError when the bytes are not
// text in the encoding, ReadError for anything else that is wrong (a row longer than the header,
// an unclosed quote, NUL bytes, an empty file); every message names the file and, where it
// applies, the line. `words_missing`, where given, gets for each column the number of cells read
// as missing from a word (not from an empty cell).
Table read_csv(ByteSource& source, const CsvOptions& options, std::vector<std::size_t>* words_missing = nullptr);
Table read_csv_text(std::string_view utf8_text, const CsvOptions& options,
                    std::vector<std::size_t>* words_missing = nullptr);

// One cell's text as the reader above reads it (without decimal commas): one of the missing texts,
// a number (`out` set: integers, C notation as "1.5", "-2e3", "inf", a leading "+", blanks around)
// or neither. For texts that other sources keep as text, such as a spreadsheet's text cells.
enum class CellNumber { Missing, Number, NotNumber };
CellNumber read_cell_number(std::string_view text, double& out);

// Whether a text is one of the missing words that a text column keeps as values ("None", "NULL",
// "null"): a column of other kinds made of texts (dates) takes them as missing.
bool is_text_column_word(std::string_view text);

}  // namespace tvx
