// Trace styles shared by the trace modules: dash patterns, marker symbols (drawn as plotly.js
// draws them) and colour scale attributes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/figure.h"

namespace tvx::render::detail {

// Returns alternating dash and gap lengths in pixels for a line of width w; an empty result means
// a solid line. The path only serves to name the offending value in an error.
std::vector<double> dash_pattern(const std::string& dash, double w, const std::string& path) {
  if (dash.empty() || dash == "solid") return {};
  // plotly.js scales the named dashes by the width but never below 3 px, so that thin lines keep
  // visible gaps.
  const double lw = std::max(w > 0 ? w : 1.0, 3.0);
  // A dotted line of width 1 gets {3, 3} because of the minimum; a dashed one of width 4 gets {12,
  // 12}.
  if (dash == "dot") return {lw, lw};
  if (dash == "dash") return {lw * 3, lw * 3};
  if (dash == "longdash") return {lw * 5, lw * 5};
  if (dash == "dashdot") return {lw * 3, lw, lw, lw};
  if (dash == "longdashdot") return {lw * 5, lw * 2, lw, lw * 2};
  // "5px,10px" or "5,10" lists.
  std::vector<double> out;
  std::string cur;
  // The comma added at the end flushes the last number through the same branch as the others.
  // Blanks separate too, and empty pieces are skipped, so "5px, 10px" reads as two lengths.
  for (char c : dash + ",") {
    if (c == ',' || c == ' ') {
      if (!cur.empty()) {
        char* end = nullptr;
        // strtod stops at the first character that is not part of the number, which leaves the
        // unit in rest. A percentage is taken of the line width, counted as at least 1: "50%" at
        // width 4 gives 2 pixels.
        const double v = std::strtod(cur.c_str(), &end);
        std::string rest(end);
        if (rest == "%") out.push_back(v / 100 * std::max(w, 1.0));
        else if (rest.empty() || rest == "px") out.push_back(v);
        else fail(path, "unknown dash '" + dash + "'");
        cur.clear();
      }
    } else {
      cur += c;
    }
  }
  // Reached with nothing collected when the text holds only separators, such as ",".
  if (out.empty()) fail(path, "unknown dash '" + dash + "'");
  return out;
}

// Brings both spellings of a symbol, number or name, to one name with its variant suffix, which
// draw_marker takes apart again. The error branches rely on fail not returning, as no value
// follows them.
std::string marker_symbol_name(const Val& v, const std::string& path) {
  // An entry's position is its symbol number, so the order is part of the document format: an
  // entry inserted in the middle would renumber all that follow.
  static const char* names[] = {"circle",
                                "square",
                                "diamond",
                                "cross",
                                "x",
                                "triangle-up",
                                "triangle-down",
                                "triangle-left",
                                "triangle-right",
                                "triangle-ne",
                                "triangle-se",
                                "triangle-sw",
                                "triangle-nw",
                                "pentagon",
                                "hexagon",
                                "hexagon2",
                                "octagon",
                                "star",
                                "hexagram",
                                "star-triangle-up",
                                "star-triangle-down",
                                "star-square",
                                "star-diamond",
                                "diamond-tall",
                                "diamond-wide",
                                "hourglass",
                                "bowtie",
                                "circle-cross",
                                "circle-x",
                                "square-cross",
                                "square-x",
                                "diamond-cross",
                                "diamond-x",
                                "cross-thin",
                                "x-thin",
                                "asterisk",
                                "hash",
                                "y-up",
                                "y-down",
                                "y-left",
                                "y-right",
                                "line-ew",
                                "line-ns",
                                "line-ne",
                                "line-nw",
                                "arrow-up",
                                "arrow-down",
                                "arrow-left",
                                "arrow-right"};
  if (v.is_number()) {
    const int n = v.get<int>();
    // The last two digits pick the shape and the hundreds the variant: 17 is "star", 117
    // "star-open", 217 "star-dot" and 317 "star-open-dot". The lower bound below matters because
    // the remainder of a negative number such as -5 is negative too.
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
  // The longest suffix has to be tried first. If "-dot" came before it, "circle-open-dot" would be
  // cut to "circle-open", which is not in the table, and a valid name would be refused.
  for (const char* suf : {"-open-dot", "-open", "-dot"}) {
    const std::string sf = suf;
    if (base.size() > sf.size() && base.compare(base.size() - sf.size(), sf.size(), sf) == 0) {
      base = base.substr(0, base.size() - sf.size());
      break;
    }
  }
  // Only the bare shape is looked up, but the full name is returned so that the variant is not
  // lost.
  for (const char* n : names)
    if (base == n) return s;
  fail(path, "unknown marker symbol '" + s + "'");
}

// Reduces the name to its shape, builds that shape's path from the radius, then chooses fill and
// stroke by whether the marker is open, filled or made of lines alone. The size is a diameter;
// zero or less draws nothing.
void draw_marker(Canvas& c, const std::string& symbol_in, double at_x, double at_y, double size, const Color& fill,
                 const Color& line, double lw) {
  // The shape is built around the origin and stamped at its place.
  const double x = 0, y = 0;
  std::string symbol = symbol_in;
  bool open = false;
  // Cutting at "-open" also drops a "-dot" that follows it, so the next test only matters for
  // names that are not open.
  if (auto p = symbol.find("-open"); p != std::string::npos) {
    open = true;
    symbol = symbol.substr(0, p);
  }
  if (auto p = symbol.find("-dot"); p != std::string::npos) symbol = symbol.substr(0, p);
  const double r = std::max(size, 0.0) / 2;
  if (r <= 0) return;
  Path p;
  bool line_only = false;
  // Joins offsets from the centre into a closed outline. Pixel y grows downward, so a negative
  // second number lies above the centre.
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
    // Reaches further than the radius: at size 10 the tips lie 6.5 pixels from the centre, while a
    // circle's edge lies at 5.
    const double rd = r * 1.3;
    poly({{rd, 0}, {0, rd}, {-rd, 0}, {0, -rd}});
  } else if (symbol == "cross") {
    // rc is half an arm's thickness and rc2 its reach. At size 10 the arms are 4 pixels thick and
    // end 6 from the centre; the twelve points walk once round the outline.
    const double rc = r * 0.4, rc2 = r * 1.2;
    poly({{rc2, rc},
          {rc, rc},
          {rc, rc2},
          {-rc, rc2},
          {-rc, rc},
          {-rc2, rc},
          {-rc2, -rc},
          {-rc, -rc},
          {-rc, -rc2},
          {rc, -rc2},
          {rc, -rc},
          {rc2, -rc}});
  } else if (symbol == "x") {
    const double rx = r * 0.8 / std::numbers::sqrt2, ne = r * 0.8 * 3 / 2 / std::numbers::sqrt2 * 1.0;
    const double a = ne + rx * 0, b = rx;
    const double t = r * 1.2 / std::numbers::sqrt2 * 1.0;
    (void)a;
    poly({{0, b},
          {t - b + b, t},
          {t, t - b + b - b},
          {b, 0},
          {t, -t + b - b + b - b},
          {t - b, -t},
          {0, -b},
          {-t + b, -t},
          {-t, -t + b},
          {-b, 0},
          {-t, t - b},
          {-t + b, t}});
  } else if (symbol.rfind("triangle", 0) == 0) {
    // The tip lies a full radius from the centre and the base half a radius on the other side. At
    // size 10 an upward triangle has its tip 5 above, its base 2.5 below and a base half-width of
    // about 5.77.
    const double rt = r * 2 / std::sqrt(3.0), r2 = r / 2, rs = r;
    if (symbol == "triangle-down") poly({{-rt, -r2}, {rt, -r2}, {0, rs}});
    else if (symbol == "triangle-left") poly({{r2, -rt}, {r2, rt}, {-rs, 0}});
    else if (symbol == "triangle-right") poly({{-r2, -rt}, {-r2, rt}, {rs, 0}});
    else poly({{-rt, r2}, {rt, r2}, {0, -rs}});
  } else if (symbol == "star") {
    p.move_to(x, y - r * 1.3);
    // Ten corners 36 degrees apart, alternating between 1.3 and 0.55 of the radius. The tip
    // straight up is corner 0, already set by move_to, so the loop starts at 1 and odd corners are
    // the inner ones.
    for (int i = 1; i < 10; ++i) {
      const double rr = (i % 2) ? r * 0.55 : r * 1.3;
      const double ang = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
      p.line_to(x + rr * std::cos(ang), y + rr * std::sin(ang));
    }
    p.close();
  } else if (symbol == "pentagon" || symbol == "hexagon" || symbol == "octagon" || symbol == "hexagon2") {
    const int n = symbol == "pentagon" ? 5 : symbol == "octagon" ? 8 : 6;
    // The starting angle sets how the shape stands: a pentagon starts at -90 degrees and so points
    // up, an octagon at 22.5 degrees and so has a flat top.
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
    // The combined symbols come from overlapping conditions: "cross-thin" takes the first two
    // strokes, "x-thin" the two diagonals and "asterisk" all four.
    if (symbol == "line-ew" || symbol == "cross-thin" || symbol == "asterisk") {
      p.move_to(x - rl, y);
      p.line_to(x + rl, y);
    }
    if (symbol == "line-ns" || symbol == "cross-thin" || symbol == "asterisk") {
      p.move_to(x, y - rl);
      p.line_to(x, y + rl);
    }
    if (symbol == "line-ne" || symbol == "x-thin" || symbol == "asterisk") {
      // The factor 0.7 is close to 1/sqrt(2), which makes the diagonals nearly as long as the
      // straight strokes.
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
    // Lines have no interior to fill, so the marker's fill colour stands in when there is no
    // visible outline, and the width is at least 1 so that the symbol does not vanish.
    s.color = line.visible() && lw > 0 ? line : fill;
    s.width = std::max(lw, 1.0);
  } else {
    // An open marker keeps the transparent fc and must have an outline to be seen: "circle-open"
    // with a red fill and lw 0 becomes a red ring 1 pixel wide. A filled marker without a visible
    // outline keeps a stroke width of 0.
    if (!open) fc = fill;
    if (open || (lw > 0 && line.visible())) {
      s.color = open ? (lw > 0 && line.visible() ? line : fill) : line;
      s.width = open ? std::max(lw, 1.0) : lw;
    }
  }
  c.stamp(p, at_x, at_y, fc, s);
}

// Starts from dflt and replaces it only if the key is present, by a named scale or by a list of
// stops. Malformed input goes to fail with the path of the offending entry.
ColorScale read_colorscale(const Obj& o, const std::string& key, const ColorScale& dflt) {
  ColorScale cs = dflt;
  if (const auto v = o.get(key)) {
    if (v->is_string()) {
      auto n = named_colorscale(v->get<std::string>());
      if (!n) fail(o.sub(key), "unknown colour scale '" + v->get<std::string>() + "'");
      cs = *n;
    } else if (v->is_array()) {
      // Without this the document's stops would be added after those of the default scale.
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
      // Equal neighbours are accepted, so two stops at 0.5 can make a sharp change of colour; only
      // a step backwards is refused.
      for (std::size_t i = 1; i < cs.stops.size(); ++i)
        if (cs.stops[i].first < cs.stops[i - 1].first) fail(o.sub(key), "stop positions must increase");
    } else {
      fail(o.sub(key), "expected a colour scale name or a list of stops");
    }
  }
  // Applied last, so it also reverses the default scale when the document gives none of its own.
  if (o.flag("reversescale", false)) cs = cs.reversed();
  return cs;
}

}  // namespace tvx::render::detail
