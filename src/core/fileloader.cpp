#include "core/fileloader.h"

#include <initializer_list>
#include <new>
#include <optional>

#include "core/csv_reader.h"
#include "core/csv_sniffer.h"
#include "core/encoding.h"
#include "core/log.h"
#include "core/regular_file.h"
#include "core/rtf_reader.h"
#include "core/workbook_reader.h"

namespace tvx {

namespace {

// The sniffer sees the first 4096 characters; in UTF-8 those take at most four bytes each.
constexpr std::size_t kSampleChars = 4096;
constexpr std::size_t kSampleBytes = 4 * kSampleChars;

std::string printed_extension_list() {
  std::string s = "[";
  for (std::size_t i = 0; i < FileLoader::allowed_extensions.size(); ++i) {
    if (i) s += ", ";
    s += "'" + FileLoader::allowed_extensions[i] + "'";
  }
  return s + "]";
}

// An RTF document is read whole and turned into text; a table of a few million cells takes some
// tens of MiB, so a file past this is not a data table.
constexpr std::size_t kMaxRtfBytes = std::size_t{256} << 20;

bool accepted_delimiter(char d) { return d == '\t' || d == ',' || d == ';' || d == '|'; }

Table load_csv_source(ByteSource& src, const std::string& name, LoadNotes* notes) {
  std::string sample(kSampleBytes, '\0');
  std::size_t got = 0;
  while (got < sample.size()) {
    const std::size_t k = src.read(sample.data() + got, sample.size() - got);
    if (k == 0) break;
    got += k;
  }
  sample.resize(got);
  const bool more_follows = got == kSampleBytes;

  char delimiter = ',';
  TextEncoding encoding = TextEncoding::Utf8;
  bool decided = false;
  std::string decided_text;  // the sample as the chosen encoding reads it
  bool decided_truncated = false;
  for (TextEncoding enc : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Latin1, TextEncoding::Cp1252}) {
    const auto text = decode_prefix(sample, enc, kSampleChars, more_follows);
    if (!text) continue;
    // The sample is cut when the file goes on or when it held more characters than are looked at.
    std::size_t chars = 0;
    for (const char c : *text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const bool truncated = more_follows || chars >= kSampleChars;
    const auto sniffed = sniff_delimiter(*text, truncated);
    if (!sniffed) continue;
    delimiter = accepted_delimiter(*sniffed) ? *sniffed : ',';
    encoding = enc;
    decided = true;
    decided_text = *text;
    decided_truncated = truncated;
    std::string shown(1, delimiter);
    module_log<"fileloader">()->info("FileLoader.load: CSV encoding='{}' delimiter='{}'", encoding_name(encoding),
                                     shown);
    break;
  }
  if (!decided)
    module_log<"fileloader">()->debug("FileLoader.load: no delimiter detected in '{}'; reading as utf-8 with ','",
                                      name);

  CsvOptions options;
  options.delimiter = delimiter;
  options.encoding = encoding;
  options.decimal_comma = delimiter == ';';
  options.display_name = name;
  Table table;
  std::vector<std::size_t> words_missing;
  src.rewind();
  try {
    table = read_csv(src, options, &words_missing);
  } catch (const CsvDecodeError&) {
    module_log<"fileloader">()->warn("FileLoader.load: encoding fallback to latin-1 for '{}'", name);
    src.rewind();
    options.encoding = TextEncoding::Latin1;
    table = read_csv(src, options, &words_missing);
  }
  for (std::size_t j = 0; j < words_missing.size() && j < table.cols(); ++j) {
    if (words_missing[j] == 0) continue;
    module_log<"fileloader">()->info("FileLoader.load: column '{}' has {} cells read as missing from a word",
                                     table.column_labels()[j], words_missing[j]);
    if (notes) notes->words_missing.emplace_back(table.column_labels()[j], words_missing[j]);
  }
  module_log<"fileloader">()->info("FileLoader.load: CSV loaded \u2014 {} rows, {} columns", table.rows(),
                                   table.cols());
  // One column from lines that split evenly on another separator: most likely a table whose
  // separator is not read (a space-separated .dat or .txt table); the user is told which.
  if (table.cols() == 1) {
    if (!decided) {
      const auto text = decode_prefix(sample, TextEncoding::Utf8, kSampleChars, more_follows);
      if (text) decided_text = *text;
      decided_truncated = more_follows;
    }
    if (const auto other = even_split_separator(decided_text, delimiter, decided_truncated)) {
      module_log<"fileloader">()->info("FileLoader.load: one column read, but the lines split evenly on '{}'",
                                       std::string(1, *other));
      if (notes) notes->other_separator = other;
    }
  }
  return table;
}

bool is_blank_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
    } else if (line.substr(i, 2) == "\xC2\xA0") {  // no-break space
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// The lines of `text` that are not blank; `joined` gets them again, each ended by a line break.
std::vector<std::string> non_blank_lines(const std::string& text, std::string& joined) {
  std::vector<std::string> lines;
  std::size_t b = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      const std::string_view line(text.data() + b, i - b);
      if (!is_blank_line(line)) {
        lines.emplace_back(line);
        joined.append(line);
        joined.push_back('\n');
      }
      b = i + 1;
    }
  }
  return lines;
}

// The lines as a table with the first of the delimiters that gives more than one column.
std::optional<Table> rtf_lines_as_table(const std::string& joined, std::initializer_list<char> delimiters,
                                        const std::string& name) {
  for (const char d : delimiters) {
    CsvOptions o;
    o.delimiter = d;
    o.decimal_comma = d == ';';
    o.exact_width = true;  // a table has the same number of cells on every row; prose has not
    o.display_name = name;
    try {
      Table t = read_csv_text(joined, o);
      if (t.cols() > 1) {
        module_log<"fileloader">()->info(
            "FileLoader.load: RTF parsed as table using delimiter '{}' \u2014 {} rows, {} columns", std::string(1, d),
            t.rows(), t.cols());
        return t;
      }
    } catch (const ReadError& e) {
      module_log<"fileloader">()->debug("While parsing the file: Tried delimiter '{}' but failed: {}",
                                        std::string(1, d), e.what());
    }
  }
  return std::nullopt;
}

}  // namespace

FileTypeError::FileTypeError(std::string title, std::string text)
    : ReadError(title + ": " + text), title_(std::move(title)), text_(std::move(text)) {}

const std::vector<std::string> FileLoader::allowed_extensions = {"csv", "xls", "xlsx", "rtf"};

Table FileLoader::load(const std::filesystem::path& file, LoadNotes* notes) const {
  // The readers say what is wrong with a file; running out of memory is said as what it is, with
  // the file's name, never as the allocator's own text.
  try {
    return load_by_extension(file, notes);
  } catch (const std::bad_alloc&) {
    throw ReadError("Cannot read '" + file.filename().string() + "': its data need more memory than is available");
  } catch (const std::length_error&) {
    throw ReadError("Cannot read '" + file.filename().string() + "': its data need more memory than is available");
  }
}

Table FileLoader::load_by_extension(const std::filesystem::path& file, LoadNotes* notes) const {
  const std::string path = file.string();
  module_log<"fileloader">()->debug("FileLoader.load: {}", path);
  const auto dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
  bool allowed = false;
  for (const std::string& e : allowed_extensions) allowed = allowed || e == ext;
  if (!allowed) {
    module_log<"fileloader">()->error("FileLoader.load: unsupported file extension '{}' for file '{}'", ext, path);
    throw FileTypeError("File Type",
                        "This file type is not allowed. At this moment we can load only:" + printed_extension_list());
  }
  module_log<"fileloader">()->info("FileLoader.load: loading {}", ext);
  if (ext == "csv") return load_csv(file, notes);
  if (ext == "rtf") return load_rtf(file);
  module_log<"fileloader">()->info("Loading Excel file...");
  Table t = ext == "xlsx" ? read_xlsx(file) : read_xls(file);
  module_log<"fileloader">()->info("FileLoader.load: Excel loaded \u2014 {} rows, {} columns", t.rows(), t.cols());
  return t;
}

Table load_csv(const std::filesystem::path& path, LoadNotes* notes) {
  auto src = file_source(path);
  return load_csv_source(*src, path.filename().string(), notes);
}

Table load_csv_bytes(std::string_view bytes, const std::string& name, LoadNotes* notes) {
  auto src = memory_source(bytes);
  return load_csv_source(*src, name, notes);
}

Table load_rtf(const std::filesystem::path& path) {
  const std::string bytes = read_regular_file(path, kMaxRtfBytes);
  return load_rtf_bytes(bytes, path.filename().string());
}

Table load_rtf_bytes(std::string_view bytes, const std::string& name) {
  module_log<"fileloader">()->info("FileLoader.load: loading RTF file '{}'", name);
  DecodeFailure where;
  if (!decode_text(bytes, TextEncoding::Utf8, &where))
    throw ReadError("Cannot read '" + name + "': the RTF file is not UTF-8 text (byte " + std::to_string(where.offset) +
                    ")");
  const RtfText rtf = read_rtf(bytes, name);

  std::string joined;
  std::vector<std::string> lines = non_blank_lines(rtf.text, joined);
  if (lines.empty()) {
    module_log<"fileloader">()->warn("{}", kMsgRtfEmpty);
    throw ReadError(std::string(kMsgRtfEmpty));
  }
  if (auto t = rtf_lines_as_table(joined, {'\t', ',', ';', '|'}, name)) return std::move(*t);
  // A caption above the table or a note below it has fewer cells than the rows: the table rows
  // of the document alone are the data.
  std::string rows;
  const std::size_t row_count = non_blank_lines(rtf.rows, rows).size();
  if (row_count > 0 && row_count < lines.size()) {
    if (auto t = rtf_lines_as_table(rows, {'\t'}, name)) {
      module_log<"fileloader">()->info(
          "FileLoader.load: RTF table read from its {} table rows; the {} line(s) of text around it are left out",
          row_count, lines.size() - row_count);
      return std::move(*t);
    }
  }
  module_log<"fileloader">()->warn(
      "FileLoader.load: no tabular structure detected in RTF file '{}'; returning its plain text as a "
      "single 'text' column",
      name);
  Column col = Column::texts(std::move(lines));
  col.set_name("text");
  Table t;
  t.add_column("text", std::move(col));
  return t;
}

}  // namespace tvx
