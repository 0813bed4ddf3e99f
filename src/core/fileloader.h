#pragma once
// Opening a data file: CSV, XLS, XLSX or RTF into a table of columns in file order.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/read_error.h"
#include "core/table.h"

namespace tvx {

// A refused file type. The title is shown as the window title, the text as its message; what()
// holds both ("File Type: This file type is not allowed. ...").
class FileTypeError : public ReadError {
 public:
  FileTypeError(std::string title, std::string text);
  const std::string& title() const { return title_; }
  const std::string& text() const { return text_; }

 private:
  std::string title_;
  std::string text_;
};

// What a read noticed beside the table: a file read as one column whose lines split evenly on
// another separator (a space-separated table, say) names that separator, so the user can be told.
// A text file's columns that hold cells read as missing from a word ("NA", "None" in a number
// column) name them with their counts, in file order.
struct LoadNotes {
  std::optional<char> other_separator;
  std::vector<std::pair<std::string, std::size_t>> words_missing;
};

class FileLoader {
 public:
  // The accepted extensions, compared case-sensitively with the text after the last "." of
  // the whole path.
  static const std::vector<std::string> allowed_extensions;

  FileLoader() = default;

  // Reads the file into a table. Throws FileTypeError for an extension not accepted, ReadError
  // for a file that cannot be read (the message names the file and the reason).
  Table load(const std::filesystem::path& file, LoadNotes* notes = nullptr) const;

 private:
  Table load_by_extension(const std::filesystem::path& file, LoadNotes* notes) const;
};

// The two text readers on their own, from a path or from bytes in memory; `name` is used in
// messages and the log.
//  CSV: the encoding and delimiter are detected from the first 4096 characters (UTF-8, UTF-8
//  with byte-order mark, Latin-1, Windows-1252 in turn; tab, ",", ";" and "|" are the delimiters
//  taken, anything else reads as ","); a file that later turns out not to be in the encoding is
//  read again as Latin-1.
Table load_csv(const std::filesystem::path& path, LoadNotes* notes = nullptr);
Table load_csv_bytes(std::string_view bytes, const std::string& name, LoadNotes* notes = nullptr);
//  RTF: the document must be UTF-8; its text is read as a table when a delimiter (tab, ",", ";",
//  "|" in turn) gives more than one column, else as one column "text" of its non-blank lines.
Table load_rtf(const std::filesystem::path& path);
Table load_rtf_bytes(std::string_view bytes, const std::string& name);

// The texts of the messages.
inline constexpr std::string_view kMsgRtfEmpty = "RTF file appears empty after stripping formatting.";

}  // namespace tvx
