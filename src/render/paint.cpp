// Drawing a resolved figure, back to front: paper, plot areas, shapes and images below, grid,
// traces, axis lines, ticks and labels, shapes and images above, annotations, colour bars,
// legends and the title.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/axis.h"
#include "render/backend.h"
#include "render/figure.h"

namespace tvx::render::detail {

std::vector<double> dash_pattern(const std::string& dash, double w, const std::string& path) {
  if (dash.empty() || dash == "solid") return {};
  const double lw = std::max(w, 1.0);
  if (dash == "dot") return {lw * 1, lw * 2};  // plotly.js: "3px,3px" at width 1... scaled by width
  if (dash == "dash") return {lw * 3, lw * 3};
  if (dash == "longdash") return {lw * 5, lw * 5};
  if (dash == "dashdot") return {lw * 3, lw * 3, lw * 1, lw * 3};
  if (dash == "longdashdot") return {lw * 5, lw * 2, lw * 1, lw * 2};
  // "5px,10px" or "5,10" lists.
  std::vector<double> out;
  std::string cur;
  for (char c : dash + ",") {
    if (c == ',' || c == ' ') {
      if (!cur.empty()) {
        char* end = nullptr;
        const double v = std::strtod(cur.c_str(), &end);
        std::string rest(end);
        if (rest == "%") out.push_back(v / 100 * lw);
        else if (rest.empty() || rest == "px") out.push_back(v);
        else fail(path, "unknown dash '" + dash + "'");
        cur.clear();
      }
    } else {
      cur += c;
    }
  }
  if (out.empty()) fail(path, "unknown dash '" + dash + "'");
  return out;
}

std::string marker_symbol_name(const nlohmann::json& v, const std::string& path) {
  static const char* names[] = {"circle", "square", "diamond", "cross", "x", "triangle-up", "triangle-down",
                                "triangle-left", "triangle-right", "triangle-ne", "triangle-se", "triangle-sw",
                                "triangle-nw", "pentagon", "hexagon", "hexagon2", "octagon", "star",
                                "hexagram", "star-triangle-up", "star-triangle-down", "star-square",
                                "star-diamond", "diamond-tall", "diamond-wide", "hourglass", "bowtie",
                                "circle-cross", "circle-x", "square-cross", "square-x", "diamond-cross",
                                "diamond-x", "cross-thin", "x-thin", "asterisk", "hash", "y-up", "y-down",
                                "y-left", "y-right", "line-ew", "line-ns", "line-ne", "line-nw", "arrow-up",
                                "arrow-down", "arrow-left", "arrow-right"};
  if (v.is_number()) {
    const int n = v.get<int>();
    const int base = n % 100;
    if (base >= 0 && base < static_cast<int>(std::size(names))) {
      std::string s = names[base];
      if (n >= 300) s += "-open-dot";
      else if (n >= 200) s += "-dot";
      else if (n >= 100) s += "-open";
      return s;
    }
    fail(path, "unknown marker symbol " + js_number(n));
  }
  if (!v.is_string()) fail(path, "expected a marker symbol name");
  std::string s = v.get<std::string>();
  std::string base = s;
  for (const char* suf : {"-open-dot", "-open", "-dot"}) {
    const std::string sf = suf;
    if (base.size() > sf.size() && base.compare(base.size() - sf.size(), sf.size(), sf) == 0) {
      base = base.substr(0, base.size() - sf.size());
      break;
    }
  }
  for (const char* n : names)
    if (base == n) return s;
  fail(path, "unknown marker symbol '" + s + "'");
}

void draw_marker(Canvas& c, const std::string& symbol_in, double at_x, double at_y, double size, const Color& fill,
                 const Color& line, double lw) {
  // The shape is built around the origin and stamped at its place.
  const double x = 0, y = 0;
  std::string symbol = symbol_in;
  bool open = false;
  if (auto p = symbol.find("-open"); p != std::string::npos) {
    open = true;
    symbol = symbol.substr(0, p);
  }
  if (auto p = symbol.find("-dot"); p != std::string::npos) symbol = symbol.substr(0, p);
  const double r = std::max(size, 0.0) / 2;
  if (r <= 0) return;
  Path p;
  bool line_only = false;
  auto poly = [&](std::initializer_list<std::pair<double, double>> pts) {
    bool first = true;
    for (auto [px, py] : pts) {
      if (first) p.move_to(x + px, y + py);
      else p.line_to(x + px, y + py);
      first = false;
    }
    p.close();
  };
  // Shapes follow plotly.js's symbol paths (sizes relative to the radius).
  if (symbol == "circle") {
    p.circle(x, y, r);
  } else if (symbol == "square") {
    p.rect(x - r, y - r, 2 * r, 2 * r);
  } else if (symbol == "diamond") {
    const double rd = r * 1.3;
    poly({{rd, 0}, {0, rd}, {-rd, 0}, {0, -rd}});
  } else if (symbol == "cross") {
    const double rc = r * 0.4, rc2 = r * 1.2;
    poly({{rc2, rc}, {rc, rc}, {rc, rc2}, {-rc, rc2}, {-rc, rc}, {-rc2, rc}, {-rc2, -rc}, {-rc, -rc}, {-rc, -rc2},
          {rc, -rc2}, {rc, -rc}, {rc2, -rc}});
  } else if (symbol == "x") {
    const double rx = r * 0.8 / std::numbers::sqrt2, ne = r * 0.8 * 3 / 2 / std::numbers::sqrt2 * 1.0;
    const double a = ne + rx * 0, b = rx;
    const double t = r * 1.2 / std::numbers::sqrt2 * 1.0;
    (void)a;
    poly({{0, b}, {t - b + b, t}, {t, t - b + b - b}, {b, 0}, {t, -t + b - b + b - b}, {t - b, -t},
          {0, -b}, {-t + b, -t}, {-t, -t + b}, {-b, 0}, {-t, t - b}, {-t + b, t}});
  } else if (symbol.rfind("triangle", 0) == 0) {
    const double rt = r * 2 / std::sqrt(3.0), r2 = r / 2, rs = r;
    if (symbol == "triangle-down") poly({{-rt, -r2}, {rt, -r2}, {0, rs}});
    else if (symbol == "triangle-left") poly({{r2, -rt}, {r2, rt}, {-rs, 0}});
    else if (symbol == "triangle-right") poly({{-r2, -rt}, {-r2, rt}, {rs, 0}});
    else poly({{-rt, r2}, {rt, r2}, {0, -rs}});
  } else if (symbol == "star") {
    p.move_to(x, y - r * 1.3);
    for (int i = 1; i < 10; ++i) {
      const double rr = (i % 2) ? r * 0.55 : r * 1.3;
      const double ang = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
      p.line_to(x + rr * std::cos(ang), y + rr * std::sin(ang));
    }
    p.close();
  } else if (symbol == "pentagon" || symbol == "hexagon" || symbol == "octagon" || symbol == "hexagon2") {
    const int n = symbol == "pentagon" ? 5 : symbol == "octagon" ? 8 : 6;
    const double off = symbol == "hexagon" ? 0 : symbol == "octagon" ? std::numbers::pi / 8 : -std::numbers::pi / 2;
    for (int i = 0; i < n; ++i) {
      const double ang = off + i * 2 * std::numbers::pi / n + (symbol == "hexagon" ? std::numbers::pi / 6 : 0);
      const double px = x + r * 1.05 * std::cos(ang), py = y + r * 1.05 * std::sin(ang);
      if (i == 0) p.move_to(px, py);
      else p.line_to(px, py);
    }
    p.close();
  } else if (symbol == "line-ew" || symbol == "line-ns" || symbol == "line-ne" || symbol == "line-nw" ||
             symbol == "cross-thin" || symbol == "x-thin" || symbol == "asterisk") {
    line_only = true;
    const double rl = r * 1.4;
    if (symbol == "line-ew" || symbol == "cross-thin" || symbol == "asterisk") {
      p.move_to(x - rl, y);
      p.line_to(x + rl, y);
    }
    if (symbol == "line-ns" || symbol == "cross-thin" || symbol == "asterisk") {
      p.move_to(x, y - rl);
      p.line_to(x, y + rl);
    }
    if (symbol == "line-ne" || symbol == "x-thin" || symbol == "asterisk") {
      p.move_to(x - rl * 0.7, y + rl * 0.7);
      p.line_to(x + rl * 0.7, y - rl * 0.7);
    }
    if (symbol == "line-nw" || symbol == "x-thin" || symbol == "asterisk") {
      p.move_to(x - rl * 0.7, y - rl * 0.7);
      p.line_to(x + rl * 0.7, y + rl * 0.7);
    }
  } else {
    p.circle(x, y, r);
  }
  Stroke s;
  s.width = 0;
  Color fc{0, 0, 0, 0};
  if (line_only) {
    s.color = line.visible() && lw > 0 ? line : fill;
    s.width = std::max(lw, 1.0);
  } else {
    if (!open) fc = fill;
    if (open || (lw > 0 && line.visible())) {
      s.color = open ? (lw > 0 && line.visible() ? line : fill) : line;
      s.width = open ? std::max(lw, 1.0) : lw;
    }
  }
  c.stamp(p, at_x, at_y, fc, s);
}

ColorScale read_colorscale(const Obj& o, const std::string& key, const ColorScale& dflt) {
  ColorScale cs = dflt;
  if (const auto* v = o.get(key)) {
    if (v->is_string()) {
      auto n = named_colorscale(v->get<std::string>());
      if (!n) fail(o.sub(key), "unknown colour scale '" + v->get<std::string>() + "'");
      cs = *n;
    } else if (v->is_array()) {
      cs.stops.clear();
      for (std::size_t i = 0; i < v->size(); ++i) {
        const auto& s = (*v)[i];
        const std::string p = o.sub(key) + "[" + std::to_string(i) + "]";
        if (!s.is_array() || s.size() != 2 || !s[0].is_number() || !s[1].is_string())
          fail(p, "expected a [position, colour] pair");
        auto c = parse_color(s[1].get<std::string>());
        if (!c) fail(p, "not a colour: '" + s[1].get<std::string>() + "'");
        cs.stops.emplace_back(s[0].get<double>(), *c);
      }
      if (cs.stops.size() < 2) fail(o.sub(key), "a colour scale needs at least 2 stops");
      for (std::size_t i = 1; i < cs.stops.size(); ++i)
        if (cs.stops[i].first < cs.stops[i - 1].first) fail(o.sub(key), "stop positions must increase");
    } else {
      fail(o.sub(key), "expected a colour scale name or a list of stops");
    }
  }
  if (o.flag("reversescale", false)) cs = cs.reversed();
  return cs;
}

namespace {

HAlign halign_of(const std::string& a) {
  return a == "left" ? HAlign::left : a == "right" ? HAlign::right : HAlign::center;
}
VAlign valign_of(const std::string& a) {
  return a == "top" ? VAlign::top : a == "bottom" ? VAlign::bottom : VAlign::middle;
}

void line(Canvas& c, double x0, double y0, double x1, double y1, const Color& col, double w,
          const std::vector<double>& dash = {}) {
  Path p;
  p.move_to(x0, y0);
  p.line_to(x1, y1);
  Stroke s;
  s.color = col;
  s.width = w;
  s.dash = dash;
  c.stroke(p, s);
}

// Crisp lines: plotly.js rounds grid and axis lines to whole pixels (plus half for odd widths).
double crisp(double v, double w) {
  return (static_cast<int>(std::round(w)) % 2 == 1) ? std::floor(v) + 0.5 : std::round(v);
}

void draw_grid(Canvas& c, const Figure& fig, const Axis& ax) {
  if (!ax.visible && !ax.showgrid) return;
  const Axis* cross = ax.anchor_axis;
  double a0, a1;
  if (cross) {
    a0 = cross->offset;
    a1 = cross->offset + cross->length;
  } else {
    a0 = ax.letter == 'x' ? fig.plot.y : fig.plot.x;
    a1 = a0 + (ax.letter == 'x' ? fig.plot.h : fig.plot.w);
  }
  if (ax.showgrid) {
    for (const auto& t : ax.tick_list) {
      if (ax.type == AxisType::category && false) continue;
      const double p = ax.l2p(t.v);
      if (ax.letter == 'x') line(c, crisp(p, ax.gridwidth), a0, crisp(p, ax.gridwidth), a1, ax.gridcolor, ax.gridwidth);
      else line(c, a0, crisp(p, ax.gridwidth), a1, crisp(p, ax.gridwidth), ax.gridcolor, ax.gridwidth);
    }
  }
}

void draw_zeroline(Canvas& c, const Figure& fig, const Axis& ax) {
  if (!ax.zeroline || ax.type != AxisType::linear) return;
  if (!(ax.lo() < 0 && ax.hi() > 0)) return;
  const Axis* cross = ax.anchor_axis;
  double a0 = cross ? cross->offset : (ax.letter == 'x' ? fig.plot.y : fig.plot.x);
  double a1 = a0 + (cross ? cross->length : (ax.letter == 'x' ? fig.plot.h : fig.plot.w));
  const double p = ax.l2p(0);
  // Not on the axis line itself.
  if (ax.showline && std::abs(p - ax.line_pos) < 1) return;
  if (ax.letter == 'x') line(c, p, a0, p, a1, ax.zerolinecolor, ax.zerolinewidth);
  else line(c, a0, p, a1, p, ax.zerolinecolor, ax.zerolinewidth);
}

struct LabelBox {
  TextBlock block;
  double pos;
};

void draw_axis(Canvas& c, const Figure& fig, const Axis& ax) {
  if (!ax.visible) return;
  const bool x = ax.letter == 'x';
  const bool far = ax.side == "top" || ax.side == "right";
  const double dir = x ? (far ? -1 : 1) : (far ? 1 : -1);  // outward
  const double lp = ax.line_pos;
  const double a0 = ax.offset, a1 = ax.offset + ax.length;
  if (ax.showline) {
    const double ext = ax.linewidth / 2;
    if (x) line(c, a0 - ext, lp, a1 + ext, lp, ax.linecolor, ax.linewidth);
    else line(c, lp, a0 - ext, lp, a1 + ext, ax.linecolor, ax.linewidth);
    if (!ax.mirror.empty() && ax.anchor_axis) {
      const Axis& cr = *ax.anchor_axis;
      const double op = (lp == cr.offset) ? cr.offset + cr.length : cr.offset;
      if (x) line(c, a0 - ext, op, a1 + ext, op, ax.linecolor, ax.linewidth);
      else line(c, op, a0 - ext, op, a1 + ext, ax.linecolor, ax.linewidth);
    }
  }
  const double line_off = ax.showline ? ax.linewidth / 2 : 0;
  double shift = line_off;
  if (!ax.ticks.empty()) {
    const double sgn = ax.ticks == "outside" ? dir : -dir;
    for (const auto& t : ax.tick_list) {
      const double p = ax.l2p(t.v);
      if (x) line(c, p, lp + dir * line_off, p, lp + dir * line_off + sgn * ax.ticklen, ax.tickcolor, ax.tickwidth);
      else line(c, lp + dir * line_off, p, lp + dir * line_off + sgn * ax.ticklen, p, ax.tickcolor, ax.tickwidth);
    }
    if (ax.ticks == "outside") shift += ax.ticklen;
  }
  if (!ax.showticklabels) return;
  // Labels: turned by 30 degrees when horizontal x labels would overlap (plotly.js's auto angle).
  std::vector<LabelBox> labels;
  double max_w = 0;
  for (const auto& t : ax.tick_list) {
    FontSpec f = ax.tickfont;
    if (t.minor_label) f.size *= 0.75;
    labels.push_back({layout_text(t.text, f, ax.tickfont_color), ax.l2p(t.v)});
    max_w = std::max(max_w, labels.back().block.width);
  }
  double angle = ax.tickangle.value_or(0);
  if (!ax.tickangle && x && labels.size() > 1) {
    for (std::size_t i = 1; i < labels.size(); ++i) {
      const double gap = std::abs(labels[i].pos - labels[i - 1].pos);
      if ((labels[i].block.width + labels[i - 1].block.width) / 2 + 3 > gap) {
        angle = -30;
        break;
      }
    }
  }
  const double pad = 3;
  for (auto& lb : labels) {
    if (lb.pos < a0 - 1 || lb.pos > a1 + 1) continue;
    if (x) {
      const double y = lp + dir * (shift + pad);
      if (angle == 0) {
        draw_text(c, lb.block, lb.pos, y, HAlign::center, dir > 0 ? VAlign::top : VAlign::bottom, HAlign::center);
      } else {
        const double ya = y + dir * ax.tickfont.size * 0.3;
        const bool neg = angle < 0;
        if (std::abs(std::abs(angle) - 90) < 1e-9) {
          draw_text(c, lb.block, lb.pos, y, dir > 0 ? (neg ? HAlign::right : HAlign::left) : (neg ? HAlign::left : HAlign::right),
                    VAlign::middle, HAlign::right, angle);
        } else {
          const HAlign h = (neg == (dir > 0)) ? HAlign::right : HAlign::left;
          draw_text(c, lb.block, lb.pos, ya, h, VAlign::middle, h, angle);
        }
      }
    } else {
      const double xx = lp + dir * (shift + pad);
      draw_text(c, lb.block, xx, lb.pos, dir < 0 ? HAlign::right : HAlign::left, VAlign::middle,
                dir < 0 ? HAlign::right : HAlign::left, angle);
    }
  }
  (void)max_w;
}

double axis_depth(const Axis& ax) {
  if (!ax.visible) return 0;
  double d = (ax.showline ? ax.linewidth / 2 : 0) + (ax.ticks == "outside" ? ax.ticklen : 0);
  if (!ax.showticklabels || ax.tick_list.empty()) return d;
  const bool x = ax.letter == 'x';
  double ext = 0;
  double angle = ax.tickangle.value_or(0);
  double maxw = 0;
  std::vector<std::pair<double, double>> w;
  for (const auto& t : ax.tick_list) {
    TextBlock b = layout_text(t.text, ax.tickfont, ax.tickfont_color);
    maxw = std::max(maxw, b.width);
    w.emplace_back(ax.l2p(t.v), b.width);
    ext = std::max(ext, x ? b.height() : b.width);
  }
  if (x && !ax.tickangle) {
    for (std::size_t i = 1; i < w.size(); ++i)
      if ((w[i].second + w[i - 1].second) / 2 + 3 > std::abs(w[i].first - w[i - 1].first)) angle = -30;
  }
  if (x && angle != 0) {
    const double a = std::abs(angle) * std::numbers::pi / 180;
    ext = maxw * std::sin(a) + ax.tickfont.size * kLineSpacing * std::cos(a);
  }
  return d + 3 + ext;
}

void draw_axis_title(Canvas& c, const Figure& fig, const Axis& ax) {
  if (!ax.visible || ax.title.empty()) return;
  const bool x = ax.letter == 'x';
  const bool far = ax.side == "top" || ax.side == "right";
  const double dir = x ? (far ? -1 : 1) : (far ? 1 : -1);
  TextBlock tb = layout_text(ax.title, ax.title_font, ax.title_color);
  const double depth = axis_depth(ax);
  const double standoff = ax.standoff.value_or(10);
  const double mid = ax.offset + ax.length / 2;
  if (x) {
    const double y = ax.line_pos + dir * (depth + standoff);
    draw_text(c, tb, mid, y, HAlign::center, dir > 0 ? VAlign::top : VAlign::bottom, HAlign::center);
  } else {
    const double xx = ax.line_pos + dir * (depth + standoff + tb.height() / 2);
    draw_text(c, tb, xx, mid, HAlign::center, VAlign::middle, HAlign::center, -90);
  }
}

// ---- shapes, annotations, images ----

struct RefPos {
  const Axis* axis = nullptr;  // null: paper
  bool domain = false;
};

RefPos parse_ref(const Figure& fig, const std::string& ref, char letter, const std::string& path) {
  RefPos r;
  if (ref == "paper" || ref.empty()) return r;
  std::string id = ref;
  if (id.size() > 7 && id.substr(id.size() - 7) == " domain") {
    r.domain = true;
    id = id.substr(0, id.size() - 7);
  }
  if (id.empty() || id[0] != letter) fail(path, "unknown reference '" + ref + "'");
  r.axis = fig.find_axis(id);
  if (!r.axis) fail(path, "unknown axis '" + id + "'");
  return r;
}

// A coordinate in pixels. `v` is a JSON value (number, date text, category text).
double ref_to_px(const Figure& fig, const RefPos& r, char letter, const nlohmann::json& v, const std::string& path,
                 bool log_units_are_data) {
  double f = NAN;
  if (!r.axis || r.domain) {
    if (!v.is_number()) fail(path, "expected a number");
    f = v.get<double>();
    if (!r.axis) return letter == 'x' ? fig.plot.x + f * fig.plot.w : fig.plot.y + (1 - f) * fig.plot.h;
    const Axis& a = *r.axis;
    return letter == 'x' ? a.offset + f * a.length : a.offset + (1 - f) * a.length;
  }
  Axis& a = const_cast<Axis&>(*r.axis);
  double lin;
  if (a.type == AxisType::log && v.is_number()) {
    const double d = v.get<double>();
    lin = log_units_are_data ? (d > 0 ? std::log10(d) : NAN) : d;
  } else {
    lin = a.value_to_lin(v, false);
  }
  if (!std::isfinite(lin)) fail(path, "not a position on axis " + a.id);
  return a.l2p(lin);
}

void draw_shapes(Canvas& c, const Figure& fig, bool below) {
  for (const Obj& s : fig.layout.objects("shapes", "shape")) {
    if (!s.present()) continue;
    if (!s.flag("visible", true)) continue;
    const std::string layer = s.choice("layer", "above", {"above", "below", "between"});
    if ((layer != "above") != below) continue;
    const std::string type = s.choice("type", "rect", {"rect", "line", "circle", "path"});
    const RefPos xr = parse_ref(fig, s.str("xref", "x"), 'x', s.sub("xref"));
    const RefPos yr = parse_ref(fig, s.str("yref", "y"), 'y', s.sub("yref"));
    auto coord = [&](const char* k, const RefPos& r, char l) {
      const auto* v = s.get(k);
      if (!v) return l == 'x' ? ref_to_px(fig, r, l, 0, s.sub(k), true) : ref_to_px(fig, r, l, 0, s.sub(k), true);
      return ref_to_px(fig, r, l, *v, s.sub(k), true);
    };
    if (type == "path") continue;  // SVG path shapes: not drawn
    // A shape placed on an axis's data is cut at that axis's ends (plotly.js clips it to the
    // axis's span; paper and domain positions are not clipped).
    const bool clip_x = xr.axis && !xr.domain, clip_y = yr.axis && !yr.domain;
    if (clip_x || clip_y) {
      Rect r{0, 0, fig.width, fig.height};
      if (clip_x) {
        r.x = xr.axis->offset;
        r.w = xr.axis->length;
      }
      if (clip_y) {
        r.y = yr.axis->offset;
        r.h = yr.axis->length;
      }
      c.push_clip(r);
    }
    struct ClipGuard {
      Canvas& c;
      bool on;
      ~ClipGuard() {
        if (on) c.pop_clip();
      }
    } guard{c, clip_x || clip_y};
    double x0 = coord("x0", xr, 'x'), x1 = coord("x1", xr, 'x');
    double y0 = coord("y0", yr, 'y'), y1 = coord("y1", yr, 'y');
    const double op = std::clamp(s.num("opacity", 1), 0.0, 1.0);
    Obj ln = s.obj("line");
    const Color lc = ln.color("color", *parse_color("#444")).with_alpha(op);
    const double lw = ln.num("width", 2);
    Stroke st;
    st.color = lc;
    st.width = lw;
    st.dash = dash_pattern(ln.str("dash", "solid"), lw, ln.sub("dash"));
    const Color fc = s.color("fillcolor", Color{0, 0, 0, 0}).with_alpha(op);
    Path p;
    if (type == "line") {
      p.move_to(x0, y0);
      p.line_to(x1, y1);
      c.stroke(p, st);
    } else if (type == "rect") {
      p.rect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
      c.fill(p, fc);
      c.stroke(p, st);
    } else {
      const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = std::abs(x1 - x0) / 2, ry = std::abs(y1 - y0) / 2;
      const double k = 0.5522847498;
      p.move_to(cx + rx, cy);
      p.curve_to(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
      p.curve_to(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
      p.curve_to(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
      p.curve_to(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
      p.close();
      c.fill(p, fc);
      c.stroke(p, st);
    }
    // A shape's own label.
    Obj lab = s.obj("label");
    const std::string lt = lab.label("text", "");
    if (!lt.empty()) {
      Color col = fig.font_color;
      FontSpec f = lab.font("font", fig.font, col);
      TextBlock tb = layout_text(lt, f, col);
      draw_text(c, tb, (x0 + x1) / 2, std::min(y0, y1) - 2, HAlign::center, VAlign::bottom, HAlign::center);
    }
  }
}

std::string image_bytes_from_uri(const std::string& src, const std::string& path) {
  const std::string prefix = "data:image/png;base64,";
  if (src.compare(0, prefix.size(), prefix) != 0)
    fail(path, "only PNG data URIs (data:image/png;base64,...) are accepted as image sources");
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (std::size_t i = prefix.size(); i < src.size(); ++i) {
    const char ch = src[i];
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else if (ch == '=' || ch == '\n' || ch == '\r' || ch == ' ') continue;
    else fail(path, "bad base64 data in the image source");
    buf = (buf << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buf >> bits) & 0xFF);
    }
  }
  return out;
}

void draw_images(Canvas& c, const Figure& fig, bool below) {
  for (const Obj& o : fig.layout.objects("images", "image")) {
    if (!o.present() || !o.flag("visible", true)) continue;
    const std::string layer = o.choice("layer", "above", {"above", "below"});
    if ((layer == "below") != below) continue;
    const std::string src = o.str("source", "");
    if (src.empty()) continue;
    Image img = decode_png(image_bytes_from_uri(src, o.sub("source")), o.sub("source"));
    const RefPos xr = parse_ref(fig, o.str("xref", "x"), 'x', o.sub("xref"));
    const RefPos yr = parse_ref(fig, o.str("yref", "y"), 'y', o.sub("yref"));
    const double x = ref_to_px(fig, xr, 'x', o.get("x") ? *o.get("x") : nlohmann::json(0), o.sub("x"), true);
    const double y = ref_to_px(fig, yr, 'y', o.get("y") ? *o.get("y") : nlohmann::json(0), o.sub("y"), true);
    const double sx = o.num("sizex", 0), sy = o.num("sizey", 0);
    auto size_px = [&](const RefPos& r, char l, double s) {
      if (!r.axis) return s * (l == 'x' ? fig.plot.w : fig.plot.h);
      if (r.domain) return s * r.axis->length;
      return std::abs(s / (r.axis->r1 - r.axis->r0) * r.axis->length);
    };
    const double w = size_px(xr, 'x', sx), h = size_px(yr, 'y', sy);
    if (w <= 0 || h <= 0) continue;
    const std::string xa = o.choice("xanchor", "left", {"left", "center", "right"});
    const std::string ya = o.choice("yanchor", "top", {"top", "middle", "bottom"});
    const std::string sizing = o.choice("sizing", "contain", {"contain", "fill", "stretch"});
    double left = xa == "left" ? x : xa == "center" ? x - w / 2 : x - w;
    double top = ya == "top" ? y : ya == "middle" ? y - h / 2 : y - h;
    Rect where{left, top, w, h};
    if (sizing == "contain") {
      const double s = std::min(w / img.width, h / img.height);
      const double iw = img.width * s, ih = img.height * s;
      where.x = xa == "left" ? left : xa == "center" ? left + (w - iw) / 2 : left + w - iw;
      where.y = ya == "top" ? top : ya == "middle" ? top + (h - ih) / 2 : top + h - ih;
      where.w = iw;
      where.h = ih;
    }
    const double op = std::clamp(o.num("opacity", 1), 0.0, 1.0);
    if (op < 1)
      for (std::size_t k = 3; k < img.rgba.size(); k += 4) img.rgba[k] = static_cast<std::uint8_t>(img.rgba[k] * op);
    c.image(img, where);
  }
}

void draw_arrowhead(Canvas& c, double x, double y, double ang, const Color& col, double w, double size) {
  const double L = 3 * size * std::max(w, 1.0), W = 1.5 * size * std::max(w, 1.0);
  Path p;
  p.move_to(x, y);
  p.line_to(x - L * std::cos(ang) + W * std::sin(ang), y - L * std::sin(ang) - W * std::cos(ang));
  p.line_to(x - L * std::cos(ang) - W * std::sin(ang), y - L * std::sin(ang) + W * std::cos(ang));
  p.close();
  c.fill(p, col);
}

void draw_annotations(Canvas& c, const Figure& fig) {
  for (const Obj& a : fig.layout.objects("annotations", "annotation")) {
    if (!a.present() || !a.flag("visible", true)) continue;
    const std::string text = a.label("text", "");
    const RefPos xr = parse_ref(fig, a.str("xref", "x"), 'x', a.sub("xref"));
    const RefPos yr = parse_ref(fig, a.str("yref", "y"), 'y', a.sub("yref"));
    const nlohmann::json xv = a.get("x") ? *a.get("x") : nlohmann::json(0.5);
    const nlohmann::json yv = a.get("y") ? *a.get("y") : nlohmann::json(0.5);
    // Annotations on log axes are placed in log10 units (the schema's convention).
    const double px = ref_to_px(fig, xr, 'x', xv, a.sub("x"), false);
    const double py = ref_to_px(fig, yr, 'y', yv, a.sub("y"), false);
    Color fc = fig.font_color;
    FontSpec f = a.font("font", fig.font, fc);
    const double op = std::clamp(a.num("opacity", 1), 0.0, 1.0);
    TextBlock tb = layout_text(text, f, fc.with_alpha(op));
    const double bw = a.num("borderwidth", 1), bpad = a.num("borderpad", 1);
    const Color bc = a.color("bordercolor", Color{0, 0, 0, 0});
    const Color bg = a.color("bgcolor", Color{0, 0, 0, 0});
    const double box_w = tb.width + 2 * (bw + bpad), box_h = tb.height() + 2 * (bw + bpad);
    const bool arrow = a.flag("showarrow", true);
    std::string xa = a.choice("xanchor", "auto", {"auto", "left", "center", "right"});
    std::string ya = a.choice("yanchor", "auto", {"auto", "top", "middle", "bottom"});
    double cx = px, cy = py;  // the box centre
    if (arrow) {
      const double ax = a.num("ax", -10), ay = a.num("ay", -30);
      const std::string axref = a.str("axref", "pixel"), ayref = a.str("ayref", "pixel");
      double tx = px + ax, ty = py + ay;
      if (axref != "pixel") tx = ref_to_px(fig, parse_ref(fig, axref, 'x', a.sub("axref")), 'x', *a.get("ax"), a.sub("ax"), false);
      if (ayref != "pixel") ty = ref_to_px(fig, parse_ref(fig, ayref, 'y', a.sub("ayref")), 'y', *a.get("ay"), a.sub("ay"), false);
      cx = tx;
      cy = ty;
      if (xa == "auto") xa = "center";
      if (ya == "auto") ya = "middle";
      const double off_x = xa == "left" ? box_w / 2 : xa == "right" ? -box_w / 2 : 0;
      const double off_y = ya == "top" ? box_h / 2 : ya == "bottom" ? -box_h / 2 : 0;
      cx += off_x;
      cy += off_y;
      const Color acol = a.color("arrowcolor", fc).with_alpha(op);
      const double aw = a.num("arrowwidth", 1);
      const double standoff = a.num("standoff", 0);
      // From the box edge to the point.
      const double dx = px - cx, dy = py - cy;
      const double len = std::hypot(dx, dy);
      if (len > 1e-6) {
        double tbox = 1;
        if (std::abs(dx) > 1e-9) tbox = std::min(tbox, (box_w / 2) / std::abs(dx));
        if (std::abs(dy) > 1e-9) tbox = std::min(tbox, (box_h / 2) / std::abs(dy));
        const double sx = cx + dx * tbox, sy = cy + dy * tbox;
        const double ex = px - dx / len * standoff, ey = py - dy / len * standoff;
        const double ang = std::atan2(ey - sy, ex - sx);
        const double head = a.num("arrowsize", 1);
        const int hstyle = static_cast<int>(a.num("arrowhead", 1));
        const double back = hstyle > 0 ? 2 * head * std::max(aw, 1.0) : 0;
        line(c, sx, sy, ex - back * std::cos(ang), ey - back * std::sin(ang), acol, aw);
        if (hstyle > 0) draw_arrowhead(c, ex, ey, ang, acol, aw, head);
      }
    } else {
      if (xa == "auto") {
        if (!xr.axis || xr.domain) {
          const double fx = xv.is_number() ? xv.get<double>() : 0.5;
          xa = fx < 1.0 / 3 ? "left" : fx > 2.0 / 3 ? "right" : "center";
        } else {
          xa = "center";
        }
      }
      if (ya == "auto") {
        if (!yr.axis || yr.domain) {
          const double fy = yv.is_number() ? yv.get<double>() : 0.5;
          ya = fy < 1.0 / 3 ? "bottom" : fy > 2.0 / 3 ? "top" : "middle";
        } else {
          ya = "middle";
        }
      }
      cx = xa == "left" ? px + box_w / 2 : xa == "right" ? px - box_w / 2 : px;
      cy = ya == "top" ? py + box_h / 2 : ya == "bottom" ? py - box_h / 2 : py;
      cx += a.num("xshift", 0);
      cy -= a.num("yshift", 0);
    }
    Path box;
    box.rect(cx - box_w / 2 + bw / 2, cy - box_h / 2 + bw / 2, box_w - bw, box_h - bw);
    c.fill(box, bg.with_alpha(op));
    if (bw > 0 && bc.visible()) {
      Stroke s;
      s.color = bc.with_alpha(op);
      s.width = bw;
      c.stroke(box, s);
    }
    const std::string align = a.choice("align", "center", {"left", "center", "right"});
    const double angle = a.num("textangle", 0);
    draw_text(c, tb, cx, cy, HAlign::center, VAlign::middle, halign_of(align), angle);
  }
}

void draw_legend(Canvas& c, const Figure& fig, const Legend& lg) {
  if (!lg.show) return;
  // Paper position relative to the plot area, as in plotly.js.
  double px = lg.xref == "container" ? lg.x * fig.width : fig.plot.x + lg.x * fig.plot.w;
  double py = lg.yref == "container" ? (1 - lg.y) * fig.height : fig.plot.y + (1 - lg.y) * fig.plot.h;
  std::string xa = lg.xanchor, ya = lg.yanchor;
  if (xa == "auto") xa = lg.x >= 2.0 / 3 && lg.x <= 1 ? "right" : (lg.x > 1.0 / 3 && lg.x < 2.0 / 3 ? "center" : "left");
  if (lg.xanchor == "auto" && lg.x > 1) xa = "left";
  if (ya == "auto") ya = lg.y >= 2.0 / 3 ? "top" : (lg.y <= 1.0 / 3 ? "bottom" : "middle");
  if (lg.yanchor == "auto" && lg.y < 0) ya = "top";
  if (lg.yanchor == "auto" && lg.y > 1) ya = "bottom";
  if (lg.orientation == "h" && !lg.y_given) ya = "top";
  const double left = xa == "left" ? px : xa == "center" ? px - lg.box.w / 2 : px - lg.box.w;
  const double top = ya == "top" ? py : ya == "middle" ? py - lg.box.h / 2 : py - lg.box.h;
  Path bg;
  bg.rect(left + lg.borderwidth / 2, top + lg.borderwidth / 2, lg.box.w - lg.borderwidth, lg.box.h - lg.borderwidth);
  c.fill(bg, lg.bgcolor);
  if (lg.borderwidth > 0) {
    Stroke s;
    s.color = lg.bordercolor;
    s.width = lg.borderwidth;
    c.stroke(bg, s);
  }
  if (!lg.title.empty()) {
    if (lg.orientation == "v")
      draw_text(c, lg.title_block, left + lg.borderwidth + 5, top + lg.borderwidth + 4, HAlign::left, VAlign::top, HAlign::left);
    else
      draw_text(c, lg.title_block, left + lg.borderwidth + 5, top + lg.borderwidth + 2.5 + 9.5, HAlign::left,
                VAlign::middle, HAlign::left);
  }
  for (std::size_t i = 0; i < lg.items.size(); ++i) {
    const auto& it = lg.items[i];
    const double ox = left + lg.positions[i].first, oy = top + lg.positions[i].second;
    const double cy = oy + lg.heights[i] / 2;
    if (it.symbol) it.symbol(c, ox + 20, cy);
    TextBlock tb = lg.blocks[i];
    if (it.legendonly)
      for (auto& l : tb.lines)
        for (auto& p : l.pieces) p.color = p.color.with_alpha(0.5);
    draw_text(c, tb, ox + 40, cy, HAlign::left, VAlign::middle, HAlign::left);
  }
}

void draw_colorbar(Canvas& c, const Figure& fig, const ColorBarSpec& cb) {
  if (!cb.show) return;
  const double len = cb.lenmode == "fraction" ? cb.len * fig.plot.h : cb.len;
  const double th = cb.thicknessmode == "fraction" ? cb.thickness * fig.plot.w : cb.thickness;
  const double px = fig.plot.x + cb.x * fig.plot.w + 10 * 0;
  const double py = fig.plot.y + (1 - cb.y) * fig.plot.h;
  double left = cb.xanchor == "left" ? px + 10 : cb.xanchor == "center" ? px - th / 2 : px - th - 10;
  double top = cb.yanchor == "top" ? py : cb.yanchor == "middle" ? py - len / 2 : py - len;
  double bar_top = top, bar_h = len;
  if (!cb.title.empty()) {
    TextBlock tb = layout_text(cb.title, cb.title_font, cb.title_color);
    draw_text(c, tb, left, top, HAlign::left, VAlign::top, HAlign::left);
    bar_top += tb.height() + 4;
    bar_h -= tb.height() + 4;
  }
  if (bar_h < 4) return;
  // The gradient as thin bands (works in every back end).
  const int n = std::max(2, static_cast<int>(bar_h));
  for (int i = 0; i < n; ++i) {
    const double t = 1.0 - (i + 0.5) / n;
    Path p;
    p.rect(left, bar_top + bar_h * i / n, th, bar_h / n + 0.6);
    c.fill(p, cb.scale.at(t));
  }
  if (cb.outlinewidth > 0) {
    Path p;
    p.rect(left, bar_top, th, bar_h);
    Stroke s;
    s.color = cb.outlinecolor;
    s.width = cb.outlinewidth;
    c.stroke(p, s);
  }
  for (const auto& t : cb.ticks) {
    if (cb.cmax == cb.cmin) break;
    const double f = (t.v - cb.cmin) / (cb.cmax - cb.cmin);
    if (f < -1e-9 || f > 1 + 1e-9) continue;
    const double y = bar_top + (1 - f) * bar_h;
    TextBlock tb = layout_text(t.text, cb.tickfont, cb.tick_color);
    draw_text(c, tb, left + th + 3, y, HAlign::left, VAlign::middle, HAlign::left);
  }
}

void draw_title(Canvas& c, const Figure& fig) {
  const std::string text = fig.layout.title_text("title");
  if (text.empty()) return;
  Obj t = fig.layout.title_obj("title");
  Color col = fig.font_color;
  FontSpec base = fig.font;
  base.size = fig.font.size * 1.4;
  FontSpec f = t.font("font", base, col);
  TextBlock tb = layout_text(text, f, col);
  const double x = t.num("x", 0.5);
  const std::string xref = t.choice("xref", "container", {"container", "paper"});
  const std::string yref = t.choice("yref", "container", {"container", "paper"});
  std::string xa = t.choice("xanchor", "auto", {"auto", "left", "center", "right"});
  std::string ya = t.choice("yanchor", "auto", {"auto", "top", "middle", "bottom"});
  const double px = xref == "paper" ? fig.plot.x + x * fig.plot.w : x * fig.width;
  double py;
  if (const auto y = t.opt_num("y")) {
    py = yref == "paper" ? fig.plot.y + (1 - *y) * fig.plot.h : (1 - *y) * fig.height;
    if (ya == "auto") ya = *y >= 2.0 / 3 ? "top" : *y <= 1.0 / 3 ? "bottom" : "middle";
  } else {
    // plotly.js: in the middle of the top margin.
    py = yref == "paper" ? fig.plot.y - 0 : fig.margin.t / 2;
    if (ya == "auto") ya = yref == "paper" ? "bottom" : "middle";
  }
  if (xa == "auto") xa = x < 1.0 / 3 ? "left" : x > 2.0 / 3 ? "right" : "center";
  Obj pad = t.obj("pad");
  const double dx = xa == "left" ? pad.num("l", 0) : xa == "right" ? -pad.num("r", 0) : 0;
  const double dy = ya == "top" ? pad.num("t", 0) : ya == "bottom" ? -pad.num("b", 0) : 0;
  // A multi-line title grows upwards from a middle anchor, as plotly.js shifts it.
  draw_text(c, tb, px + dx, py + dy, halign_of(xa), valign_of(ya), halign_of(xa));
}

}  // namespace

void shape_extents(Figure& fig) {
  const auto* shapes = fig.layout.get("shapes");
  if (!shapes || !shapes->is_array() || fig.traces.empty()) return;
  for (std::size_t i = 0; i < shapes->size(); ++i) {
    const std::string path = "layout.shapes[" + std::to_string(i) + "]";
    Obj s(&(*shapes)[i], path);
    if (!s.present() || !s.flag("visible", true)) continue;
    const std::string type = s.choice("type", "rect", {"rect", "line", "circle", "path"});
    if (type == "path") continue;
    // Half the outline's width in pixels, as plotly.js pads the axis for a shape.
    const double pad = s.obj("line").num("width", 2) / 2;
    for (char l : {'x', 'y'}) {
      const std::string lk(1, l);
      const RefPos r = parse_ref(fig, s.str(lk + "ref", lk), l, s.sub(lk + "ref"));
      if (!r.axis || r.domain) continue;
      Axis& a = const_cast<Axis&>(*r.axis);
      auto lin = [&](const char* k) {
        const auto* v = s.get(k);
        if (!v) return 0.0;
        if (a.type == AxisType::log && v->is_number()) {
          const double d = v->get<double>();
          return d > 0 ? std::log10(d) : static_cast<double>(NAN);
        }
        return a.value_to_lin(*v, false);
      };
      const double v0 = lin((lk + "0").c_str()), v1 = lin((lk + "1").c_str());
      if (!std::isfinite(v0) || !std::isfinite(v1)) continue;
      a.extents.push_back({std::min(v0, v1), std::max(v0, v1), pad, pad, false, false, false});
    }
  }
}

void paint(const Figure& fig, Canvas& c) {
  Path paper;
  paper.rect(0, 0, fig.width, fig.height);
  c.fill(paper, fig.paper_bg);
  // Plot areas: one per pair of x and y axes that a trace uses (or the main pair).
  std::vector<std::pair<const Axis*, const Axis*>> subplots;
  auto add_subplot = [&](const Axis* x, const Axis* y) {
    if (!x || !y) return;
    if (!x->overlaying.empty()) x = fig.find_axis(x->overlaying) ? fig.find_axis(x->overlaying) : x;
    if (!y->overlaying.empty()) y = fig.find_axis(y->overlaying) ? fig.find_axis(y->overlaying) : y;
    for (auto& s : subplots)
      if (s.first == x && s.second == y) return;
    subplots.emplace_back(x, y);
  };
  for (const auto& t : fig.traces)
    if (t->visible && t->cartesian()) add_subplot(t->xa, t->ya);
  for (const auto& [id, ax] : fig.axes)
    if (ax->letter == 'x' && ax->anchor_axis) add_subplot(ax.get(), ax->anchor_axis);
  if (subplots.empty() && fig.find_axis("x") && fig.find_axis("y")) add_subplot(fig.find_axis("x"), fig.find_axis("y"));
  bool only_hidden = true;
  for (auto& [id, ax] : fig.axes) only_hidden = only_hidden && !ax->visible;
  for (const auto& [x, y] : subplots) {
    Path p;
    p.rect(x->offset, y->offset, x->length, y->length);
    c.fill(p, fig.plot_bg);
  }
  (void)only_hidden;
  draw_images(c, fig, true);
  draw_shapes(c, fig, true);
  for (const auto& [id, ax] : fig.axes)
    if (ax->visible) draw_grid(c, fig, *ax);
  for (const auto& [id, ax] : fig.axes)
    if (ax->visible) draw_zeroline(c, fig, *ax);
  for (int layer = 0; layer < 3; ++layer) {
    for (const auto& t : fig.traces) {
      if (!t->visible || t->legendonly || t->layer() != layer) continue;
      if (t->cartesian()) {
        c.push_clip(t->plot_rect());
        t->draw(c, fig);
        c.pop_clip();
      } else {
        t->draw(c, fig);
      }
    }
  }
  for (const auto& [id, ax] : fig.axes) draw_axis(c, fig, *ax);
  for (const auto& [id, ax] : fig.axes) draw_axis_title(c, fig, *ax);
  draw_shapes(c, fig, false);
  draw_images(c, fig, false);
  draw_annotations(c, fig);
  for (const auto& t : fig.traces) {
    if (!t->visible) continue;
    if (ColorBarSpec* cb = const_cast<Trace&>(*t).colorbar()) draw_colorbar(c, fig, *cb);
  }
  for (const auto& lg : fig.legends) draw_legend(c, fig, lg);
  draw_title(c, fig);
}

}  // namespace tvx::render::detail
