/*
 * Reads colour texts into integer triples and writes changed colours back as "rgb(...)" or
 * "rgba(...)" text. Mixing, tinting and setting an alpha go through the same parser, so they share
 * its rule that an unreadable colour comes back as it was. On top of this, one function finds the
 * colour that identifies a trace and another paints a trace in a new colour, both choosing the
 * parts by trace type.
 */
#include "figures/combine_colors.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/number_format.h"

namespace tvx::pcomb {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads blanks, a number made of digits and points, blanks; advances `s`. None when there is none
// or it does not read as one number ("1.2.3").
std::optional<double> number_token(std::string_view& s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  std::size_t n = 0;
  while (n < s.size() && (std::isdigit(static_cast<unsigned char>(s[n])) || s[n] == '.')) ++n;
  // A sign is not part of a number here, so "-1" stops at once and gives none.
  if (n == 0) return std::nullopt;
  // strtod needs a terminated string, which a view into the middle of a colour text is not.
  const std::string tok(s.substr(0, n));
  char* end = nullptr;
  const double v = std::strtod(tok.c_str(), &end);
  if (end != tok.c_str() + tok.size()) return std::nullopt;
  s.remove_prefix(n);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return v;
}

bool expect(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// The components after "rgb(" or "rgba(": `count` numbers separated by commas.
std::optional<std::array<double, 4>> components(std::string_view s, int count) {
  // The view is taken by value, so the caller's own view does not advance. Places beyond `count`
  // stay 0.
  std::array<double, 4> out{};
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !expect(s, ',')) return std::nullopt;
    const auto v = number_token(s);
    if (!v) return std::nullopt;
    out[static_cast<std::size_t>(i)] = *v;
  }
  return out;
}

std::string text_of(const FigureJson& obj, const char* key) {
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  // A missing key and a value that is no string both give empty text, so a marker colour that is a
  // list reads as no colour.
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Null counts as absent. The pointer leads into `obj` and must not be kept once that object
// changes.
const FigureJson* member(const FigureJson& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

bool is_filled(const FigureJson& trace) {
  const std::string fill = text_of(trace, "fill");
  return !fill.empty() && fill != "none";
}

}  // namespace

std::optional<Rgb> rgb_tuple(std::string_view colour) {
  const std::string_view s = trim(colour);
  if (!s.empty() && s.front() == '#') {
    // Three digits are doubled, so "#1af" becomes "11aaff", or 17, 170, 255. From six digits on
    // only the first six count, so "#11223380" loses its last two; other lengths give none.
    const std::string_view h = s.substr(1);
    std::string digits;
    if (h.size() == 3) {
      for (char c : h) digits += {c, c};
    } else if (h.size() >= 6) {
      digits = std::string(h.substr(0, 6));
    } else {
      return std::nullopt;
    }
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
      const int hi = hex_digit(digits[static_cast<std::size_t>(2 * i)]);
      const int lo = hex_digit(digits[static_cast<std::size_t>(2 * i + 1)]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out[static_cast<std::size_t>(i)] = hi * 16 + lo;
    }
    return out;
  }
  std::string_view rest;
  if (s.rfind("rgba(", 0) == 0) rest = s.substr(5);
  else if (s.rfind("rgb(", 0) == 0) rest = s.substr(4);
  else return std::nullopt;
  // Reading stops after the third number, so an alpha that follows is ignored. Fractions are cut
  // off, not rounded: 12.9 becomes 12.
  const auto c = components(rest, 3);
  if (!c) return std::nullopt;
  return Rgb{static_cast<int>(std::trunc((*c)[0])), static_cast<int>(std::trunc((*c)[1])),
             static_cast<int>(std::trunc((*c)[2]))};
}

std::string with_alpha(std::string_view colour, double alpha) {
  const auto t = rgb_tuple(colour);
  if (!t) return std::string(colour);
  // An alpha already in the text is replaced, not multiplied: "rgba(1, 2, 3, 0.5)" at 0.25 becomes
  // "rgba(1, 2, 3, 0.25)".
  return fmt::format("rgba({}, {}, {}, {})", (*t)[0], (*t)[1], (*t)[2], python_repr(alpha));
}

bool is_transparent(std::string_view colour) {
  std::string_view s = trim(colour);
  if (s.rfind("rgba(", 0) != 0) return false;
  s.remove_prefix(5);
  const auto c = components(s, 4);
  if (!c) return false;
  // What follows the alpha: the closing bracket and nothing else.
  std::string_view tail = s;
  // `components` left `s` at the first number, so the four numbers are read once more to find
  // where the text goes on.
  for (int i = 0; i < 4; ++i) {
    if (i > 0) expect(tail, ',');
    number_token(tail);
  }
  return tail == ")" && (*c)[3] == 0.0;
}

bool is_color_array(const FigureJson& colour) {
  if (!colour.is_array()) return false;
  for (const auto& v : colour) {
    // Null and NaN are gaps in the data; the first value that is neither decides for the whole
    // list. A list of gaps alone, or an empty one, is no colour array.
    if (v.is_null() || (v.is_number_float() && std::isnan(v.get<double>()))) continue;
    return !v.is_string();
  }
  return false;
}

std::string mix(std::string_view colour, const Rgb& target, double amount) {
  const auto t = rgb_tuple(colour);
  if (!t) return std::string(colour);
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i) {
    // An amount of 0 gives the colour itself and 1 the target: 200 moved toward 0 by 0.3 is 140.
    // The amount is not clamped, so callers keep it between 0 and 1.
    const double c = (*t)[i];
    // nearbyint rounds halves to even under the default rounding mode, as the colour texts expect.
    out[i] = static_cast<int>(std::nearbyint(c + (target[i] - c) * amount));
  }
  return fmt::format("rgb({}, {}, {})", out[0], out[1], out[2]);
}

std::string darken(std::string_view colour, double amount) { return mix(colour, {0, 0, 0}, amount); }
std::string lighten(std::string_view colour, double amount) { return mix(colour, {255, 255, 255}, amount); }

std::string tint(std::string_view hue, int k) {
  if (k <= 0) return std::string(hue);
  // The division is of integers, so tints come in pairs of equal strength: k of 1 and 2 give 0.35,
  // 3 and 4 give 0.7, and from 5 on the cap of 0.75 holds.
  const double amount = std::min(0.75, 0.35 * ((k + 1) / 2));
  return k % 2 == 1 ? darken(hue, amount) : lighten(hue, amount);
}

std::optional<Rgb> trace_color_key(const FigureJson& trace) {
  const std::string type = text_of(trace, "type").empty() ? "scatter" : text_of(trace, "type");
  const FigureJson* marker = member(trace, "marker");
  const FigureJson* line = member(trace, "line");
  const std::string marker_colour = marker ? text_of(*marker, "color") : std::string();
  const std::string line_colour = line ? text_of(*line, "color") : std::string();
  std::string colour;
  if (type == "bar" || type == "histogram") {
    colour = marker_colour;
  } else if (type == "box" || type == "violin") {
    // The first colour present wins: marker, then line, then fill.
    colour = !marker_colour.empty() ? marker_colour : !line_colour.empty() ? line_colour : text_of(trace, "fillcolor");
  } else if (type == "scatter" || type == "scattergl") {
    // A filled trace is known by its fill alone, with no fallback to its marker or line.
    colour = is_filled(trace) ? text_of(trace, "fillcolor") : !marker_colour.empty() ? marker_colour : line_colour;
  }
  if (colour.empty()) return std::nullopt;
  // The triple carries no alpha, so a fill that `recolor` made translucent still yields the hue it
  // was given.
  return rgb_tuple(colour);
}

void recolor(FigureJson& trace, const std::string& colour) {
  const std::string type = text_of(trace, "type").empty() ? "scatter" : text_of(trace, "type");
  if (type == "scatter" || type == "scattergl") {
    if (is_filled(trace)) {
      trace["fillcolor"] = with_alpha(colour, 0.25);
      FigureJson& line = trace["line"];
      if (!line.is_object()) line = FigureJson::object();
      // Copied before the new colour is written, because whether the old line was transparent
      // decides below.
      const std::string old = text_of(line, "color");
      const auto w = line.find("width");
      // A line without a numeric width counts as not drawn.
      const bool drawn = w != line.end() && w->is_number() && w->get<double>() > 0;
      // A hidden outline stays hidden but takes the new hue at alpha 0.0, which `is_transparent`
      // recognises on a later call.
      line["color"] = !is_transparent(old) && drawn ? colour : with_alpha(colour, 0.0);
    } else {
      FigureJson& marker = trace["marker"];
      if (!marker.is_object()) marker = FigureJson::object();
      const auto mc = marker.find("color");
      // Numbers with a colour scale or a shown colour bar carry data, and one flat colour would
      // erase it, so such markers are left alone.
      const bool scaled =
          mc != marker.end() && is_color_array(*mc) &&
          (member(marker, "colorscale") ||
           (member(marker, "showscale") && marker["showscale"].is_boolean() && marker["showscale"].get<bool>()));
      if (!scaled) marker["color"] = colour;
      const std::string mode = text_of(trace, "mode");
      // A mode such as "lines" or "lines+text" counts as lines only and gets the darker line; a
      // trace without a mode does not.
      const bool lines_only = mode.find("lines") != std::string::npos && mode.find("markers") == std::string::npos;
      FigureJson& line = trace["line"];
      if (!line.is_object()) line = FigureJson::object();
      line["color"] = lines_only ? darken(colour, 0.3) : colour;
    }
  } else if (type == "bar") {
    FigureJson& marker = trace["marker"];
    if (!marker.is_object()) marker = FigureJson::object();
    marker["color"] = colour;
    for (const char* key : {"error_y", "error_x"}) {
      // Only error bars that bring their own array of values are touched; no error bar is created
      // here.
      const auto it = trace.find(key);
      if (it != trace.end() && it->is_object() && it->contains("array")) (*it)["color"] = "black";
    }
  } else if (type == "box" || type == "violin") {
    FigureJson& marker = trace["marker"];
    if (!marker.is_object()) marker = FigureJson::object();
    marker["color"] = colour;
    FigureJson& line = trace["line"];
    if (!line.is_object()) line = FigureJson::object();
    line["color"] = colour;
    trace["fillcolor"] = with_alpha(colour, 0.45);
  } else if (type == "histogram") {
    FigureJson& marker = trace["marker"];
    if (!marker.is_object()) marker = FigureJson::object();
    marker["color"] = colour;
    trace["opacity"] = 0.6;
  }
}

}  // namespace tvx::pcomb
