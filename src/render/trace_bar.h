#pragma once
// Bars shared by the bar and histogram traces: positions, values and the cross-trace placement.
#include "render/traces.h"

namespace tvx::render::detail {

// marker.pattern: a hatch drawn over (fill mode "overlay") or instead of (the default "replace")
// the bar's colour; shapes "/", "\\", "x", "-", "|", "+", "." and "" (none), one or one per bar.
struct FillPattern {
  std::string shape;
  std::vector<std::string> shapes;
  double size = 8, solidity = 0.3;
  std::optional<Color> fgcolor, bgcolor;
  double fgopacity = 1;
  bool overlay = false;
  bool fill_list = false;  // the trace gives its colours as a list of colour texts
  void read(const Obj& pattern, bool colour_texts_per_point);
  const std::string& shape_at(std::size_t i) const { return i < shapes.size() ? shapes[i] : shape; }
};
// Fills `r` with the pattern: its background, then the hatch in `fg`, clipped to the rectangle.
void fill_pattern(Canvas& c, const Rect& r, const FillPattern& p, const std::string& shape, const Color& fg,
                  const Color& bg);
// The same for any closed area (a pie slice): the hatch is laid over `bounds` and clipped to the area.
void fill_pattern(Canvas& c, const Path& area, const Rect& bounds, const FillPattern& p, const std::string& shape,
                  const Color& fg, const Color& bg);
// The pattern's colours over a shape filled with `fill`, as plotly.js picks them: in "overlay" the
// fill shows through and the hatch contrasts with it; in "replace" the background is `bgcolor`
// (else clear) and the hatch takes the fill's colour unless `fgcolor` says otherwise; the hatch is
// `fgopacity` opaque (half by default in "overlay").
struct PatternColors {
  Color fg, bg;
};
PatternColors pattern_colors(const FillPattern& p, const Color& fill);

class BarBase : public Trace {
 public:
  std::vector<double> pos, val;     // linear coordinates on the position and value axes
  std::vector<double> base;         // where each bar starts (0 unless stacked or given)
  std::vector<double> width_given;  // per-bar widths from `width`, NaN = automatic
  std::vector<char> stacked_under;  // stacked bars with another bar on top of them
  double bar_width = NAN;           // resolved: width of each bar in position units
  double bar_offset = 0;            // offset of each bar's centre from its position
  double slot = NAN;                // the full distance between positions (bar plus gap)
  bool gapless = false;             // no gap between bars nor between groups
  double bin_size = NAN;            // histograms: the bins' width (of a lone bar's bin for month bins)
  std::vector<double> bin_edges;    // histograms: the edges of every bin, empty ones at the ends too
  MarkerStyle marker;
  FillPattern pattern;
  ErrorBars err;
  Data text;
  std::string textposition = "none", texttemplate;
  std::string insidetextanchor = "end";  // where a text inside its bar stands: "end", "middle", "start"
  FontSpec textfont;
  Color textcolor;
  bool textcolor_given = false;
  bool horizontal() const { return orientation == "h"; }
  Axis* pa() const { return horizontal() ? ya : xa; }
  Axis* va() const { return horizontal() ? xa : ya; }
  int layer() const override { return 1; }
  void read_style(Figure& fig);
  void extents(Figure& fig) override;
  void draw(Canvas& c, const Figure& fig) const override;
  void text_sizes(const Figure& fig, std::map<std::string, std::vector<double>>& out) const override;
  void legend_symbol(Canvas& c, double x, double y) const override;
  virtual bool is_histogram() const { return false; }
  virtual std::string value_text(std::size_t i) const;

 private:
  // Where bar i stands in pixels; `shown` is false for a bar without a position or value.
  struct Place {
    bool shown = false;
    double p0 = 0, p1 = 0, q0 = 0, q1 = 0, cpos = 0, v1 = 0;
  };
  Place place(std::size_t i) const;
  // Bar i's text: its content (empty: none), whether it stands inside the bar, turned a quarter
  // clockwise, the size it fits at there (from the font layout.uniformtext raises) and its
  // distance from the bar's end.
  struct Label {
    std::string text;
    bool inside = false, turned = false;
    double size = 0, pad = 0;
  };
  static constexpr double kTextPad = 3;  // plotly.js's pad between a bar's text and its edges
  Label label(std::size_t i, const Place& g, const Figure& fig) const;
};

}  // namespace tvx::render::detail
