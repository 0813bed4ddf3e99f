#include "core/csv_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/regular_file.h"

namespace tvx {

namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& path)
      : file_(path), name_(path.filename().string()), size_(static_cast<std::size_t>(file_.size())) {}
  std::size_t read(char* buf, std::size_t n) override {
    // fread's contract: fill the buffer unless the file ends.
    std::size_t got = 0;
    while (got < n) {
      const std::size_t k = file_.read(buf + got, n - got);
      if (k == 0) break;
      got += k;
    }
    return got;
  }
  void rewind() override { file_.rewind(); }
  std::size_t size_hint() const override { return size_; }
  bool positional() const override { return true; }
  std::size_t read_at(std::size_t offset, char* buf, std::size_t n) override {
    std::size_t got = 0;
    while (got < n) {
      const ssize_t k = ::pread(file_.descriptor(), buf + got, n - got, static_cast<off_t>(offset + got));
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) throw ReadError("Cannot read '" + name_ + "': read error");
      if (k == 0) break;
      got += static_cast<std::size_t>(k);
    }
    return got;
  }

 private:
  RegularFile file_;
  std::string name_;
  std::size_t size_ = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t k = std::min(n, bytes_.size() - pos_);
    if (k) std::memcpy(buf, bytes_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  void rewind() override { pos_ = 0; }
  std::size_t size_hint() const override { return bytes_.size(); }
  bool positional() const override { return true; }
  std::size_t read_at(std::size_t offset, char* buf, std::size_t n) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t k = std::min(n, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, k);
    return k;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

std::string fail_text(const CsvOptions& o, const std::string& reason) {
  return "Cannot read '" + o.display_name + "': " + reason;
}

// ---------------------------------------------------------------------------------------------
// Records. A stretch of decoded text is split into records and fields; the text is held whole in
// memory, so fields point into it (or into `scratch` when a quoted field had doubled quotes).

struct Field {
  const char* p;
  std::size_t n;
};

struct Splitter {
  explicit Splitter(char delimiter) : d(delimiter) {
    stop.fill(false);
    stop[static_cast<unsigned char>(delimiter)] = true;
    stop['\n'] = stop['\r'] = stop[0] = true;
  }
  struct Piece {
    std::size_t off;  // into the text, or into scratch when in_scratch
    std::size_t n;
    bool in_scratch;
  };
  char d;
  std::array<bool, 256> stop;
  std::string scratch;
  std::vector<Piece> pieces = std::vector<Piece>(16);
  std::size_t count = 0;  // pieces of the record being read
  std::vector<Field> fields = std::vector<Field>(16);

  void add(std::size_t off, std::size_t n, bool in_scratch) {
    if (count == pieces.size()) pieces.resize(2 * count);
    pieces[count++] = {off, n, in_scratch};
  }
};

enum class ScanStatus {
  Done,      // every record starting before `stop` was read
  NeedMore,  // the record at `pos` runs past the end of the text (more text follows)
  Unclosed,  // the record at `pos` has a quoted field that the end of the input leaves open
  Refused,   // the record handler refused the record at `pos`
};

struct ScanEnd {
  std::size_t pos;    // where the next record starts (or the record that stopped the scan)
  std::size_t lines;  // line breaks from the start of the scan to pos
  ScanStatus status;
};

// Reads the records of b[0, n) that start in [start, stop): blank lines are skipped, and a record
// that starts before `stop` is read to its end even past it. `eof` says that the text ends the
// input; otherwise a record cut by the end of the text is left for later (NeedMore). b[n] must be
// readable and NUL, which ends the scan of unquoted fields without a bounds check per character.
// on_record(fields, count, line) gets each record with the line it starts on (counted from 0 at
// `start`) and returns false to stop. At most `max_records` records are read.
template <class OnRecord>
ScanEnd scan_records(Splitter& sp, const char* b, std::size_t n, bool eof, std::size_t start, std::size_t stop,
                     std::size_t max_records, OnRecord&& on_record) {
  const char d = sp.d;
  const auto& stop_tbl = sp.stop;
  std::size_t p = start;
  std::size_t ln = 0;
  std::size_t records = 0;
  for (;;) {
    if (records == max_records) return {p, ln, ScanStatus::Done};
    // Blank lines.
    while (p < stop && (b[p] == '\n' || b[p] == '\r')) {
      if (b[p] == '\r' && p + 1 == n && !eof) return {p, ln, ScanStatus::NeedMore};
      p += (b[p] == '\r' && b[p + 1] == '\n') ? 2 : 1;
      ++ln;
    }
    if (p >= stop || p >= n) return {p, ln, ScanStatus::Done};
    const std::size_t rec_start = p;
    const std::size_t rec_line = ln;
    sp.count = 0;
    sp.scratch.clear();
    for (;;) {
      if (b[p] == '"') {
        // Quoted field: "" stands for one quote; line ends inside belong to the field.
        std::size_t q = p + 1;
        std::size_t seg = q;
        bool copied = false;
        const std::size_t scratch_start = sp.scratch.size();
        for (;;) {
          const void* hit = q < n ? std::memchr(b + q, '"', n - q) : nullptr;
          if (!hit) return {rec_start, rec_line, eof ? ScanStatus::Unclosed : ScanStatus::NeedMore};
          const std::size_t c = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
          for (std::size_t k = q; k < c; ++k)
            if (b[k] == '\n' || (b[k] == '\r' && b[k + 1] != '\n')) ++ln;
          if (c + 1 >= n && !eof) return {rec_start, rec_line, ScanStatus::NeedMore};
          if (c + 1 < n && b[c + 1] == '"') {
            copied = true;
            sp.scratch.append(b + seg, c + 1 - seg);  // up to and with one quote
            q = seg = c + 2;
            continue;
          }
          // Closing quote. Text after it up to the delimiter is kept as written.
          std::size_t e = c + 1;
          while (e < n && b[e] != d && b[e] != '\n' && b[e] != '\r') ++e;
          if (e >= n && !eof) return {rec_start, rec_line, ScanStatus::NeedMore};
          if (!copied && e == c + 1) {
            sp.add(seg, c - seg, false);
          } else {
            sp.scratch.append(b + seg, c - seg);
            sp.scratch.append(b + c + 1, e - c - 1);
            sp.add(scratch_start, sp.scratch.size() - scratch_start, true);
          }
          p = e;
          break;
        }
      } else {
        std::size_t e = p;
        while (!stop_tbl[static_cast<unsigned char>(b[e])]) ++e;
        if (e >= n && !eof) return {rec_start, rec_line, ScanStatus::NeedMore};
        sp.add(p, e - p, false);
        p = e;
      }
      if (p >= n) break;  // end of input ends the record
      if (b[p] == d) {
        ++p;
        if (p >= n) {
          if (!eof) return {rec_start, rec_line, ScanStatus::NeedMore};
          sp.add(p, 0, false);  // a delimiter at the very end: one empty field
          break;
        }
        continue;
      }
      // Line end.
      if (b[p] == '\r') {
        if (p + 1 >= n && !eof) return {rec_start, rec_line, ScanStatus::NeedMore};
        p += (p + 1 < n && b[p + 1] == '\n') ? 2 : 1;
      } else {
        ++p;
      }
      ++ln;
      break;
    }
    if (sp.fields.size() < sp.count) sp.fields.resize(sp.pieces.size());
    for (std::size_t i = 0; i < sp.count; ++i) {
      const Splitter::Piece& pc = sp.pieces[i];
      sp.fields[i] = {(pc.in_scratch ? sp.scratch.data() : b) + pc.off, pc.n};
    }
    if (!on_record(sp.fields.data(), sp.count, rec_line)) return {rec_start, rec_line, ScanStatus::Refused};
    ++records;
  }
}

// ---------------------------------------------------------------------------------------------
// Cell values.

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && is_blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_blank(v.back())) v.remove_suffix(1);
  return v;
}

bool is_missing_token(std::string_view v) {
  switch (v.size()) {
    case 0: return true;
    case 2:
      if (v == "NA") return true;
      break;
    case 3:
      if (v == "N/A" || v == "n/a" || v == "NaN" || v == "nan") return true;
      break;
    case 4:
      if (v == "NULL" || v == "null" || v == "None" || v == "#N/A" || v == "<NA>") return true;
      break;
    default: break;
  }
  // Only blanks: an empty cell as a spreadsheet program would pad it.
  return (v.front() == ' ' || v.front() == '\t') && trimmed(v).empty();
}

bool parse_int(std::string_view v, std::int64_t& out) {
  v = trimmed(v);
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
    if (!v.empty() && v.front() == '-') return false;
  }
  if (v.empty()) return false;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common shapes "-123" and "-123.456" with few digits, read in one scan. For at most 15
// significant digits and a power of ten up to 22, mantissa and power are exact doubles and one
// division rounds correctly, so the result equals the general parser's. Anything else
// (exponents, long numbers, blanks, "inf") answers Other and takes the general road.
enum class FastNumber { Int, Float, Other };

// Reads such a number from p on, stopping at the first byte that cannot go on with it (or at e); p
// is left there. The caller decides whether what follows ends the cell.
inline FastNumber plain_number(const char*& p, const char* e, std::int64_t& i, double& x) {
  bool neg = false;
  if (p != e && *p == '-') {
    neg = true;
    ++p;
  }
  const char* digits = p;
  std::uint64_t m = 0;
  while (p != e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  const std::size_t int_digits = static_cast<std::size_t>(p - digits);
  if (p == e || *p != '.') {
    if (int_digits == 0 || int_digits > 18) return FastNumber::Other;
    i = neg ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
    return FastNumber::Int;
  }
  ++p;
  const char* frac = p;
  while (p != e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  const std::size_t frac_digits = static_cast<std::size_t>(p - frac);
  if (int_digits + frac_digits == 0 || int_digits + frac_digits > 15) return FastNumber::Other;
  x = static_cast<double>(m) / kPow10[frac_digits];
  if (neg) x = -x;
  return FastNumber::Float;
}

inline FastNumber fast_number(std::string_view v, std::int64_t& i, double& x) {
  const char* p = v.data();
  const char* e = p + v.size();
  const FastNumber f = plain_number(p, e, i, x);
  return p == e ? f : FastNumber::Other;
}

enum class NumberForm { None, Plain, DecimalComma };

// A number in C notation ("1.5", "-2e3", "inf"), or with decimal_comma also "1,5".
NumberForm parse_double(std::string_view v, bool decimal_comma, double& out) {
  v = trimmed(v);
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) return NumberForm::None;
  }
  if (v.empty()) return NumberForm::None;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == v.data() + v.size()) return NumberForm::Plain;
  if (r.ec == std::errc::result_out_of_range && r.ptr == v.data() + v.size()) {
    // Beyond the range of a double: the overflowed or underflowed value, as strtod gives it.
    out = std::strtod(std::string(v).c_str(), nullptr);
    return NumberForm::Plain;
  }
  if (!decimal_comma || v.size() > 64) return NumberForm::None;
  // [sign] digits "," digits: the comma is the decimal separator.
  const std::size_t comma = v.find(',');
  if (comma == std::string_view::npos || v.find(',', comma + 1) != std::string_view::npos) return NumberForm::None;
  std::size_t k = (v[0] == '-') ? 1 : 0;
  bool digits_before = false, digits_after = false;
  for (std::size_t i = k; i < v.size(); ++i) {
    if (i == comma) continue;
    if (v[i] < '0' || v[i] > '9') return NumberForm::None;
    (i < comma ? digits_before : digits_after) = true;
  }
  if (!digits_after && !digits_before) return NumberForm::None;
  if (!digits_after) return NumberForm::None;
  char tmp[72];
  std::memcpy(tmp, v.data(), v.size());
  tmp[comma] = '.';
  r = std::from_chars(tmp, tmp + v.size(), out, std::chars_format::general);
  return r.ec == std::errc() ? NumberForm::DecimalComma : NumberForm::None;
}

bool parse_bool(std::string_view v, bool& out) {
  v = trimmed(v);
  auto eq = [&](const char* w) {
    const std::size_t len = std::strlen(w);
    if (v.size() != len) return false;
    for (std::size_t i = 0; i < len; ++i)
      if ((v[i] | 0x20) != w[i]) return false;
    return true;
  };
  if (eq("true")) return out = true, true;
  if (eq("false")) return out = false, true;
  return false;
}

// Large number columns are written once from front to back; on Linux, huge pages cut the cost of
// first touching them (page faults took a fifth of the time of a 100 MB numeric file).
void advise_huge_pages(const void* p, std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// One column being read: typed storage that widens as values arrive (Int -> Float, anything ->
// Text). A column that turns into text after numbers or booleans needs the earlier cells as
// written: those rows are fetched in a second pass (`rewind_rows`), so numbers never keep a copy
// of their text.
struct ColumnBuilder {
  enum class Kind : std::uint8_t { Empty, Int, Float, Bool, Text };
  Kind kind = Kind::Empty;
  std::vector<std::int64_t> ints;
  std::vector<double> floats;
  std::vector<std::uint8_t> bools;
  std::vector<std::string> texts;
  std::vector<std::uint8_t> miss;  // empty until the first missing cell after a value
  std::size_t rows = 0;
  std::size_t rewind_rows = 0;
  std::size_t reserve = 0;
  bool comma_numbers = false;  // some value had a decimal comma
  bool dot_numbers = false;    // some value had a decimal point or an exponent

  void set_reserve(std::size_t n) {
    reserve = n;
    switch (kind) {
      case Kind::Int:
        ints.reserve(n);
        advise_huge_pages(ints.data(), ints.capacity() * sizeof(std::int64_t));
        break;
      case Kind::Float:
        floats.reserve(n);
        advise_huge_pages(floats.data(), floats.capacity() * sizeof(double));
        break;
      case Kind::Bool: bools.reserve(n); break;
      case Kind::Text: texts.reserve(n); break;
      default: break;
    }
    if (!miss.empty()) miss.reserve(n);
  }

  void add_missing() {
    if (kind != Kind::Empty) {
      if (miss.empty()) miss.assign(rows, 0);
      miss.push_back(1);
      switch (kind) {
        case Kind::Int: ints.push_back(0); break;
        case Kind::Float: floats.push_back(std::numeric_limits<double>::quiet_NaN()); break;
        case Kind::Bool: bools.push_back(0); break;
        case Kind::Text: texts.emplace_back(); break;
        case Kind::Empty: break;
      }
    }
    ++rows;
  }

  void begin(Kind k) {
    // Every earlier row was missing.
    kind = k;
    if (rows > 0) miss.assign(rows, 1);
    if (!miss.empty() && reserve > miss.size()) miss.reserve(reserve);
    switch (k) {
      case Kind::Int:
        ints.reserve(reserve);
        advise_huge_pages(ints.data(), ints.capacity() * sizeof(std::int64_t));
        ints.resize(rows, 0);
        break;
      case Kind::Float:
        floats.reserve(reserve);
        advise_huge_pages(floats.data(), floats.capacity() * sizeof(double));
        floats.resize(rows, std::numeric_limits<double>::quiet_NaN());
        break;
      case Kind::Bool:
        bools.reserve(reserve);
        bools.resize(rows, 0);
        break;
      case Kind::Text:
        texts.reserve(reserve);
        texts.resize(rows);
        break;
      case Kind::Empty: break;
    }
  }

  // Empty again, keeping the storage for the next chunk.
  void reset() {
    kind = Kind::Empty;
    ints.clear();
    floats.clear();
    bools.clear();
    texts.clear();
    miss.clear();
    rows = rewind_rows = 0;
    comma_numbers = dot_numbers = false;
  }

  void widen_to_float() {
    floats.reserve(std::max(reserve, ints.size() + 1));
    advise_huge_pages(floats.data(), floats.capacity() * sizeof(double));
    floats.assign(ints.begin(), ints.end());
    for (std::size_t r = 0; r < miss.size(); ++r)
      if (miss[r]) floats[r] = std::numeric_limits<double>::quiet_NaN();
    ints = {};
    kind = Kind::Float;
  }

  // Takes the kind `target`, which is this kind joined with others. True when the cells read so
  // far must be given as written (rewind_rows is then set).
  bool convert_to(Kind target) {
    if (kind == target || target == Kind::Empty) return false;
    if (kind == Kind::Empty) {
      begin(target);
      return false;
    }
    if (kind == Kind::Int && target == Kind::Float) {
      widen_to_float();
      return false;
    }
    to_text();
    return true;
  }

  // Appends the rows of `c`, a column of the same kind (its texts are moved). The values are
  // copied into the reserved room as they are, with no pass that clears it first.
  void append(ColumnBuilder& c) {
    if (kind != Kind::Empty && c.rows > 0) {
      if (!c.miss.empty() || !miss.empty()) {
        if (miss.empty()) {
          miss.reserve(std::max(reserve, rows + c.rows));
          miss.assign(rows, 0);
        }
        if (c.miss.empty()) miss.insert(miss.end(), c.rows, 0);
        else miss.insert(miss.end(), c.miss.begin(), c.miss.end());
      }
      switch (kind) {
        case Kind::Int: ints.insert(ints.end(), c.ints.begin(), c.ints.end()); break;
        case Kind::Float: floats.insert(floats.end(), c.floats.begin(), c.floats.end()); break;
        case Kind::Bool: bools.insert(bools.end(), c.bools.begin(), c.bools.end()); break;
        case Kind::Text:
          texts.insert(texts.end(), std::make_move_iterator(c.texts.begin()), std::make_move_iterator(c.texts.end()));
          break;
        case Kind::Empty: break;
      }
    }
    rows += c.rows;
  }

  void to_text() {
    if (kind != Kind::Empty) rewind_rows = rows;
    ints = {};
    floats = {};
    bools = {};
    texts.reserve(std::max(reserve, rows + 1));
    texts.resize(rows);
    kind = Kind::Text;
  }

  void push_valid() {
    if (!miss.empty()) miss.push_back(0);
    ++rows;
  }

  bool note_form(NumberForm f, bool decimal_comma, std::string_view v) {
    if (!decimal_comma) return true;
    if (f == NumberForm::DecimalComma) comma_numbers = true;
    else if (v.find_first_of(".eE") != std::string_view::npos) dot_numbers = true;
    // A column mixing "1,5" and "1.5" is not a column of decimal-comma numbers.
    return !(comma_numbers && dot_numbers);
  }

  // Whether add_number() takes a plain number of form `f`: integers go into number columns,
  // decimals into decimal columns (not after a decimal comma when commas are decimal marks).
  bool accepts(FastNumber f, bool decimal_comma) const {
    switch (f) {
      case FastNumber::Int: return kind == Kind::Int || kind == Kind::Float;
      case FastNumber::Float: return kind == Kind::Float && !(decimal_comma && comma_numbers);
      case FastNumber::Other: return false;
    }
    return false;
  }

  // A plain number that accepts() takes.
  void add_number(FastNumber f, std::int64_t i, double x, bool decimal_comma) {
    if (f == FastNumber::Int) {
      if (kind == Kind::Int) ints.push_back(i);
      else floats.push_back(static_cast<double>(i));
    } else {
      if (decimal_comma) dot_numbers = true;
      floats.push_back(x);
    }
    push_valid();
  }

  void add(std::string_view v, bool decimal_comma) {
    std::int64_t i = 0;
    double x = 0;
    // Plain integers and decimals, the bulk of a numeric file, take the fast road.
    const FastNumber f = fast_number(v, i, x);
    if (accepts(f, decimal_comma)) add_number(f, i, x, decimal_comma);
    else add_general(v, decimal_comma);
  }

  void add_general(std::string_view v, bool decimal_comma) {
    std::int64_t i;
    double x;
    bool b;
    switch (kind) {
      case Kind::Empty:
        if (parse_int(v, i)) {
          begin(Kind::Int);
          ints.push_back(i);
        } else if (NumberForm f = parse_double(v, decimal_comma, x); f != NumberForm::None) {
          note_form(f, decimal_comma, v);
          begin(Kind::Float);
          floats.push_back(x);
        } else if (parse_bool(v, b)) {
          begin(Kind::Bool);
          bools.push_back(b);
        } else {
          begin(Kind::Text);
          texts.emplace_back(v);
        }
        break;
      case Kind::Int:
        if (parse_int(v, i)) {
          ints.push_back(i);
        } else if (NumberForm f = parse_double(v, decimal_comma, x);
                   f != NumberForm::None && note_form(f, decimal_comma, v)) {
          widen_to_float();
          floats.push_back(x);
        } else {
          to_text();
          texts.emplace_back(v);
        }
        break;
      case Kind::Float:
        // An integer has the value it would have had in an integer column that widened ("-0" is 0),
        // whichever came first.
        if (parse_int(v, i)) {
          floats.push_back(static_cast<double>(i));
        } else if (NumberForm f = parse_double(v, decimal_comma, x);
                   f != NumberForm::None && note_form(f, decimal_comma, v)) {
          floats.push_back(x);
        } else {
          to_text();
          texts.emplace_back(v);
        }
        break;
      case Kind::Bool:
        if (parse_bool(v, b)) {
          bools.push_back(b);
        } else {
          to_text();
          texts.emplace_back(v);
        }
        break;
      case Kind::Text: texts.emplace_back(v); break;
    }
    push_valid();
  }

  Column finish() {
    switch (kind) {
      case Kind::Empty:
        return Column::floats(std::vector<double>(rows, std::numeric_limits<double>::quiet_NaN()),
                              std::vector<std::uint8_t>(rows, 1));
      case Kind::Int: return Column::ints(std::move(ints), std::move(miss));
      case Kind::Float: return Column::floats(std::move(floats), std::move(miss));
      case Kind::Bool: return Column::bools(std::move(bools), std::move(miss));
      case Kind::Text: return Column::texts(std::move(texts), std::move(miss));
    }
    return {};
  }
};

// ---------------------------------------------------------------------------------------------
// A few threads that run the tasks of one step together with the calling thread.

class Workers {
 public:
  explicit Workers(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i) threads_.emplace_back([this] { serve(); });
  }
  ~Workers() {
    {
      std::lock_guard lk(m_);
      quit_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  std::size_t size() const { return threads_.size() + 1; }

  // Runs fn(0) ... fn(count - 1) and returns when all have ended; the first exception is raised here.
  void run(std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (threads_.empty() || count < 2) {
      for (std::size_t i = 0; i < count; ++i) fn(i);
      return;
    }
    std::unique_lock lk(m_);
    fn_ = &fn;
    next_ = 0;
    count_ = count;
    pending_ = count;
    error_ = nullptr;
    cv_.notify_all();
    while (next_ < count_) take(lk);
    done_.wait(lk, [&] { return pending_ == 0; });
    count_ = 0;
    fn_ = nullptr;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  // Runs one task; called and returns with the lock held.
  void take(std::unique_lock<std::mutex>& lk) {
    const std::size_t i = next_++;
    const auto* fn = fn_;
    lk.unlock();
    std::exception_ptr err;
    try {
      (*fn)(i);
    } catch (...) {
      err = std::current_exception();
    }
    lk.lock();
    if (err && !error_) error_ = err;
    if (--pending_ == 0) done_.notify_all();
  }

  void serve() {
    std::unique_lock lk(m_);
    for (;;) {
      cv_.wait(lk, [&] { return quit_ || next_ < count_; });
      if (quit_) return;
      take(lk);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* fn_ = nullptr;
  std::size_t next_ = 0, count_ = 0, pending_ = 0;
  std::exception_ptr error_;
  bool quit_ = false;
  std::vector<std::thread> threads_;  // last: they start once everything above exists
};

// Splits [begin, end) of b into at most `parts` pieces of at least `min_piece` bytes, each after
// its first a byte below 0x80 (which never lies inside a UTF-8 sequence). Returns the starts.
std::vector<std::size_t> ascii_splits(const char* b, std::size_t begin, std::size_t end, std::size_t parts,
                                      std::size_t min_piece) {
  std::vector<std::size_t> starts{begin};
  const std::size_t len = end - begin;
  const std::size_t piece = std::max(min_piece, parts ? len / parts + 1 : len);
  for (std::size_t s = begin + piece; s < end; s += piece) {
    std::size_t q = std::max(s, starts.back() + 1);
    while (q < end && static_cast<unsigned char>(b[q]) >= 0x80) ++q;
    if (q >= end) break;
    starts.push_back(q);
    s = q;
  }
  return starts;
}

// A byte that is not text: the first undecodable byte or NUL byte of a stretch of the file.
struct TextFault {
  std::size_t offset;
  bool nul;
};

[[noreturn]] void throw_fault(const CsvOptions& o, const TextFault& f) {
  if (f.nul) throw ReadError(fail_text(o, "the file holds binary data (NUL bytes), not text"));
  throw CsvDecodeError(fail_text(o, std::string("the text is not valid ") + encoding_name(o.encoding) + " (byte " +
                                        std::to_string(f.offset) + ")"),
                       f.offset);
}

std::optional<TextFault> earlier(std::optional<TextFault> a, std::optional<TextFault> b) {
  if (!a) return b;
  if (!b) return a;
  return b->offset < a->offset ? b : a;
}

// Offset of the first byte that `enc` cannot decode in `bytes`, which lies somewhere in the file
// after its start (so a byte-order mark at its front is text, not a mark).
std::optional<std::size_t> decode_failure_inside(std::string_view bytes, TextEncoding enc, std::string& out) {
  Decoder dec(enc);
  std::string primer;
  dec.feed("\n", primer);  // past the start of the file: counts one byte
  auto f = dec.feed(bytes, out);
  if (!f) f = dec.finish(out);
  if (!f) return std::nullopt;
  return f->offset - 1;
}

// UTF-8 text is used as it is: checked in place, eight bytes at a time through plain ASCII.
std::optional<TextFault> check_utf8(const char* s, std::size_t n, std::size_t file_offset) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      if ((w & kHigh) == 0 && ((w - kOnes) & ~w & kHigh) == 0) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return TextFault{file_offset + i, true};
    if (c < 0x80) {
      ++i;
      continue;
    }
    // A run of bytes from 0x80 up: sequences never hold an ASCII byte, so the run stands alone.
    std::size_t j = i;
    while (j < n && static_cast<unsigned char>(s[j]) >= 0x80) ++j;
    const std::string_view run(s + i, j - i);
    if (!is_valid_utf8(run)) {
      std::string scratch;
      const auto at = decode_failure_inside(run, TextEncoding::Utf8, scratch);
      return TextFault{file_offset + i + at.value_or(0), false};
    }
    i = j;
  }
  return std::nullopt;
}

// The text of the file, one window at a time: the unread rest of the previous window followed by
// the next bytes, decoded and checked (on the workers), then NUL-terminated for the record scan.
class TextWindows {
 public:
  TextWindows(ByteSource& src, const CsvOptions& o, Workers& workers, std::size_t window)
      : src_(src), opt_(o), workers_(workers), window_(window) {}

  const char* data() const { return buf_.get(); }
  std::size_t size() const { return len_; }
  bool eof() const { return eof_; }
  // The file offset of data()[0]: a UTF-8 text is the file's bytes, so offsets carry over.
  std::size_t offset() const { return base_; }

  // UTF-8 text whose reader checks it itself, stretch by stretch, while it is in the cache anyway.
  bool defer_checks() {
    deferred_ = utf8();
    return deferred_;
  }
  // The text before this is checked (once checks are not deferred).
  std::size_t checked() const { return checked_; }
  // Checks from `from` on, now and in every window that follows.
  void check_from(std::size_t from) {
    if (!deferred_) return;
    deferred_ = false;
    checked_ = from;
    check_utf8_text();
  }

  // Drops the text before `keep` and reads the next window (nothing once the input has ended).
  // Throws CsvDecodeError or ReadError at the first byte that is not text.
  void advance(std::size_t keep) {
    std::memmove(buf_.get(), buf_.get() + keep, len_ - keep);
    len_ -= keep;
    checked_ = checked_ > keep ? checked_ - keep : 0;
    base_ += keep;
    if (!eof_) {
      if (utf8()) read_utf8();
      else read_decoded();
    }
    buf_[len_] = '\0';
  }

 private:
  bool utf8() const { return opt_.encoding == TextEncoding::Utf8 || opt_.encoding == TextEncoding::Utf8Bom; }

  void reserve(std::size_t n) {
    if (n + 1 <= cap_) return;
    const std::size_t cap = std::max(n + 1, cap_ + cap_ / 2);
    auto b = std::make_unique_for_overwrite<char[]>(cap);
    std::memcpy(b.get(), buf_.get(), len_);
    buf_ = std::move(b);
    cap_ = cap;
  }

  // Appends up to window_ bytes of the source at `at`; sets eof_ when the source ran dry.
  std::size_t read_into(char* at) {
    if (src_.positional()) {
      // In pieces on the workers: copying from the system's file cache takes a good part of the time.
      const std::size_t piece = std::max(kReadPiece, window_ / pieces() + 1);
      const std::size_t k = (window_ + piece - 1) / piece;
      std::vector<std::size_t> got(k, 0);
      workers_.run(k, [&](std::size_t i) {
        const std::size_t off = i * piece;
        got[i] = src_.read_at(read_pos_ + off, at + off, std::min(piece, window_ - off));
      });
      std::size_t total = 0;
      for (std::size_t i = 0; i < k; ++i) {
        total += got[i];
        if (got[i] < std::min(piece, window_ - i * piece)) {
          eof_ = true;
          break;
        }
      }
      read_pos_ += total;
      return total;
    }
    std::size_t got = 0;
    while (got < window_) {
      const std::size_t k = src_.read(at + got, window_ - got);
      if (k == 0) {
        eof_ = true;
        break;
      }
      got += k;
    }
    return got;
  }

  // Where the bytes can be cut for checking: after the last ASCII byte, or at the end of the input.
  std::size_t safe_end(const char* b, std::size_t from, std::size_t n) const {
    if (eof_) return n;
    std::size_t e = n;
    while (e > from && static_cast<unsigned char>(b[e - 1]) >= 0x80) --e;
    return e;
  }

  std::size_t pieces() const { return 2 * workers_.size(); }

  void read_utf8() {
    reserve(len_ + window_);
    len_ += read_into(buf_.get() + len_);
    if (!started_) {
      started_ = true;
      if (len_ >= 3 && std::memcmp(buf_.get(), "\xEF\xBB\xBF", 3) == 0) {
        // The byte-order mark is not part of the text.
        std::memmove(buf_.get(), buf_.get() + 3, len_ - 3);
        len_ -= 3;
        base_ = 3;
      }
    }
    if (deferred_) return;
    check_utf8_text();
  }

  void check_utf8_text() {
    const std::size_t end = safe_end(buf_.get(), checked_, len_);
    const auto starts = ascii_splits(buf_.get(), checked_, end, pieces(), kCheckPiece);
    std::vector<std::optional<TextFault>> faults(starts.size());
    workers_.run(starts.size(), [&](std::size_t i) {
      const std::size_t e = i + 1 < starts.size() ? starts[i + 1] : end;
      faults[i] = check_utf8(buf_.get() + starts[i], e - starts[i], base_ + starts[i]);
    });
    raise_first(faults);
    checked_ = end;
  }

  void read_decoded() {
    const std::size_t had = raw_.size();
    raw_.resize(had + window_);
    raw_.resize(had + read_into(raw_.data() + had));
    const std::size_t end = safe_end(raw_.data(), 0, raw_.size());
    const auto starts = ascii_splits(raw_.data(), 0, end, pieces(), kCheckPiece);
    std::vector<std::optional<TextFault>> faults(starts.size());
    std::vector<std::string> texts(starts.size());
    const bool at_file_start = raw_base_ == 0;
    workers_.run(starts.size(), [&](std::size_t i) {
      const std::size_t e = i + 1 < starts.size() ? starts[i + 1] : end;
      const std::string_view bytes(raw_.data() + starts[i], e - starts[i]);
      const std::size_t off = raw_base_ + starts[i];
      if (const void* z = std::memchr(bytes.data(), '\0', bytes.size()))
        faults[i] = TextFault{off + static_cast<std::size_t>(static_cast<const char*>(z) - bytes.data()), true};
      if (i == 0 && at_file_start) {
        Decoder dec(opt_.encoding);  // at the start of the file: drops a byte-order mark
        auto f = dec.feed(bytes, texts[i]);
        if (!f) f = dec.finish(texts[i]);
        if (f) faults[i] = earlier(faults[i], TextFault{f->offset, false});
      } else if (const auto at = decode_failure_inside(bytes, opt_.encoding, texts[i])) {
        faults[i] = earlier(faults[i], TextFault{off + *at, false});
      }
    });
    raise_first(faults);
    std::size_t add = 0;
    for (const std::string& t : texts) add += t.size();
    reserve(len_ + add);
    for (const std::string& t : texts) {
      std::memcpy(buf_.get() + len_, t.data(), t.size());
      len_ += t.size();
    }
    checked_ = len_;
    raw_.erase(0, end);
    raw_base_ += end;
  }

  void raise_first(const std::vector<std::optional<TextFault>>& faults) const {
    std::optional<TextFault> first;
    for (const auto& f : faults) first = earlier(first, f);
    if (first) throw_fault(opt_, *first);
  }

  static constexpr std::size_t kCheckPiece = std::size_t{256} << 10;
  static constexpr std::size_t kReadPiece = std::size_t{1} << 20;

  ByteSource& src_;
  const CsvOptions& opt_;
  Workers& workers_;
  std::size_t window_;
  std::unique_ptr<char[]> buf_ = std::make_unique<char[]>(1);
  std::size_t cap_ = 1;
  std::size_t len_ = 0;
  std::size_t checked_ = 0;   // UTF-8: the text before this is checked
  std::size_t base_ = 0;      // UTF-8: file offset of buf_[0]
  std::string raw_;           // other encodings: bytes read but not decoded yet
  std::size_t raw_base_ = 0;  // file offset of raw_[0]
  std::size_t read_pos_ = 0;  // positional sources: the offset of the next byte to read
  bool started_ = false;
  bool deferred_ = false;
  bool eof_ = false;
};

// ---------------------------------------------------------------------------------------------
// Reading in parallel. Each window of text is cut into chunks at line breaks and the chunks are
// read on the workers, each into columns of its own. A cut may fall inside a quoted field that
// holds a line break; a chunk is therefore kept only when the chunk before it ended exactly where
// it starts, and is read again from the right place otherwise (rare: only such fields cause it).
// The kept chunks are then joined to the file's columns in order, widening kinds as the reader
// of a single stretch would, so the result does not depend on where the cuts fell.

// A window is two chunks per thread; at 256 KB a chunk's text is still in the cache when it is
// parsed after the window was read (with 1 MB chunks, a 100 MB numeric file took half as long
// again: the parse waited on memory).
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;

struct Chunk {
  explicit Chunk(char delimiter, std::size_t width) : sp(delimiter), cols(width) {}
  Splitter sp;
  std::vector<ColumnBuilder> cols;
  std::size_t start = 0, stop = 0;  // read from start; records starting before stop
  std::size_t end = 0;              // where the record after the last one read starts
  std::size_t lines = 0;            // line breaks from start to end
  std::size_t rows = 0;
  ScanStatus status = ScanStatus::Done;
  std::size_t fail_line = 0;  // the refused or unclosed record, counted from start
  std::size_t fail_fields = 0;
  bool needs_rewind = false;
  std::optional<TextFault> fault;  // in [start, end), when the reader checks the text
  struct PlainCell {
    FastNumber form;
    std::int64_t i;
    double x;
  };
  std::vector<PlainCell> row = std::vector<PlainCell>(cols.size());  // the row read_number_rows() holds
};

std::string wrong_width(std::size_t line, std::size_t got, std::size_t want) {
  return "line " + std::to_string(line) + " has " + std::to_string(got) + " fields, but the header has " +
         std::to_string(want);
}

// Cells of the first `limit` rows of [start, stop) for the columns whose rewind_rows reach them,
// as written; the columns already hold the rows as missing or empty text.
void fill_texts(Splitter& sp, const char* b, std::size_t n, std::size_t start, std::size_t stop, std::size_t limit,
                std::vector<ColumnBuilder>& cols) {
  std::size_t r = 0;
  scan_records(sp, b, n, true, start, stop, limit, [&](const Field* f, std::size_t k, std::size_t) {
    for (std::size_t j = 0; j < k && j < cols.size(); ++j) {
      ColumnBuilder& c = cols[j];
      if (r >= c.rewind_rows) continue;
      const std::string_view v(f[j].p, f[j].n);
      if (!is_missing_token(v)) c.texts[r].assign(v);
    }
    ++r;
    return true;
  });
  for (ColumnBuilder& c : cols) c.rewind_rows = 0;
}

// What the columns of a chunk can take without the general reader.
enum class RowRoad {
  Numbers,  // every column holds numbers: rows of plain numbers are read straight into them
  Single,   // a column has no value yet: one record at a time, then look again
  General,  // a column holds booleans or text: the general reader from here on
};

RowRoad row_road(const Chunk& c, char delimiter) {
  // A delimiter that can be part of a number would split what the row reader reads whole.
  if (c.cols.empty() || static_cast<unsigned>(delimiter - '0') < 10 || delimiter == '.' || delimiter == '-')
    return RowRoad::General;
  RowRoad road = RowRoad::Numbers;
  for (const ColumnBuilder& col : c.cols) {
    if (col.kind == ColumnBuilder::Kind::Bool || col.kind == ColumnBuilder::Kind::Text) return RowRoad::General;
    if (col.kind == ColumnBuilder::Kind::Empty) road = RowRoad::Single;
  }
  return road;
}

// Reads the rows from p on, while each starts before `stop` and is, from its first byte to its line
// end, the header's number of plain numbers ("-12", "3.25") that their columns take as they are,
// one delimiter between each two: no splitting into fields first, no copy. Stops at the first row
// that is anything else (a blank line, a quote, a missing cell, a row cut by the end of the text),
// which the general reader takes from its start. Returns where it stopped; `lines` counts the rows.
std::size_t read_number_rows(Chunk& c, const char* b, std::size_t n, std::size_t p, std::size_t stop, char d,
                             bool decimal_comma, std::size_t& lines) {
  const std::size_t width = c.cols.size();
  const char* const end = b + n;
  while (p < stop) {
    const char* q = b + p;
    for (std::size_t j = 0; j < width; ++j) {
      Chunk::PlainCell& cell = c.row[j];
      cell.form = plain_number(q, end, cell.i, cell.x);
      if (!c.cols[j].accepts(cell.form, decimal_comma)) return p;
      // b[n] is NUL, so *q is readable and ends no cell at the end of the text.
      if (j + 1 < width) {
        if (*q != d) return p;
        ++q;
      } else if (*q == '\n') {
        ++q;
      } else if (*q == '\r' && q + 1 < end) {
        q += q[1] == '\n' ? 2 : 1;
      } else {
        return p;
      }
    }
    for (std::size_t j = 0; j < width; ++j) c.cols[j].add_number(c.row[j].form, c.row[j].i, c.row[j].x, decimal_comma);
    ++c.rows;
    ++lines;
    p = static_cast<std::size_t>(q - b);
  }
  return p;
}

// Reads the records starting in [start, stop) into the chunk's columns; with `check`, also checks
// that their text is UTF-8 (b[0] being the byte at file offset `check_base`).
void read_chunk(Chunk& c, const char* b, std::size_t n, bool eof, std::size_t start, std::size_t stop,
                const CsvOptions& o, bool check, std::size_t check_base) {
  for (ColumnBuilder& col : c.cols) col.reset();
  c.start = start;
  c.stop = stop;
  c.rows = 0;
  c.needs_rewind = false;
  const std::size_t width = c.cols.size();
  const bool comma = o.decimal_comma;
  std::size_t lines = 0;  // line breaks from start to p
  auto record = [&](const Field* f, std::size_t k, std::size_t line) {
    if (k > width || (o.exact_width && k < width)) {
      c.fail_line = lines + line;
      c.fail_fields = k;
      return false;
    }
    std::size_t j = 0;
    for (; j < k; ++j) {
      const std::string_view v(f[j].p, f[j].n);
      if (is_missing_token(v)) c.cols[j].add_missing();
      else c.cols[j].add(v, comma);
    }
    for (; j < width; ++j) c.cols[j].add_missing();
    ++c.rows;
    return true;
  };
  std::size_t p = start;
  ScanEnd e{start, 0, ScanStatus::Done};
  for (;;) {
    RowRoad road = row_road(c, o.delimiter);
    if (road == RowRoad::Numbers) {
      p = read_number_rows(c, b, n, p, stop, o.delimiter, comma, lines);
      if (p >= stop) {
        e = {p, lines, ScanStatus::Done};
        break;
      }
      road = RowRoad::Single;  // the row that stopped it
    }
    const std::size_t rows = c.rows;
    const std::size_t most = road == RowRoad::General ? std::numeric_limits<std::size_t>::max() : 1;
    const ScanEnd g = scan_records(c.sp, b, n, eof, p, stop, most, record);
    e = {g.pos, lines + g.lines, g.status};
    lines = e.lines;
    p = g.pos;
    if (g.status != ScanStatus::Done || road == RowRoad::General || c.rows == rows) break;
  }
  c.end = e.pos;
  c.lines = e.lines;
  c.status = e.status;
  c.fault = check ? check_utf8(b + start, c.end - start, check_base + start) : std::nullopt;
  if (e.status == ScanStatus::Unclosed) c.fail_line = e.lines;
  // Columns that turned to text after other values take their earlier cells as written.
  std::size_t need = 0;
  for (const ColumnBuilder& col : c.cols) need = std::max(need, col.rewind_rows);
  if (need > 0 && e.status != ScanStatus::Unclosed && e.status != ScanStatus::Refused)
    fill_texts(c.sp, b, n, start, c.end, need, c.cols);
}

using Kind = ColumnBuilder::Kind;

// The kind a column has once it held the values of both.
Kind joined(Kind a, Kind b) {
  if (a == b || b == Kind::Empty) return a;
  if (a == Kind::Empty) return b;
  if ((a == Kind::Int && b == Kind::Float) || (a == Kind::Float && b == Kind::Int)) return Kind::Float;
  return Kind::Text;
}

class ParallelReader {
 public:
  ParallelReader(ByteSource& src, const CsvOptions& o)
      : src_(src),
        opt_(o),
        chunk_(o.chunk_bytes ? o.chunk_bytes : kChunkBytes),
        workers_(thread_count()),
        text_(src, o, workers_, window_bytes()),
        sp_(o.delimiter) {}

  Table read() {
    checks_ = text_.defer_checks();
    text_.advance(0);
    read_header();
    width_ = labels_.size();
    cols_.resize(width_);
    for (;;) {
      const bool more = read_window();
      if (!more) break;
      text_.advance(pos_);
      pos_ = 0;
    }
    rewind_from_source();
    Table table;
    for (std::size_t j = 0; j < cols_.size(); ++j) {
      Column col = cols_[j].finish();
      col.set_name(labels_[j]);
      table.add_column(labels_[j], std::move(col));
    }
    return table;
  }

 private:
  unsigned thread_count() const {
    if (opt_.threads) return opt_.threads;
    const std::size_t hint = src_.size_hint();
    if (hint < 4 * kChunkBytes) return 1;
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({hw, 8, hint / (2 * kChunkBytes)}));
  }

  std::size_t window_bytes() const {
    const std::size_t per_window = 2 * workers_.size();
    std::size_t w = chunk_ > std::numeric_limits<std::size_t>::max() / per_window
                        ? std::numeric_limits<std::size_t>::max()
                        : chunk_ * per_window;
    const std::size_t hint = src_.size_hint();
    w = std::min(w, hint > 0 ? hint + 1 : kChunkBytes);
    return std::max<std::size_t>(w, 4);
  }

  // A fault in the structure of the file is reported once the rest of the file is known to be
  // text: a byte that is not text counts first, so that the caller can read the file again in
  // another encoding, wherever the two lie.
  // `unchecked` is where the text of the current window has not been checked yet.
  [[noreturn]] void fail(const std::string& reason, std::size_t unchecked) {
    text_.check_from(unchecked);
    while (!text_.eof()) text_.advance(text_.checked());
    throw ReadError(fail_text(opt_, reason));
  }

  [[noreturn]] void raise(const TextFault& f) const { throw_fault(opt_, f); }

  void read_header() {
    for (;;) {
      const ScanEnd e = scan_records(sp_, text_.data(), text_.size(), text_.eof(), pos_, text_.size(), 1,
                                     [&](const Field* f, std::size_t k, std::size_t) {
                                       for (std::size_t i = 0; i < k; ++i) labels_.emplace_back(f[i].p, f[i].n);
                                       return true;
                                     });
      if (e.status == ScanStatus::Unclosed)
        fail("line " + std::to_string(line_ + e.lines) + ": a quoted field is not closed", 0);
      if (e.status == ScanStatus::Done && !labels_.empty()) {
        if (checks_)
          if (const auto f = check_utf8(text_.data(), e.pos, text_.offset())) raise(*f);
        pos_ = e.pos;
        line_ += e.lines;
        return;
      }
      if (text_.eof()) fail("the file is empty", 0);
      // Only blank lines so far, or a header longer than the text read.
      line_ += e.lines;
      text_.advance(e.pos);
      pos_ = 0;
    }
  }

  Chunk& chunk(std::size_t i) {
    while (chunks_.size() <= i) chunks_.push_back(std::make_unique<Chunk>(opt_.delimiter, width_));
    return *chunks_[i];
  }

  // Reads the records of the current window; false once the input is read to its end.
  bool read_window() {
    const char* b = text_.data();
    const std::size_t n = text_.size();
    const bool eof = text_.eof();
    const std::size_t base = text_.offset();
    // Cut points: just after a line break (never between the CR and LF of a pair).
    std::vector<std::size_t> starts{pos_};
    for (std::size_t s = pos_ + chunk_; s < n && s > pos_; s += chunk_) {
      std::size_t q = std::max(s, starts.back());
      while (q < n && b[q] != '\n' && b[q] != '\r') ++q;
      if (q + 1 >= n) break;
      q += (b[q] == '\r' && b[q + 1] == '\n') ? 2 : 1;
      if (q >= n) break;
      if (q > starts.back()) starts.push_back(q);
      s = q;
      if (s > std::numeric_limits<std::size_t>::max() - chunk_) break;
    }
    const std::size_t m = starts.size();
    for (std::size_t i = 0; i < m; ++i) chunk(i);
    workers_.run(m, [&](std::size_t i) {
      read_chunk(*chunks_[i], b, n, eof, starts[i], i + 1 < m ? starts[i + 1] : n, opt_, checks_, base);
    });
    std::size_t expect = pos_;
    std::size_t used = 0;
    bool need_more = false;
    for (std::size_t i = 0; i < m; ++i) {
      Chunk& c = *chunks_[i];
      const std::size_t stop = i + 1 < m ? std::max(starts[i + 1], expect) : n;
      if (c.start != expect) read_chunk(c, b, n, eof, expect, stop, opt_, checks_, base);
      if (c.fault) raise(*c.fault);
      if (c.status == ScanStatus::Unclosed)
        fail("line " + std::to_string(line_ + c.fail_line) + ": a quoted field is not closed", c.end);
      if (c.status == ScanStatus::Refused) fail(wrong_width(line_ + c.fail_line, c.fail_fields, width_), c.end);
      ++used;
      line_ += c.lines;
      expect = c.end;
      if (c.status == ScanStatus::NeedMore) {
        need_more = true;
        break;
      }
    }
    merge(b, n, used, expect - pos_);
    pos_ = expect;
    return need_more || !eof;
  }

  // Joins the first `used` chunks to the columns of the file.
  void merge(const char* b, std::size_t n, std::size_t used, std::size_t bytes) {
    std::size_t rows = 0;
    for (std::size_t i = 0; i < used; ++i) rows += chunks_[i]->rows;
    if (!reserved_ && rows > 0 && src_.size_hint() > 0) {
      // From the first window, guess how many rows there will be, so the columns are allocated once.
      reserved_ = true;
      const double per_row = static_cast<double>(bytes) / static_cast<double>(rows);
      const auto estimate = static_cast<std::size_t>(static_cast<double>(src_.size_hint()) / per_row * 1.02) + 16;
      for (ColumnBuilder& c : cols_) c.set_reserve(estimate);
    }
    for (std::size_t j = 0; j < width_; ++j) {
      ColumnBuilder& g = cols_[j];
      Kind target = g.kind;
      bool comma = g.comma_numbers, dot = g.dot_numbers;
      for (std::size_t i = 0; i < used; ++i) {
        const ColumnBuilder& c = chunks_[i]->cols[j];
        target = joined(target, c.kind);
        comma = comma || c.comma_numbers;
        dot = dot || c.dot_numbers;
      }
      // A column mixing "1,5" and "1.5" is not a column of decimal-comma numbers.
      if (opt_.decimal_comma && target == Kind::Float && comma && dot) target = Kind::Text;
      if (g.convert_to(target)) g.rewind_rows = g.rows;  // those cells come again from the source
      for (std::size_t i = 0; i < used; ++i)
        if (chunks_[i]->cols[j].convert_to(target)) chunks_[i]->needs_rewind = true;
    }
    bool rewind = false;
    for (std::size_t i = 0; i < used; ++i) rewind = rewind || chunks_[i]->needs_rewind;
    if (rewind)
      workers_.run(used, [&](std::size_t i) {
        Chunk& c = *chunks_[i];
        if (c.needs_rewind) fill_texts(c.sp, b, n, c.start, c.end, c.rows, c.cols);
      });
    if (!populated_) {
      populated_ = true;
      populate_number_columns();
    }
    // Each column takes the chunks' cells in order, the columns on the workers at once.
    workers_.run(width_, [&](std::size_t j) {
      for (std::size_t i = 0; i < used; ++i) cols_[j].append(chunks_[i]->cols[j]);
    });
    for (std::size_t j = 0; j < width_; ++j) {
      ColumnBuilder& g = cols_[j];
      for (std::size_t i = 0; i < used; ++i) {
        g.comma_numbers = g.comma_numbers || chunks_[i]->cols[j].comma_numbers;
        g.dot_numbers = g.dot_numbers || chunks_[i]->cols[j].dot_numbers;
      }
    }
  }

  // The number columns were allocated for the whole file: their memory is taken from the system
  // (which clears it) on the workers at once, instead of page by page at the first write.
  void populate_number_columns() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (workers_.size() < 2) return;
    constexpr std::uintptr_t kPiece = std::uintptr_t{4} << 20, kPage = 4096;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> pieces;
    auto add = [&](const void* p, std::size_t bytes) {
      const auto b = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
      const auto e = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kPage - 1);
      for (std::uintptr_t x = b; x < e; x += kPiece) pieces.emplace_back(x, std::min(e, x + kPiece));
    };
    for (const ColumnBuilder& c : cols_) {
      if (c.kind == Kind::Float) add(c.floats.data(), c.floats.capacity() * sizeof(double));
      if (c.kind == Kind::Int) add(c.ints.data(), c.ints.capacity() * sizeof(std::int64_t));
    }
    workers_.run(pieces.size(), [&](std::size_t i) {
      madvise(reinterpret_cast<void*>(pieces[i].first), pieces[i].second - pieces[i].first, MADV_POPULATE_WRITE);
    });
#endif
  }

  // Columns that turned to text after windows of other values: those cells, as written, from a
  // second reading of the source.
  void rewind_from_source() {
    std::size_t need = 0;
    for (const ColumnBuilder& c : cols_) need = std::max(need, c.rewind_rows);
    if (need == 0) return;
    src_.rewind();
    TextWindows text(src_, opt_, workers_, window_bytes());
    text.advance(0);
    Splitter sp(opt_.delimiter);
    bool header_seen = false;
    std::size_t r = 0;
    while (r < need) {
      const ScanEnd e = scan_records(sp, text.data(), text.size(), text.eof(), 0, text.size(),
                                     header_seen ? need - r : 1, [&](const Field* f, std::size_t k, std::size_t) {
                                       if (!header_seen) return header_seen = true;
                                       for (std::size_t j = 0; j < k && j < cols_.size(); ++j) {
                                         ColumnBuilder& c = cols_[j];
                                         if (r >= c.rewind_rows) continue;
                                         const std::string_view v(f[j].p, f[j].n);
                                         if (!is_missing_token(v)) c.texts[r].assign(v);
                                       }
                                       ++r;
                                       return true;
                                     });
      // The first reading went through these rows already, so nothing can fail here.
      if (e.status == ScanStatus::Unclosed || e.status == ScanStatus::Refused) break;
      if (text.eof() && e.status == ScanStatus::Done && e.pos >= text.size()) break;
      text.advance(e.pos);
    }
    for (ColumnBuilder& c : cols_) c.rewind_rows = 0;
  }

  ByteSource& src_;
  const CsvOptions& opt_;
  std::size_t chunk_;
  Workers workers_;
  TextWindows text_;
  Splitter sp_;
  std::vector<std::string> labels_;
  std::size_t width_ = 0;
  std::vector<ColumnBuilder> cols_;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  bool reserved_ = false;
  bool populated_ = false;
  bool checks_ = false;  // the chunks check their own text
};

}  // namespace

std::unique_ptr<ByteSource> file_source(const std::filesystem::path& path) {
  return std::make_unique<FileSource>(path);
}

std::unique_ptr<ByteSource> memory_source(std::string_view bytes) { return std::make_unique<MemorySource>(bytes); }

Table read_csv(ByteSource& source, const CsvOptions& options) { return ParallelReader(source, options).read(); }

Table read_csv_text(std::string_view utf8_text, const CsvOptions& options) {
  CsvOptions o = options;
  o.encoding = TextEncoding::Utf8;
  MemorySource src(utf8_text);
  return read_csv(src, o);
}

CellNumber read_cell_number(std::string_view text, double& out) {
  if (is_missing_token(text)) return CellNumber::Missing;
  std::int64_t i = 0;
  if (parse_int(text, i)) {
    out = static_cast<double>(i);
    return CellNumber::Number;
  }
  return parse_double(text, false, out) != NumberForm::None ? CellNumber::Number : CellNumber::NotNumber;
}

}  // namespace tvx
