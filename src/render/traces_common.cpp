/*
 * Holds what several kinds of trace share: error bars, marker styles, the legend key of lines and
 * markers, point counts, quantiles and text sizing. The two read methods turn a trace's options
 * into plain values; until they run, the structs hold only their defaults and error bars stay
 * hidden. Drawing then asks for one point's values at a time, and a per-point value that is
 * missing falls back to the trace-wide one. Positions reach the drawing code in axis units and
 * become pixels through the axes.
 */
#include <algorithm>
#include <cmath>

#include "render/axis.h"
#include "render/traces.h"

namespace tvx::render::detail {

void ErrorBars::read(const Obj& o, const Color& dflt) {
  if (!o.present()) return;
  // Giving an array, a value or a minus array is enough to show the bars. The later defaults also
  // follow from what is present: a value without an array reads as a percentage, and either minus
  // option makes the bars asymmetric.
  visible = o.flag("visible", o.has("array") || o.has("value") || o.has("arrayminus"));
  type = o.choice("type", o.has("array") ? "data" : "percent", {"data", "percent", "constant", "sqrt"});
  symmetric = o.flag("symmetric", !o.has("arrayminus") && !o.has("valueminus"));
  array = o.num_array("array");
  arrayminus = o.num_array("arrayminus");
  value = o.num("value", 10);
  valueminus = o.num("valueminus", 10);
  color = o.color("color", dflt);
  thickness = o.num("thickness", 2);
  width = o.num("width", 4);
}

// Returns the minus size first, then the plus size. A point beyond the end of its array gets NAN,
// which the drawing code takes as "no arm on this side". Percent works on the magnitude, so v =
// -50 with value 10 gives 5 both ways; the square root type ignores the minus options.
std::pair<double, double> ErrorBars::at(std::size_t i, double v) const {
  auto one = [&](bool minus) -> double {
    const bool use_minus = minus && !symmetric;
    if (type == "data") {
      const auto& a = use_minus ? arrayminus : array;
      return i < a.size() ? a[i] : NAN;
    }
    if (type == "percent") return std::abs(v) * (use_minus ? valueminus : value) / 100;
    if (type == "constant") return use_minus ? valueminus : value;
    return std::sqrt(std::abs(v));
  };
  return {one(true), one(false)};
}

void draw_error_bars(Canvas& c, const ErrorBars& eb, bool vertical, const std::vector<double>& pos,
                     const std::vector<double>& val, const Axis& pa, const Axis& va, const Figure&) {
  if (!eb.visible) return;
  Stroke s;
  s.color = eb.color;
  s.width = eb.thickness;
  Path p;
  for (std::size_t i = 0; i < pos.size() && i < val.size(); ++i) {
    if (!std::isfinite(pos[i]) || !std::isfinite(val[i])) continue;
    // Error sizes are in data units; on log axes convert the ends.
    const double data_v = va.type == AxisType::log ? std::pow(10, val[i]) : val[i];
    // On a log axis val holds exponents, so 2 stands for 100. An error of 50 downwards must end at
    // log10(50) = 1.699, which is why it is subtracted in data units before going back to the log.
    // An end at or below zero has no logarithm and becomes NAN.
    auto [lo, hi] = eb.at(i, data_v);
    auto lin = [&](double d) { return va.type == AxisType::log ? (d > 0 ? std::log10(d) : NAN) : d; };
    const double pp = pa.l2p(pos[i]);
    const double v0 = std::isfinite(lo) ? va.l2p(lin(data_v - lo)) : NAN;
    const double v1 = std::isfinite(hi) ? va.l2p(lin(data_v + hi)) : NAN;
    const double vc = va.l2p(val[i]);
    auto seg = [&](double a, double b) {
      // Drops only the arm whose end is missing; the opposite arm is still drawn.
      if (!std::isfinite(a) || !std::isfinite(b)) return;
      if (vertical) {
        p.move_to(pp, a);
        p.line_to(pp, b);
        // The cap reaches eb.width to each side, so its full length is twice that.
        p.move_to(pp - eb.width, b);
        p.line_to(pp + eb.width, b);
      } else {
        p.move_to(a, pp);
        p.line_to(b, pp);
        p.move_to(b, pp - eb.width);
        p.line_to(b, pp + eb.width);
      }
    };
    seg(vc, v0);
    seg(vc, v1);
  }
  c.stroke(p, s);
}

void MarkerStyle::read(const Obj& m, const Color& dflt, const Figure& fig) {
  // Set before the early return, so a trace without marker options still has its colour.
  color = dflt;
  if (!m.present()) return;
  if (const auto s = m.get("symbol")) {
    if (s->is_array()) {
      for (std::size_t i = 0; i < s->size(); ++i)
        symbols.push_back(
            (*s)[i].is_null() ? "" : marker_symbol_name((*s)[i], m.sub("symbol") + "[" + std::to_string(i) + "]"));
    } else {
      symbol = marker_symbol_name(*s, m.sub("symbol"));
    }
  }
  m.num_or_array("size", size, sizes);
  m.num_or_array("opacity", opacity, opacities);
  std::optional<Color> sc = dflt;
  if (m.color_or_array("color", sc, colors, color_values)) color = sc;
  // Numeric colours need a range and a scale. Non-finite values are left out of the range, and if
  // none is finite it falls back to 0 to 1.
  if (!color_values.empty()) {
    double lo = INFINITY, hi = -INFINITY;
    for (double v : color_values)
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    cmin = m.num("cmin", std::isfinite(lo) ? lo : 0);
    cmax = m.num("cmax", std::isfinite(hi) ? hi : 1);
    // Without a scale of its own, the layout's scale for the sign of the range (as plotly.js's
    // automatic colour scale picks it).
    const Obj looks = fig.layout.obj("colorscale");
    // A range of -2 to 5 has a negative product and is diverging, 0 to 5 is sequential, and -5 to
    // -1 is sequentialminus. The marker's own colorscale, read last, wins over this choice.
    const char* kind = cmin * cmax < 0 ? "diverging" : cmin >= 0 ? "sequential" : "sequentialminus";
    ColorScale dscale = *named_colorscale(cmin * cmax < 0 ? kDivergingScale : kSequentialScale);
    if (m.flag("autocolorscale", true)) dscale = read_colorscale(looks, kind, dscale);
    scale = read_colorscale(m, "colorscale", dscale);
  }
  Obj ln = m.obj("line");
  if (ln.present()) {
    std::optional<Color> lc = line_color;
    std::vector<double> lnum;
    if (ln.color_or_array("color", lc, line_colors, lnum) && lc) line_color = *lc;
    ln.num_or_array("width", line_width, line_widths);
  }
}

Color MarkerStyle::color_at(std::size_t i, const Color& dflt) const {
  if (!color_values.empty() && i < color_values.size() && std::isfinite(color_values[i])) {
    // With a range of 0 to 10, the value 2.5 gives 0.25. A range of no width takes the middle of
    // the scale instead of dividing by zero.
    const double t = cmax > cmin ? (color_values[i] - cmin) / (cmax - cmin) : 0.5;
    return scale.at(t);
  }
  // An empty entry in the per-point list takes dflt, not the marker's single colour.
  if (i < colors.size()) return colors[i] ? *colors[i] : dflt;
  return color ? *color : dflt;
}

void MarkerStyle::draw_point(Canvas& c, std::size_t i, double x, double y, const Color& dflt, double opacity) const {
  // The parameter hides the member of the same name here; opacity_at still reads the member.
  const double a = opacity_at(i) * opacity;
  draw_marker(c, symbol_at(i), x, y, size_at(i), color_at(i, dflt).with_alpha(a), line_color_at(i).with_alpha(a),
              line_width_at(i));
}

std::size_t xy_length(const Obj& spec, const Data& x, const Data& y) {
  const bool has_x = spec.has("x"), has_y = spec.has("y");
  if (has_x && has_y) return std::min(x.size(), y.size());
  return has_x ? x.size() : has_y ? y.size() : 0;
}

// Needs ascending input and p from 0 to 1. For {1, 2, 3, 4} and p = 0.25, h is 0.75, so the result
// is 1 + 0.75 * (2 - 1) = 1.75. At p = 1 the upper index is held at the last element. Empty input
// gives NAN.
double quantile_linear(const std::vector<double>& s, double p) {
  if (s.empty()) return NAN;
  const double h = (static_cast<double>(s.size()) - 1) * p;
  const auto lo = static_cast<std::size_t>(std::floor(h));
  const std::size_t hi = std::min(lo + 1, s.size() - 1);
  return s[lo] + (h - static_cast<double>(lo)) * (s[hi] - s[lo]);
}

void draw_line_marker_legend(Canvas& c, double x0, double y0, bool fill, const Color& fillcolor, bool lines,
                             double line_width, const Color& line_color, const std::vector<double>& dash, bool markers,
                             const MarkerStyle& marker, const Color& color, double opacity) {
  if (fill) {
    Path p;
    p.rect(x0 - 15, y0 - 6, 30, 12);
    c.fill(p, fillcolor.with_alpha(opacity));
  }
  if (lines && line_width > 0) {
    Path p;
    p.move_to(x0 - 15, y0);
    p.line_to(x0 + 15, y0);
    Stroke s;
    s.color = line_color.with_alpha(opacity);
    // Line width, marker size and marker outline are capped so that a heavy trace style still fits
    // the 30 pixel wide key.
    s.width = std::min(line_width, 10.0);
    s.dash = dash;
    c.stroke(p, s);
  }
  if (markers) {
    const Color dflt = lines ? line_color : color;
    const double a = marker.opacity * opacity;
    draw_marker(c, marker.symbol_at(0), x0, y0, std::min(marker.size_at(0), 16.0),
                marker.color_at(0, dflt).with_alpha(a), marker.line_color_at(0).with_alpha(a),
                std::min(marker.line_width_at(0), 5.0));
  }
}

FontSpec uniform_text_font(FontSpec f, const Figure& fig) {
  if (!fig.uniformtext_mode.empty()) f.size = std::max(f.size, fig.uniformtext_minsize);
  return f;
}

}  // namespace tvx::render::detail
