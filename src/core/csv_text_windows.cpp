/*
 * Cuts text into pieces that can be checked apart, finds the first fault in each and turns the
 * earliest into an exception. TextWindows takes the cuts from ascii_splits, runs check_utf8 or
 * decode_failure_inside on each piece, folds the results with earlier and hands the remaining
 * fault to throw_fault. These functions share no state, so the pieces can run in parallel.
 */
#include "core/csv_text_windows.h"

#include <algorithm>
#include <cstdint>

namespace tvx::csv_detail {

std::string fail_text(const CsvOptions& o, const std::string& reason) {
  return "Cannot read '" + o.display_name + "': " + reason;
}

std::vector<std::size_t> ascii_splits(const char* b, std::size_t begin, std::size_t end, std::size_t parts,
                                      std::size_t min_piece) {
  std::vector<std::size_t> starts{begin};
  const std::size_t len = end - begin;
  // The + 1 keeps the count within parts: 1002 ASCII bytes in 4 parts give steps of 251 and starts
  // 0, 251, 502, 753; steps of 250 would add a fifth at 1000.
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

[[noreturn]] void throw_fault(const CsvOptions& o, const TextFault& f) {
  if (f.nul) throw ReadError(fail_text(o, "the file holds binary data (NUL bytes), not text"));
  throw CsvDecodeError(fail_text(o, std::string("the text is not valid ") + encoding_name(o.encoding) + " (byte " +
                                        std::to_string(f.offset) + ")"),
                       f.offset);
}

std::optional<TextFault> earlier(std::optional<TextFault> a, std::optional<TextFault> b) {
  if (!a) return b;
  if (!b) return a;
  // On a tie a wins: read_decoded passes its NUL fault first, so that one is reported.
  return b->offset < a->offset ? b : a;
}

std::optional<std::size_t> decode_failure_inside(std::string_view bytes, TextEncoding enc, std::string& out) {
  Decoder dec(enc);
  std::string primer;
  dec.feed("\n", primer);  // past the start of the file: counts one byte
  auto f = dec.feed(bytes, out);
  if (!f) f = dec.finish(out);
  if (!f) return std::nullopt;
  // Takes the primer's byte off again.
  return f->offset - 1;
}

std::optional<TextFault> check_utf8(const char* s, std::size_t n, std::size_t file_offset) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      // The first test finds a byte from 0x80 up, the second a zero byte, whose high bit is set by
      // subtracting 1. Either sends the word to the bytewise path below.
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

}  // namespace tvx::csv_detail
