// The .xlsx reader: the first worksheet of an Office Open XML workbook, read with libzip and
// pugixml. Only what a data table needs is read: the workbook (sheet order, date system), its
// relationships, the first worksheet, the shared strings and the number formats of the styles.
#include <fmt/format.h>
#include <zip.h>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/log.h"
#include "core/workbook_detail.h"
#include "core/workbook_reader.h"
#include "core/xml_stream.h"

namespace tvx {

namespace workbook_detail {

namespace {

// The part of a qualified XML name after its prefix: producers differ in the prefixes they use
// ("x:row", "row"), and strict-conformance files use other namespace URIs for the same names.
std::string_view local_name(const char* name) {
  std::string_view s(name);
  const std::size_t colon = s.rfind(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element && local_name(c.name()) == name) return c;
  return {};
}

template <typename F>
void for_children(pugi::xml_node node, std::string_view name, F&& f) {
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element && local_name(c.name()) == name) f(c);
}

// An attribute by local name; `prefixed` asks for one with a namespace prefix (the r:id of a
// sheet, whatever its prefix is called), so that a plain "id" is not taken for it.
pugi::xml_attribute attribute(pugi::xml_node node, std::string_view name, bool prefixed = false) {
  for (pugi::xml_attribute a : node.attributes()) {
    const std::string_view full(a.name());
    if (local_name(a.name()) == name && (!prefixed || full.find(':') != std::string_view::npos)) return a;
  }
  return {};
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Texts in the file format escape characters XML cannot hold as _xHHHH_ (a carriage return is
// _x000D_); "_x005F_" escapes the underscore itself.
std::string unescape_xstring(std::string_view s) {
  if (s.find("_x") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      unsigned cp = 0;
      const auto [p, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 6, cp, 16);
      if (ec == std::errc() && p == s.data() + i + 6) {
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else if (cp < 0x800) {
          out += static_cast<char>(0xC0 | (cp >> 6));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
          out += "\xEF\xBF\xBD";  // a lone surrogate half: the replacement character
        } else {
          out += static_cast<char>(0xE0 | (cp >> 12));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// A string item (<si> of the shared strings, <is> of an inline string) from the events inside
// it: its plain text and the runs of rich text in order; phonetic guides (<rPh>) are not part of
// the text. Depths count from the item: 1 is a child of it.
class StringItemText {
 public:
  void start(std::string_view name, std::size_t depth) {
    if (depth == 1 && name == "r") in_run_ = true;
    if (name == "t" && (depth == 1 || (depth == 2 && in_run_))) collecting_ = true;
  }
  void end(std::string_view name, std::size_t depth) {
    if (name == "t" && (depth == 1 || depth == 2)) collecting_ = false;
    if (depth == 1 && name == "r") in_run_ = false;
  }
  void text(const std::string& t) {
    if (collecting_) text_ += t;
  }
  std::string take() {
    std::string out = unescape_xstring(text_);
    *this = StringItemText{};
    return out;
  }

 private:
  std::string text_;
  bool in_run_ = false;
  bool collecting_ = false;
};

// "a/b/../c" -> "a/c"; targets of relationships are relative to the folder of their source part
// unless they start with "/".
std::string resolve_target(std::string_view base_dir, std::string_view target) {
  std::string joined =
      target.starts_with('/') ? std::string(target.substr(1)) : std::string(base_dir) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string seg = joined.substr(start, end - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string folder_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// The cells of a sheet as they are read, column by column and indexed by row: a number, truth value
// or date takes 9 bytes and a shared text its index, where a list of cells with their values takes
// 48 bytes a cell (a sheet of 12 million numbers: some 110 MB instead of 600 MB). A later cell at
// the same place replaces an earlier one, as in build_table.
class PackedSheet {
 public:
  void reserve(std::size_t rows, std::size_t cols) {
    reserve_rows_ = rows;
    columns_.reserve(cols);
  }

  void put(std::uint32_t row, std::uint32_t col, Value v) {
    std::uint64_t bits = 0;
    const auto kind = static_cast<std::uint8_t>(v.index());
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::string>) {
            bits = texts_.size();
            text_bytes_ += sizeof(std::string) + x.capacity();
            texts_.push_back(std::move(x));
          } else if constexpr (std::is_same_v<T, double>) {
            std::memcpy(&bits, &x, sizeof bits);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            bits = static_cast<std::uint64_t>(x);
          } else if constexpr (std::is_same_v<T, bool>) {
            bits = x ? 1 : 0;
          } else if constexpr (std::is_same_v<T, Date>) {
            bits = static_cast<std::uint64_t>(x.days);
          } else if constexpr (std::is_same_v<T, DateTime>) {
            bits = static_cast<std::uint64_t>(x.micros);
          }
        },
        v);
    store(row, col, kind, bits);
  }
  void put_shared(std::uint32_t row, std::uint32_t col, std::size_t index) { store(row, col, kShared, index); }

  // The memory the cells take: 9 bytes a place set aside, and their own texts.
  std::uint64_t bytes() const { return slots_ * 9 + text_bytes_; }

  bool empty() const { return first_row_ > last_row_; }
  std::uint32_t first_row() const { return first_row_; }
  std::uint32_t last_row() const { return last_row_; }
  std::uint32_t last_col() const { return static_cast<std::uint32_t>(columns_.size()) - 1; }

  // The table, as build_table makes it; the packed cells are released column by column.
  Table table(const std::vector<std::string>& shared) {
    Table t;
    if (empty()) return t;
    const std::size_t rows = last_row_ - first_row_;
    for (Column& c : columns_) {
      Value header;
      std::vector<Value> values(rows);
      for (std::size_t r = first_row_; r < c.kind.size(); ++r) {
        Value v = value_of(c.kind[r], c.bits[r], shared);
        if (r == first_row_) header = std::move(v);
        else values[r - first_row_ - 1] = std::move(v);
      }
      c = Column{};
      add_sheet_column(t, header, std::move(values));
    }
    return t;
  }

 private:
  static constexpr std::uint8_t kShared = 0xFF;
  struct Column {
    std::vector<std::uint8_t> kind;  // the Value alternative, or kShared; 0 (Missing) for none
    std::vector<std::uint64_t> bits;
  };

  void store(std::uint32_t row, std::uint32_t col, std::uint8_t kind, std::uint64_t bits) {
    if (col >= columns_.size()) columns_.resize(std::size_t{col} + 1);
    Column& c = columns_[col];
    if (row >= c.kind.size()) {
      const std::size_t before = c.kind.capacity();
      if (before == 0 && reserve_rows_ > row) {
        c.kind.reserve(reserve_rows_);
        c.bits.reserve(reserve_rows_);
      }
      c.kind.resize(std::size_t{row} + 1, 0);
      c.bits.resize(std::size_t{row} + 1, 0);
      slots_ += c.kind.capacity() - before;
    }
    c.kind[row] = kind;
    c.bits[row] = bits;
    first_row_ = std::min(first_row_, row);
    last_row_ = std::max(last_row_, row);
  }

  Value value_of(std::uint8_t kind, std::uint64_t bits, const std::vector<std::string>& shared) {
    switch (kind) {
      case kShared: return shared[static_cast<std::size_t>(bits)];
      case 1: return static_cast<std::int64_t>(bits);
      case 2: {
        double x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
      }
      case 3: return bits != 0;
      case 4: return std::move(texts_[static_cast<std::size_t>(bits)]);
      case 5: return Date{static_cast<std::int64_t>(bits)};
      case 6: return DateTime{static_cast<std::int64_t>(bits)};
      default: return Missing{};
    }
  }

  std::vector<Column> columns_;
  std::vector<std::string> texts_;
  std::uint64_t slots_ = 0, text_bytes_ = 0;
  std::size_t reserve_rows_ = 0;
  std::uint32_t first_row_ = UINT32_MAX, last_row_ = 0;
};
static_assert(std::variant_size_v<Value> == 7 && std::is_same_v<std::variant_alternative_t<4, Value>, std::string> &&
                  std::is_same_v<std::variant_alternative_t<2, Value>, double>,
              "PackedSheet::value_of follows the order of Value's alternatives");

struct Relationship {
  std::string type;
  std::string target;  // resolved part name
};

class XlsxReader {
 public:
  XlsxReader(const void* data, std::size_t size, std::string name, const Limits& limits, XlsxWork* work)
      : file_(std::move(name)), limits_(limits), work_(work ? *work : own_work_) {
    if (size == 0) fail("the file is empty");
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    if (!src) fail_zip("cannot read the archive", &err);
    archive_ = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!archive_) {
      zip_source_free(src);
      if (zip_error_code_zip(&err) == ZIP_ER_NOZIP)
        fail("it is not an .xlsx workbook (no zip archive; the file may be truncated)");
      fail_zip("the archive is damaged", &err);
    }
    zip_error_fini(&err);
  }
  ~XlsxReader() {
    if (archive_) zip_discard(archive_);
  }
  XlsxReader(const XlsxReader&) = delete;
  XlsxReader& operator=(const XlsxReader&) = delete;

  // Running out of memory, said with how far the sheet was read.
  [[noreturn]] void fail_memory() const {
    fail(fmt::format("the workbook needs more memory than is available (after {} cells of its first sheet)",
                     work_.cells));
  }

  Table read() {
    const std::string workbook_part = find_workbook_part();
    std::optional<std::string> workbook_xml = read_part(workbook_part);
    if (!workbook_xml) fail(fmt::format("it is not an .xlsx workbook (the part '{}' is missing)", workbook_part));
    pugi::xml_document workbook;
    parse(workbook, *workbook_xml, workbook_part);
    const pugi::xml_node wb = workbook.document_element();
    if (local_name(wb.name()) != "workbook") fail(fmt::format("the part '{}' is not a workbook", workbook_part));

    const std::string_view d1904 = attribute(child(wb, "workbookPr"), "date1904").value();
    system_ = (d1904 == "1" || d1904 == "true") ? DateSystem::D1904 : DateSystem::D1900;

    const std::map<std::string, Relationship> rels = read_relationships(workbook_part);
    std::string sheet_part, sheet_name;
    bool any_sheet = false;
    for_children(child(wb, "sheets"), "sheet", [&](pugi::xml_node sheet) {
      any_sheet = true;
      if (!sheet_part.empty()) return;
      const auto it = rels.find(attribute(sheet, "id", true).value());
      // Chart sheets and dialog sheets hold no cells: the first worksheet is the table.
      if (it != rels.end() && ends_with(it->second.type, "/worksheet")) {
        sheet_part = it->second.target;
        sheet_name = sheet.attribute("name").value();
      }
    });
    if (!any_sheet) fail("the workbook lists no sheet");
    if (sheet_part.empty()) fail("the workbook has no worksheet");
    get_logger("workbook")->debug("xlsx: reading sheet '{}' ({}) of '{}'", sheet_name, sheet_part, file_);

    bool strings_read = false, styles_read = false;
    for (const auto& [id, rel] : rels) {
      if (!strings_read && ends_with(rel.type, "/sharedStrings")) {
        read_shared_strings(rel.target);
        strings_read = true;
      } else if (!styles_read && ends_with(rel.type, "/styles")) {
        read_styles(rel.target);
        styles_read = true;
      }
    }

    std::uint64_t sheet_size = 0;
    PartFile sheet = open_part(sheet_part, sheet_size, true);
    if (!sheet) fail(fmt::format("the sheet '{}' is missing (part '{}')", sheet_name, sheet_part));
    PackedSheet cells = read_cells(sheet_part, sheet.get(), sheet_size);
    sheet.reset();
    return cells.table(shared_);
  }

 private:
  [[noreturn]] void fail(const std::string& reason) const {
    throw ReadError(fmt::format("Reading '{}': {}", file_, reason));
  }
  [[noreturn]] void fail_zip(const std::string& what, zip_error_t* err) const {
    const std::string msg = zip_error_strerror(err);
    zip_error_fini(err);
    fail(what + " (" + msg + ")");
  }

  using PartFile = std::unique_ptr<zip_file_t, int (*)(zip_file_t*)>;

  // A part opened for inflating, with its declared unpacked size, or none when the archive has
  // no such part. Refuses parts that would unpack beyond the limits before inflating them: a part
  // read whole by its size, a streamed one (the sheet, its shared strings) only by its ratio,
  // since what it takes is counted by its cells as they come.
  PartFile open_part(const std::string& part, std::uint64_t& declared, bool streamed = false) {
    const zip_int64_t index = zip_name_locate(archive_, part.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return PartFile(nullptr, zip_fclose);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_COMP_SIZE))
      fail(fmt::format("the archive is damaged (no size for part '{}')", part));
    const std::uint64_t size = st.size, packed = st.comp_size;
    if (!streamed && size > limits_.max_unpacked_bytes - std::min(unpacked_, limits_.max_unpacked_bytes))
      fail(fmt::format("the archive unpacks to more than {} MiB; refused as a possible zip bomb",
                       limits_.max_unpacked_bytes >> 20));
    if (size > limits_.ratio_floor_bytes && size / std::max<std::uint64_t>(packed, 1) > limits_.max_ratio)
      fail(
          fmt::format("the part '{}' is compressed {} to 1 (more than {} to 1); refused as a "
                      "possible zip bomb",
                      part, size / std::max<std::uint64_t>(packed, 1), limits_.max_ratio));
    if (!streamed) unpacked_ += size;

    zip_file_t* zf = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!zf) fail(fmt::format("cannot unpack the part '{}' ({})", part, zip_strerror(archive_)));
    declared = size;
    return PartFile(zf, zip_fclose);
  }

  // Inflates up to n bytes of an opened part; 0 at its end. Stops at the declared size, so a
  // lying size field cannot make us unpack more, and notices a part shorter than declared.
  std::size_t inflate_some(zip_file_t* zf, const std::string& part, std::uint64_t declared, std::uint64_t& got,
                           char* buf, std::size_t n) {
    // One byte past the declared size is asked for at the end, to see whether the part goes on.
    const std::uint64_t room = declared - got + 1;
    const zip_int64_t k = zip_fread(zf, buf, static_cast<zip_uint64_t>(std::min<std::uint64_t>(n, room)));
    if (k < 0) fail(fmt::format("the archive is damaged (part '{}': {})", part, zip_file_strerror(zf)));
    got += static_cast<std::uint64_t>(k);
    if (got > declared)
      fail(fmt::format("the part '{}' unpacks beyond its declared size; refused as a possible zip bomb", part));
    if (k == 0 && got != declared)
      fail(fmt::format("the archive is damaged (part '{}' is shorter than its declared size)", part));
    return static_cast<std::size_t>(k);
  }

  // A part's bytes, or none when the archive has no such part.
  std::optional<std::string> read_part(const std::string& part) {
    std::uint64_t size = 0;
    PartFile zf = open_part(part, size);
    if (!zf) return std::nullopt;
    std::string out(size, '\0');
    std::uint64_t got = 0;
    while (got < size) {
      if (inflate_some(zf.get(), part, size, got, out.data() + got, size - got) == 0) break;
    }
    char extra;
    inflate_some(zf.get(), part, size, got, &extra, 1);
    return out;
  }

  // The text must outlive the document: it is parsed in place.
  void parse(pugi::xml_document& doc, std::string& text, const std::string& part) const {
    // Whitespace-only text is data in a cell (" " is a value), so keep lone whitespace nodes.
    const pugi::xml_parse_result r =
        doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) fail(fmt::format("broken XML in the part '{}' ({} at byte {})", part, r.description(), r.offset));
  }

  std::string find_workbook_part() {
    std::optional<std::string> xml = read_part("_rels/.rels");
    if (xml) {
      pugi::xml_document doc;
      parse(doc, *xml, "_rels/.rels");
      std::string found;
      for_children(doc.document_element(), "Relationship", [&](pugi::xml_node rel) {
        if (found.empty() && ends_with(rel.attribute("Type").value(), "/officeDocument"))
          found = resolve_target("", rel.attribute("Target").value());
      });
      if (!found.empty()) return found;
    }
    return "xl/workbook.xml";
  }

  std::map<std::string, Relationship> read_relationships(const std::string& source_part) {
    const std::string dir = folder_of(source_part);
    const std::string rels_part = dir + "_rels/" + source_part.substr(dir.size()) + ".rels";
    std::optional<std::string> xml = read_part(rels_part);
    if (!xml) fail(fmt::format("the workbook's relationships are missing (part '{}')", rels_part));
    pugi::xml_document doc;
    parse(doc, *xml, rels_part);
    std::map<std::string, Relationship> rels;
    for_children(doc.document_element(), "Relationship", [&](pugi::xml_node rel) {
      if (std::string_view(rel.attribute("TargetMode").value()) == "External") return;
      rels.emplace(rel.attribute("Id").value(),
                   Relationship{rel.attribute("Type").value(), resolve_target(dir, rel.attribute("Target").value())});
    });
    return rels;
  }

  // Streamed as the sheet is: a table of texts has as many strings as cells.
  void read_shared_strings(const std::string& part) {
    std::uint64_t declared = 0;
    PartFile zf = open_part(part, declared, true);
    if (!zf) return;  // a cell that needs one then fails with its reference
    std::uint64_t got = 0;
    XmlStream xml([&](char* buf, std::size_t n) { return streamed(zf.get(), part, declared, got, buf, n); });
    StringItemText item;
    bool in_item = false;
    try {
      for (XmlStream::Event e = xml.next(); e != XmlStream::Event::done; e = xml.next()) {
        const std::size_t d = xml.depth();
        if (e == XmlStream::Event::text) {
          if (in_item) item.text(xml.text());
        } else if (e == XmlStream::Event::start) {
          if (d == 2 && xml.name() == "si") in_item = true;
          else if (in_item) item.start(xml.name(), d - 2);
        } else if (in_item && d == 2) {
          shared_.push_back(item.take());
          shared_bytes_ += sizeof(std::string) + shared_.back().capacity();
          check_memory(0);
          in_item = false;
        } else if (in_item) {
          item.end(xml.name(), d - 2);
        }
      }
    } catch (const XmlStreamError& e) {
      fail(fmt::format("broken XML in the part '{}' ({} at byte {})", part, e.description, e.offset));
    }
  }

  void read_styles(const std::string& part) {
    std::optional<std::string> xml = read_part(part);
    if (!xml) return;  // without styles every number is a plain number
    pugi::xml_document doc;
    parse(doc, *xml, part);
    const pugi::xml_node root = doc.document_element();
    std::map<unsigned, FormatClass> custom;
    for_children(child(root, "numFmts"), "numFmt", [&](pugi::xml_node f) {
      custom[f.attribute("numFmtId").as_uint()] = classify_format_code(f.attribute("formatCode").value());
    });
    for_children(child(root, "cellXfs"), "xf", [&](pugi::xml_node xf) {
      const unsigned id = xf.attribute("numFmtId").as_uint();
      const auto it = custom.find(id);
      styles_.push_back(it != custom.end() ? it->second : classify_builtin_format(static_cast<int>(id)));
    });
  }

  std::string where(std::uint32_t row, std::uint32_t col) const {
    return column_letters(col) + std::to_string(std::uint64_t{row} + 1);
  }

  // What one <c> element holds, gathered while its XML streams past.
  struct CellXml {
    std::string type;
    unsigned style = 0;
    bool has_v = false;
    std::string v;
    bool has_is = false;
    std::string is;  // the inline string's text, runs joined, escapes read
  };

  // "A1:AV259739" (or a single cell): the sheet's used range as its writer declares it.
  bool parse_dimension(std::string_view ref, std::uint32_t& r0, std::uint32_t& c0, std::uint32_t& r1,
                       std::uint32_t& c1) const {
    const std::size_t colon = ref.find(':');
    if (!parse_cell_ref(ref.substr(0, colon), r0, c0)) return false;
    if (colon == std::string_view::npos) {
      r1 = r0, c1 = c0;
      return true;
    }
    return parse_cell_ref(ref.substr(colon + 1), r1, c1) && r1 >= r0 && c1 >= c0;
  }

  [[noreturn]] void fail_too_many_cells(std::uint64_t rows, std::uint64_t cols, const char* how) const {
    fail(fmt::format("the first sheet {} {} rows by {} columns, more than the {} cells this program reads", how, rows,
                     cols, limits_.max_cells));
  }

  // The sheet's cells, read as its XML is inflated, one piece at a time: the part never exists
  // whole in memory, nor as a document tree. The cell limit is checked against the declared
  // dimension before any cell is read and against the cells seen as they come, so a sheet too
  // large for a table is refused when it is known to be, not after it was read.
  PackedSheet read_cells(const std::string& part, zip_file_t* zf, std::uint64_t declared) {
    std::uint64_t got = 0;
    XmlStream xml([&](char* buf, std::size_t n) { return streamed(zf, part, declared, got, buf, n); });
    PackedSheet cells;
    std::int64_t row = -1, col = -1;
    std::uint32_t cell_row = 0, cell_col = 0;
    CellXml cell;
    // Where the current element sits: 0 outside the cell data, else the depth of sheetData.
    std::size_t data_depth = 0;
    bool into_v = false;
    std::size_t is_depth = 0;  // of the inline string being read, else 0
    StringItemText inline_text;
    try {
      for (XmlStream::Event e = xml.next(); e != XmlStream::Event::done; e = xml.next()) {
        const std::size_t d = xml.depth();
        if (e == XmlStream::Event::text) {
          if (into_v) cell.v += xml.text();
          else if (is_depth) inline_text.text(xml.text());
          continue;
        }
        const std::string_view n = xml.name();
        if (e == XmlStream::Event::start) {
          if (d == 1) {
            if (n != "worksheet") fail("the first sheet is not a worksheet");
          } else if (d == 2 && n == "dimension") {
            std::uint32_t r0, c0, r1, c1;
            if (parse_dimension(xml.attribute("ref"), r0, c0, r1, c1)) {
              // The table counts from the first row (its labels) to the last, and from column A.
              const std::uint64_t rows = r1 - r0, cols = std::uint64_t{c1} + 1;
              if (rows * cols > limits_.max_cells) fail_too_many_cells(rows, cols, "declares that it spans");
              cells.reserve(std::size_t{r1} + 1, std::size_t{c1} + 1);
            }
          } else if (d == 2 && n == "sheetData") {
            data_depth = 2;
          } else if (data_depth && d == 3 && n == "row") {
            // Rows and cells without a reference follow the one before them.
            if (xml.has_attribute("r")) {
              const std::string r = xml.attribute("r");
              const unsigned long long v = std::strtoull(r.c_str(), nullptr, 10);
              if (v < 1 || v > kMaxSheetRows) fail(fmt::format("a row number is out of range ('{}')", r));
              row = static_cast<std::int64_t>(v) - 1;
            } else {
              ++row;
              if (row >= kMaxSheetRows) fail("the sheet has more rows than a worksheet can hold");
            }
            col = -1;
          } else if (data_depth && d == 4 && n == "c") {
            cell_row = static_cast<std::uint32_t>(std::max<std::int64_t>(row, 0));
            if (xml.has_attribute("r")) {
              const std::string ref = xml.attribute("r");
              if (!parse_cell_ref(ref, cell_row, cell_col))
                fail(fmt::format("a cell has an invalid reference '{}'", ref));
            } else {
              if (col + 1 >= kMaxSheetCols) fail("a row has more cells than a worksheet can hold");
              cell_col = static_cast<std::uint32_t>(col + 1);
            }
            col = cell_col;
            cell = CellXml{};
            cell.type = xml.attribute("t");
            cell.style = static_cast<unsigned>(std::strtoul(xml.attribute("s").c_str(), nullptr, 10));
          } else if (is_depth) {
            inline_text.start(n, d - is_depth);
          } else if (data_depth && d == 5 && n == "v" && !cell.has_v) {
            cell.has_v = true;
            into_v = true;
          } else if (data_depth && d == 5 && n == "is" && !cell.has_is) {
            cell.has_is = true;
            is_depth = d;
          }
          continue;
        }
        // The end of an element: d counts it as still open.
        if (into_v && d == 5) into_v = false;
        if (is_depth == d) {
          cell.is = inline_text.take();
          is_depth = 0;
        } else if (is_depth) {
          inline_text.end(n, d - is_depth);
        }
        if (data_depth == d) data_depth = 0;
        if (data_depth && d == 4 && n == "c") {
          // A shared text is kept as its index: a sheet of texts would otherwise copy each one.
          if (cell.type == "s") {
            const std::size_t index = shared_index(cell, cell_row, cell_col);
            if (index == kNoText) continue;
            cells.put_shared(cell_row, cell_col, index);
          } else {
            Value v = cell_value(cell, cell_row, cell_col);
            if (is_missing_value(v)) continue;
            cells.put(cell_row, cell_col, std::move(v));
          }
          ++work_.cells;
          // The span of the cells with a value, as the table will have it: it only grows.
          const std::uint64_t rows = cells.last_row() - cells.first_row(), cols = std::uint64_t{cells.last_col()} + 1;
          if (rows * cols > limits_.max_cells) fail_too_many_cells(rows, cols, "spans at least");
          check_memory(cells.bytes());
        }
      }
    } catch (const XmlStreamError& e) {
      fail(fmt::format("broken XML in the part '{}' ({} at byte {})", part, e.description, e.offset));
    }
    return cells;
  }

  static constexpr std::size_t kNoText = SIZE_MAX;

  // inflate_some for a streamed part, counting its bytes.
  std::size_t streamed(zip_file_t* zf, const std::string& part, std::uint64_t declared, std::uint64_t& got, char* buf,
                       std::size_t n) {
    const std::size_t k = inflate_some(zf, part, declared, got, buf, n);
    work_.streamed_bytes += k;
    return k;
  }

  // The memory of the shared strings and of `sheet` (the cells read so far) against the limit.
  void check_memory(std::uint64_t sheet) {
    const std::uint64_t held = shared_bytes_ + sheet;
    work_.peak_cell_memory = std::max(work_.peak_cell_memory, held);
    if (held > limits_.max_cell_memory)
      fail(fmt::format("the first sheet's cells and texts take more than the {} MiB of memory this program reads",
                       limits_.max_cell_memory >> 20));
  }

  // The shared string a cell of type "s" refers to, or kNoText for no value or an empty text
  // (an empty cell, as in the other data files).
  std::size_t shared_index(const CellXml& c, std::uint32_t row, std::uint32_t col) const {
    if (!c.has_v || c.v.empty()) return kNoText;
    const double x = parse_number(c.v, row, col);
    if (!(x >= 0 && x < static_cast<double>(shared_.size())) || x != static_cast<std::uint64_t>(x))
      fail(fmt::format("cell {} refers to shared string {} of {}", where(row, col), c.v, shared_.size()));
    const auto index = static_cast<std::size_t>(x);
    return shared_[index].empty() ? kNoText : index;
  }

  // The value of a cell of any type but "s" (shared texts are kept by shared_index).
  Value cell_value(const CellXml& c, std::uint32_t row, std::uint32_t col) {
    const std::string_view type = c.type;
    // <v/>: no value, except for the text kinds, where an empty text is an empty cell anyway.
    const bool has_v = c.has_v && (!c.v.empty() || type == "str" || type == "inlineStr");
    const std::string& text = c.v;
    auto as_text = [](std::string s) -> Value {
      // An empty text is an empty cell, as in the other data files.
      if (s.empty()) return Missing{};
      return s;
    };
    if (type.empty() || type == "n") {
      if (!has_v) return Missing{};
      const double x = parse_number(text, row, col);
      const FormatClass fc = c.style < styles_.size() ? styles_[c.style] : FormatClass::Number;
      if (fc == FormatClass::Date) {
        DateTime t;
        if (serial_to_datetime(x, system_, t)) return t;
      } else if (fc == FormatClass::Time && x >= 0 && x < 1e6) {
        return serial_to_time_text(x);
      }
      return x;  // a date format on a number that names no date: the number stays
    }
    if (type == "inlineStr") {
      if (c.has_is) return as_text(c.is);
      return has_v ? as_text(unescape_xstring(text)) : Value{Missing{}};
    }
    if (type == "str") return has_v ? as_text(unescape_xstring(text)) : Value{Missing{}};
    if (type == "b") {
      if (!has_v) return Missing{};
      const std::string_view b(text);
      if (b == "1" || b == "true") return true;
      if (b == "0" || b == "false") return false;
      fail(fmt::format("cell {} holds an invalid boolean '{}'", where(row, col), text));
    }
    if (type == "e") return Missing{};  // #N/A, #DIV/0! and the like: no value
    if (type == "d") {
      if (!has_v) return Missing{};
      DateTime t;
      if (!parse_iso_datetime(text, t)) fail(fmt::format("cell {} holds an invalid date '{}'", where(row, col), text));
      return t;
    }
    fail(fmt::format("cell {} has an unknown type '{}'", where(row, col), type));
  }

  double parse_number(std::string_view s, std::uint32_t row, std::uint32_t col) const {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
      s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
      s.remove_suffix(1);
    double x = 0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
      fail(fmt::format("cell {} holds an invalid number '{}'", where(row, col), s));
    return x;
  }

  // "2020-01-31", "2020-01-31T12:30:00", with optional fraction and "Z"; a time alone
  // ("T12:30:00" or "12:30:00") counts from the date system's day zero.
  static bool parse_iso_datetime(std::string_view s, DateTime& out) {
    auto num = [&](std::size_t pos, std::size_t len, int& v) {
      if (pos + len > s.size()) return false;
      const auto [p, ec] = std::from_chars(s.data() + pos, s.data() + pos + len, v);
      return ec == std::errc() && p == s.data() + pos + len;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    std::size_t i = 0;
    std::int64_t days = days_from_civil(1899, 12, 30);
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
      if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
      days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
      std::int64_t yy;
      unsigned mm, dd;
      civil_from_days(days, yy, mm, dd);
      if (mm != static_cast<unsigned>(mo)) return false;  // 31 April and the like
      i = 10;
    }
    std::int64_t micros = 0;
    if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) ++i;
    if (i < s.size() && s[i] != 'Z') {
      if (!num(i, 2, h) || i + 2 >= s.size() || s[i + 2] != ':' || !num(i + 3, 2, mi)) return false;
      i += 5;
      if (i < s.size() && s[i] == ':') {
        if (!num(i + 1, 2, sec)) return false;
        i += 3;
      }
      if (h > 23 || mi > 59 || sec > 59) return false;
      micros = ((h * 60LL + mi) * 60 + sec) * 1'000'000LL;
      if (i < s.size() && s[i] == '.') {
        std::int64_t scale = 100'000;
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) micros += (s[i] - '0') * scale;
      }
    }
    if (i < s.size() && s[i] == 'Z') ++i;
    if (i != s.size()) return false;
    out = DateTime{days * 86'400'000'000LL + micros};
    return true;
  }

  std::string file_;
  Limits limits_;
  XlsxWork own_work_;
  XlsxWork& work_;
  zip_t* archive_ = nullptr;
  std::uint64_t unpacked_ = 0;
  std::uint64_t shared_bytes_ = 0;
  DateSystem system_ = DateSystem::D1900;
  std::vector<std::string> shared_;
  std::vector<FormatClass> styles_;
};

}  // namespace

Table read_xlsx_bytes(const void* data, std::size_t size, const std::string& name, const Limits& limits,
                      XlsxWork* work) {
  XlsxReader reader(data, size, name, limits, work);
  try {
    return reader.read();
  } catch (const std::bad_alloc&) {
    reader.fail_memory();
  } catch (const std::length_error&) {
    reader.fail_memory();
  }
}

}  // namespace workbook_detail

Table read_xlsx(const void* data, std::size_t size, const std::string& name) {
  return workbook_detail::read_xlsx_bytes(data, size, name, workbook_detail::Limits{});
}

Table read_xlsx(const std::filesystem::path& path) {
  const std::string bytes = workbook_detail::read_workbook_file(path);
  return read_xlsx(bytes.data(), bytes.size(), path.string());
}

}  // namespace tvx
