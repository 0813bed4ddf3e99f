// Parallel coordinates: one vertical axis per dimension, spread evenly over the trace's domain,
// and one polyline per sample through its values, coloured by `line.color` (a colour, or numbers
// through `line.colorscale`).
#include <algorithm>
#include <array>
#include <cmath>

#include "render/axis.h"
#include "render/domain.h"
#include "render/traces.h"

namespace tvx::render::detail {
namespace {

// Turns one parcoords trace into axes and polylines in three stages. calc reads the spec into
// dims, line colours and fonts; extents fixes the pixel area and builds ticks, whose choice
// depends on the area's height; draw strokes the samples first and the axes over them. Both
// drawing passes place things through axis_x and value_y, which read area, so extents has to run
// after calc and before draw.
class Parcoords final : public Trace {
 public:
  struct Dimension {
    std::string label;
    std::vector<double> values;
    double lo = 0, hi = 1;
    bool visible = true;
    std::string tickformat;
    // Kept apart from tickvals so that an empty list still counts as given: the dimension then has
    // no ticks and no range texts, rather than automatic ones.
    bool has_tickvals = false;
    std::vector<double> tickvals;
    std::vector<std::string> ticktext;
    std::vector<Tick> ticks;
    std::array<std::string, 2> range_texts;  // the range's low and high ends as tick texts
  };
  std::vector<Dimension> dims;
  Domain domain;
  // Length of the longest visible dimension, hence the number of polylines; shorter dimensions
  // count as gaps past their end.
  std::size_t n = 0;
  Color line_single;
  // One number per sample. While this is empty, scale, cmin and cmax are not read from the spec
  // and line_single colours every line.
  std::vector<double> color_values;
  ColorScale scale;
  double cmin = 0, cmax = 1;
  FontSpec labelfont, tickfont, rangefont;
  Color label_color, tick_color;
  Rect area;

  bool cartesian() const override { return false; }
  bool default_showlegend() const override { return false; }

  void calc(Figure& fig) override {
    const Obj& s = spec;
    {
      for (const Obj& d : s.objects("dimensions", "dimension")) {
        if (!d.present()) continue;
        Dimension dim;
        dim.visible = d.flag("visible", true);
        dim.label = d.label("label", "");
        Data v = d.data("values");
        for (std::size_t k = 0; k < v.size(); ++k) dim.values.push_back(v.num_at(k));
        // The infinities survive only when no value is finite, which the test on lo below turns
        // into the range 0 to 1.
        double lo = INFINITY, hi = -INFINITY;
        for (double x : dim.values)
          if (std::isfinite(x)) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
          }
        if (!std::isfinite(lo)) {
          lo = 0;
          hi = 1;
        }
        // A given range replaces the data's bounds and keeps its order: [10, 0] makes lo 10 and hi
        // 0, so value_y puts 10 at the bottom and 0 at the top.
        if (const auto r = d.get("range")) {
          if (!r->is_array() || r->size() != 2 || !(*r)[0].is_number() || !(*r)[1].is_number())
            fail(d.sub("range"), "expected an array of 2 numbers");
          lo = (*r)[0].get<double>();
          hi = (*r)[1].get<double>();
        }
        // value_y divides by hi - lo. A dimension holding only 5 gets 4.5 to 5.5, which puts its
        // point at mid-height.
        if (lo == hi) {
          lo -= 0.5;
          hi += 0.5;
        }
        dim.lo = lo;
        dim.hi = hi;
        dim.tickformat = d.str("tickformat", "");
        if (const auto tv = d.get("tickvals")) {
          Data t = read_data(*tv, d.sub("tickvals"));
          dim.has_tickvals = true;
          for (std::size_t k = 0; k < t.size(); ++k) dim.tickvals.push_back(t.num_at(k));
          Data tt = d.data("ticktext");
          for (std::size_t k = 0; k < tt.size(); ++k) dim.ticktext.push_back(tt.text_at(k));
        }
        // Hidden dimensions are dropped only here, after parsing, so a malformed range in one is
        // still reported. Those left share the width without a hole.
        if (dim.visible) dims.push_back(std::move(dim));
      }
    }
    n = 0;
    for (auto& d : dims) n = std::max(n, d.values.size());
    Obj ln = s.obj("line");
    std::optional<Color> sc = color;
    std::vector<std::optional<Color>> colors;
    ln.color_or_array("color", sc, colors, color_values);
    line_single = sc.value_or(color);
    if (!color_values.empty()) {
      scale = read_colorscale(ln, "colorscale", *named_colorscale(kSequentialScale));
      double lo = INFINITY, hi = -INFINITY;
      for (double v : color_values)
        if (std::isfinite(v)) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      // Each bound falls back on its own to the finite data, then to 0 or 1, so giving only cmin
      // leaves cmax at the largest value.
      cmin = ln.num("cmin", std::isfinite(lo) ? lo : 0);
      cmax = ln.num("cmax", std::isfinite(hi) ? hi : 1);
    }
    // plotly.js writes the axis texts a size smaller than the layout's font (its size / 1.2).
    FontSpec small = fig.font;
    small.size = std::round(fig.font.size / 1.2);
    label_color = fig.font_color;
    labelfont = s.font("labelfont", small, label_color);
    tick_color = fig.font_color;
    tickfont = s.font("tickfont", small, tick_color);
    rangefont = s.font("rangefont", small, tick_color);
    domain = read_domain(s, fig);
  }

  void extents(Figure& fig) override {
    area = domain.rect(fig);
    for (auto& d : dims) {
      if (d.has_tickvals) {
        // Ticks are appended below, so a repeated call would double them without this.
        d.ticks.clear();
        for (std::size_t k = 0; k < d.tickvals.size(); ++k) {
          // Skipping keeps k in step with ticktext: for tickvals 1, NaN, 3 and texts a, b, c, the
          // tick at 3 still reads c.
          if (!std::isfinite(d.tickvals[k])) continue;
          Tick t;
          t.v = d.tickvals[k];
          t.text = k < d.ticktext.size() ? d.ticktext[k] : format_d3(t.v, d.tickformat);
          d.ticks.push_back(t);
        }
        d.range_texts = {"", ""};
      } else {
        d.ticks = parcoords_ticks(d.lo, d.hi, area.h, d.tickformat);
        d.range_texts = {linear_tick_text(d.lo, d.hi, area.h, true, d.tickformat, d.lo),
                         linear_tick_text(d.lo, d.hi, area.h, true, d.tickformat, d.hi)};
      }
    }
  }

  // With three axes over x = 100 and w = 400 they stand at 100, 300 and 500. A single one is
  // centred, which also avoids dividing by zero.
  double axis_x(std::size_t i) const {
    return dims.size() < 2 ? area.x + area.w / 2
                           : area.x + area.w * static_cast<double>(i) / static_cast<double>(dims.size() - 1);
  }
  // Not clamped: a value outside a given range lands above or below the axis. With lo 0, hi 10 and
  // height 200, 2.5 lies 50 above the bottom.
  double value_y(const Dimension& d, double v) const { return area.bottom() - (v - d.lo) / (d.hi - d.lo) * area.h; }

  Color line_color(std::size_t k) const {
    // Samples past the end of color_values, or with a non-finite number there, take the single
    // colour. An empty or reversed cmin to cmax span uses the middle of the scale.
    if (k < color_values.size() && std::isfinite(color_values[k]))
      return scale.at(cmax > cmin ? (color_values[k] - cmin) / (cmax - cmin) : 0.5);
    return line_single;
  }

  void draw(Canvas& c, const Figure&) const override {
    if (dims.empty()) return;
    // Lines: a sample with a gap in one dimension breaks there.
    for (std::size_t k = 0; k < n; ++k) {
      Path p;
      bool pen = false;
      for (std::size_t i = 0; i < dims.size(); ++i) {
        const double v = k < dims[i].values.size() ? dims[i].values[k] : NAN;
        if (!std::isfinite(v)) {
          // The next finite value then starts a new piece: 1, gap, 3, 4 gives a move, a second
          // move and one line.
          pen = false;
          continue;
        }
        const double x = axis_x(i), y = value_y(dims[i], v);
        if (pen) p.line_to(x, y);
        else p.move_to(x, y);
        pen = true;
      }
      Stroke s;
      s.color = line_color(k).with_alpha(opacity);
      s.width = 1;
      c.stroke(p, s);
    }
    // Axes over the lines: the axis line, ticks and labels to its left, the label above.
    const Color axis_color = Color{0, 0, 0, 1}.with_alpha(0.25);  // plotly.js: black at a quarter
    for (std::size_t i = 0; i < dims.size(); ++i) {
      const Dimension& d = dims[i];
      // The half offset centres the one-unit line on a pixel column, so it covers one column
      // instead of straddling two.
      const double x = std::round(axis_x(i)) + 0.5;
      Path ax;
      ax.move_to(x, area.y);
      ax.line_to(x, area.bottom());
      for (const auto& t : d.ticks) {
        const double y = value_y(d, t.v);
        // Given tick values may lie outside the range; the half unit of slack keeps end ticks that
        // rounding pushes just past the axis.
        if (y < area.y - 0.5 || y > area.bottom() + 0.5) continue;
        ax.move_to(x - 5, y);
        ax.line_to(x, y);
      }
      Stroke st;
      st.color = axis_color;
      st.width = 1;
      c.stroke(ax, st);
      for (const auto& t : d.ticks) {
        const double y = value_y(d, t.v);
        // Has to match the test for the tick marks above, or labels would appear without marks.
        if (y < area.y - 0.5 || y > area.bottom() + 0.5) continue;
        TextBlock tb = layout_text(t.text, tickfont, tick_color);
        draw_text(c, tb, x - 8, y, HAlign::right, VAlign::middle, HAlign::right);
      }
      // As plotly.js: the range's ends 10 px beyond the axis ends (dimensions with their own tick
      // values have none), the label above them.
      draw_text(c, layout_text(d.range_texts[1], rangefont, tick_color), x, area.y - 8, HAlign::center, VAlign::bottom,
                HAlign::center);
      draw_text(c, layout_text(d.range_texts[0], rangefont, tick_color), x, area.bottom() + 8, HAlign::center,
                VAlign::top, HAlign::center);
      TextBlock lb = layout_text(d.label, labelfont, label_color);
      // The high range text grows upwards from 8 above the axis, so starting at 26 leaves it 18
      // units before the two meet.
      draw_text(c, lb, x, area.y - 26, HAlign::center, VAlign::bottom, HAlign::center);
    }
  }
};

}  // namespace

// Called from register_builtin_traces; the factory makes a fresh Parcoords on each call, so traces
// share no state.
void register_parcoords() {
  register_trace("parcoords", [] { return std::make_unique<Parcoords>(); });
}

}  // namespace tvx::render::detail
