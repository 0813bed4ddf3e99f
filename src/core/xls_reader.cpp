// The .xls reader: BIFF8 (Excel 97 and later) and BIFF5 (Excel 5 and 95) workbooks, from the
// "Workbook" or "Book" stream of their compound file (compound_file.h).
//
// The stream is a run of records, each a 16-bit type, a 16-bit length and that many bytes. It
// opens with the workbook's globals (code page, date system, number formats, cell formats, the
// list of sheets with the position of each, and in BIFF8 the shared string table), closed by an
// EOF record; then one substream per sheet, each from a BOF to its EOF record. Only the first
// worksheet's cells are read, into the cell list that the .xlsx reader fills too, so both give a
// table by the same rules (workbook_detail.h).
//
// Every length and index read from the file is checked before it is used; each damaged
// structure is refused with a message that names it.
#include <fmt/format.h>
#include <iconv.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "core/compound_file.h"
#include "core/encoding.h"
#include "core/log.h"
#include "core/workbook_detail.h"
#include "core/workbook_reader.h"

namespace tvx {

namespace workbook_detail {

namespace {

// Record types.
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kCodePage = 0x0042, kDateMode = 0x0022,
                        kFilePass = 0x002F, kSst = 0x00FC, kContinue = 0x003C, kFormat = 0x041E, kXf = 0x00E0,
                        kDimensions = 0x0200, kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kLabelSst = 0x00FD,
                        kLabel = 0x0204, kRString = 0x00D6, kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207;
// BOF versions and substream kinds.
constexpr std::uint16_t kBiff8 = 0x0600, kBiff5 = 0x0500, kGlobals = 0x0005, kWorksheet = 0x0010;
// A BIFF sheet: 65,536 rows by 256 columns.
constexpr std::uint32_t kBiffRows = 65536, kBiffCols = 256;

std::uint32_t le16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}
std::uint32_t le32(std::string_view s, std::size_t at) { return le16(s, at) | le16(s, at + 2) << 16; }
double le_double(std::string_view s, std::size_t at) {
  std::uint64_t bits = le32(s, at) | std::uint64_t{le32(s, at + 4)} << 32;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// An RK number: 30 bits of either a signed integer or the top of a double, optionally / 100.
double rk_value(std::uint32_t rk) {
  double x;
  if (rk & 2) {
    x = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFCu} << 32;
    std::memcpy(&x, &bits, sizeof x);
  }
  return rk & 1 ? x / 100 : x;
}

struct Record {
  std::uint16_t type = 0;
  std::string_view body;
  std::size_t offset = 0;  // of the record's header in the stream
};

// The bytes of a record and of the CONTINUE records after it, read as one run. A text's
// characters that cross into a CONTINUE record start there with a new flags byte (their width
// may change); every other field simply runs on.
class Pieces {
 public:
  explicit Pieces(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}
  bool at_end() {
    skip_empty();
    return piece_ >= pieces_.size();
  }
  bool u8(std::uint32_t& out) {
    skip_empty();
    if (piece_ >= pieces_.size()) return false;
    out = static_cast<unsigned char>(pieces_[piece_][pos_++]);
    return true;
  }
  bool u16(std::uint32_t& out) {
    std::uint32_t a, b;
    if (!u8(a) || !u8(b)) return false;
    out = a | b << 8;
    return true;
  }
  bool u32(std::uint32_t& out) {
    std::uint32_t a, b;
    if (!u16(a) || !u16(b)) return false;
    out = a | b << 16;
    return true;
  }
  bool skip(std::uint64_t n) {
    while (n > 0) {
      skip_empty();
      if (piece_ >= pieces_.size()) return false;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, pieces_[piece_].size() - pos_));
      pos_ += take;
      n -= take;
    }
    return true;
  }
  // `count` characters, one byte each (the code points 0-255) or UTF-16 units, as UTF-8.
  bool chars(std::uint32_t count, bool wide, std::string& out) {
    std::uint32_t pending_high = 0;  // a high surrogate waiting for its low half
    while (count > 0) {
      if (pos_ >= pieces_[piece_].size()) {
        // The characters go on in the next piece, which opens with their flags byte.
        ++piece_;
        pos_ = 0;
        if (piece_ >= pieces_.size() || pieces_[piece_].empty()) return false;
        wide = (static_cast<unsigned char>(pieces_[piece_][pos_++]) & 1) != 0;
        continue;
      }
      const std::string_view p = pieces_[piece_];
      if (!wide) {
        const std::size_t n = std::min<std::size_t>(count, p.size() - pos_);
        for (std::size_t i = 0; i < n; ++i) {
          const unsigned char c = static_cast<unsigned char>(p[pos_ + i]);
          if (c < 0x80) {
            out.push_back(static_cast<char>(c));
          } else {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
          }
        }
        pos_ += n;
        count -= static_cast<std::uint32_t>(n);
        continue;
      }
      if (p.size() - pos_ < 2) return false;  // a character split across pieces: damaged
      const std::uint32_t u = le16(p, pos_);
      pos_ += 2;
      --count;
      if (pending_high) {
        if (u >= 0xDC00 && u < 0xE000) {
          append_utf8(out, 0x10000 + ((pending_high - 0xD800) << 10) + (u - 0xDC00));
          pending_high = 0;
          continue;
        }
        append_utf8(out, 0xFFFD);
        pending_high = 0;
      }
      if (u >= 0xD800 && u < 0xDC00) pending_high = u;
      else if (u >= 0xDC00 && u < 0xE000) append_utf8(out, 0xFFFD);
      else append_utf8(out, u);
    }
    if (pending_high) append_utf8(out, 0xFFFD);
    return true;
  }

 private:
  void skip_empty() {
    while (piece_ < pieces_.size() && pos_ >= pieces_[piece_].size()) {
      ++piece_;
      pos_ = 0;
    }
  }
  std::vector<std::string_view> pieces_;
  std::size_t piece_ = 0, pos_ = 0;
};

// A BIFF8 text: its length in characters (16 or 8 bits), a flags byte (bit 0: two bytes per
// character; bit 2: phonetic data follows; bit 3: formatting runs follow), the counts of runs and
// of phonetic bytes when flagged, the characters, then the runs and phonetic data, skipped.
bool read_unicode_text(Pieces& in, bool long_count, std::string& out) {
  std::uint32_t count, flags, runs = 0, phonetic = 0;
  if (!(long_count ? in.u16(count) : in.u8(count)) || !in.u8(flags)) return false;
  if ((flags & 0x08) && !in.u16(runs)) return false;
  if ((flags & 0x04) && !in.u32(phonetic)) return false;
  out.reserve(out.size() + count);
  return in.chars(count, (flags & 1) != 0, out) && in.skip(std::uint64_t{runs} * 4) && in.skip(phonetic);
}

// The 8-bit texts of BIFF5 in the workbook's code page.
class CodePage {
 public:
  explicit CodePage(unsigned id) : id_(id) {}
  ~CodePage() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  // False when the code page is one this program cannot convert.
  bool decode(std::string_view bytes, std::string& out) {
    if (windows_1252()) {
      for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const std::uint32_t cp = cp1252_to_unicode(c);
        append_utf8(out, cp == 0 && c != 0 ? 0xFFFD : cp);
      }
      return true;
    }
    if (!open()) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    out.resize(start + 4 * bytes.size() + 4);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* o = out.data() + start;
    std::size_t o_left = out.size() - start;
    while (in_left > 0) {
      if (iconv(cd_, &in, &in_left, &o, &o_left) != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) break;  // cannot happen: four bytes per input byte are enough
      // A byte that is no character of the code page (or a cut double-byte character).
      static constexpr char kReplacement[] = "\xEF\xBF\xBD";
      if (o_left < 3) break;
      std::memcpy(o, kReplacement, 3);
      o += 3;
      o_left -= 3;
      ++in;
      --in_left;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
  }
  unsigned id() const { return id_; }

 private:
  bool windows_1252() const {
    // 0 (no code page record), US-ASCII, the Windows Latin 1 page and its BIFF alias; 1200 names
    // UTF-16, which 8-bit texts cannot be: they are read as the Windows page too.
    return id_ == 0 || id_ == 367 || id_ == 1252 || id_ == 32769 || id_ == 1200;
  }
  bool open() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) return true;
    if (tried_) return false;
    tried_ = true;
    const std::string from = id_ == 10000 || id_ == 32768 ? "MACINTOSH"
                             : id_ == 1361                ? "JOHAB"
                                                          : fmt::format("CP{}", id_);
    cd_ = iconv_open("UTF-8", from.c_str());
    return cd_ != reinterpret_cast<iconv_t>(-1);
  }
  unsigned id_;
  bool tried_ = false;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

class XlsReader {
 public:
  XlsReader(std::string_view stream, std::string name, const Limits& limits)
      : s_(stream), name_(std::move(name)), limits_(limits) {}

  Table read() {
    const std::size_t sheet_at = read_globals();
    read_sheet(sheet_at);
    get_logger("workbook")->debug("xls: first sheet of '{}' has {} cells", name_, cells_.size());
    return build_table(std::move(cells_), name_, limits_);
  }

 private:
  [[noreturn]] void fail(const std::string& reason) const {
    throw ReadError(fmt::format("Reading '{}': {}", name_, reason));
  }
  [[noreturn]] void damaged(const std::string& what) const { fail(fmt::format("the file is damaged ({})", what)); }

  // The record at `at`; false at the end of the stream.
  bool record_at(std::size_t at, Record& r) const {
    if (at >= s_.size()) return false;
    if (s_.size() - at < 4) damaged(fmt::format("the workbook stream ends inside a record header at byte {}", at));
    r.type = static_cast<std::uint16_t>(le16(s_, at));
    const std::size_t len = le16(s_, at + 2);
    if (len > s_.size() - at - 4)
      damaged(fmt::format("record 0x{:04X} at byte {} is {} bytes long, longer than the rest of the workbook stream",
                          r.type, at, len));
    r.body = s_.substr(at + 4, len);
    r.offset = at;
    return true;
  }

  void need(const Record& r, std::size_t len, const char* what) const {
    if (r.body.size() < len)
      damaged(fmt::format("the {} record at byte {} is {} bytes long, too short for its fields", what, r.offset,
                          r.body.size()));
  }

  // The record's bytes and those of the CONTINUE records right after it; `next` is set past them.
  Pieces with_continues(const Record& r, std::size_t& next) const {
    std::vector<std::string_view> pieces{r.body};
    next = r.offset + 4 + r.body.size();
    Record c;
    while (record_at(next, c) && c.type == kContinue) {
      pieces.push_back(c.body);
      next = c.offset + 4 + c.body.size();
    }
    return Pieces(std::move(pieces));
  }

  // Returns where the first worksheet's records start.
  std::size_t read_globals() {
    Record r;
    const bool found = record_at(0, r);
    // The BOF records of Excel 2, 3 and 4 workbooks.
    if (found && (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409))
      fail(
          "it is an .xls workbook of a version this program does not read (Excel 4 or older; Excel 5 and later are "
          "read)");
    if (!found || r.type != kBof || r.body.size() < 4) damaged("the workbook stream does not start with a BOF record");
    const std::uint32_t version = le16(r.body, 0);
    if (version != kBiff8 && version != kBiff5)
      fail(
          fmt::format("it is an .xls workbook of a version this program does not read (BIFF version 0x{:04X}; "
                      "Excel 5 and later are read)",
                      version));
    biff8_ = version == kBiff8;
    if (le16(r.body, 2) != kGlobals) damaged("the workbook stream does not start with the workbook's globals");
    std::optional<std::uint32_t> sheet_at;
    std::map<std::uint32_t, FormatClass> formats;
    std::vector<std::uint32_t> xf_formats;
    bool ended = false;
    for (std::size_t at = r.offset + 4 + r.body.size(); !ended;) {
      if (!record_at(at, r)) damaged("the workbook stream ends before the end of the workbook's globals");
      std::size_t next = at + 4 + r.body.size();
      switch (r.type) {
        case kEof: ended = true; break;
        case kFilePass: fail("the workbook is password-protected");
        case kCodePage:
          need(r, 2, "CODEPAGE");
          code_page_ = std::make_unique<CodePage>(le16(r.body, 0));
          break;
        case kDateMode:
          need(r, 2, "DATEMODE");
          system_ = le16(r.body, 0) == 1 ? DateSystem::D1904 : DateSystem::D1900;
          break;
        case kFormat: {
          need(r, biff8_ ? 5 : 3, "FORMAT");
          std::string code;
          if (biff8_) {
            Pieces p({r.body.substr(2)});
            if (!read_unicode_text(p, true, code))
              damaged(fmt::format("the FORMAT record at byte {} is cut short", at));
          } else {
            const std::size_t len = static_cast<unsigned char>(r.body[2]);
            if (r.body.size() < 3 + len) damaged(fmt::format("the FORMAT record at byte {} is cut short", at));
            code.assign(r.body.substr(3, len));  // the letters that matter are ASCII in every code page
          }
          formats[le16(r.body, 0)] = classify_format_code(code);
          break;
        }
        case kXf:
          need(r, 4, "XF");
          xf_formats.push_back(le16(r.body, 2));
          break;
        case kBoundSheet:
          need(r, 6, "BOUNDSHEET");
          if (!sheet_at && static_cast<unsigned char>(r.body[5]) == 0) sheet_at = le32(r.body, 0);
          break;
        case kSst: {
          Pieces p = with_continues(r, next);
          read_shared_strings(p, at);
          break;
        }
        case kBof: damaged(fmt::format("a BOF record at byte {} opens a substream inside the workbook's globals", at));
        default: break;
      }
      at = next;
    }
    xf_classes_.reserve(xf_formats.size());
    for (const std::uint32_t f : xf_formats) {
      const auto it = formats.find(f);
      xf_classes_.push_back(it != formats.end() ? it->second : classify_builtin_format(static_cast<int>(f)));
    }
    if (!sheet_at) fail("the workbook has no worksheet");
    return *sheet_at;
  }

  void read_shared_strings(Pieces& p, std::size_t at) {
    std::uint32_t total, unique;
    if (!p.u32(total) || !p.u32(unique)) damaged(fmt::format("the shared string table at byte {} is cut short", at));
    // The claimed count only bounds the loop: the table is as long as its strings.
    shared_.reserve(std::min<std::size_t>(unique, s_.size() / 3));
    while (shared_.size() < unique && !p.at_end()) {
      std::string text;
      if (!read_unicode_text(p, true, text))
        damaged(fmt::format("the shared string table ends inside its string {}", shared_.size()));
      shared_.push_back(std::move(text));
    }
  }

  void read_sheet(std::size_t at) {
    Record r;
    if (!record_at(at, r))
      damaged(fmt::format("the first sheet starts at byte {}, past the end of the workbook stream ({} bytes)", at,
                          s_.size()));
    if (r.type != kBof || r.body.size() < 4 || le16(r.body, 2) != kWorksheet)
      damaged(fmt::format("no worksheet starts at byte {}, where the workbook places its first sheet", at));
    int depth = 0;  // charts embedded in the sheet are substreams of their own
    for (at += 4 + r.body.size();;) {
      if (!record_at(at, r)) damaged("the workbook stream ends inside the first sheet");
      std::size_t next = at + 4 + r.body.size();
      if (r.type == kEof) {
        if (depth == 0) return;
        --depth;
      } else if (r.type == kBof) {
        ++depth;
      } else if (depth == 0) {
        sheet_record(r, next);
      }
      at = next;
    }
  }

  void sheet_record(const Record& r, std::size_t& next) {
    const std::string_view b = r.body;
    switch (r.type) {
      case kDimensions: {
        need(r, biff8_ ? 14 : 10, "DIMENSIONS");
        const std::uint64_t rows = biff8_ ? le32(b, 4) : le16(b, 2);
        const std::uint64_t cols = biff8_ ? le16(b, 10) : le16(b, 6);
        if (rows > kBiffRows || cols > kBiffCols)
          damaged(fmt::format("a sheet claims {} rows by {} columns", rows, cols));
        // Room for the cells the sheet claims, as far as the stream is likely to hold them (a cell
        // takes 6 to 18 bytes; the vector grows if there are more), so that a false claim costs
        // little.
        cells_.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>({rows * cols, s_.size() / 10, limits_.max_cells})));
        break;
      }
      case kNumber:
        need(r, 14, "NUMBER");
        pending_string_.reset();
        add(b, number(le_double(b, 6), le16(b, 4)));
        break;
      case kRk:
        need(r, 10, "RK");
        pending_string_.reset();
        add(b, number(rk_value(le32(b, 6)), le16(b, 4)));
        break;
      case kMulRk: {
        need(r, 6, "MULRK");
        pending_string_.reset();
        const std::size_t n = (b.size() - 6) / 6;
        const std::uint32_t first = le16(b, 2), last = le16(b, b.size() - 2);
        if ((b.size() - 6) % 6 != 0 || last < first || last - first + 1 != n)
          damaged(fmt::format("the MULRK record at byte {} holds {} bytes for columns {} to {}", r.offset, b.size(),
                              first, last));
        for (std::size_t i = 0; i < n; ++i)
          add_at(le16(b, 0), static_cast<std::uint32_t>(first + i),
                 number(rk_value(le32(b, 6 + 6 * i)), le16(b, 4 + 6 * i)));
        break;
      }
      case kLabelSst: {
        need(r, 10, "LABELSST");
        pending_string_.reset();
        const std::uint32_t index = le32(b, 6);
        if (index >= shared_.size())
          damaged(fmt::format("cell {} refers to shared string {} of {}", where(le16(b, 0), le16(b, 2)), index,
                              shared_.size()));
        add(b, text(shared_[index]));
        break;
      }
      case kLabel:
      case kRString: {
        need(r, biff8_ ? 9 : 8, "LABEL");
        pending_string_.reset();
        add(b, text(read_text(r.body.substr(6), r, next)));
        break;
      }
      case kBoolErr:
        need(r, 8, "BOOLERR");
        pending_string_.reset();
        // An error cell (#N/A, #DIV/0!) holds no value.
        if (b[7] == 0) add(b, Value(b[6] != 0));
        break;
      case kFormula: {
        need(r, 20, "FORMULA");
        pending_string_.reset();
        // The cached result: a number, or (when its top two bytes are 0xFFFF) a kind in its first
        // byte: 0 a text in the STRING record that follows, 1 a boolean, 2 an error, 3 empty.
        if (le16(b, 12) != 0xFFFF) {
          add(b, number(le_double(b, 6), le16(b, 4)));
        } else if (b[6] == 0) {
          pending_string_ = std::pair{le16(b, 0), le16(b, 2)};
        } else if (b[6] == 1) {
          add(b, Value(b[8] != 0));
        }
        break;
      }
      case kString:
        if (pending_string_) {
          const auto [row, col] = *pending_string_;
          pending_string_.reset();
          add_at(row, col, text(read_text(b, r, next)));
        }
        break;
      default: break;
    }
  }

  // A cell's text: BIFF8 with a 16-bit length, possibly continued; BIFF5 in the code page.
  std::string read_text(std::string_view at, const Record& r, std::size_t& next) {
    std::string out;
    if (biff8_) {
      Pieces p({at});
      if (r.type == kString) p = with_continues(Record{r.type, at, r.offset}, next);
      if (!read_unicode_text(p, true, out))
        damaged(fmt::format("the text of the record at byte {} is cut short", r.offset));
      return out;
    }
    if (at.size() < 2) damaged(fmt::format("the text of the record at byte {} is cut short", r.offset));
    const std::size_t len = le16(at, 0);
    if (at.size() - 2 < len) damaged(fmt::format("the text of the record at byte {} is cut short", r.offset));
    if (!code_page_) code_page_ = std::make_unique<CodePage>(0);
    if (!code_page_->decode(at.substr(2, len), out))
      fail(fmt::format("its texts use a character set that cannot be read (code page {})", code_page_->id()));
    return out;
  }

  Value number(double x, std::uint32_t xf) const {
    const FormatClass fc = xf < xf_classes_.size() ? xf_classes_[xf] : FormatClass::Number;
    if (fc == FormatClass::Date) {
      DateTime t;
      if (serial_to_datetime(x, system_, t)) return t;
    } else if (fc == FormatClass::Time && x >= 0 && x < 1e6) {
      return serial_to_time_text(x);
    }
    return x;  // a date format on a number that names no date: the number stays
  }
  static Value text(std::string s) {
    if (s.empty()) return Missing{};  // an empty text is an empty cell
    return s;
  }

  void add(std::string_view body, Value v) { add_at(le16(body, 0), le16(body, 2), std::move(v)); }
  void add_at(std::uint32_t row, std::uint32_t col, Value v) {
    if (col >= kBiffCols)
      damaged(fmt::format("cell {} lies beyond the {} columns of a sheet", where(row, col), kBiffCols));
    if (is_missing_value(v)) return;
    if (cells_.size() >= limits_.max_cells)
      fail(fmt::format("the first sheet holds more than the {} cells this program reads", limits_.max_cells));
    cells_.push_back(Cell{row, col, std::move(v)});
  }
  static std::string where(std::uint32_t row, std::uint32_t col) {
    return column_letters(col) + std::to_string(std::uint64_t{row} + 1);
  }

  std::string_view s_;
  std::string name_;
  Limits limits_;
  bool biff8_ = true;
  DateSystem system_ = DateSystem::D1900;
  std::unique_ptr<CodePage> code_page_;
  std::vector<std::string> shared_;
  std::vector<FormatClass> xf_classes_;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pending_string_;
  std::vector<Cell> cells_;
};

}  // namespace

Table read_xls_bytes(const void* data, std::size_t size, const std::string& name, const Limits& limits) {
  const std::string_view bytes(static_cast<const char*>(data), size);
  if (!CompoundFile::has_signature(bytes))
    throw ReadError(fmt::format("Reading '{}': it is not an .xls workbook", name));
  const CompoundFile file(bytes, name, limits.max_unpacked_bytes);
  std::optional<std::string> stream = file.stream("Workbook");
  if (!stream) stream = file.stream("Book");
  if (!stream) throw ReadError(fmt::format("Reading '{}': it is not an .xls workbook (no workbook stream)", name));
  XlsReader reader(*stream, name, limits);
  return reader.read();
}

}  // namespace workbook_detail

Table read_xls(const void* data, std::size_t size, const std::string& name) {
  return workbook_detail::read_xls_bytes(data, size, name, workbook_detail::Limits{});
}

Table read_xls(const std::filesystem::path& path) {
  const std::string bytes = workbook_detail::read_workbook_file(path);
  return read_xls(bytes.data(), bytes.size(), path.string());
}

}  // namespace tvx
