/*
 * Turns free text into a name made of letters, digits and single underscores. identifier() decodes
 * the text one code point at a time and asks is_unicode_alnum(), a search in a sorted table of
 * ranges, which ones to keep.
 */
#include "core/identifier.h"

#include <algorithm>
#include <iterator>

#include "core/utf8.h"

namespace tvx {

namespace {

struct AlnumRange {
  char32_t first, last;
};

constexpr AlnumRange kAlnumRanges[] = {
#include "core/unicode_alnum_table.inc"
};

}  // namespace

bool is_unicode_alnum(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  const auto* end = std::end(kAlnumRanges);
  const auto* it =
      std::upper_bound(std::begin(kAlnumRanges), end, cp, [](char32_t c, const AlnumRange& r) { return c < r.first; });
  // The only range that can hold cp is the one before the first that starts after it.
  return it != std::begin(kAlnumRanges) && cp <= std::prev(it)->last;
}

std::string identifier(std::string_view text, std::string_view fallback) {
  std::string out;
  out.reserve(text.size());
  bool underscore = false;  // the last character written is "_"
  const auto put_underscore = [&] {
    if (!out.empty() && !underscore) out += '_';
    underscore = true;
  };
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = utf8::decode(text, i, cp);
    // Stepping over one malformed byte keeps the loop moving and lets decoding resume at the next.
    if (n == 0) {
      put_underscore();
      ++i;
      continue;
    }
    if (cp != U'_' && is_unicode_alnum(cp)) {
      out.append(text.substr(i, n));
      underscore = false;
    } else {
      put_underscore();
    }
    i += n;
  }
  if (underscore && !out.empty()) out.pop_back();
  // The fallback is returned as given, without being cleaned.
  if (out.empty()) return std::string(fallback);
  return out;
}

}  // namespace tvx
