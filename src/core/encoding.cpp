/*
 * Turns bytes in four encodings into UTF-8, and checks or repairs text meant to be UTF-8 already.
 * utf8_sequence is the one judge of multi-byte sequences; the decoder, the validity check and the
 * repair differ only in how they treat its 0 and -1. Decoder keeps state between calls: the
 * held-back tail, the count of accepted bytes, and whether the start of the input is still
 * undecided. Pieces must therefore be fed in order, with finish last, as decode_text does;
 * decode_prefix leaves finish out when more bytes follow.
 */
#include "core/encoding.h"

#include <cstring>

namespace tvx {

namespace {

// Windows-1252 0x80-0x9F; 0 marks the undefined bytes.
constexpr std::uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Length of the valid UTF-8 sequence starting at s[0] (n bytes available), 0 when invalid,
// -1 when the sequence is valid so far but cut by the end of the buffer.
int utf8_sequence(const unsigned char* s, std::size_t n) {
  const unsigned char c = s[0];
  int len;
  // These bounds hold for the second byte only; later ones may be anything in 0x80-0xBF. For
  // example, E0 80 80 is refused because 0x80 lies below 0xA0.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c < 0x80) return 1;
  // 0x80-0xBF can only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms of
  // ASCII.
  if (c < 0xC2) return 0;
  if (c < 0xE0) len = 2;
  else if (c < 0xF0) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;       // overlong
    else if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c < 0xF5) {
    len = 4;
    if (c == 0xF0) lo = 0x90;       // overlong
    else if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  for (int k = 1; k < len; ++k) {
    // The bytes before the cut have passed by now: E2 82 at the end gives -1, but E2 41 gives 0.
    if (static_cast<std::size_t>(k) >= n) return -1;
    const unsigned char b = s[k];
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
  }
  return len;
}

}  // namespace

const char* encoding_name(TextEncoding enc) {
  switch (enc) {
    case TextEncoding::Utf8: return "utf-8";
    case TextEncoding::Utf8Bom: return "utf-8-sig";
    case TextEncoding::Latin1: return "latin-1";
    case TextEncoding::Cp1252: return "cp1252";
  }
  return "?";
}

std::uint32_t cp1252_to_unicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  // A plain zero byte also gives 0, so 0 means "undefined" only for bytes from 0x80 up.
  return byte;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For U+20AC the three bytes are E0|02, 80|02 and 80|2C, that is E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0, n = text.size();
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const int len = utf8_sequence(s + i, n - i);
    // A sequence cut by the end counts as invalid too, since nothing can follow to complete it.
    if (len <= 0) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0, n = text.size();
  while (i < n) {
    const int len = s[i] < 0x80 ? 1 : utf8_sequence(s + i, n - i);
    if (len > 0) {
      out.append(text.substr(i, static_cast<std::size_t>(len)));
      i += static_cast<std::size_t>(len);
    } else {
      out += "\xEF\xBF\xBD";
      // Skipping a single byte keeps whatever valid text comes next: E2 41 becomes U+FFFD and "A",
      // while a cut E2 82 becomes two U+FFFD.
      ++i;
    }
  }
  return out;
}

std::optional<DecodeFailure> Decoder::feed(std::string_view bytes, std::string& out) {
  // Declared outside the block because bytes may view it until the function returns.
  std::string joined;
  if (!tail_.empty()) {
    // The held-back bytes were not counted in consumed_ yet.
    joined = tail_;
    joined.append(bytes);
    bytes = joined;
    tail_.clear();
  }
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  if (at_start_ && n > 0) {
    // A leading byte-order mark is dropped whatever the encoding, so that it never ends up in
    // the first column label.
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    // A possible mark waits in tail_ with at_start_ still set, so EF followed by BB BF is still
    // recognized and dropped.
    if (n < 3 && std::memcmp(s, kBom, n) == 0) {
      tail_.assign(bytes);
      return std::nullopt;
    }
    // Starting at 3 rather than trimming bytes keeps the mark counted in consumed_ and in failure
    // offsets.
    if (n >= 3 && std::memcmp(s, kBom, 3) == 0) i = 3;
    at_start_ = false;
  }
  if (enc_ == TextEncoding::Utf8 || enc_ == TextEncoding::Utf8Bom) {
    std::size_t start = i;
    while (i < n) {
      // Plain ASCII runs are skipped eight bytes at a time.
      if (i + 8 <= n) {
        std::uint64_t w;
        // Copying avoids an unaligned read, and the mask tests the top bit of each byte, so the
        // machine's byte order does not matter.
        std::memcpy(&w, s + i, 8);
        if ((w & 0x8080808080808080ULL) == 0) {
          i += 8;
          continue;
        }
      }
      if (s[i] < 0x80) {
        ++i;
        continue;
      }
      const int len = utf8_sequence(s + i, n - i);
      if (len == 0) {
        out.append(bytes.data() + start, i - start);
        return DecodeFailure{consumed_ + i};
      }
      if (len < 0) {
        out.append(bytes.data() + start, i - start);
        consumed_ += i;
        // With "a" E2 82, out gains "a", consumed_ grows by 1 and the two other bytes wait here,
        // at most three in any case.
        tail_.assign(bytes.substr(i));
        return std::nullopt;
      }
      i += static_cast<std::size_t>(len);
    }
    out.append(bytes.data() + start, n - start);
    consumed_ += n;
    return std::nullopt;
  }
  const bool strict = enc_ == TextEncoding::Cp1252;
  out.reserve(out.size() + n + n / 8);
  for (; i < n; ++i) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    std::uint32_t cp = b;
    if (b < 0xA0) {
      const std::uint32_t mapped = cp1252_to_unicode(b);
      // Byte 0x81 stops Windows-1252 here; in Latin-1 it stays U+0081 and is written as C2 81.
      if (mapped == 0 && strict) return DecodeFailure{consumed_ + i};
      if (mapped != 0) cp = mapped;
    }
    append_utf8(out, cp);
  }
  consumed_ += n;
  return std::nullopt;
}

std::optional<DecodeFailure> Decoder::finish(std::string& out) {
  if (tail_.empty()) return std::nullopt;
  if (enc_ == TextEncoding::Utf8 || enc_ == TextEncoding::Utf8Bom) return DecodeFailure{consumed_};
  // One or two bytes that only looked like the start of a byte-order mark.
  std::string tail;
  // Emptying tail_ and clearing at_start_ come first, or feed would hold the same bytes back
  // again. In Latin-1 a lone EF BB thus becomes U+00EF U+00BB.
  tail.swap(tail_);
  at_start_ = false;
  return feed(tail, out);
}

std::optional<std::string> decode_text(std::string_view bytes, TextEncoding enc, DecodeFailure* failure) {
  Decoder d(enc);
  std::string out;
  auto f = d.feed(bytes, out);
  if (!f) f = d.finish(out);
  if (f) {
    if (failure) *failure = *f;
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> decode_prefix(std::string_view bytes, TextEncoding enc, std::size_t max_chars,
                                         bool more_follows) {
  Decoder d(enc);
  std::string out;
  if (d.feed(bytes, out)) {
    // A failure past the requested characters does not count.
    std::size_t chars = 0;
    for (unsigned char c : out)
      if ((c & 0xC0) != 0x80) ++chars;
    // With max_chars 4, a bad byte after "abc" fails the call, but one after "abcd" does not.
    if (chars < max_chars) return std::nullopt;
  } else if (!more_follows && d.finish(out)) {
    return std::nullopt;
  }
  // Cut at max_chars characters.
  std::size_t chars = 0, i = 0;
  for (; i < out.size(); ++i) {
    if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) {
      // Stopping at the lead byte of the next character keeps the last one whole; shorter text is
      // left unchanged.
      if (chars == max_chars) break;
      ++chars;
    }
  }
  out.resize(i);
  return out;
}

}  // namespace tvx
