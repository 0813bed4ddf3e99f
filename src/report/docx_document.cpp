// The document model: paragraphs, cells, tables and the document's add_* calls.
#include "report/docx_document.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace tvx::report {

namespace {

// Binary mode keeps the bytes unchanged on platforms that translate line ends. An empty file
// yields an empty string, which png_size then rejects.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DocxError("cannot read the picture '" + path + "'");
  std::ostringstream s;
  s << in.rdbuf();
  if (!in.good() && !in.eof()) throw DocxError("cannot read the picture '" + path + "'");
  return std::move(s).str();
}

// The caller must make sure that four bytes exist from at onwards. Each goes through unsigned char
// first, since a signed char of 0x80 or more would spread its sign over the higher bits. Bytes 00
// 00 03 20 give 3 * 256 + 32 = 800.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) |
         std::uint32_t(static_cast<unsigned char>(b[at + 3]));
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> png_size(std::string_view png) {
  // Signature (8 bytes), then the IHDR chunk: length (4), "IHDR" (4), width (4), height (4).
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // The length test must come first: it keeps the substr calls and both be32 reads, the last
  // ending at byte 24, inside the data.
  if (png.size() < 24 || png.substr(0, 8) != kSignature || png.substr(12, 4) != "IHDR")
    throw DocxError("the picture is not a PNG file");
  const std::uint32_t w = be32(png, 16);
  const std::uint32_t h = be32(png, 20);
  // A zero width would otherwise become a divisor in add_picture_bytes.
  if (w == 0 || h == 0) throw DocxError("the PNG picture has no pixels");
  return {w, h};
}

Run& Paragraph::add_run(std::string text, bool bold, bool italic) {
  Run r;
  r.text = std::move(text);
  r.bold = bold;
  r.italic = italic;
  items.emplace_back(std::move(r));
  return std::get<Run>(items.back());
}

Picture& Paragraph::add_picture(const std::string& png_path, double width_in) {
  return add_picture_bytes(read_file(png_path), width_in);
}

Picture& Paragraph::add_picture_bytes(std::string png, double width_in) {
  // Written as a negation so that NAN fails too; infinity needs the second test.
  if (!(width_in > 0) || !std::isfinite(width_in)) throw DocxError("a picture needs a positive width");
  const auto [w, h] = png_size(png);
  Picture p;
  p.cx = std::llround(width_in * double(EMU_PER_INCH));
  // The height follows the pixel ratio: 1600 x 1000 pixels at 6 inches wide come out 3.75 inches
  // high.
  p.cy = std::llround(double(p.cx) * double(h) / double(w));
  p.png = std::move(png);
  items.emplace_back(std::move(p));
  return std::get<Picture>(items.back());
}

// Only runs add text; other items are passed over.
std::string Paragraph::text() const {
  std::string out;
  for (const auto& it : items)
    if (const auto* r = std::get_if<Run>(&it)) out += r->text;
  return out;
}

// A new cell already has one empty paragraph, which set_text fills instead of adding a second.
Cell::Cell() { blocks_.emplace_back(Paragraph{}); }

Paragraph& Cell::first_paragraph() {
  for (auto& b : blocks_)
    if (auto* p = std::get_if<Paragraph>(&b)) return *p;
  return add_paragraph();
}

Paragraph& Cell::add_paragraph(std::string text, std::string style) {
  Paragraph p(std::move(style));
  if (!text.empty()) p.add_run(std::move(text));
  blocks_.emplace_back(std::move(p));
  return std::get<Paragraph>(blocks_.back());
}

Table& Cell::add_table(std::size_t rows, std::size_t cols, std::string style) {
  // Cells hold tables and tables hold cells, so the table sits behind a pointer. That also keeps
  // the returned reference valid if blocks_ moves its elements.
  blocks_.emplace_back(std::make_unique<Table>(rows, cols, std::move(style)));
  return *std::get<std::unique_ptr<Table>>(blocks_.back());
}

// Replaces the content of the first paragraph only; further blocks in the cell stay. The run is
// added even for empty text, so the size has something to apply to.
void Cell::set_text(std::string text, bool bold, bool italic, std::optional<double> size_pt, Align align) {
  Paragraph& p = first_paragraph();
  p.items.clear();
  p.align = align;
  Run& r = p.add_run(std::move(text), bold, italic);
  r.size_pt = size_pt;
}

std::string Cell::text() const {
  std::string out;
  for (const auto& b : blocks_) {
    if (const auto* p = std::get_if<Paragraph>(&b)) {
      // The break is added only once there is text, so empty paragraphs at the start leave no
      // blank lines, while "a", "", "b" gives "a", a blank line, then "b". Nested tables are
      // skipped.
      if (!out.empty()) out += '\n';
      out += p->text();
    }
  }
  return out;
}

// cols_ is set before the body runs, as add_row sizes each row by it. Zero rows are allowed.
Table::Table(std::size_t rows, std::size_t cols, std::string style) : style(std::move(style)), cols_(cols) {
  if (cols == 0) throw DocxError("a table needs at least one column");
  for (std::size_t r = 0; r < rows; ++r) add_row();
}

std::size_t Table::add_row() {
  rows_.emplace_back(cols_);
  return rows_.size() - 1;
}

Paragraph& Document::add_heading(std::string text, int level) {
  // Checked before anything is added, so a bad level leaves the document as it was. Level 0 maps
  // to "Title" and 2 to "Heading2".
  if (level < 0 || level > 3) throw DocxError("heading level must be 0 to 3");
  Paragraph& p = add_paragraph({}, level == 0 ? "Title" : "Heading" + std::to_string(level));
  p.add_run(std::move(text));
  return p;
}

Paragraph& Document::add_paragraph(std::string text, std::string style) {
  Paragraph p(std::move(style));
  if (!text.empty()) p.add_run(std::move(text));
  blocks_.emplace_back(std::move(p));
  return std::get<Paragraph>(blocks_.back());
}

Table& Document::add_table(std::size_t rows, std::size_t cols, std::string style) {
  blocks_.emplace_back(std::make_unique<Table>(rows, cols, std::move(style)));
  return *std::get<std::unique_ptr<Table>>(blocks_.back());
}

Paragraph& Document::add_picture(const std::string& png_path, double width_in) {
  Paragraph& p = add_paragraph();
  p.add_picture(png_path, width_in);
  return p;
}

void Document::add_page_break() { add_paragraph().add_page_break(); }

}  // namespace tvx::report
