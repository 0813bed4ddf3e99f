/*
 * Turns colour text into Color values with channels from 0 to 1, and back into hex. Parsing tries
 * the hex form, then the functional forms, then the CSS names, and reports failure with an empty
 * optional. Colour scales build on this: a named scale has its stops parsed into colours, and
 * looking up a position blends the two stops around it. The name lookups work on lower-case text,
 * so the input is lowered first.
 */
#include "render/color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "render/named_colorscales.h"

namespace tvx::render {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Takes the digits after '#'. Lengths 3 and 6 give an opaque colour, 4 and 8 carry alpha last;
// other lengths, or any character that is not a hex digit, give nullopt.
std::optional<Color> from_hex(std::string_view h) {
  auto hv = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (char c : h)
    if (hv(c) < 0) return std::nullopt;
  Color out;
  if (h.size() == 3 || h.size() == 4) {
    // A short digit stands for itself doubled, and d * 17 equals d * 16 + d: 'f' gives 255 and '8'
    // gives 136, the same as "88".
    out.r = hv(h[0]) * 17 / 255.0;
    out.g = hv(h[1]) * 17 / 255.0;
    out.b = hv(h[2]) * 17 / 255.0;
    if (h.size() == 4) out.a = hv(h[3]) * 17 / 255.0;
    return out;
  }
  if (h.size() == 6 || h.size() == 8) {
    out.r = (hv(h[0]) * 16 + hv(h[1])) / 255.0;
    out.g = (hv(h[2]) * 16 + hv(h[3])) / 255.0;
    out.b = (hv(h[4]) * 16 + hv(h[5])) / 255.0;
    if (h.size() == 8) out.a = (hv(h[6]) * 16 + hv(h[7])) / 255.0;
    return out;
  }
  return std::nullopt;
}

// CSS named colours (as 0xRRGGBB).
constexpr std::pair<std::string_view, unsigned> kCssNames[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgrey", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"grey", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgrey", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// Built from the table on the first call and kept for the life of the program. The keys are lower
// case, so callers must lower the name before looking it up.
const std::unordered_map<std::string, unsigned>& css_names() {
  static const std::unordered_map<std::string, unsigned> names = [] {
    std::unordered_map<std::string, unsigned> m;
    for (const auto& [name, rgb] : kCssNames) m.emplace(name, rgb);
    return m;
  }();
  return names;
}

// Parses the comma-separated numbers inside "name(...)"; percentages are kept as such.
bool parse_args(std::string_view inner, std::vector<double>& out, std::vector<bool>& pct) {
  // The copy lets the separators be overwritten and ends in the null character that strtod needs.
  // With ',' and '/' turned into blanks, "255, 0, 0, 0.5" and "255 0 0 / 50%" are read by the same
  // loop.
  std::string s(inner);
  for (char& c : s)
    if (c == ',' || c == '/') c = ' ';
  const char* p = s.c_str();
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // No number could be read, so the whole colour is rejected; this also catches an unknown unit,
    // since the next round starts at its letters.
    if (end == p) return false;
    p = end;
    bool is_pct = false;
    // The value stays as written, so "50%" is stored as 50 with its flag set, and the caller
    // decides what to divide by. A "deg" suffix is simply dropped, as hues are in degrees anyway.
    if (*p == '%') {
      is_pct = true;
      ++p;
    } else if (std::strncmp(p, "deg", 3) == 0) {
      p += 3;
    }
    out.push_back(v);
    pct.push_back(is_pct);
  }
  return true;
}

// One channel of the HSL conversion, where p and q are the lowest and highest channel values and t
// is the hue in turns, shifted for that channel. The value rises from p to q over the first sixth,
// holds q up to one half, falls back to p by two thirds and then stays there.
double hue_to_rgb(double p, double q, double t) {
  // The callers shift a hue in [0, 1) by at most a third, so a single wrap is enough.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

Color rgb_hex(unsigned v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1}; }

}  // namespace

// Accepts surrounding white space and any letter case. Unreadable text gives nullopt, which
// differs from "transparent", a valid colour with alpha 0.
std::optional<Color> parse_color(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  if (text[0] == '#') return from_hex(text.substr(1));
  const std::string l = lower(text);
  if (l == "transparent") return Color{0, 0, 0, 0};
  const auto open = l.find('(');
  if (open != std::string::npos && l.back() == ')') {
    const std::string fn = l.substr(0, open);
    std::vector<double> v;
    std::vector<bool> pct;
    // The length leaves out everything up to the opening bracket and the final ')'.
    if (!parse_args(std::string_view(l).substr(open + 1, l.size() - open - 2), v, pct)) return std::nullopt;
    if (v.size() < 3 || v.size() > 4) return std::nullopt;
    Color c;
    if (fn == "rgb" || fn == "rgba") {
      // Plain numbers run to 255 and percentages to 100, and each component may use either: 51 and
      // 20% both give 0.2. Values out of range are clamped, so 300 counts as 255.
      auto comp = [&](int i) { return std::clamp(pct[i] ? v[i] / 100 : v[i] / 255, 0.0, 1.0); };
      c.r = comp(0);
      c.g = comp(1);
      c.b = comp(2);
    } else if (fn == "hsl" || fn == "hsla") {
      // fmod keeps the sign of its argument, so 360 is added and the remainder taken again: -30
      // becomes 330. The result is in turns.
      const double h = std::fmod(std::fmod(v[0], 360) + 360, 360) / 360;
      // Saturation and lightness are divided by 100 with or without a percent sign.
      const double s = std::clamp(v[1] / 100, 0.0, 1.0), li = std::clamp(v[2] / 100, 0.0, 1.0);
      // For hsl(120, 100%, 50%) q is 1 and p is 0; the shifted hues 2/3, 1/3 and 0 then give red
      // 0, green 1 and blue 0.
      const double q = li < 0.5 ? li * (1 + s) : li + s - li * s, p = 2 * li - q;
      c.r = hue_to_rgb(p, q, h + 1.0 / 3);
      c.g = hue_to_rgb(p, q, h);
      c.b = hue_to_rgb(p, q, h - 1.0 / 3);
    } else {
      return std::nullopt;
    }
    // Alpha is already a fraction unless given as a percentage; without a fourth value the colour
    // keeps its default alpha.
    if (v.size() == 4) c.a = std::clamp(pct[3] ? v[3] / 100 : v[3], 0.0, 1.0);
    return c;
  }
  const auto it = css_names().find(l);
  if (it == css_names().end()) return std::nullopt;
  return rgb_hex(it->second);
}

// Alpha is not part of the result, so callers that need it must write it separately.
std::string color_hex(const Color& c) {
  // Exactly '#', six digits and the terminating null; the clamp below keeps each channel to two
  // digits.
  char buf[8];
  // Rounds to the nearest step instead of truncating: 0.5 is 127.5 steps and becomes 128, written
  // "80".
  auto b = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", b(c.r), b(c.g), b(c.b));
  return buf;
}

// Relative luminance as WCAG defines it: channels are made linear before weighting, giving 0 for
// black and 1 for white. Alpha is ignored.
double luminance(const Color& c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// Linear blend of all four channels, alpha included: t = 0 gives a and t = 1 gives b. t is not
// clamped, so callers keep it within that range.
Color mix(const Color& a, const Color& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Needs the stops in ascending order of position. Positions beyond either end take the end colour,
// and a scale without stops gives a default Color.
Color ColorScale::at(double t) const {
  if (stops.empty()) return {};
  // Negating >= instead of testing < makes the comparison true for NaN as well.
  if (!(t >= stops.front().first)) return stops.front().second;  // also NaN
  if (t >= stops.back().first) return stops.back().second;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].first) {
      const double span = stops[i].first - stops[i - 1].first;
      // The share of the way between the two stops: t = 0.2 between stops at 0 and 0.5 gives 0.4.
      // If the first two stops share a position the span is 0, and 1.0 picks the later one instead
      // of dividing by zero.
      const double f = span > 0 ? (t - stops[i - 1].first) / span : 1.0;
      return mix(stops[i - 1].second, stops[i].second, f);
    }
  }
  return stops.back().second;
}

// Walks from the last stop to the first, so the mirrored positions are ascending again, as at()
// needs: 0, 0.3, 1 becomes 0, 0.7, 1.
ColorScale ColorScale::reversed() const {
  ColorScale out;
  for (auto it = stops.rbegin(); it != stops.rend(); ++it) out.stops.emplace_back(1 - it->first, it->second);
  return out;
}

// Ignores letter case, and a trailing "_r" asks for the reversed scale: "Viridis_r" looks up
// "viridis" and flips it. Unknown names give nullopt.
std::optional<ColorScale> named_colorscale(std::string_view name) {
  std::string l = lower(name);
  bool rev = false;
  if (l.size() > 2 && l.substr(l.size() - 2) == "_r") {
    rev = true;
    l.resize(l.size() - 2);
  }
  const NamedColorScale* named = find_named_colorscale(l);
  if (!named) return std::nullopt;
  ColorScale scale;
  // The parse result is dereferenced without a check, so each stop in the table must hold a colour
  // that parse_color accepts.
  for (const auto& [pos, hex] : named->stops) scale.stops.emplace_back(pos, *parse_color(hex));
  return rev ? scale.reversed() : scale;
}

// The list is created once and returned by reference, which stays valid for the life of the
// program. The entries are colour text for parse_color, not parsed colours.
const std::vector<std::string>& default_colorway() {
  static const std::vector<std::string> cw = {
      "rgb(31, 119, 180)", "rgb(255, 127, 14)",  "rgb(44, 160, 44)",   "rgb(214, 39, 40)",  "rgb(148, 103, 189)",
      "rgb(140, 86, 75)",  "rgb(227, 119, 194)", "rgb(127, 127, 127)", "rgb(188, 189, 34)", "rgb(23, 190, 207)"};
  return cw;
}

}  // namespace tvx::render
