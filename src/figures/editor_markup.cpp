#include "figures/editor_markup.h"

#include <array>
#include <cctype>

#include "render/text.h"

namespace tvx::ped {

namespace {

char lower_ascii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_nocase(std::string_view s, std::string_view p) {
  if (s.size() < p.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (lower_ascii(s[i]) != p[i]) return false;
  return true;
}

// The length of the markup tag that starts `s` (at a "<"), or 0 when it is no tag we keep.
std::size_t kept_tag_length(std::string_view s) {
  static constexpr std::array<std::string_view, 12> plain{"<b>",    "</b>",  "<i>",    "</i>",  "<br>",   "<br/>",
                                                          "<br />", "<sup>", "</sup>", "<sub>", "</sub>", "</span>"};
  for (std::string_view t : plain)
    if (starts_with_nocase(s, t)) return t.size();
  if (starts_with_nocase(s, "<span style=")) {
    const std::size_t end = s.find('>');
    // A second "<" before the end means the tag never closed: treat the text as plain.
    if (end != std::string_view::npos && s.substr(1, end - 1).find('<') == std::string_view::npos) return end + 1;
  }
  return 0;
}

}  // namespace

std::string entry_text(std::string_view figure_text) { return render::decode_entities(figure_text); }

std::string committed_text(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size();) {
    const char c = typed[i];
    if (c == '<') {
      if (const std::size_t n = kept_tag_length(typed.substr(i)); n > 0) {
        out.append(typed.substr(i, n));
        i += n;
        continue;
      }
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
