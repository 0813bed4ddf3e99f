#include "core/csv_reader.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <limits>
#include <optional>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tvx {

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& path) : name_(path.filename().string()) {
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_) throw ReadError("Cannot read '" + path.string() + "': " + std::strerror(errno));
    std::error_code ec;
    const auto sz = std::filesystem::file_size(path, ec);
    size_ = ec ? 0 : static_cast<std::size_t>(sz);
  }
  ~FileSource() override {
    if (f_) std::fclose(f_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t got = std::fread(buf, 1, n, f_);
    if (got < n && std::ferror(f_)) throw ReadError("Cannot read '" + name_ + "': read error");
    return got;
  }
  void rewind() override {
    std::clearerr(f_);
    if (std::fseek(f_, 0, SEEK_SET) != 0) throw ReadError("Cannot read '" + name_ + "': seek failed");
  }
  std::size_t size_hint() const override { return size_; }

 private:
  std::FILE* f_ = nullptr;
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

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

std::string fail_text(const CsvOptions& o, const std::string& reason) {
  return "Cannot read '" + o.display_name + "': " + reason;
}

// ---------------------------------------------------------------------------------------------
// Tokenizer: decoded text in a growing buffer, one record at a time. Fields point into the buffer
// (or into `scratch` when a quoted field had doubled quotes) until the next record is asked for.

struct Field {
  const char* p;
  std::size_t n;
};

class Tokenizer {
 public:
  Tokenizer(ByteSource& src, const CsvOptions& o) : src_(src), opt_(o), dec_(o.encoding) {
    // Small inputs get a buffer of their own size (one more byte to see the end in one read).
    const std::size_t hint = src.size_hint();
    raw_.resize(hint > 0 && hint < kBlockSize ? hint + 1 : kBlockSize);
    stop_.fill(false);
    stop_[static_cast<unsigned char>(o.delimiter)] = true;
    stop_['\n'] = stop_['\r'] = stop_[0] = true;
  }

  // The next record; false at the end of the input. `line` is the line it starts on.
  bool next(std::vector<Field>& fields, std::size_t& line) {
    for (;;) {
      const Result r = parse(fields, line);
      if (r == Result::Record) return true;
      if (r == Result::End) return false;
      // Need more text: keep the unread rest and read the next block.
      buf_.erase(0, pos_);
      pos_ = 0;
      fill();
    }
  }

 private:
  enum class Result { Record, End, NeedMore };
  struct Piece {
    std::size_t off;  // offset into buf_, or into scratch_ when in_scratch
    std::size_t n;
    bool in_scratch;
  };

  void fill() {
    const std::size_t got = src_.read(raw_.data(), raw_.size());
    const std::size_t before = buf_.size();
    std::optional<DecodeFailure> f;
    if (got == 0) {
      eof_ = true;
      f = dec_.finish(buf_);
    } else {
      f = dec_.feed(std::string_view(raw_.data(), got), buf_);
    }
    if (f)
      throw CsvDecodeError(fail_text(opt_, std::string("the text is not valid ") +
                                               encoding_name(opt_.encoding) + " (byte " +
                                               std::to_string(f->offset) + ")"),
                           f->offset);
    if (std::memchr(buf_.data() + before, '\0', buf_.size() - before))
      throw ReadError(fail_text(opt_, "the file holds binary data (NUL bytes), not text"));
  }

  Result parse(std::vector<Field>& fields, std::size_t& rec_line) {
    const char* b = buf_.data();
    const std::size_t n = buf_.size();
    const char d = opt_.delimiter;
    std::size_t p = pos_;
    std::size_t ln = line_;
    // Blank lines.
    while (p < n && (b[p] == '\n' || b[p] == '\r')) {
      if (b[p] == '\r' && p + 1 == n && !eof_) return Result::NeedMore;
      p += (b[p] == '\r' && b[p + 1] == '\n') ? 2 : 1;
      ++ln;
    }
    if (p >= n) {
      if (eof_) {
        pos_ = p;
        line_ = ln;
        return Result::End;
      }
      return Result::NeedMore;
    }
    rec_line = ln;
    pieces_.clear();
    scratch_.clear();
    for (;;) {
      if (b[p] == '"') {
        // Quoted field: "" stands for one quote; line ends inside belong to the field.
        std::size_t q = p + 1;
        std::size_t seg = q;
        bool copied = false;
        std::size_t scratch_start = scratch_.size();
        for (;;) {
          const void* hit = q < n ? std::memchr(b + q, '"', n - q) : nullptr;
          if (!hit) {
            if (!eof_) return Result::NeedMore;
            throw ReadError(fail_text(opt_, "line " + std::to_string(rec_line) +
                                                ": a quoted field is not closed"));
          }
          const std::size_t c = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
          for (std::size_t k = q; k < c; ++k)
            if (b[k] == '\n' || (b[k] == '\r' && b[k + 1] != '\n')) ++ln;
          if (c + 1 >= n && !eof_) return Result::NeedMore;
          if (c + 1 < n && b[c + 1] == '"') {
            if (!copied) copied = true;
            scratch_.append(b + seg, c + 1 - seg);  // up to and with one quote
            q = seg = c + 2;
            continue;
          }
          // Closing quote. Text after it up to the delimiter is kept as written.
          std::size_t e = c + 1;
          while (e < n && b[e] != d && b[e] != '\n' && b[e] != '\r') ++e;
          if (e >= n && !eof_) return Result::NeedMore;
          if (!copied && e == c + 1) {
            pieces_.push_back({seg, c - seg, false});
          } else {
            scratch_.append(b + seg, c - seg);
            scratch_.append(b + c + 1, e - c - 1);
            pieces_.push_back({scratch_start, scratch_.size() - scratch_start, true});
          }
          p = e;
          break;
        }
      } else {
        // The buffer ends in a NUL (std::string's terminator; NUL bytes in the text are refused),
        // which stops the scan without a bounds check per character.
        std::size_t e = p;
        while (!stop_[static_cast<unsigned char>(b[e])]) ++e;
        if (e >= n && !eof_) return Result::NeedMore;
        pieces_.push_back({p, e - p, false});
        p = e;
      }
      if (p >= n) break;  // end of input ends the record
      if (b[p] == d) {
        ++p;
        if (p >= n) {
          if (!eof_) return Result::NeedMore;
          pieces_.push_back({p, 0, false});  // a delimiter at the very end: one empty field
          break;
        }
        continue;
      }
      // Line end.
      if (b[p] == '\r') {
        if (p + 1 >= n && !eof_) return Result::NeedMore;
        p += (p + 1 < n && b[p + 1] == '\n') ? 2 : 1;
      } else {
        ++p;
      }
      ++ln;
      break;
    }
    pos_ = p;
    line_ = ln;
    fields.clear();
    for (const Piece& pc : pieces_)
      fields.push_back({(pc.in_scratch ? scratch_.data() : buf_.data()) + pc.off, pc.n});
    return Result::Record;
  }

  ByteSource& src_;
  const CsvOptions& opt_;
  Decoder dec_;
  std::string raw_;
  std::string buf_;
  std::string scratch_;
  std::vector<Piece> pieces_;
  std::array<bool, 256> stop_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  bool eof_ = false;
};

// Reading and splitting the text runs on a second thread for large files, while this thread turns
// the fields into column values: the two halves take about the same time. Records are handed over
// in batches that own a copy of their text, so the tokenizer's buffer can move on.
class PipelinedRecords {
 public:
  explicit PipelinedRecords(Tokenizer& tok) : tok_(tok), worker_([this] { produce(); }) {}
  ~PipelinedRecords() {
    {
      std::lock_guard lk(m_);
      stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
  }
  PipelinedRecords(const PipelinedRecords&) = delete;
  PipelinedRecords& operator=(const PipelinedRecords&) = delete;

  // As Tokenizer::next; an error of the reading thread is raised here, after the records before it.
  bool next(std::vector<Field>& fields, std::size_t& line) {
    for (;;) {
      if (cur_ && rec_ < cur_->counts.size()) {
        fields.clear();
        const std::size_t k = cur_->counts[rec_];
        for (std::size_t f = 0; f < k; ++f, ++end_idx_) {
          const std::size_t end = cur_->ends[end_idx_];
          fields.push_back({cur_->text.data() + text_pos_, end - text_pos_});
          text_pos_ = end;
        }
        line = cur_->lines[rec_++];
        return true;
      }
      std::unique_lock lk(m_);
      cv_.wait(lk, [&] { return !queue_.empty() || done_; });
      if (!queue_.empty()) {
        cur_ = std::move(queue_.front());
        queue_.pop_front();
        rec_ = end_idx_ = text_pos_ = 0;
        lk.unlock();
        cv_.notify_all();
        continue;
      }
      if (error_) std::rethrow_exception(error_);
      return false;
    }
  }

 private:
  struct Batch {
    std::string text;
    std::vector<std::size_t> ends;    // end offset of each field in text
    std::vector<std::size_t> counts;  // fields per record
    std::vector<std::size_t> lines;   // line each record starts on
  };
  static constexpr std::size_t kBatchRecords = 4096;
  static constexpr std::size_t kQueued = 4;

  // False when the reader was told to stop.
  bool push(std::unique_ptr<Batch> b) {
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return queue_.size() < kQueued || stop_; });
    if (stop_) return false;
    queue_.push_back(std::move(b));
    lk.unlock();
    cv_.notify_all();
    return true;
  }

  void produce() {
    try {
      std::vector<Field> f;
      std::size_t ln = 0;
      auto b = std::make_unique<Batch>();
      while (tok_.next(f, ln)) {
        for (const Field& x : f) {
          b->text.append(x.p, x.n);
          b->ends.push_back(b->text.size());
        }
        b->counts.push_back(f.size());
        b->lines.push_back(ln);
        if (b->counts.size() == kBatchRecords) {
          if (!push(std::move(b))) return;
          b = std::make_unique<Batch>();
        }
      }
      if (!b->counts.empty() && !push(std::move(b))) return;
    } catch (...) {
      std::lock_guard lk(m_);
      error_ = std::current_exception();
    }
    {
      std::lock_guard lk(m_);
      done_ = true;
    }
    cv_.notify_all();
  }

  Tokenizer& tok_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Batch>> queue_;
  std::exception_ptr error_;
  bool stop_ = false;
  bool done_ = false;
  std::unique_ptr<Batch> cur_;
  std::size_t rec_ = 0, end_idx_ = 0, text_pos_ = 0;
  std::thread worker_;  // last: starts once everything above exists
};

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

inline FastNumber fast_number(std::string_view v, std::int64_t& i, double& x) {
  const char* p = v.data();
  const char* e = p + v.size();
  bool neg = false;
  if (p != e && *p == '-') {
    neg = true;
    ++p;
  }
  const char* digits = p;
  std::uint64_t m = 0;
  while (p != e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  const std::size_t int_digits = static_cast<std::size_t>(p - digits);
  if (p == e) {
    if (int_digits == 0 || int_digits > 18) return FastNumber::Other;
    i = neg ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
    return FastNumber::Int;
  }
  if (*p != '.') return FastNumber::Other;
  ++p;
  const char* frac = p;
  while (p != e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  const std::size_t frac_digits = static_cast<std::size_t>(p - frac);
  if (p != e || int_digits + frac_digits == 0 || int_digits + frac_digits > 15) return FastNumber::Other;
  x = static_cast<double>(m) / kPow10[frac_digits];
  if (neg) x = -x;
  return FastNumber::Float;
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
      case Kind::Int: ints.reserve(reserve); ints.resize(rows, 0); break;
      case Kind::Float: floats.reserve(reserve); floats.resize(rows, std::numeric_limits<double>::quiet_NaN()); break;
      case Kind::Bool: bools.reserve(reserve); bools.resize(rows, 0); break;
      case Kind::Text: texts.reserve(reserve); texts.resize(rows); break;
      case Kind::Empty: break;
    }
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

  void add(std::string_view v, bool decimal_comma) {
    std::int64_t i;
    double x;
    // Plain integers and decimals, the bulk of a numeric file, take the fast road.
    switch (fast_number(v, i, x)) {
      case FastNumber::Int:
        if (kind == Kind::Int) {
          ints.push_back(i);
          push_valid();
          return;
        }
        if (kind == Kind::Float) {
          floats.push_back(static_cast<double>(i));
          push_valid();
          return;
        }
        break;
      case FastNumber::Float:
        if (kind == Kind::Float && !(decimal_comma && comma_numbers)) {
          if (decimal_comma) dot_numbers = true;
          floats.push_back(x);
          push_valid();
          return;
        }
        break;
      case FastNumber::Other: break;
    }
    add_general(v, decimal_comma);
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
          floats.reserve(std::max(reserve, ints.size() + 1));
          floats.assign(ints.begin(), ints.end());
          for (std::size_t r = 0; r < miss.size(); ++r)
            if (miss[r]) floats[r] = std::numeric_limits<double>::quiet_NaN();
          ints = {};
          kind = Kind::Float;
          floats.push_back(x);
        } else {
          to_text();
          texts.emplace_back(v);
        }
        break;
      case Kind::Float:
        if (NumberForm f = parse_double(v, decimal_comma, x);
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

std::string too_many_fields(const CsvOptions& o, std::size_t line, std::size_t got, std::size_t want) {
  return fail_text(o, "line " + std::to_string(line) + " has " + std::to_string(got) +
                          " fields, but the header has " + std::to_string(want));
}

}  // namespace

std::unique_ptr<ByteSource> file_source(const std::filesystem::path& path) {
  return std::make_unique<FileSource>(path);
}

std::unique_ptr<ByteSource> memory_source(std::string_view bytes) {
  return std::make_unique<MemorySource>(bytes);
}

Table read_csv(ByteSource& source, const CsvOptions& options) {
  const bool comma = options.decimal_comma;
  std::vector<Field> fields;
  std::size_t line = 0;
  std::vector<std::string> labels;
  std::vector<ColumnBuilder> cols;
  {
    Tokenizer tok(source, options);
    if (!tok.next(fields, line)) throw ReadError(fail_text(options, "the file is empty"));
    for (const Field& f : fields) labels.emplace_back(f.p, f.n);
    const std::size_t width = labels.size();
    cols.resize(width);

    // Files of a few megabytes and more are split into records on a second thread.
    constexpr std::size_t kPipelineFrom = std::size_t{4} << 20;
    std::optional<PipelinedRecords> pipe;
    if (source.size_hint() >= kPipelineFrom) pipe.emplace(tok);
    auto next = [&] { return pipe ? pipe->next(fields, line) : tok.next(fields, line); };

    std::size_t data_rows = 0;
    std::size_t bytes_seen = 0;
    while (next()) {
      if (fields.size() > width) throw ReadError(too_many_fields(options, line, fields.size(), width));
      if (options.exact_width && fields.size() < width)
        throw ReadError(fail_text(options, "line " + std::to_string(line) + " has " +
                                               std::to_string(fields.size()) +
                                               " fields, but the header has " + std::to_string(width)));
      if (data_rows < 64) {
        // From the first rows, guess how many there will be, so that the number columns are
        // allocated once.
        for (const Field& f : fields) bytes_seen += f.n + 1;
        if (data_rows == 63 && source.size_hint() > 0) {
          const double per_row = static_cast<double>(bytes_seen) / 64.0;
          const auto estimate = static_cast<std::size_t>(static_cast<double>(source.size_hint()) / per_row * 1.02) + 16;
          for (ColumnBuilder& c : cols) c.set_reserve(estimate);
        }
      }
      std::size_t j = 0;
      for (; j < fields.size(); ++j) {
        const std::string_view v(fields[j].p, fields[j].n);
        if (is_missing_token(v)) cols[j].add_missing();
        else cols[j].add(v, comma);
      }
      for (; j < width; ++j) cols[j].add_missing();
      ++data_rows;
    }
  }

  // Columns that became text after other values: fetch the earlier cells as written.
  std::size_t need = 0;
  for (const ColumnBuilder& c : cols) need = std::max(need, c.rewind_rows);
  if (need > 0) {
    source.rewind();
    Tokenizer tok(source, options);
    tok.next(fields, line);  // header
    for (std::size_t r = 0; r < need && tok.next(fields, line); ++r) {
      for (std::size_t j = 0; j < fields.size() && j < cols.size(); ++j) {
        ColumnBuilder& c = cols[j];
        if (r >= c.rewind_rows) continue;
        const std::string_view v(fields[j].p, fields[j].n);
        if (!is_missing_token(v)) c.texts[r].assign(v);
      }
    }
  }

  Table table;
  for (std::size_t j = 0; j < cols.size(); ++j) {
    Column col = cols[j].finish();
    col.set_name(labels[j]);
    table.add_column(labels[j], std::move(col));
  }
  return table;
}

Table read_csv_text(std::string_view utf8_text, const CsvOptions& options) {
  CsvOptions o = options;
  o.encoding = TextEncoding::Utf8;
  MemorySource src(utf8_text);
  return read_csv(src, o);
}

}  // namespace tvx
