#pragma once
// A small word-processing document model and its writer (WordprocessingML, zipped).
//
// The model holds what our reports use: styled paragraphs made of runs (bold, italic, size),
// line breaks and tabs inside a run's text, inline PNG pictures, page breaks, tables (with a
// style, optional outer/inner borders, nested tables in cells) and one section (orientation and
// margins). Text is kept as UTF-8; characters that XML 1.0 cannot carry are dropped when written.
//
// Elements are held in deques, so a reference returned by an add_* call stays valid while more
// elements are added.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tvx::report {

// English Metric Units per inch (the unit of picture extents).
inline constexpr std::int64_t EMU_PER_INCH = 914400;
// Twentieths of a point per inch (the unit of page sizes and margins).
inline constexpr int TWIPS_PER_INCH = 1440;

enum class Align { inherit, left, center, right };

struct Run {
  std::string text;  // "\n" becomes a line break, "\t" a tab
  bool bold = false;
  bool italic = false;
  std::optional<double> size_pt;
};

// A picture placed in the text line. The PNG bytes are held in the document, so the file it came
// from may be deleted as soon as it is placed.
struct Picture {
  std::string png;
  std::int64_t cx = 0;  // EMU
  std::int64_t cy = 0;  // EMU
};

struct PageBreak {};

using Inline = std::variant<Run, Picture, PageBreak>;

class Paragraph {
 public:
  Paragraph() = default;
  explicit Paragraph(std::string style) : style(std::move(style)) {}

  Run& add_run(std::string text, bool bold = false, bool italic = false);
  // Reads the PNG file and places it `width_in` inches wide, its height following the picture's
  // aspect ratio. Throws DocxError when the file cannot be read or is not a PNG.
  Picture& add_picture(const std::string& png_path, double width_in);
  Picture& add_picture_bytes(std::string png, double width_in);
  void add_page_break() { items.emplace_back(PageBreak{}); }
  // The text of all runs (pictures and breaks left out).
  std::string text() const;

  std::string style;  // style id ("Heading1"), empty for Normal
  Align align = Align::inherit;
  // The paragraph starts a new page. Unlike a page break in a paragraph of its own, it cannot
  // spill onto a page of its own when the text before it fills its page.
  bool page_break_before = false;
  std::vector<Inline> items;
};

class Table;
using Block = std::variant<Paragraph, std::unique_ptr<Table>>;

class Cell {
 public:
  Cell();
  // The cell's first paragraph (a new cell holds one empty paragraph).
  Paragraph& first_paragraph();
  Paragraph& add_paragraph(std::string text = {}, std::string style = {});
  Table& add_table(std::size_t rows, std::size_t cols, std::string style = {});
  // Writes `text` into the first paragraph as one run.
  void set_text(std::string text, bool bold = false, bool italic = false, std::optional<double> size_pt = {},
                Align align = Align::inherit);
  std::string text() const;

  const std::deque<Block>& blocks() const { return blocks_; }
  bool bottom_border = false;  // a 1.5 pt single line under the cell

 private:
  std::deque<Block> blocks_;
};

class Table {
 public:
  Table(std::size_t rows, std::size_t cols, std::string style);

  std::size_t rows() const { return rows_.size(); }
  std::size_t cols() const { return cols_; }
  Cell& cell(std::size_t r, std::size_t c) { return rows_.at(r).at(c); }
  const Cell& cell(std::size_t r, std::size_t c) const { return rows_.at(r).at(c); }
  // Appends a row of empty cells and returns its index.
  std::size_t add_row();

  std::string style;  // style id ("TableGrid"), empty for the default table style
  bool autofit = true;
  // Outer borders 1.5 pt and inside borders 0.75 pt, single black lines.
  bool report_borders = false;

 private:
  std::size_t cols_;
  std::deque<std::vector<Cell>> rows_;
};

struct Section {
  bool landscape = false;
  // Letter, portrait, in twips; the writer swaps them for a landscape page.
  int page_w = 12240;
  int page_h = 15840;
  int margin_top = 1440, margin_bottom = 1440, margin_left = 1440, margin_right = 1440;
};

class DocxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a save gives: ok, or the reason it failed. A failed save leaves no file at the target
// (an older file there is kept as it was).
struct SaveOutcome {
  bool ok = true;
  std::string error;
  explicit operator bool() const { return ok; }
};

class Document {
 public:
  // Level 0 is the title (style "Title"), 1 to 3 the headings "Heading 1" to "Heading 3".
  Paragraph& add_heading(std::string text, int level);
  Paragraph& add_paragraph(std::string text = {}, std::string style = {});
  Table& add_table(std::size_t rows, std::size_t cols, std::string style = {});
  Paragraph& add_picture(const std::string& png_path, double width_in);
  // A paragraph holding only a page break.
  void add_page_break();

  const std::deque<Block>& blocks() const { return blocks_; }
  Section section;
  // Overrides of the "Normal" style's font; empty/none keeps the template's.
  std::string normal_font;
  std::optional<double> normal_size_pt;

  // Writes the package to a temporary file beside `path` and moves it over `path`.
  SaveOutcome save(const std::string& path) const;

  // The parts as written, for inspection.
  std::string document_xml() const;
  std::string styles_xml() const;

 private:
  std::deque<Block> blocks_;
};

// Width and height in pixels from a PNG's header. Throws DocxError for anything but a PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(std::string_view png);

namespace detail {
// Text escaped for XML character data and attribute values, with the characters XML 1.0
// forbids (controls other than tab, line feed and carriage return; U+FFFE, U+FFFF; lone
// surrogates and malformed UTF-8) removed.
std::string xml_escape(std::string_view text);
}  // namespace detail

}  // namespace tvx::report
