// Scatter traces: lines, markers and texts, fills, gaps and error bars.
#include <algorithm>
#include <cmath>

#include "render/axis.h"
#include "render/traces.h"

namespace tvx::render::detail {
namespace {

// Turns x and y data into coordinates on the trace's two axes and paints them as lines, markers,
// texts, fills and error bars. load() settles whether the trace has points, calc() reads the style
// and fills xs and ys, extents() reports to the axes the room needed, and the draw methods map xs
// and ys to pixels with l2p(), so the axis ranges must be final by then. Lines and fills share
// runs() and add_line(). A non-finite coordinate marks a gap in every one of these steps.
class Scatter final : public Trace {
 public:
  Data x, y, text;
  // Axis coordinates from to_lin(), cut to the shorter of x and y. On a log axis they are
  // exponents: 100 is held as 2, which extents() turns back with pow(10, v).
  std::vector<double> xs, ys;
  bool lines = false, markers = false, texts = false;
  Color line_color;
  double line_width = 2;
  std::vector<double> dash;
  std::string shape = "linear";
  bool connectgaps = false;
  bool cliponaxis = true;  // false: markers and texts may run past the plot area
  std::string fill;
  Color fillcolor;
  MarkerStyle marker;
  ErrorBars ex, ey;
  std::string textposition = "middle center";
  FontSpec textfont;
  Color textcolor;
  std::vector<std::optional<Color>> textcolors;
  std::string texttemplate;
  // Borrowed from fig.traces, so that list must keep its traces alive until drawing ends. Null
  // when no earlier trace fits; the fill then goes to zero.
  const Scatter* prev = nullptr;  // the trace a "tonext" fill runs to

  // The pointers lead into this trace, so they stay good only as long as it lives and show
  // whatever x and y hold at the time of reading.
  void axis_values(char l, std::vector<const Data*>& out, std::vector<std::string>&) const override {
    out.push_back(l == 'x' ? &x : &y);
  }

  void load() override {
    x = spec.data("x");
    y = spec.data("y");
    // As plotly.js: a trace of no points is not drawn and has no legend entry.
    if (xy_length(spec, x, y) == 0) visible = false;
  }
  // The figures' legend proxies: a marker for the legend, with only gaps as data.
  bool legend_only() const override {
    // all_of is true for an empty list, so an absent array counts as having no point. x = [null]
    // with y = [null] gives a legend proxy, x = [null] with y = [1] does not.
    auto no_point = [](const Data& d) {
      return std::all_of(d.kind.begin(), d.kind.end(), [](Data::Kind k) { return k == Data::missing; });
    };
    return legendonly || (no_point(x) && no_point(y));
  }
  // The order matters: the line colour is settled first because the marker, fill and error bar
  // defaults are derived from it, and x and y are completed before n is taken.
  void read(Figure& fig) {
    const Obj& s = spec;
    x = s.data("x");
    y = s.data("y");
    // Makes up a coordinate array that was left out, from a start and a step. With x0 = 10, dx = 5
    // and three y values, x becomes 10, 15, 20; with neither key it is 0, 1, 2.
    auto fill_index = [](Data& d, const Obj& o, const char* l, std::size_t n) {
      if (!d.empty() || n == 0) return;
      const double v0 = o.num(std::string(l) + "0", 0), dv = o.num("d" + std::string(l), 1);
      d.kind.assign(n, Data::number);
      d.num.resize(n);
      d.str.resize(n);
      for (std::size_t i = 0; i < n; ++i) d.num[i] = v0 + dv * static_cast<double>(i);
    };
    // At most one of the two calls adds values: after the first has filled x, y is known to be
    // non-empty, and when both are empty n is 0 in each call.
    fill_index(x, s, "x", y.size());
    fill_index(y, s, "y", x.size());
    text = s.has("text") && s.get("text")->is_array() ? s.data("text") : Data{};
    const std::size_t n = std::min(x.size(), y.size());
    std::string mode = s.str("mode", "");
    // The default depends on the count: 19 points get lines and markers, 20 get lines alone.
    if (mode.empty()) mode = n < 20 ? "lines+markers" : "lines";
    if (mode != "none") {
      std::size_t p = 0;
      // Splits at '+'. For "lines+text", q is 5 and gives "lines", then p is 6 and gives "text",
      // and p = 11 ends the loop. Because of <=, a trailing '+' yields an empty part, which fails
      // as unknown.
      while (p <= mode.size()) {
        auto q = mode.find('+', p);
        if (q == std::string::npos) q = mode.size();
        const std::string part = mode.substr(p, q - p);
        if (part == "lines") lines = true;
        else if (part == "markers") markers = true;
        else if (part == "text") texts = true;
        else fail(s.sub("mode"), "unknown mode part '" + part + "'");
        p = q + 1;
      }
    }
    Obj ln = s.obj("line");
    line_color = ln.color("color", color);
    line_width = ln.num("width", 2);
    dash = dash_pattern(ln.str("dash", "solid"), line_width, ln.sub("dash"));
    shape = ln.choice("shape", "linear", {"linear", "spline", "hv", "vh", "hvh", "vhv"});
    connectgaps = s.flag("connectgaps", false);
    cliponaxis = s.flag("cliponaxis", true);
    fill = s.choice("fill", "none", {"none", "tozeroy", "tozerox", "tonexty", "tonextx", "toself", "tonext"});
    Obj mk = s.obj("marker");
    // plotly.js: markers take a given line colour, whether or not the lines are drawn.
    marker.read(mk, ln.has("color") ? line_color : color, fig);
    // plotly.js: the default fill colour is the line (or marker) colour at half opacity.
    Color base = lines ? line_color : marker.color_at(0, color);
    fillcolor = s.color("fillcolor", base.with_alpha(0.5));
    // Error bars take the drawn line's colour, else the markers' (one colour), else the trace's.
    Color err_color = color;
    if (lines) err_color = line_color;
    else if (markers && marker.colors.empty() && marker.color_values.empty()) err_color = marker.color_at(0, color);
    ex.read(s.obj("error_x"), err_color);
    ey.read(s.obj("error_y"), err_color);
    textposition = s.choice("textposition", "middle center",
                            {"top left", "top center", "top right", "middle left", "middle center", "middle right",
                             "bottom left", "bottom center", "bottom right"});
    textcolor = fig.font_color;
    textfont = s.font("textfont", fig.font, textcolor);
    // An array gives each point its own colour. draw_texts() falls back to textcolor for points
    // beyond its end or without a colour.
    if (Obj tf = s.obj("textfont"); tf.present() && tf.get("color") && tf.get("color")->is_array()) {
      std::optional<Color> sc;
      std::vector<double> nums;
      tf.color_or_array("color", sc, textcolors, nums);
    }
    texttemplate = s.str("texttemplate", "");
    // A single text is repeated for each of the n points, so that draw_texts() can look it up by
    // point index as it does an array.
    if (s.get("text") && !s.get("text")->is_array()) {
      const std::string t = s.label("text");
      text.kind.assign(n, Data::text);
      text.str.assign(n, t);
      text.num.assign(n, NAN);
    }
  }

  void calc(Figure& fig) override {
    read(fig);
    const std::size_t n = std::min(x.size(), y.size());
    xs.resize(n);
    ys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      xs[i] = xa->to_lin(x, i);
      ys[i] = ya->to_lin(y, i);
    }
    // From here on extents() and draw() test for the two directed names, so the plain one has to
    // be resolved first.
    if (fill == "tonext") fill = orientation == "h" ? "tonextx" : "tonexty";
    // Searches downwards for the nearest visible scatter trace on the same pair of axes. For index
    // 3, if trace 2 uses another y axis and trace 1 shares both, prev is trace 1.
    for (int k = index - 1; k >= 0; --k) {
      auto* t = dynamic_cast<const Scatter*>(fig.traces[static_cast<std::size_t>(k)].get());
      if (t && t->visible && t->xa == xa && t->ya == ya) {
        prev = t;
        break;
      }
    }
  }

  void extents(Figure&) override {
    double xlo = INFINITY, xhi = -INFINITY, ylo = INFINITY, yhi = -INFINITY;
    // The ends of the error bars, apart: plotly.js pads them by the 5 % only, not by the markers.
    double exlo = INFINITY, exhi = -INFINITY, eylo = INFINITY, eyhi = -INFINITY;
    double msize = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      // A point with one bad coordinate is not drawn, so its good coordinate must not stretch the
      // other axis either.
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
      // Error sizes are in data units, so a log coordinate is converted back before they are
      // applied. For v = 2 and a lower error of 50, d is 100 and the end is log10(50), about 1.7.
      // A lower error of 100 or more has no logarithm, and that end is left out.
      auto widen = [&](const ErrorBars& eb, const Axis& a, double v, double& lo, double& hi) {
        if (!eb.visible) return;
        const double d = a.type == AxisType::log ? std::pow(10, v) : v;
        auto [m, p] = eb.at(i, d);
        auto lin = [&](double z) { return a.type == AxisType::log ? (z > 0 ? std::log10(z) : NAN) : z; };
        if (std::isfinite(m) && std::isfinite(lin(d - m))) lo = std::min(lo, lin(d - m));
        if (std::isfinite(p) && std::isfinite(lin(d + p))) hi = std::max(hi, lin(d + p));
      };
      widen(ex, *xa, xs[i], exlo, exhi);
      widen(ey, *ya, ys[i], eylo, eyhi);
      xlo = std::min(xlo, xs[i]);
      xhi = std::max(xhi, xs[i]);
      ylo = std::min(ylo, ys[i]);
      yhi = std::max(yhi, ys[i]);
      if (markers) msize = std::max(msize, marker.size_at(i));
    }
    // With no drawable point the bounds are still infinite and must not reach the axes.
    if (!std::isfinite(xlo)) return;
    if (exlo <= exhi) xa->extents.push_back({exlo, exhi, 0, 0, true, true, false});
    if (eylo <= eyhi) ya->extents.push_back({eylo, eyhi, 0, 0, true, true, false});
    // plotly.js: markers pad by their size over 1.6 (at least 3 px) and everything gets the 5 %
    // padding, except the x extent of line-only traces and the zero side of fills to zero.
    const double ppad = markers ? std::max(msize / 1.6, 3.0) : 0;
    Extent ex_x{xlo, xhi, ppad, ppad, true, true, false};
    Extent ex_y{ylo, yhi, ppad, ppad, true, true, false};
    // A line that ends where it began is a closed outline, and its axis is not forced to include
    // zero. NaN differs from itself, so a gap at either end counts as open.
    const bool open = xs.size() < 2 || xs.front() != xs.back() || ys.front() != ys.back();
    if (open && (fill == "tozerox" || (fill == "tonextx" && !prev))) {
      ex_x.tozero = true;
    } else if (!ey.visible && (fill == "tonexty" || fill == "tozeroy" || (!markers && !texts))) {
      // Visible y error bars keep a trace out of this branch, so it retains its x padding.
      ex_x.extra_lo = ex_x.extra_hi = false;
      ex_x.pad_lo = ex_x.pad_hi = 0;
    }
    // A fill along x takes the 5 % off the y extent but leaves the pixel padding for the markers.
    if (open && (fill == "tozeroy" || (fill == "tonexty" && !prev))) ex_y.tozero = true;
    else if (fill == "tonextx" || fill == "tozerox") ex_y.extra_lo = ex_y.extra_hi = false;
    xa->extents.push_back(ex_x);
    ya->extents.push_back(ex_y);
  }

  // Pixel runs split at gaps (or joined over them with connectgaps).
  std::vector<std::vector<std::pair<double, double>>> runs() const {
    // Starting with one empty run keeps out.back() valid throughout.
    std::vector<std::vector<std::pair<double, double>>> out(1);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
        // Opens a run only after a filled one, so neighbouring gaps count once: 1, gap, gap, 4
        // gives the runs {1} and {4}, or the single run {1, 4} with connectgaps.
        if (!connectgaps && !out.back().empty()) out.emplace_back();
        continue;
      }
      out.back().emplace_back(xa->l2p(xs[i]), ya->l2p(ys[i]));
    }
    // A gap at the end, or no points at all, leaves an empty last run. Without it, callers can
    // rely on each run having a point.
    if (out.back().empty()) out.pop_back();
    return out;
  }

  // With start false the run continues from the path's current point, which is how the fills join
  // it to their base line.
  void add_line(Path& p, const std::vector<std::pair<double, double>>& r, bool start) const {
    for (std::size_t i = 0; i < r.size(); ++i) {
      const auto [px, py] = r[i];
      if (i == 0) {
        if (start) p.move_to(px, py);
        else p.line_to(px, py);
        continue;
      }
      // Step shapes put corners before the point itself. From (0, 0) to (10, 4), "hv" passes (10,
      // 0), "vh" (0, 4), "hvh" (5, 0) and (5, 4), and "vhv" (0, 2) and (10, 2).
      const auto [qx, qy] = r[i - 1];
      if (shape == "hv") p.line_to(px, qy);
      else if (shape == "vh") p.line_to(qx, py);
      else if (shape == "hvh") {
        p.line_to((qx + px) / 2, qy);
        p.line_to((qx + px) / 2, py);
      } else if (shape == "vhv") {
        p.line_to(qx, (qy + py) / 2);
        p.line_to(px, (qy + py) / 2);
      }
      p.line_to(px, py);
    }
  }

  // Paints from back to front: fill, error bars, line, then markers and texts, so that the fill
  // does not hide the rest.
  void draw(Canvas& c, const Figure& fig) const override {
    const auto rs = runs();
    if (fill != "none") {
      Path p;
      if (fill == "toself") {
        for (const auto& r : rs) {
          add_line(p, r, true);
          p.close();
        }
      } else if (fill == "tozeroy" || fill == "tozerox") {
        for (const auto& r : rs) {
          if (r.empty()) continue;
          // A log axis cannot show zero, so a fill down to y zero ends at the lower end of its
          // range.
          const double z = fill == "tozeroy" ? ya->l2p(ya->type == AxisType::log ? ya->lo() : 0) : xa->l2p(0);
          if (fill == "tozeroy") p.move_to(r.front().first, z);
          else p.move_to(z, r.front().second);
          add_line(p, r, false);
          if (fill == "tozeroy") p.line_to(r.back().first, z);
          else p.line_to(z, r.back().second);
          p.close();
        }
      } else if (prev) {
        // Between this trace and the previous one: this one forwards, the other backwards.
        auto mine = rs;
        // The other trace splits its points by its own connectgaps setting.
        auto other = prev->runs();
        std::vector<std::pair<double, double>> a, b;
        // All runs are joined into one outline, so the area between the traces carries on across
        // gaps.
        for (auto& r : mine) a.insert(a.end(), r.begin(), r.end());
        for (auto& r : other) b.insert(b.end(), r.begin(), r.end());
        if (!a.empty() && !b.empty()) {
          add_line(p, a, true);
          // Without the reversal the outline would jump back to the other trace's start and cross
          // itself.
          std::reverse(b.begin(), b.end());
          for (auto& q : b) p.line_to(q.first, q.second);
          p.close();
        }
      } else {
        for (const auto& r : rs) {
          if (r.empty()) continue;
          // No earlier trace to run to: the base is zero, which extents() has asked the axis to
          // include for an open line.
          const bool yfill = fill == "tonexty";
          const double z = yfill ? ya->l2p(0) : xa->l2p(0);
          if (yfill) p.move_to(r.front().first, z);
          else p.move_to(z, r.front().second);
          add_line(p, r, false);
          if (yfill) p.line_to(r.back().first, z);
          else p.line_to(z, r.back().second);
          p.close();
        }
      }
      c.fill(p, fillcolor.with_alpha(opacity));
    }
    draw_error_bars(c, ey, true, xs, ys, *xa, *ya, fig);
    // Horizontal bars reuse the same routine with coordinates and axes swapped.
    draw_error_bars(c, ex, false, ys, xs, *ya, *xa, fig);
    if (lines && line_width > 0) {
      // One path holds every run and is stroked once. A run of a single point has no segment and
      // is left to the markers.
      Path p;
      for (const auto& r : rs)
        if (r.size() >= 2) add_line(p, r, true);
      Stroke s;
      s.color = line_color.with_alpha(opacity);
      s.width = line_width;
      s.dash = dash;
      s.round_join = true;
      c.stroke(p, s);
    }
    // The same flag is tested the other way round in draw_unclipped(), so the points are painted
    // in one of the two passes and not in both.
    if (cliponaxis) draw_points(c);
  }

  void draw_unclipped(Canvas& c, const Figure&) const override {
    if (!cliponaxis) draw_points(c);
  }

  void draw_points(Canvas& c) const {
    if (markers) {
      const Color dflt = lines ? line_color : color;
      for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        // Goes by data index rather than by run, because the marker looks up its per-point
        // settings with i.
        marker.draw_point(c, i, xa->l2p(xs[i]), ya->l2p(ys[i]), dflt, opacity);
      }
    }
    if (texts) draw_texts(c);
  }

  void draw_texts(Canvas& c) const {
    const auto sp = textposition.find(' ');
    // "top left" gives v = "top" and h = "left". The choice list in read() guarantees the space.
    const std::string v = textposition.substr(0, sp), h = textposition.substr(sp + 1);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
      std::string t = text.text_at(i);
      if (!texttemplate.empty()) {
        // Fills the template's fields for this point. A format is applied to x and y only where
        // the value is a number; other values appear as their plain text, and unknown field names
        // become empty.
        t = apply_texttemplate(texttemplate, [&](const std::string& f, const std::string& fmt) -> std::string {
          if (f == "text") return format_template_value(text.text_at(i), fmt);
          const Data& d = f == "x" ? x : y;
          if (f != "x" && f != "y") return "";
          if (!fmt.empty() && d.kind[i] == Data::number) return format_d3(d.num[i], fmt);
          return d.text_at(i);
        });
      }
      if (t.empty()) continue;
      const Color col = i < textcolors.size() && textcolors[i] ? *textcolors[i] : textcolor;
      TextBlock tb = layout_text(t, textfont, col.with_alpha(opacity));
      // Distance from the point to the marker's edge. A size of 10 gives r = 5, so text on the
      // right starts 7 px away and text on top ends 6 px above.
      const double r = markers ? marker.size_at(i) / 2 : 0;
      double px = xa->l2p(xs[i]), py = ya->l2p(ys[i]);
      HAlign ha = HAlign::center;
      VAlign va = VAlign::middle;
      if (h == "left") {
        // The alignment is the opposite of the position: text to the left of a point has its right
        // edge at the anchor and grows away from the marker.
        ha = HAlign::right;
        px -= r + 2;
      } else if (h == "right") {
        ha = HAlign::left;
        px += r + 2;
      }
      if (v == "top") {
        va = VAlign::bottom;
        py -= r + 1;
      } else if (v == "bottom") {
        va = VAlign::top;
        py += r + 1;
      }
      draw_text(c, tb, px, py, ha, va, HAlign::center);
    }
  }

  void legend_symbol(Canvas& c, double x0, double y0) const override {
    draw_line_marker_legend(c, x0, y0, fill != "none", fillcolor, lines, line_width, line_color, dash, markers, marker,
                            color, opacity);
  }
};

}  // namespace

void register_scatter() {
  register_trace("scatter", [] { return std::make_unique<Scatter>(); });
  // Both type names are drawn by the same class.
  register_trace("scattergl", [] { return std::make_unique<Scatter>(); });
}

}  // namespace tvx::render::detail
