/*
 * Turns colour text into a hex and an alpha, and writes such a pair back as text. Parsing trims
 * the text, then tries the hash forms, the rgb forms and the name table in that order. A result
 * without a hex is the one sign of failure, so callers test that and not the alpha, which stays
 * 1.0. The way back checks its hex again before slicing it into channels.
 */
#include "figures/editor_colors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/number_format.h"

namespace tvx::ped {
namespace {

// Names must be in lower case, since the text is lowered before the lookup, and the hexes are
// returned as they stand. The size must match the entries: a larger one would add empty names,
// which an empty text would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kNamed{{
    {"black", "#000000"},    {"white", "#ffffff"},     {"gray", "#808080"},      {"grey", "#808080"},
    {"red", "#ff0000"},      {"blue", "#0000ff"},      {"green", "#008000"},     {"orange", "#ffa500"},
    {"purple", "#800080"},   {"lightgray", "#d3d3d3"}, {"lightgrey", "#d3d3d3"}, {"darkgray", "#a9a9a9"},
    {"darkgrey", "#a9a9a9"}, {"steelblue", "#4682b4"}, {"crimson", "#dc143c"},   {"navy", "#000080"},
    {"teal", "#008080"},     {"gold", "#ffd700"},      {"silver", "#c0c0c0"},    {"firebrick", "#b22222"},
    {"darkred", "#8b0000"},  {"darkblue", "#00008b"},  {"darkgreen", "#006400"}, {"dimgray", "#696969"},
    {"dimgrey", "#696969"},  {"tomato", "#ff6347"},    {"royalblue", "#4169e1"}, {"seagreen", "#2e8b57"},
}};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// True for an empty text as well, so callers check the length themselves.
bool all_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Expects digits already checked by all_hex: the parse error is ignored, and a text without
// leading hex digits would give 0.
int hex_value(std::string_view two) {
  int v = 0;
  std::from_chars(two.data(), two.data() + two.size(), v, 16);
  return v;
}

// One number of an rgb() text: digits with at most one decimal point and at least one digit.
std::optional<double> plain_number(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  int digits = 0, points = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return std::nullopt;
  }
  // The scan refuses signs, exponents, "inf" and "nan", some of which from_chars would accept.
  if (digits == 0 || points > 1) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

PlainColor parse_function(std::string_view s) {
  std::string_view rest;
  if (s.substr(0, 4) == "rgb(") rest = s.substr(4);
  else if (s.substr(0, 5) == "rgba(") rest = s.substr(5);
  else return {};
  if (rest.empty() || rest.back() != ')') return {};
  rest.remove_suffix(1);
  // The alpha starts at 1.0, so three components give an opaque colour under either prefix.
  std::array<double, 4> v{0, 0, 0, 1.0};
  std::size_t n = 0;
  while (true) {
    const auto comma = rest.find(',');
    const auto part = rest.substr(0, comma);
    // Refuses a fifth component before it could be written past the array.
    if (n == 4) return {};
    const auto x = plain_number(part);
    if (!x) return {};
    v[n++] = *x;
    // The last part has no comma after it. A trailing comma leaves an empty part, which
    // plain_number refuses on the next round.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (n < 3) return {};
  char buf[8];
  // Clamping before the cast keeps huge values within int and each channel at two hex digits, so
  // the text fits the eight bytes with its terminator. 254.9 becomes 254, written "fe".
  const auto channel = [](double x) { return static_cast<int>(std::clamp(std::trunc(x), 0.0, 255.0)); };
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(v[0]), channel(v[1]), channel(v[2]));
  return {std::string(buf), std::clamp(v[3], 0.0, 1.0)};
}

}  // namespace

PlainColor parse_color(std::string_view color) {
  const std::string_view s = trim(color);
  if (!s.empty() && s.front() == '#') {
    const std::string_view h = s.substr(1);
    if (!all_hex(h)) return {};
    // Each digit is doubled: "#1AF" gives "#11aaff".
    if (h.size() == 3) return {lower(std::string{'#', h[0], h[0], h[1], h[1], h[2], h[2]}), 1.0};
    if (h.size() == 6) return {"#" + lower(h), 1.0};
    // The last pair is the alpha: "80" is 128, so 128 / 255, about 0.502.
    if (h.size() == 8) return {"#" + lower(h.substr(0, 6)), hex_value(h.substr(6, 2)) / 255.0};
    return {};
  }
  // A malformed rgb text falls through to the names, where it matches none.
  if (auto f = parse_function(s); f.hex) return f;
  const std::string name = lower(s);
  for (const auto& [n, hex] : kNamed)
    if (n == name) return {std::string(hex), 1.0};
  return {};
}

PlainColor parse_color(const FigureJson& color) {
  if (!color.is_string()) return {};
  return parse_color(std::string_view(color.get_ref<const std::string&>()));
}

std::optional<std::string> make_color(const std::optional<std::string>& hex, std::optional<double> alpha) {
  if (!hex || hex->size() != 7 || (*hex)[0] != '#' || !all_hex(std::string_view(*hex).substr(1))) return std::nullopt;
  if (!alpha || !(*alpha < 0.999)) return *hex;  // NaN counts as opaque
  // Clamped before rounding, so 1 and 0 are the limits of what is written.
  const double a = round_decimals(std::clamp(*alpha, 0.0, 1.0), 3);
  const std::string_view h = std::string_view(*hex).substr(1);
  // A negative zero is replaced by 0.0 to keep a minus sign out of the text. "#ff0000" with 0.5
  // gives "rgba(255, 0, 0, 0.5)".
  return "rgba(" + std::to_string(hex_value(h.substr(0, 2))) + ", " + std::to_string(hex_value(h.substr(2, 2))) + ", " +
         std::to_string(hex_value(h.substr(4, 2))) + ", " + python_repr(a == 0 ? 0.0 : a) + ")";
}

bool is_color_list(const FigureJson* value) { return value && value->is_array(); }

bool is_transparent(const FigureJson* value) {
  if (!value || !value->is_string()) return false;
  const PlainColor c = parse_color(*value);
  // The exact comparison works because "00" gives 0 / 255 and negative alphas clamp to 0.0; "01"
  // already counts as visible.
  return c.hex && c.alpha == 0.0;
}

bool nonempty(const FigureJson* value) { return value && value->is_array() && !value->empty(); }

}  // namespace tvx::ped
