#pragma once
// The CSV reader's text: read window by window, decoded, checked.
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/csv_reader.h"
#include "core/csv_workers.h"
#include "core/encoding.h"

namespace tvx::csv_detail {

// "Cannot read 'name': reason".
std::string fail_text(const CsvOptions& o, const std::string& reason);

// Splits [begin, end) of b into at most `parts` pieces of at least `min_piece` bytes, each after
// its first a byte below 0x80 (which never lies inside a UTF-8 sequence). Returns the starts.
std::vector<std::size_t> ascii_splits(const char* b, std::size_t begin, std::size_t end, std::size_t parts,
                                      std::size_t min_piece);

// A byte that is not text: the first undecodable byte or NUL byte of a stretch of the file.
struct TextFault {
  std::size_t offset;
  bool nul;
};

// Throws the fault: ReadError for a NUL byte, CsvDecodeError for a byte the encoding cannot decode.
[[noreturn]] void throw_fault(const CsvOptions& o, const TextFault& f);

// The fault at the lower offset of the two.
std::optional<TextFault> earlier(std::optional<TextFault> a, std::optional<TextFault> b);

// Offset of the first byte that `enc` cannot decode in `bytes`, which lies somewhere in the file
// after its start (so a byte-order mark at its front is text, not a mark).
std::optional<std::size_t> decode_failure_inside(std::string_view bytes, TextEncoding enc, std::string& out);

// UTF-8 text is used as it is: checked in place, eight bytes at a time through plain ASCII.
std::optional<TextFault> check_utf8(const char* s, std::size_t n, std::size_t file_offset);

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
  // The smallest piece a worker reads: small enough that every worker takes a part of a window.
  static constexpr std::size_t kReadPiece = std::size_t{256} << 10;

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

}  // namespace tvx::csv_detail
