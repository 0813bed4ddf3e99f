#include "render/trace_bar.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "render/axis.h"

namespace tvx::render::detail {

namespace {
// plotly.js's contrast to a colour laid on white: white on a colour that contrasts more with
// white than with dark grey (#444), dark grey otherwise.
Color contrast_of(const Color& c) {
  const Color white = *parse_color("white"), grey = *parse_color("#444");
  const Color seen = c.a < 1 ? mix(white, Color{c.r, c.g, c.b, 1}, c.a) : c;
  const auto ratio = [](const Color& a, const Color& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  return ratio(seen, white) > ratio(seen, grey) ? white : grey;
}
}  // namespace

void FillPattern::read(const Obj& o, bool colour_texts_per_point) {
  fill_list = colour_texts_per_point;
  if (!o.present()) return;
  if (const auto sh = o.get("shape"); sh && sh->is_array()) {
    for (std::size_t i = 0; i < sh->size(); ++i) {
      const auto& v = (*sh)[i];
      if (!v.is_null() && !v.is_string())
        fail(o.sub("shape") + "[" + std::to_string(i) + "]", "expected a pattern shape");
      shapes.push_back(v.is_string() ? v.get<std::string>() : "");
    }
  } else {
    shape = o.choice("shape", "", {"", "/", "\\", "x", "-", "|", "+", "."});
  }
  for (const auto& v : shapes)
    if (v != "" && v != "/" && v != "\\" && v != "x" && v != "-" && v != "|" && v != "+" && v != ".")
      fail(o.sub("shape"), "unknown pattern shape '" + v + "'");
  size = std::max(1.0, o.num("size", 8));
  solidity = std::clamp(o.num("solidity", 0.3), 0.0, 1.0);
  fgcolor = o.opt_color("fgcolor");
  bgcolor = o.opt_color("bgcolor");
  overlay = o.choice("fillmode", "replace", {"replace", "overlay"}) == "overlay";
  fgopacity = std::clamp(o.num("fgopacity", overlay ? 0.5 : 1.0), 0.0, 1.0);
}

namespace {
// The hatch over `r`, unclipped: its strokes and dots run past the rectangle's edges.
void draw_hatch(Canvas& c, const Rect& r, const FillPattern& p, const std::string& shape, const Color& fg) {
  const double s = p.size;
  if (shape == ".") {
    // Dots on a square lattice covering `solidity` of each cell.
    const double rad = std::min(s / 2, std::sqrt(p.solidity * s * s / M_PI));
    Path dots;
    for (double y = r.y + s / 2; y < r.y + r.h + s; y += s)
      for (double x = r.x + s / 2; x < r.x + r.w + s; x += s) dots.circle(x, y, rad);
    c.fill(dots, fg);
  } else {
    // Lines whose width covers `solidity` of the area (two crossing sets share the coverage).
    const bool cross = shape == "x" || shape == "+";
    const double w = cross ? s * (1 - std::sqrt(1 - p.solidity)) : s * p.solidity;
    Stroke st;
    st.color = fg;
    st.width = w;
    Path lines;
    const auto horizontal = [&] {
      for (double y = r.y + s / 2; y < r.y + r.h + s; y += s) {
        lines.move_to(r.x - s, y);
        lines.line_to(r.x + r.w + s, y);
      }
    };
    const auto vertical = [&] {
      for (double x = r.x + s / 2; x < r.x + r.w + s; x += s) {
        lines.move_to(x, r.y - s);
        lines.line_to(x, r.y + r.h + s);
      }
    };
    // Diagonals one cell apart along the edge (a spacing of s / sqrt(2) across the lines).
    const auto diagonal = [&](bool rising) {
      const double span = r.w + r.h;
      for (double k = -s; k < span + s; k += s) {
        if (rising) {
          lines.move_to(r.x + k - r.h - s, r.y + r.h + s);
          lines.line_to(r.x + k + s, r.y - s);
        } else {
          lines.move_to(r.x + k - r.h - s, r.y - s);
          lines.line_to(r.x + k + s, r.y + r.h + s);
        }
      }
    };
    if (shape == "-" || shape == "+") horizontal();
    if (shape == "|" || shape == "+") vertical();
    if (shape == "/" || shape == "x") diagonal(true);
    if (shape == "\\" || shape == "x") diagonal(false);
    if (shape == "/" || shape == "\\" || shape == "x") st.width = w / std::sqrt(2.0);
    c.stroke(lines, st);
  }
}
}  // namespace

void fill_pattern(Canvas& c, const Rect& r, const FillPattern& p, const std::string& shape, const Color& fg,
                  const Color& bg) {
  Path box;
  box.rect(r.x, r.y, r.w, r.h);
  c.fill(box, bg);
  if (shape.empty() || p.solidity <= 0 || r.w <= 0 || r.h <= 0) return;
  c.push_clip(r);
  draw_hatch(c, r, p, shape, fg);
  c.pop_clip();
}

void fill_pattern(Canvas& c, const Path& area, const Rect& bounds, const FillPattern& p, const std::string& shape,
                  const Color& fg, const Color& bg) {
  c.fill(area, bg);
  if (shape.empty() || p.solidity <= 0 || bounds.w <= 0 || bounds.h <= 0 || area.empty()) return;
  c.push_clip(area);
  draw_hatch(c, bounds, p, shape, fg);
  c.pop_clip();
}

PatternColors pattern_colors(const FillPattern& p, const Color& fill) {
  // plotly.js contrasts the overlay's hatch with the trace's colour value: a list of colour texts
  // reads as no colour there, so every bar or slice of such a trace gets a white hatch.
  const Color overlay_fg = p.fill_list ? *parse_color("white") : contrast_of(fill);
  return {p.fgcolor.value_or(p.overlay ? overlay_fg : fill).with_alpha(p.fgopacity),
          p.overlay ? fill : p.bgcolor.value_or(Color{0, 0, 0, 0})};
}

void BarBase::read_style(Figure& fig) {
  const Obj& s = spec;
  marker.read(s.obj("marker"), color, fig);
  pattern.read(s.obj("marker").obj("pattern"), !marker.colors.empty() && marker.color_values.empty());
  err.read(s.obj(horizontal() ? "error_x" : "error_y"), *parse_color("#444"));
  if (Obj eo = s.obj(horizontal() ? "error_x" : "error_y"); eo.present() && !eo.has("color"))
    err.color = fig.template_name == "none" ? *parse_color("#444") : *parse_color("#2a3f5f");
  if (const auto t = s.get("text")) {
    if (t->is_array()) text = s.data("text");
    else {
      const std::string v = s.label("text");
      text.kind.assign(pos.size(), Data::text);
      text.str.assign(pos.size(), v);
      text.num.assign(pos.size(), NAN);
    }
  }
  texttemplate = s.str("texttemplate", "");
  textposition = s.choice("textposition", (text.empty() && texttemplate.empty()) ? "none" : "auto",
                          {"inside", "outside", "auto", "none"});
  insidetextanchor = s.choice("insidetextanchor", "end", {"end", "middle", "start"});
  textcolor = fig.font_color;
  textfont = s.font("textfont", fig.font, textcolor);
  textcolor_given = s.obj("textfont").has("color");
}

std::string BarBase::value_text(std::size_t i) const {
  const double v = val[i];
  if (va()->type == AxisType::log) return js_number(std::pow(10, v));
  return js_number(v);
}

void BarBase::extents(Figure&) {
  double plo = INFINITY, phi = -INFINITY, vlo = INFINITY, vhi = -INFINITY;
  for (std::size_t i = 0; i < pos.size(); ++i) {
    if (!std::isfinite(pos[i]) || !std::isfinite(val[i])) continue;
    const double w = i < width_given.size() && std::isfinite(width_given[i]) ? width_given[i] : bar_width;
    const double c = pos[i] + bar_offset;
    const double full =
        std::isfinite(slot) && !(i < width_given.size() && std::isfinite(width_given[i])) ? std::max(w, slot) : w;
    const double cc = std::isfinite(slot) ? pos[i] : c;
    plo = std::min(plo, cc - full / 2);
    phi = std::max(phi, cc + full / 2);
    const double b = i < base.size() ? base[i] : 0;
    double top = b + val[i];
    vlo = std::min({vlo, b, top});
    vhi = std::max({vhi, b, top});
    if (err.visible) {
      auto [m, p] = err.at(i, val[i]);
      if (std::isfinite(m)) vlo = std::min(vlo, top - m);
      if (std::isfinite(p)) vhi = std::max(vhi, top + p);
    }
  }
  if (!std::isfinite(plo)) return;
  pa()->extents.push_back({plo, phi, 0, 0, false, false, false});
  if (va()->type == AxisType::log) {
    // Bars on log axes start at the bottom of the range: only their tops count.
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t i = 0; i < val.size(); ++i)
      if (std::isfinite(val[i])) {
        lo = std::min(lo, val[i]);
        hi = std::max(hi, val[i]);
      }
    va()->extents.push_back({lo, hi, 0, 0, true, true, false});
  } else {
    va()->extents.push_back({vlo, vhi, 0, 0, true, true, true});
  }
}

BarBase::Place BarBase::place(std::size_t i) const {
  Place g;
  if (!std::isfinite(pos[i]) || !std::isfinite(val[i])) return g;
  const Axis& P = *pa();
  const Axis& V = *va();
  const double w = i < width_given.size() && std::isfinite(width_given[i]) ? width_given[i] : bar_width;
  g.cpos = pos[i] + bar_offset;
  const double b = i < base.size() ? base[i] : 0;
  const double v0 = V.type == AxisType::log ? V.lo() : b;
  g.v1 = V.type == AxisType::log ? val[i] : b + val[i];
  g.p0 = P.l2p(g.cpos - w / 2);
  g.p1 = P.l2p(g.cpos + w / 2);
  g.q0 = V.l2p(v0);
  g.q1 = V.l2p(g.v1);
  g.shown = true;
  // plotly.js's pixel rule: bars that meet without gaps have their edges on whole pixels (less
  // half the outline's fraction), so that no seam shows between them; faded or outlined bars keep
  // it at that, other bars are rounded only when 2 px long or more and widened to a whole pixel
  // when thinner (a bar of no length stays so).
  const double lw = marker.line_width_at(i);
  const double offset = std::round(std::fmod(lw / 2, 1.0) * 100) / 100;
  auto on_pixels = [&](double v) { return gapless ? std::round((std::round(v) - offset) * 100) / 100 : v; };
  const bool plain = !(marker.color_at(i, color).a < 1 || lw > 0.01);
  auto fix = [&](double v, double other, bool keep_empty) {
    if (!plain) return on_pixels(v);
    if (keep_empty && v == other) return v;
    if (std::abs(v - other) >= 2) return on_pixels(v);
    return v > other ? std::ceil(v) : std::floor(v);
  };
  g.p0 = fix(g.p0, g.p1, false);
  g.p1 = fix(g.p1, g.p0, false);
  g.q0 = fix(g.q0, g.q1, true);
  g.q1 = fix(g.q1, g.q0, true);
  return g;
}

BarBase::Label BarBase::label(std::size_t i, const Place& g, const Figure& fig) const {
  Label l;
  if (textposition == "none") return l;
  const Axis& P = *pa();
  const Axis& V = *va();
  std::string t = text.text_at(i);
  if (!texttemplate.empty()) {
    t = apply_texttemplate(texttemplate, [&](const std::string& f, const std::string& fmt) -> std::string {
      if (f == "text") return format_template_value(text.text_at(i), fmt);
      const bool value_field = (f == "y" && !horizontal()) || (f == "x" && horizontal()) || f == "value";
      if (value_field) {
        const double v = V.type == AxisType::log ? std::pow(10, val[i]) : val[i];
        return fmt.empty() ? js_number(v) : format_d3(v, fmt);
      }
      if (f == "x" || f == "y" || f == "label")
        return P.type == AxisType::category ? tick_text(P, pos[i], false, nullptr) : js_number(pos[i]);
      return "";
    });
  }
  if (t.empty()) return l;
  const double len = std::abs(g.q1 - g.q0), thick = std::abs(g.p1 - g.p0);
  // As in plotly.js, a stacked bar with another on top of it keeps its text inside (shrunk as far
  // as it takes), where the text would stand over the next bar's; and a bar of no length (an empty
  // stacked cell) has no text inside it, whose "0" would stand over the text beside it.
  const bool covered = i < stacked_under.size() && stacked_under[i];
  const std::string where = covered && (textposition == "auto" || textposition == "outside") ? "inside" : textposition;
  if ((where == "auto" || where == "inside") && (len < 1e-9 || thick < 1e-9)) return l;
  const FontSpec font = uniform_text_font(textfont, fig);
  const TextBlock tb = layout_text(t, font, textcolor);
  // plotly.js's rule, in the picture's directions: the bar spans bx across and by down, the text
  // tw and th. "auto" keeps a text inside when, with a pad of 3 px all round, it fits there as it
  // is, turned a quarter, or shrunk to the bar's width (a vertical bar) or height (a horizontal
  // one) with room left the other way; otherwise it stands outside.
  const double bx = horizontal() ? len : thick, by = horizontal() ? thick : len;
  const double tw = tb.width, th = tb.height();
  const auto fits = [&](double w, double h) {
    if (w < 0 || h < 0) return false;
    const bool as_is = tw <= w && th <= h, turned = tw <= h && th <= w;
    const bool shrunk = horizontal() ? w >= tw * (h / th) : h >= th * (w / tw);
    return as_is || turned || shrunk;
  };
  l.inside = where == "inside" || (where == "auto" && tw > 0 && th > 0 && fits(bx - 2 * kTextPad, by - 2 * kTextPad));
  if (l.inside) {
    // Inside, the pad is kept only where the bar has room for it both ways. A text that fits
    // neither as it is nor turned is turned when that suits the bar's shape better, then shrunk
    // until it fits.
    l.pad = bx > 2 * kTextPad && by > 2 * kTextPad ? kTextPad : 0;
    const double w = bx - 2 * l.pad, h = by - 2 * l.pad;
    l.turned = (tw > w || th > h) && (!(tw > h || th > w) || (tw < th) != (w < h));
    const double across = l.turned ? th : tw, down = l.turned ? tw : th;
    l.size = font.size * std::min({1.0, w / std::max(across, 1e-9), h / std::max(down, 1e-9)});
  } else {
    // Outside, the text keeps its line and shrinks to the bar's thickness at most.
    l.pad = (horizontal() ? by : bx) > 2 * kTextPad ? kTextPad : 0;
    l.size = font.size * std::min(1.0, horizontal() ? by / std::max(th, 1e-9) : bx / std::max(tw, 1e-9));
  }
  l.text = std::move(t);
  return l;
}

void BarBase::text_sizes(const Figure& fig, std::map<std::string, std::vector<double>>& out) const {
  std::vector<double>& sizes = out["bar"];
  for (std::size_t i = 0; i < pos.size(); ++i) {
    const Place g = place(i);
    if (!g.shown) continue;
    const Label l = label(i, g, fig);
    if (!l.text.empty()) sizes.push_back(l.size);
  }
}

void BarBase::draw(Canvas& c, const Figure& fig) const {
  const Axis& P = *pa();
  const Axis& V = *va();
  const auto uniform = fig.uniform_text_size.find("bar");
  std::vector<double> centres(pos.size(), NAN), tops(pos.size(), NAN);
  for (std::size_t i = 0; i < pos.size(); ++i) {
    const Place g = place(i);
    if (!g.shown) continue;
    const double p0 = g.p0, p1 = g.p1, q0 = g.q0, q1 = g.q1;
    centres[i] = g.cpos;
    tops[i] = g.v1;
    Path path;
    if (horizontal()) path.rect(std::min(q0, q1), std::min(p0, p1), std::abs(q1 - q0), std::abs(p1 - p0));
    else path.rect(std::min(p0, p1), std::min(q0, q1), std::abs(p1 - p0), std::abs(q1 - q0));
    const double a = marker.opacity_at(i) * opacity;
    const Color fillc = marker.color_at(i, color);
    if (const std::string& shape = pattern.shape_at(i); !shape.empty()) {
      const Rect r = horizontal() ? Rect{std::min(q0, q1), std::min(p0, p1), std::abs(q1 - q0), std::abs(p1 - p0)}
                                  : Rect{std::min(p0, p1), std::min(q0, q1), std::abs(p1 - p0), std::abs(q1 - q0)};
      const PatternColors pc = pattern_colors(pattern, fillc);
      fill_pattern(c, r, pattern, shape, pc.fg.with_alpha(a), pc.bg.with_alpha(a));
    } else {
      c.fill(path, fillc.with_alpha(a));
    }
    const double lw = marker.line_width_at(i);
    if (lw > 0) {
      Stroke s;
      s.color = marker.line_color_at(i).with_alpha(a);
      s.width = lw;
      c.stroke(path, s);
    }
    // Bar texts.
    const Label l = label(i, g, fig);
    if (l.text.empty()) continue;
    double size = l.size;
    if (uniform != fig.uniform_text_size.end()) {
      // Under layout.uniformtext every text takes the one size; "hide" drops a text that would
      // have to be smaller than the least size allowed.
      if (fig.uniformtext_mode == "hide" && l.size < fig.uniformtext_minsize) continue;
      size = uniform->second;
    }
    Color inside_col = textcolor;
    if (!textcolor_given) {
      const double bright = (fillc.r * 299 + fillc.g * 587 + fillc.b * 114) / 1000;
      inside_col = bright > 0.5 ? *parse_color("#444") : *parse_color("white");
    }
    FontSpec f = textfont;
    f.size = size;
    // The text's centre: its edge `pad` from the bar's end, inside or beyond it, midway across.
    const TextBlock tb = layout_text(l.text, f, l.inside ? inside_col : textcolor);
    const double pc = (p0 + p1) / 2;
    const double dir = (q1 < q0) ? -1 : 1;  // towards the bar end in pixels
    const double along = horizontal() == l.turned ? tb.height() : tb.width;
    const double side = l.inside ? -1 : 1;
    double qc = q1 + side * dir * (l.pad + along / 2);
    if (l.inside && insidetextanchor == "start") qc = q0 + dir * (l.pad + along / 2);
    else if (l.inside && insidetextanchor == "middle") qc = (q0 + q1) / 2;
    const double angle = l.turned ? 90 : 0;
    if (horizontal()) draw_text(c, tb, qc, pc, HAlign::center, VAlign::middle, HAlign::center, angle);
    else draw_text(c, tb, pc, qc, HAlign::center, VAlign::middle, HAlign::center, angle);
  }
  draw_error_bars(c, err, !horizontal(), centres, tops, P, V, fig);
}

void BarBase::legend_symbol(Canvas& c, double x, double y) const {
  Path p;
  p.rect(x - 6, y - 6, 12, 12);
  const Color fillc = marker.color_at(0, color);
  if (const std::string& shape = pattern.shape_at(0); !shape.empty()) {
    const PatternColors pc = pattern_colors(pattern, fillc);
    FillPattern small = pattern;
    small.size = std::min(pattern.size, 6.0);  // a legend swatch shows a few strokes of the hatch
    fill_pattern(c, Rect{x - 6, y - 6, 12, 12}, small, shape, pc.fg.with_alpha(marker.opacity * opacity),
                 pc.bg.with_alpha(marker.opacity * opacity));
  } else {
    c.fill(p, fillc.with_alpha(marker.opacity * opacity));
  }
  if (marker.line_width > 0) {
    Stroke s;
    s.color = marker.line_color;
    s.width = std::min(marker.line_width, 2.0);
    c.stroke(p, s);
  }
}

namespace {

class Bar final : public BarBase {
 public:
  Data x, y;
  void axis_values(char l, std::vector<const Data*>& out, std::vector<std::string>&) const override {
    out.push_back(l == 'x' ? &x : &y);
  }
  void load() override {
    x = spec.data("x");
    y = spec.data("y");
    // As plotly.js: a trace of no bars is not drawn and has no legend entry.
    if (xy_length(spec, x, y) == 0) visible = false;
  }
  void calc(Figure& fig) override {
    const Obj& s = spec;
    x = s.data("x");
    y = s.data("y");
    if (orientation.empty()) orientation = (s.has("x") && !s.has("y")) ? "h" : "v";
    Data& pd = horizontal() ? y : x;
    Data& vd = horizontal() ? x : y;
    if (pd.empty()) {
      const double p0 = s.num(horizontal() ? "y0" : "x0", 0), dp = s.num(horizontal() ? "dy" : "dx", 1);
      pd.kind.assign(vd.size(), Data::number);
      pd.num.resize(vd.size());
      pd.str.resize(vd.size());
      for (std::size_t i = 0; i < vd.size(); ++i) pd.num[i] = p0 + dp * static_cast<double>(i);
    }
    const std::size_t n = std::min(pd.size(), vd.size());
    pos.resize(n);
    val.resize(n);
    base.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      pos[i] = pa()->to_lin(pd, i);
      val[i] = va()->to_lin(vd, i);
    }
    double w = NAN;
    std::vector<double> wa;
    if (s.num_or_array("width", w, wa)) {
      if (wa.empty()) width_given.assign(n, w);
      else width_given = wa;
    }
    double b = 0;
    std::vector<double> ba;
    if (s.num_or_array("base", b, ba)) {
      for (std::size_t i = 0; i < n; ++i)
        base[i] = ba.empty() ? b : (i < ba.size() && std::isfinite(ba[i]) ? ba[i] : 0);
    }
    read_style(fig);
  }
};

}  // namespace

namespace {

// Positions of the bars of one placement set, as plotly.js sieves them: the smallest distance
// between distinct positions (the whole span, or 1, for a single one; 1 on category axes; at most
// a histogram's bin), and whether two bars stand at one position.
struct BarSieve {
  double min_diff = 1;
  bool overlap = false;
};

BarSieve sieve_of(const std::vector<BarBase*>& bars, const Axis& pa) {
  std::vector<double> ps;
  double bin = INFINITY;
  for (const BarBase* b : bars) {
    for (double p : b->pos)
      if (std::isfinite(p)) ps.push_back(p);
    if (b->is_histogram() && std::isfinite(b->bin_size)) bin = std::min(bin, b->bin_size);
  }
  BarSieve s;
  if (ps.empty()) return s;
  std::sort(ps.begin(), ps.end());
  double diff = ps.back() - ps.front();
  // A lone position spans 1, or a histogram's lone bar its bin.
  if (!(diff > 0)) diff = std::isfinite(bin) ? bin : 1;
  const double tolerance = diff / static_cast<double>(std::max<std::size_t>(1, ps.size() - 1)) / 10000;
  std::size_t distinct = 1;
  double prev = ps.front();
  for (std::size_t i = 1; i < ps.size(); ++i) {
    if (ps[i] - prev > tolerance) {
      diff = std::min(diff, ps[i] - prev);
      ++distinct;
      prev = ps[i];
    }
  }
  s.overlap = distinct != ps.size();
  s.min_diff = pa.type == AxisType::category ? 1 : std::min(diff, bin);
  if (!(s.min_diff > 0) || !std::isfinite(s.min_diff)) s.min_diff = 1;
  return s;
}

}  // namespace

void set_bar_positions(Figure& fig) {
  std::vector<BarBase*> all;
  for (auto& t : fig.traces) {
    auto* b = dynamic_cast<BarBase*>(t.get());
    if (b && b->visible && !b->legendonly) all.push_back(b);
  }
  // Offset groups are counted per position axis and orientation over every subplot on it, in
  // trace order, within each alignment group (plotly.js's alignment options): bars on a second
  // value axis with an offset group of their own stand beside those of the first. In "group" mode
  // a trace without an offset group takes a place of its own; in the other modes all such traces
  // share the group "".
  std::map<std::pair<const Axis*, bool>, std::map<std::string, std::vector<std::string>>> offset_groups;
  std::map<const BarBase*, std::pair<const std::vector<std::string>*, int>> offset_of;
  for (BarBase* b : all) {
    auto& groups = offset_groups[{b->pa(), b->horizontal()}][b->spec.label("alignmentgroup", "")];
    const std::string og = b->spec.label("offsetgroup", "");
    int index = 0;
    if (fig.barmode != "group" || !og.empty()) {
      auto it = std::find(groups.begin(), groups.end(), og);
      if (it == groups.end()) it = groups.insert(groups.end(), og);
      index = static_cast<int>(it - groups.begin());
    }
    offset_of[b] = {&groups, index};
  }
  // plotly.js's default gap, one for the figure: none where a histogram stands on an axis that
  // is no category axis, unless "group" puts two bar traces side by side on one subplot; 0.2
  // otherwise. Traces shown only in the legend count.
  bool gapless = false, side_by_side = false;
  std::set<std::pair<const Axis*, const Axis*>> subplots_seen;
  for (const auto& t : fig.traces) {
    const auto* b = dynamic_cast<const BarBase*>(t.get());
    if (!b || !b->visible) continue;
    if (fig.barmode == "group" && !subplots_seen.insert({b->xa, b->ya}).second) side_by_side = true;
    if (b->is_histogram() && b->pa()->type != AxisType::category) gapless = true;
  }
  const double gap = std::isfinite(fig.bargap) ? fig.bargap : (gapless && !side_by_side ? 0 : 0.2);
  // Bars are placed per subplot: side by side, stacked or overlaid per `barmode`.
  std::map<std::pair<Axis*, Axis*>, std::vector<BarBase*>> subplots;
  for (BarBase* b : all) subplots[{b->pa(), b->va()}].push_back(b);
  for (auto& [axes, bars] : subplots) {
    // Overlaid bars are placed trace by trace, the others together.
    std::vector<std::vector<BarBase*>> sets;
    if (fig.barmode == "overlay")
      for (auto* b : bars) sets.push_back({b});
    else sets.push_back(bars);
    for (const auto& set : sets) {
      const BarSieve sv = sieve_of(set, *axes.first);
      const double group_width = sv.min_diff * (1 - gap);
      const double n_traces = static_cast<double>(set.size());
      for (std::size_t i = 0; i < set.size(); ++i) {
        BarBase* b = set[i];
        const auto& [groups, index] = offset_of[b];
        const double n_groups = static_cast<double>(groups->size());
        const double with_gap = n_groups > 0 ? group_width / n_groups
                                : sv.overlap ? group_width / n_traces
                                             : group_width;
        const double width = with_gap * (1 - fig.bargroupgap);
        // Where the bar's left edge stands from its position.
        double left = -width / 2;
        if (n_groups > 0) left = ((2 * index + 1 - n_groups) * with_gap - width) / 2;
        else if (sv.overlap) left = ((2 * static_cast<double>(i) + 1 - n_traces) * with_gap - width) / 2;
        b->slot = sv.min_diff;
        b->gapless = gap == 0 && fig.bargroupgap == 0;
        b->bar_width = width;
        b->bar_offset = left + width / 2;
      }
    }
    if (fig.barmode == "stack" || fig.barmode == "relative") {
      // Bars stack on the bars of their own offset group at their position.
      using Key = std::pair<int, double>;
      auto key = [&](const BarBase* b, std::size_t i) {
        return Key{offset_of[b].second, std::round(b->pos[i] * 1e9) / 1e9};
      };
      std::map<Key, double> pos_sum, neg_sum;
      for (auto* b : bars) {
        for (std::size_t i = 0; i < b->pos.size(); ++i) {
          if (!std::isfinite(b->pos[i]) || !std::isfinite(b->val[i])) continue;
          auto& acc = (fig.barmode == "relative" && b->val[i] < 0) ? neg_sum[key(b, i)] : pos_sum[key(b, i)];
          b->base[i] = acc;
          acc += b->val[i];
        }
      }
      // Which bars have others stacked on them (their end is not the stack's).
      for (auto* b : bars) {
        b->stacked_under.assign(b->pos.size(), 0);
        for (std::size_t i = 0; i < b->pos.size(); ++i) {
          if (!std::isfinite(b->pos[i]) || !std::isfinite(b->val[i])) continue;
          const auto& sums = (fig.barmode == "relative" && b->val[i] < 0) ? neg_sum : pos_sum;
          b->stacked_under[i] = b->base[i] + b->val[i] != sums.at(key(b, i));
        }
      }
    }
    if (!fig.barnorm.empty()) {
      std::map<double, double> total;
      for (auto* b : bars)
        for (std::size_t i = 0; i < b->pos.size(); ++i)
          if (std::isfinite(b->val[i])) total[std::round(b->pos[i] * 1e9) / 1e9] += std::abs(b->val[i]);
      const double scale = fig.barnorm == "percent" ? 100 : 1;
      for (auto* b : bars)
        for (std::size_t i = 0; i < b->pos.size(); ++i) {
          const double tot = total[std::round(b->pos[i] * 1e9) / 1e9];
          if (tot > 0) {
            b->val[i] *= scale / tot;
            b->base[i] *= scale / tot;
          }
        }
    }
  }
}

void register_bar() {
  register_trace("bar", [] { return std::make_unique<Bar>(); });
}

}  // namespace tvx::render::detail
