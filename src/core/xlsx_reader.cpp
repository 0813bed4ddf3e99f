// The .xlsx reader: the first worksheet of an Office Open XML workbook, read with libzip and
// pugixml. Only what a data table needs is read: the workbook (sheet order, date system), its
// relationships, the first worksheet, the shared strings and the number formats of the styles.
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <zip.h>

#include "core/log.h"
#include "core/workbook_detail.h"
#include "core/workbook_reader.h"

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
    if (local_name(a.name()) == name && (!prefixed || full.find(':') != std::string_view::npos))
      return a;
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

// A string item (<si> of the shared strings, <is> of an inline string): its plain text and the
// runs of rich text in order; phonetic guides (<rPh>) are not part of the text.
std::string string_item_text(pugi::xml_node item) {
  std::string out;
  for (pugi::xml_node c : item.children()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view n = local_name(c.name());
    if (n == "t") out += c.text().get();
    else if (n == "r") out += child(c, "t").text().get();
  }
  return unescape_xstring(out);
}

// "a/b/../c" -> "a/c"; targets of relationships are relative to the folder of their source part
// unless they start with "/".
std::string resolve_target(std::string_view base_dir, std::string_view target) {
  std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                               : std::string(base_dir) + std::string(target);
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

struct Relationship {
  std::string type;
  std::string target;  // resolved part name
};

class XlsxReader {
 public:
  XlsxReader(const void* data, std::size_t size, std::string name, const Limits& limits)
      : file_(std::move(name)), limits_(limits) {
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

  Table read() {
    const std::string workbook_part = find_workbook_part();
    std::optional<std::string> workbook_xml = read_part(workbook_part);
    if (!workbook_xml)
      fail(fmt::format("it is not an .xlsx workbook (the part '{}' is missing)", workbook_part));
    pugi::xml_document workbook;
    parse(workbook, *workbook_xml, workbook_part);
    const pugi::xml_node wb = workbook.document_element();
    if (local_name(wb.name()) != "workbook")
      fail(fmt::format("the part '{}' is not a workbook", workbook_part));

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

    std::optional<std::string> sheet_xml = read_part(sheet_part);
    if (!sheet_xml)
      fail(fmt::format("the sheet '{}' is missing (part '{}')", sheet_name, sheet_part));
    std::vector<Cell> cells;
    cells.reserve(sheet_xml->size() / 32);  // a cell takes some 30 bytes of XML or more
    {
      pugi::xml_document sheet;
      parse(sheet, *sheet_xml, sheet_part);
      read_cells(sheet.document_element(), cells);
    }
    sheet_xml.reset();
    return build_table(std::move(cells), file_, limits_);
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

  // A part's bytes, or none when the archive has no such part. Refuses parts that unpack
  // beyond the limits before inflating them, and stops inflating at the declared size, so a
  // lying size field cannot make us unpack more.
  std::optional<std::string> read_part(const std::string& part) {
    const zip_int64_t index = zip_name_locate(archive_, part.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
      fail(fmt::format("the archive is damaged (no size for part '{}')", part));
    const std::uint64_t size = st.size, packed = st.comp_size;
    if (size > limits_.max_unpacked_bytes - std::min(unpacked_, limits_.max_unpacked_bytes))
      fail(fmt::format("the archive unpacks to more than {} MiB; refused as a possible zip bomb",
                       limits_.max_unpacked_bytes >> 20));
    if (size > limits_.ratio_floor_bytes && size / std::max<std::uint64_t>(packed, 1) > limits_.max_ratio)
      fail(fmt::format("the part '{}' is compressed {} to 1 (more than {} to 1); refused as a "
                       "possible zip bomb",
                       part, size / std::max<std::uint64_t>(packed, 1), limits_.max_ratio));
    unpacked_ += size;

    zip_file_t* zf = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!zf)
      fail(fmt::format("cannot unpack the part '{}' ({})", part, zip_strerror(archive_)));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(zf, zip_fclose);
    std::string out(size, '\0');
    std::uint64_t got = 0;
    while (got < size) {
      const zip_int64_t n = zip_fread(zf, out.data() + got, size - got);
      if (n < 0)
        fail(fmt::format("the archive is damaged (part '{}': {})", part, zip_file_strerror(zf)));
      if (n == 0) break;
      got += static_cast<std::uint64_t>(n);
    }
    if (got != size)
      fail(fmt::format("the archive is damaged (part '{}' is shorter than its declared size)", part));
    char extra;
    const zip_int64_t more = zip_fread(zf, &extra, 1);
    if (more > 0)
      fail(fmt::format("the part '{}' unpacks beyond its declared size; refused as a possible zip bomb",
                       part));
    if (more < 0)
      fail(fmt::format("the archive is damaged (part '{}': {})", part, zip_file_strerror(zf)));
    return out;
  }

  // The text must outlive the document: it is parsed in place.
  void parse(pugi::xml_document& doc, std::string& text, const std::string& part) const {
    // Whitespace-only text is data in a cell (" " is a value), so keep lone whitespace nodes.
    const pugi::xml_parse_result r = doc.load_buffer_inplace(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r)
      fail(fmt::format("broken XML in the part '{}' ({} at byte {})", part, r.description(), r.offset));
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
                   Relationship{rel.attribute("Type").value(),
                                resolve_target(dir, rel.attribute("Target").value())});
    });
    return rels;
  }

  void read_shared_strings(const std::string& part) {
    std::optional<std::string> xml = read_part(part);
    if (!xml) return;  // a cell that needs one then fails with its reference
    pugi::xml_document doc;
    parse(doc, *xml, part);
    for_children(doc.document_element(), "si",
                 [&](pugi::xml_node si) { shared_.push_back(string_item_text(si)); });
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

  void read_cells(pugi::xml_node worksheet, std::vector<Cell>& cells) {
    if (local_name(worksheet.name()) != "worksheet") fail("the first sheet is not a worksheet");
    std::int64_t row = -1;
    for_children(child(worksheet, "sheetData"), "row", [&](pugi::xml_node r) {
      // Rows and cells without a reference follow the one before them.
      if (const pugi::xml_attribute ra = r.attribute("r")) {
        const unsigned long long n = ra.as_ullong();
        if (n < 1 || n > kMaxSheetRows) fail(fmt::format("a row number is out of range ('{}')", ra.value()));
        row = static_cast<std::int64_t>(n) - 1;
      } else {
        ++row;
        if (row >= kMaxSheetRows) fail("the sheet has more rows than a worksheet can hold");
      }
      std::int64_t col = -1;
      for_children(r, "c", [&](pugi::xml_node c) {
        std::uint32_t cr = static_cast<std::uint32_t>(row), cc;
        if (const pugi::xml_attribute ref = c.attribute("r")) {
          if (!parse_cell_ref(ref.value(), cr, cc))
            fail(fmt::format("a cell has an invalid reference '{}'", ref.value()));
        } else {
          if (col + 1 >= kMaxSheetCols) fail("a row has more cells than a worksheet can hold");
          cc = static_cast<std::uint32_t>(col + 1);
        }
        col = cc;
        Value v = cell_value(c, cr, cc);
        if (!is_missing_value(v)) cells.push_back(Cell{cr, cc, std::move(v)});
      });
    });
  }

  Value cell_value(pugi::xml_node c, std::uint32_t row, std::uint32_t col) {
    const std::string_view type = c.attribute("t").value();
    pugi::xml_node v = child(c, "v");
    const char* text = v.text().get();
    if (!*text && type != "str" && type != "inlineStr") v = {};  // <v/>: no value
    auto as_text = [](std::string s) -> Value {
      // An empty text is an empty cell, as in the other data files.
      if (s.empty()) return Missing{};
      return s;
    };
    if (type.empty() || type == "n") {
      if (!v) return Missing{};
      const double x = parse_number(text, row, col);
      const unsigned s = c.attribute("s").as_uint();
      const FormatClass fc = s < styles_.size() ? styles_[s] : FormatClass::Number;
      if (fc == FormatClass::Date) {
        DateTime t;
        if (serial_to_datetime(x, system_, t)) return t;
      } else if (fc == FormatClass::Time && x >= 0 && x < 1e6) {
        return serial_to_time_text(x);
      }
      return x;  // a date format on a number that names no date: the number stays
    }
    if (type == "s") {
      if (!v) return Missing{};
      const double x = parse_number(text, row, col);
      if (!(x >= 0 && x < static_cast<double>(shared_.size())) || x != static_cast<std::uint64_t>(x))
        fail(fmt::format("cell {} refers to shared string {} of {}", where(row, col), text, shared_.size()));
      return as_text(shared_[static_cast<std::size_t>(x)]);
    }
    if (type == "inlineStr") {
      if (const pugi::xml_node is = child(c, "is")) return as_text(string_item_text(is));
      return v ? as_text(unescape_xstring(text)) : Value{Missing{}};
    }
    if (type == "str") return v ? as_text(unescape_xstring(text)) : Value{Missing{}};
    if (type == "b") {
      if (!v) return Missing{};
      const std::string_view b(text);
      if (b == "1" || b == "true") return true;
      if (b == "0" || b == "false") return false;
      fail(fmt::format("cell {} holds an invalid boolean '{}'", where(row, col), text));
    }
    if (type == "e") return Missing{};  // #N/A, #DIV/0! and the like: no value
    if (type == "d") {
      if (!v) return Missing{};
      DateTime t;
      if (!parse_iso_datetime(text, t))
        fail(fmt::format("cell {} holds an invalid date '{}'", where(row, col), text));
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
      if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31)
        return false;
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
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
          micros += (s[i] - '0') * scale;
      }
    }
    if (i < s.size() && s[i] == 'Z') ++i;
    if (i != s.size()) return false;
    out = DateTime{days * 86'400'000'000LL + micros};
    return true;
  }

  std::string file_;
  Limits limits_;
  zip_t* archive_ = nullptr;
  std::uint64_t unpacked_ = 0;
  DateSystem system_ = DateSystem::D1900;
  std::vector<std::string> shared_;
  std::vector<FormatClass> styles_;
};

}  // namespace

Table read_xlsx_bytes(const void* data, std::size_t size, const std::string& name, const Limits& limits) {
  XlsxReader reader(data, size, name, limits);
  return reader.read();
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
