#include "core/csv_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "core/cpu_count.h"
#include "core/csv_cells.h"
#include "core/csv_column_builder.h"
#include "core/csv_records.h"
#include "core/csv_text_windows.h"
#include "core/csv_workers.h"

namespace tvx {

namespace csv_detail {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading in parallel. Each window of text is cut into chunks at line breaks and the chunks are
// read on the workers, each into columns of its own. A cut may fall inside a quoted field that
// holds a line break; a chunk is therefore kept only when the chunk before it ended exactly where
// it starts, and is read again from the right place otherwise (rare: only such fields cause it).
// The kept chunks are then joined to the file's columns in order, widening kinds as the reader
// of a single stretch would, so the result does not depend on where the cuts fell.

// At 256 KB a chunk's text is still in the cache when it is parsed after the window was read (with
// 1 MB chunks, a 100 MB numeric file took half as long again: the parse waited on memory).
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
// A window is four chunks per thread: a step ends with its slowest task, so fewer and fuller steps
// wait less (on 8 busy cores the 100 MB numeric file took 65 ms with two chunks per thread and
// 56 ms with four; peak memory 117 MB and 142 MB, the window and the chunks' cells twice as large).
constexpr std::size_t kChunksPerThread = 4;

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
      if (const MissingText m = missing_text(v); m != MissingText::Value) c.cols[j].add_missing_text(m, v);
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
  ParallelReader(ByteSource& src, const CsvOptions& o, std::vector<std::size_t>* words_missing)
      : src_(src),
        opt_(o),
        words_missing_(words_missing),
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
    workers_.run(waiting_ ? width_ : 0, [&](std::size_t j) { append_waiting(j); });
    waiting_ = 0;
    rewind_from_source();
    Table table;
    if (words_missing_) words_missing_->assign(cols_.size(), 0);
    for (std::size_t j = 0; j < cols_.size(); ++j) {
      if (words_missing_) (*words_missing_)[j] = cols_[j].words_read_as_missing();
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
    const unsigned hw = usable_cpu_count();
    return static_cast<unsigned>(std::min<std::size_t>({hw, 8, hint / (2 * kChunkBytes)}));
  }

  std::size_t window_bytes() const {
    const std::size_t per_window = kChunksPerThread * workers_.size();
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
    std::vector<std::unique_ptr<Chunk>>& chunks = sets_[set_];
    while (chunks.size() <= i) chunks.push_back(std::make_unique<Chunk>(opt_.delimiter, width_));
    return *chunks[i];
  }

  // Column j takes the cells of the chunks of the window before, in order.
  void append_waiting(std::size_t j) {
    const std::vector<std::unique_ptr<Chunk>>& chunks = sets_[set_ ^ 1];
    for (std::size_t i = 0; i < waiting_; ++i) cols_[j].append(chunks[i]->cols[j]);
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
    std::vector<std::unique_ptr<Chunk>>& chunks = sets_[set_];
    // One step for the chunks of this window and, after them, the columns taking the cells of the
    // window before: each step ends when its slowest task does, so fewer steps wait less.
    workers_.run(m + (waiting_ ? width_ : 0), [&](std::size_t i) {
      if (i < m) read_chunk(*chunks[i], b, n, eof, starts[i], i + 1 < m ? starts[i + 1] : n, opt_, checks_, base);
      else append_waiting(i - m);
    });
    waiting_ = 0;
    std::size_t expect = pos_;
    std::size_t used = 0;
    bool need_more = false;
    for (std::size_t i = 0; i < m; ++i) {
      Chunk& c = *chunks[i];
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

  // Joins the first `used` chunks to the columns of the file: the kinds now, the cells in the next
  // step (`waiting_`). The columns hold every earlier window's cells by then, which widening
  // them to the joined kind needs.
  void merge(const char* b, std::size_t n, std::size_t used, std::size_t bytes) {
    std::vector<std::unique_ptr<Chunk>>& chunks = sets_[set_];
    std::size_t rows = 0;
    for (std::size_t i = 0; i < used; ++i) rows += chunks[i]->rows;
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
        const ColumnBuilder& c = chunks[i]->cols[j];
        target = joined(target, c.kind);
        comma = comma || c.comma_numbers;
        dot = dot || c.dot_numbers;
      }
      // A column mixing "1,5" and "1.5" is not a column of decimal-comma numbers.
      if (opt_.decimal_comma && target == Kind::Float && comma && dot) target = Kind::Text;
      if (g.convert_to(target)) g.rewind_rows = g.rows;  // those cells come again from the source
      for (std::size_t i = 0; i < used; ++i)
        if (chunks[i]->cols[j].convert_to(target)) chunks[i]->needs_rewind = true;
    }
    bool rewind = false;
    for (std::size_t i = 0; i < used; ++i) rewind = rewind || chunks[i]->needs_rewind;
    if (rewind)
      workers_.run(used, [&](std::size_t i) {
        Chunk& c = *chunks[i];
        if (c.needs_rewind) fill_texts(c.sp, b, n, c.start, c.end, c.rows, c.cols);
      });
    if (!populated_) {
      populated_ = true;
      populate_number_columns();
    }
    for (std::size_t j = 0; j < width_; ++j) {
      ColumnBuilder& g = cols_[j];
      for (std::size_t i = 0; i < used; ++i) {
        g.comma_numbers = g.comma_numbers || chunks[i]->cols[j].comma_numbers;
        g.dot_numbers = g.dot_numbers || chunks[i]->cols[j].dot_numbers;
      }
    }
    // Each column takes the chunks' cells in order, the columns on the workers at once, while the
    // other set of chunks reads the next window.
    waiting_ = used;
    set_ ^= 1;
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
  std::vector<std::size_t>* words_missing_;
  std::size_t chunk_;
  Workers workers_;
  TextWindows text_;
  Splitter sp_;
  std::vector<std::string> labels_;
  std::size_t width_ = 0;
  std::vector<ColumnBuilder> cols_;
  // Two sets of chunks: one reads a window while the other's cells are appended to the columns.
  std::array<std::vector<std::unique_ptr<Chunk>>, 2> sets_;
  std::size_t set_ = 0;      // the set the next window is read into
  std::size_t waiting_ = 0;  // chunks of the other set whose cells the columns have not taken yet
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  bool reserved_ = false;
  bool populated_ = false;
  bool checks_ = false;  // the chunks check their own text
};

}  // namespace

}  // namespace csv_detail

Table read_csv(ByteSource& source, const CsvOptions& options, std::vector<std::size_t>* words_missing) {
  return csv_detail::ParallelReader(source, options, words_missing).read();
}

Table read_csv_text(std::string_view utf8_text, const CsvOptions& options, std::vector<std::size_t>* words_missing) {
  CsvOptions o = options;
  o.encoding = TextEncoding::Utf8;
  const std::unique_ptr<ByteSource> src = memory_source(utf8_text);
  return read_csv(*src, o, words_missing);
}

}  // namespace tvx
