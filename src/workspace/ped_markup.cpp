/*
 * Converts between the markup stored in a figure and the text a user types. Committing scans the
 * text once from left to right, copies tags the renderer knows unchanged and escapes other angle
 * brackets and ampersands, so they appear as characters.
 */
#include "workspace/ped_markup.h"

#include <array>
#include <cctype>

#include "render/text.h"

namespace tvx::ped {
namespace {

// The length of a tag the renderer reads at `s` (which starts with '<'), 0 when it is none.
std::size_t known_tag_length(std::string_view s) {
  const std::size_t close = s.find('>');
  if (close == std::string_view::npos) return 0;
  std::string tag;
  for (char c : s.substr(1, close - 1)) tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::array<std::string_view, 12> plain{"b", "/b", "i", "/i", "br", "br/", "br /", "sup", "/sup", "sub",
                                                      "/sub", "/span"};
  // The whole lowercased content must match, so upper-case tags pass but a tag with an unexpected
  // attribute does not.
  for (auto p : plain)
    if (tag == p) return close + 1;
  // Refusing an inner '<' keeps an unfinished span from swallowing the tag after it.
  if (tag.rfind("span style=", 0) == 0 && tag.find('<') == std::string::npos) return close + 1;
  return 0;
}

}  // namespace

std::string entry_text(std::string_view markup) { return render::decode_entities(markup); }

std::string committed_markup(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size();) {
    const char c = typed[i];
    if (c == '<') {
      if (const std::size_t n = known_tag_length(typed.substr(i))) {
        out.append(typed.substr(i, n));
        i += n;
        continue;
      }
      // Only this one character is consumed, so a real tag later in the text is still found.
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

}  // namespace tvx::ped
