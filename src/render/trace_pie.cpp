// Pies: slices sorted by value, counter-clockwise from twelve o'clock, one legend entry each.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "core/log.h"
#include "render/axis.h"
#include "render/trace_bar.h"
#include "render/traces.h"

namespace tvx::render::detail {
namespace {

class Pie final : public Trace {
 public:
  struct Slice {
    std::string label;
    std::string text;       // the slice's entry of `text`
    std::size_t index = 0;  // its first point in the data, which per-point attributes follow
    double value = 0;
    Color color;
    bool color_given = false;
    bool in_legend = true;  // the first pie with this label lists it
  };
  std::vector<Slice> slices;
  double hole = 0, rotation = 0;
  bool clockwise = false;
  std::string textinfo = "percent";
  std::string texttemplate;  // when set it replaces textinfo, as in plotly.js
  FontSpec textfont, outsidefont;
  Color textcolor, outsidecolor;
  bool textcolor_given = false;
  std::string textposition = "auto";
  double d0x = 0, d1x = 1, d0y = 0, d1y = 1;
  Color line_color;
  double line_width = 0;
  FillPattern pattern;
  const Figure* fig_ = nullptr;

  bool cartesian() const override { return false; }
  bool pie_like() const override { return true; }
  void calc(Figure& fig) override {
    fig_ = &fig;
    const Obj& s = spec;
    Data labels = s.data("labels"), values = s.data("values");
    Data texts = s.get("text") && s.get("text")->is_array() ? s.data("text") : Data{};
    Obj mk = s.obj("marker");
    std::optional<Color> sc;
    std::vector<std::optional<Color>> colors;
    std::vector<double> nums;
    mk.color_or_array("colors", sc, colors, nums);
    const std::size_t n = std::max(labels.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
      Slice sl;
      sl.label = i < labels.size() ? labels.text_at(i) : js_number(static_cast<double>(i));
      sl.value = values.empty() ? 1 : values.num_at(i);
      sl.text = i < texts.size() ? texts.text_at(i) : std::string();
      sl.index = i;
      if (!std::isfinite(sl.value) || sl.value < 0) continue;
      // Repeated labels add up.
      auto it = std::find_if(slices.begin(), slices.end(), [&](const Slice& o) { return o.label == sl.label; });
      if (it != slices.end()) {
        it->value += sl.value;
        continue;
      }
      sl.color_given = i < colors.size() && colors[i];
      if (sl.color_given) sl.color = *colors[i];
      slices.push_back(sl);
    }
    if (s.flag("sort", true))
      std::stable_sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) { return a.value > b.value; });
    // As plotly.js does, the slices without a colour take the colour sequence in the order they
    // are drawn, after sorting: the largest slice takes the first colour. A label keeps its colour
    // across the figure's pies, so the same category looks alike in each, and is listed once.
    for (Slice& sl : slices) {
      if (sl.color_given) {
        fig.pie_colors.try_emplace(sl.label, sl.color);
      } else {
        auto it = fig.pie_colors.find(sl.label);
        if (it == fig.pie_colors.end())
          it = fig.pie_colors.emplace(sl.label, fig.default_trace_color(fig.pie_colors_used++)).first;
        sl.color = it->second;
      }
      sl.in_legend = fig.pie_legend_labels.insert(sl.label).second;
    }
    hole = std::clamp(s.num("hole", 0), 0.0, 0.99);
    rotation = s.num("rotation", 0);
    clockwise = s.choice("direction", "counterclockwise", {"clockwise", "counterclockwise"}) == "clockwise";
    textinfo = s.str("textinfo", "percent");
    texttemplate = s.str("texttemplate", "");
    textcolor = fig.font_color;
    textfont = s.font("textfont", fig.font, textcolor);
    textcolor_given = s.obj("textfont").has("color");
    outsidecolor = textcolor;
    outsidefont = s.font("outsidetextfont", textfont, outsidecolor);
    textposition = s.choice("textposition", "auto", {"auto", "inside", "outside", "none"});
    Obj ln = mk.obj("line");
    line_color = ln.color("color", fig.template_name == "none" ? *parse_color("#444") : *parse_color("white"));
    line_width = ln.num("width", 0);
    // plotly.js contrasts an overlaid hatch with `marker.colors` as a whole, which is a list or
    // absent, never with one slice's colour: such hatches are white.
    pattern.read(mk.obj("pattern"), !sc);
    Obj dom = s.obj("domain");
    if (const auto dx = dom.get("x"); dx && dx->is_array() && dx->size() == 2) {
      d0x = (*dx)[0].get<double>();
      d1x = (*dx)[1].get<double>();
    }
    if (const auto dy = dom.get("y"); dy && dy->is_array() && dy->size() == 2) {
      d0y = (*dy)[0].get<double>();
      d1y = (*dy)[1].get<double>();
    }
  }
  // Where the pie stands and where each slice starts and ends (radians, clockwise on screen).
  struct Wheel {
    double total = 0, cx = 0, cy = 0, r = 0;
    std::vector<std::pair<double, double>> spans;  // per slice
  };
  Wheel wheel(const Figure& fig) const {
    Wheel w;
    w.total = std::accumulate(slices.begin(), slices.end(), 0.0, [](double a, const Slice& s) { return a + s.value; });
    if (!(w.total > 0)) return w;
    const double x0 = fig.plot.x + d0x * fig.plot.w, x1 = fig.plot.x + d1x * fig.plot.w;
    const double y0 = fig.plot.y + (1 - d1y) * fig.plot.h, y1 = fig.plot.y + (1 - d0y) * fig.plot.h;
    w.cx = (x0 + x1) / 2;
    w.cy = (y0 + y1) / 2;
    w.r = std::min(x1 - x0, y1 - y0) / 2;
    double a = -std::numbers::pi / 2 + rotation * std::numbers::pi / 180;
    const double dir = clockwise ? 1 : -1;
    // As plotly.js lays them out: counterclockwise, the first slice ends at the start angle (it
    // stands right of 12 o'clock) and the others follow it anticlockwise from there.
    if (!clockwise && !slices.empty()) a += slices.front().value / w.total * 2 * std::numbers::pi;
    for (const auto& s : slices) {
      const double b = a + dir * s.value / w.total * 2 * std::numbers::pi;
      w.spans.emplace_back(a, b);
      a = b;
    }
    return w;
  }

  std::string slice_text(const Slice& s, double total) const {
    std::string t;
    auto has = [&](const char* k) { return textinfo.find(k) != std::string::npos; };
    if (!texttemplate.empty()) {
      t = apply_texttemplate(texttemplate, [&](const std::string& f, const std::string& fmt) -> std::string {
        if (f == "label") return s.label;
        if (f == "text") return format_template_value(s.text, fmt);
        if (f == "value") return fmt.empty() ? js_number(s.value) : format_d3(s.value, fmt);
        if (f == "percent") return fmt.empty() ? share_percent_text(s.value / total) : format_d3(s.value / total, fmt);
        return "";
      });
    } else if (textinfo != "none") {
      std::vector<std::string> parts;
      if (has("label")) parts.push_back(s.label);
      if (has("value")) parts.push_back(js_number(s.value));
      if (has("percent")) parts.push_back(share_percent_text(s.value / total));
      for (std::size_t k = 0; k < parts.size(); ++k) t += (k ? "<br>" : "") + parts[k];
    }
    return t;
  }

  // The label's centre in a slice: in the middle of a ring, at 0.6 of the radius in a full pie.
  double label_radius(double r) const { return hole > 0 ? r * (1 + hole) / 2 : r * 0.6; }

  // Where a slice's text stands (its centre's distance from the pie's centre) and the largest
  // share of its font size (at most 1) it is drawn at there.
  struct Fit {
    double scale = 0, radius = 0;
  };
  // The label point when the text fits there; otherwise the point along the slice's middle where
  // it fits at the largest size, as plotly.js moves a text towards the rim of a narrow slice.
  Fit best_fit(const Wheel& w, double a, double b, double tw, double th) const {
    Fit best{fit_scale(w, a, b, tw, th, label_radius(w.r)), label_radius(w.r)};
    for (double t = 0.05; best.scale < 1 && t < 0.96; t += 0.05) {
      const double rr = w.r * (hole + (1 - hole) * t);
      if (const double k = fit_scale(w, a, b, tw, th, rr); k > best.scale) best = {k, rr};
    }
    return best;
  }

  // The largest share (at most 1) of its font size a text box of w x h may be drawn at, centred at
  // `rr` from the centre on the slice's middle, with every corner inside the slice: within the
  // outer circle, outside the hole, and between the slice's two edges.
  double fit_scale(const Wheel& w, double a, double b, double tw, double th, double rr) const {
    const double two_pi = 2 * std::numbers::pi;
    const double lo = std::min(a, b), span = std::abs(b - a), mid = (a + b) / 2;
    const double px = w.cx + rr * std::cos(mid), py = w.cy + rr * std::sin(mid);
    const auto fits = [&](double k) {
      const double hw = tw * k / 2, hh = th * k / 2;
      for (const double sx : {-1.0, 1.0})
        for (const double sy : {-1.0, 1.0}) {
          const double dx = px + sx * hw - w.cx, dy = py + sy * hh - w.cy;
          if (std::hypot(dx, dy) > w.r) return false;
          if (span < two_pi - 1e-9) {
            double d = std::fmod(std::atan2(dy, dx) - lo, two_pi);
            if (d < 0) d += two_pi;
            if (d > span) return false;
          }
        }
      if (hole > 0) {
        // The box's nearest point to the centre stays outside the hole.
        const double nx = std::clamp(w.cx, px - hw, px + hw) - w.cx, ny = std::clamp(w.cy, py - hh, py + hh) - w.cy;
        if (std::hypot(nx, ny) < w.r * hole) return false;
      }
      return true;
    };
    if (fits(1)) return 1;
    double in = 0, out = 1;
    for (int i = 0; i < 30; ++i) {
      const double k = (in + out) / 2;
      (fits(k) ? in : out) = k;
    }
    return in;
  }

  // plotly.js's rule: "outside" always, "auto" when the text would have to shrink to fit.
  bool goes_outside(double fit) const { return textposition == "outside" || (textposition == "auto" && fit < 1); }

  // A text beside the pie, at the rim point of its slice's middle and pushed off it as plotly.js
  // does; `line` marks one moved from there to clear its neighbour, which gets a leader line.
  struct Outside {
    TextBlock tb;
    double rim_x = 0, rim_y = 0, x = 0, y = 0;  // x, y: the text's centre
    bool line = false;
  };
  static Outside outside_text(TextBlock tb, const Wheel& w, double mid) {
    Outside o;
    const double px = w.r * std::cos(mid), py = w.r * std::sin(mid);
    double dx = tb.width / 2, dy = tb.height() / 2;
    if (px < 0) dx = -dx;
    if (py < 0) dy = -dy;
    o.rim_x = w.cx + px;
    o.rim_y = w.cy + py;
    o.x = o.rim_x + dx + std::abs(dy) * (dx > 0 ? 1 : -1) / 2;
    o.y = o.rim_y + (py == 0 ? 0 : dy / (1 + px * px / (py * py)));
    o.tb = std::move(tb);
    return o;
  }
  // Texts on one side that overlap move apart away from the pie's middle line: those below it
  // downwards, those above it upwards, the one nearer the middle line staying.
  static void scoot(std::vector<Outside>& out, double cy) {
    for (const bool right : {false, true})
      for (const bool below : {false, true}) {
        std::vector<Outside*> side;
        for (auto& o : out)
          if ((o.x >= o.rim_x) == right && (o.y >= cy) == below) side.push_back(&o);
        std::sort(side.begin(), side.end(),
                  [&](const Outside* a, const Outside* b) { return std::abs(a->y - cy) < std::abs(b->y - cy); });
        for (std::size_t k = 1; k < side.size(); ++k) {
          const Outside& prev = *side[k - 1];
          Outside& o = *side[k];
          const double gap = (prev.tb.height() + o.tb.height()) / 2;
          if (below && o.y < prev.y + gap) {
            o.y = prev.y + gap;
            o.line = true;
          } else if (!below && o.y > prev.y - gap) {
            o.y = prev.y - gap;
            o.line = true;
          }
        }
      }
  }

  void text_sizes(const Figure& fig, std::map<std::string, std::vector<double>>& out) const override {
    const Wheel w = wheel(fig);
    if (!(w.total > 0)) return;
    const FontSpec inside = uniform_text_font(textfont, fig);
    std::vector<double>& sizes = out["pie"];
    for (std::size_t i = 0; i < slices.size(); ++i) {
      const std::string t = slice_text(slices[i], w.total);
      if (t.empty()) continue;
      const TextBlock tb = layout_text(t, inside, textcolor);
      const double k = best_fit(w, w.spans[i].first, w.spans[i].second, tb.width, tb.height()).scale;
      if (goes_outside(k)) continue;
      sizes.push_back(inside.size * k);
    }
  }

  void draw(Canvas& c, const Figure& fig) const override {
    const Wheel w = wheel(fig);
    if (!(w.total > 0)) return;
    const double cx = w.cx, cy = w.cy, r = w.r;
    const auto uniform = fig.uniform_text_size.find("pie");
    const FontSpec inside = uniform_text_font(textfont, fig);
    std::vector<Outside> outside;
    for (std::size_t i = 0; i < slices.size(); ++i) {
      const Slice& s = slices[i];
      const auto [a, b] = w.spans[i];
      const double span = std::abs(b - a);
      Path p;
      if (hole > 0) {
        p.arc(cx, cy, r, a, b, true);
        p.arc(cx, cy, r * hole, b, a, false);
      } else {
        p.move_to(cx, cy);
        p.arc(cx, cy, r, a, b, false);
      }
      p.close();
      const Color fillc = s.color.with_alpha(opacity);
      if (const std::string& shape = pattern.shape_at(s.index); !shape.empty()) {
        const PatternColors pc = pattern_colors(pattern, s.color);
        fill_pattern(c, p, Rect{cx - r, cy - r, 2 * r, 2 * r}, pattern, shape, pc.fg.with_alpha(opacity),
                     pc.bg.with_alpha(opacity));
      } else {
        c.fill(p, fillc);
      }
      if (line_width > 0) {
        Stroke st;
        st.color = line_color;
        st.width = line_width;
        c.stroke(p, st);
      }
      const std::string t = slice_text(s, w.total);
      if (t.empty() || textposition == "none") continue;
      const double mid = (a + b) / 2;
      const TextBlock probe = layout_text(t, inside, textcolor);
      const Fit fit = best_fit(w, a, b, probe.width, probe.height());
      const double rr = fit.radius;
      if (textposition != "inside") {
        if (goes_outside(fit.scale)) {
          const FontSpec of = uniform_text_font(outsidefont, fig);
          outside.push_back(outside_text(layout_text(t, of, outsidecolor), w, mid));
          continue;
        }
      }
      Color tc = textcolor;
      if (!textcolor_given) {
        // A hatch that replaces the fill leaves its background (clear: the paper) around the text.
        Color behind = s.color;
        if (!pattern.shape_at(s.index).empty() && !pattern.overlay) {
          const Color bg = pattern_colors(pattern, s.color).bg;
          behind = bg.a > 0 ? bg : fig.paper_bg;
        }
        const double bright = (behind.r * 299 + behind.g * 587 + behind.b * 114) / 1000;
        tc = bright > 0.5 ? *parse_color("#444") : *parse_color("white");
      }
      TextBlock tb = layout_text(t, inside, tc);
      if (uniform != fig.uniform_text_size.end()) {
        // Under layout.uniformtext every slice's text takes the one size; "hide" leaves out a
        // text that fits its slice only below the least size.
        if (fig.uniformtext_mode == "hide" && inside.size * fit.scale < fig.uniformtext_minsize) continue;
        if (uniform->second < 1) continue;  // a slice too thin for any text set the size
        FontSpec f = inside;
        f.size = uniform->second;
        tb = layout_text(t, f, tc);
      } else if (span * rr <= std::min(tb.width, tb.height()) * 0.8) {
        continue;  // slices too thin for their text stay unlabelled
      }
      draw_text(c, tb, cx + rr * std::cos(mid), cy + rr * std::sin(mid), HAlign::center, VAlign::middle,
                HAlign::center);
    }
    scoot(outside, cy);
    for (const auto& o : outside) {
      if (o.line) {
        // Down or up from the rim to the text's height, then across to its near edge.
        const double edge = o.x + (o.x >= o.rim_x ? -1 : 1) * (o.tb.width / 2 + 2);
        Path p;
        p.move_to(o.rim_x, o.rim_y);
        p.line_to(o.rim_x, o.y);
        p.line_to(edge, o.y);
        Stroke st;
        st.color = outsidecolor;
        st.width = 1;
        c.stroke(p, st);
      }
      draw_text(c, o.tb, o.x, o.y, HAlign::center, VAlign::middle, HAlign::center);
    }
  }
  void legend_items(const Figure&, std::vector<LegendItem>& out) const override {
    for (const auto& s : slices) {
      if (!s.in_legend) continue;
      LegendItem it;
      it.text = s.label;
      const Color col = s.color.with_alpha(opacity);
      const std::string shape = pattern.shape_at(s.index);
      if (shape.empty()) {
        it.symbol = [col](Canvas& c, double x, double y) {
          Path p;
          p.rect(x - 6, y - 6, 12, 12);
          c.fill(p, col);
        };
      } else {
        FillPattern small = pattern;
        small.size = std::min(pattern.size, 6.0);  // a legend swatch shows a few strokes of the hatch
        const PatternColors pc = pattern_colors(pattern, s.color);
        const double a = opacity;
        it.symbol = [small, shape, pc, a](Canvas& c, double x, double y) {
          fill_pattern(c, Rect{x - 6, y - 6, 12, 12}, small, shape, pc.fg.with_alpha(a), pc.bg.with_alpha(a));
        };
      }
      out.push_back(std::move(it));
    }
  }
};

// Known trace types this renderer does not draw yet: they are accepted (the document is valid)
// and leave their area empty; the log says so.
class NotDrawn final : public Trace {
 public:
  bool cartesian() const override { return !polarish; }
  bool polarish = false;
  void calc(Figure&) override {
    get_logger("render")->warn("{}: trace type '{}' is not drawn by this renderer", path, type);
  }
  void draw(Canvas&, const Figure&) const override {}
};

}  // namespace

void register_scatter();
void register_bar();
void register_histogram();
void register_box();
void register_violin();
void register_heatmap();
void register_histogram2d();
void register_histogram2dcontour();
void register_treemap();
void register_scatterpolar();
void register_parcoords();
void register_splom();

void register_builtin_traces() {
  register_scatter();
  register_bar();
  register_histogram();
  register_box();
  register_violin();
  register_heatmap();
  register_trace("pie", [] { return std::make_unique<Pie>(); });
  register_histogram2d();
  register_histogram2dcontour();
  register_treemap();
  register_scatterpolar();
  register_parcoords();
  register_splom();
  for (const char* t : {"sunburst", "funnelarea"})
    register_trace(t, [] {
      auto n = std::make_unique<NotDrawn>();
      n->polarish = true;
      return n;
    });
}

}  // namespace tvx::render::detail
