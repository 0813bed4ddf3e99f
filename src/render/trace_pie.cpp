// Pies: slices sorted by value, counter-clockwise from twelve o'clock, one legend entry each.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "core/log.h"
#include "render/axis.h"
#include "render/traces.h"

namespace tvx::render::detail {
namespace {

class Pie final : public Trace {
 public:
  struct Slice {
    std::string label;
    std::string text;  // the slice's entry of `text`
    double value = 0;
    Color color;
    bool color_given = false;
  };
  std::vector<Slice> slices;
  double hole = 0, rotation = 0;
  bool clockwise = false;
  std::string textinfo = "percent";
  std::string texttemplate;  // when set it replaces textinfo, as in plotly.js
  FontSpec textfont;
  Color textcolor;
  bool textcolor_given = false;
  double d0x = 0, d1x = 1, d0y = 0, d1y = 1;
  Color line_color;
  double line_width = 0;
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
    // are drawn, after sorting: the largest slice takes the first colour.
    int next = 0;
    for (Slice& sl : slices)
      if (!sl.color_given) sl.color = fig.default_trace_color(next++);
    hole = std::clamp(s.num("hole", 0), 0.0, 0.99);
    rotation = s.num("rotation", 0);
    clockwise = s.choice("direction", "counterclockwise", {"clockwise", "counterclockwise"}) == "clockwise";
    textinfo = s.str("textinfo", "percent");
    texttemplate = s.str("texttemplate", "");
    textcolor = fig.font_color;
    textfont = s.font("textfont", fig.font, textcolor);
    textcolor_given = s.obj("textfont").has("color");
    Obj ln = mk.obj("line");
    line_color = ln.color("color", fig.template_name == "none" ? *parse_color("#444") : *parse_color("white"));
    line_width = ln.num("width", 0);
    Obj dom = s.obj("domain");
    if (const auto* dx = dom.get("x"); dx && dx->is_array() && dx->size() == 2) {
      d0x = (*dx)[0].get<double>();
      d1x = (*dx)[1].get<double>();
    }
    if (const auto* dy = dom.get("y"); dy && dy->is_array() && dy->size() == 2) {
      d0y = (*dy)[0].get<double>();
      d1y = (*dy)[1].get<double>();
    }
  }
  void draw(Canvas& c, const Figure& fig) const override {
    const double total = std::accumulate(slices.begin(), slices.end(), 0.0, [](double a, const Slice& s) { return a + s.value; });
    if (!(total > 0)) return;
    const double x0 = fig.plot.x + d0x * fig.plot.w, x1 = fig.plot.x + d1x * fig.plot.w;
    const double y0 = fig.plot.y + (1 - d1y) * fig.plot.h, y1 = fig.plot.y + (1 - d0y) * fig.plot.h;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, r = std::min(x1 - x0, y1 - y0) / 2;
    double a = -std::numbers::pi / 2 + rotation * std::numbers::pi / 180;
    const double dir = clockwise ? 1 : -1;
    // As plotly.js lays them out: counterclockwise, the first slice ends at the start angle (it
    // stands right of 12 o'clock) and the others follow it anticlockwise from there.
    if (!clockwise && !slices.empty()) a += slices.front().value / total * 2 * std::numbers::pi;
    for (const auto& s : slices) {
      const double span = s.value / total * 2 * std::numbers::pi;
      const double b = a + dir * span;
      Path p;
      if (hole > 0) {
        p.arc(cx, cy, r, a, b, true);
        p.arc(cx, cy, r * hole, b, a, false);
      } else {
        p.move_to(cx, cy);
        p.arc(cx, cy, r, a, b, false);
      }
      p.close();
      c.fill(p, s.color.with_alpha(opacity));
      if (line_width > 0) {
        Stroke st;
        st.color = line_color;
        st.width = line_width;
        c.stroke(p, st);
      }
      std::string t;
      auto has = [&](const char* k) { return textinfo.find(k) != std::string::npos; };
      if (!texttemplate.empty()) {
        t = apply_texttemplate(texttemplate, [&](const std::string& f, const std::string& fmt) -> std::string {
          if (f == "label") return s.label;
          if (f == "text") return s.text;
          if (f == "value") return fmt.empty() ? js_number(s.value) : format_d3(s.value, fmt);
          if (f == "percent") return format_d3(s.value / total, fmt.empty() ? ".1%" : fmt);
          return "";
        });
      } else if (textinfo != "none") {
        std::vector<std::string> parts;
        if (has("label")) parts.push_back(s.label);
        if (has("value")) parts.push_back(js_number(s.value));
        if (has("percent")) parts.push_back(format_d3(s.value / total, ".1%"));
        for (std::size_t k = 0; k < parts.size(); ++k) t += (k ? "<br>" : "") + parts[k];
      }
      if (!t.empty()) {
        const double mid = (a + b) / 2;
        const double rr = hole > 0 ? r * (1 + hole) / 2 : r * 0.6;
        Color tc = textcolor;
        if (!textcolor_given) {
          const double bright = (s.color.r * 299 + s.color.g * 587 + s.color.b * 114) / 1000;
          tc = bright > 0.5 ? *parse_color("#444") : *parse_color("white");
        }
        TextBlock tb = layout_text(t, textfont, tc);
        // Slices too thin for their text stay unlabelled.
        if (span * rr > std::min(tb.width, tb.height()) * 0.8)
          draw_text(c, tb, cx + rr * std::cos(mid), cy + rr * std::sin(mid), HAlign::center, VAlign::middle, HAlign::center);
      }
      a = b;
    }
  }
  void legend_items(const Figure&, std::vector<LegendItem>& out) const override {
    for (const auto& s : slices) {
      LegendItem it;
      it.text = s.label;
      const Color col = s.color.with_alpha(opacity);
      it.symbol = [col](Canvas& c, double x, double y) {
        Path p;
        p.rect(x - 6, y - 6, 12, 12);
        c.fill(p, col);
      };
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
