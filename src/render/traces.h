#pragma once
// Cross-trace steps that belong to trace modules.
#include "render/figure.h"

namespace tvx::render::detail {

// Places bars (bar and histogram traces) side by side, stacked or overlaid per `barmode`.
void set_bar_positions(Figure& fig);
// Places boxes and violins of several traces at one position side by side (`boxmode` group).
void set_box_positions(Figure& fig);
// Draws a y or x error bar set of a trace.
struct ErrorBars {
  bool visible = false;
  std::string type = "data";  // "data", "percent", "constant", "sqrt"
  bool symmetric = true;
  std::vector<double> array, arrayminus;
  double value = 10, valueminus = 10;
  Color color;
  double thickness = 2, width = 4;
  void read(const Obj& o, const Color& dflt);
  // Lower and upper error sizes at point i with value v (data units).
  std::pair<double, double> at(std::size_t i, double v) const;
};
void draw_error_bars(Canvas& c, const ErrorBars& eb, bool vertical, const std::vector<double>& pos,
                     const std::vector<double>& val, const Axis& pa, const Axis& va, const Figure& fig);
// Reads a trace's `marker` into plain values with per-point arrays.
struct MarkerStyle {
  std::string symbol = "circle";
  std::vector<std::string> symbols;
  double size = 6;
  std::vector<double> sizes;
  std::optional<Color> color;
  std::vector<std::optional<Color>> colors;
  std::vector<double> color_values;
  ColorScale scale;
  double cmin = 0, cmax = 1;
  double opacity = 1;
  std::vector<double> opacities;
  Color line_color{0, 0, 0, 0};
  std::vector<std::optional<Color>> line_colors;
  double line_width = 0;
  std::vector<double> line_widths;
  void read(const Obj& marker, const Color& dflt, const Figure& fig);
  Color color_at(std::size_t i, const Color& dflt) const;
  double size_at(std::size_t i) const { return i < sizes.size() && std::isfinite(sizes[i]) ? sizes[i] : size; }
  double opacity_at(std::size_t i) const {
    return i < opacities.size() && std::isfinite(opacities[i]) ? opacities[i] : opacity;
  }
  const std::string& symbol_at(std::size_t i) const {
    return i < symbols.size() && !symbols[i].empty() ? symbols[i] : symbol;
  }
  Color line_color_at(std::size_t i) const {
    return i < line_colors.size() && line_colors[i] ? *line_colors[i] : line_color;
  }
  double line_width_at(std::size_t i) const {
    return i < line_widths.size() && std::isfinite(line_widths[i]) ? line_widths[i] : line_width;
  }
  // Point i's marker centred at pixel (x, y), filled with its own colour or `dflt`, at its
  // opacity times the trace's `opacity`.
  void draw_point(Canvas& c, std::size_t i, double x, double y, const Color& dflt, double opacity) const;
};
// The legend symbol of a trace of lines and markers (cartesian or polar scatter), centred at
// (x0, y0): the fill swatch when the trace fills, the line, and its first marker.
void draw_line_marker_legend(Canvas& c, double x0, double y0, bool fill, const Color& fillcolor, bool lines,
                             double line_width, const Color& line_color, const std::vector<double>& dash, bool markers,
                             const MarkerStyle& marker, const Color& color, double opacity);
// Edges of automatic (nice) bins over numeric data; `is2d` uses the 2-D spread rule.
void numeric_bins(const std::vector<double>& data, AxisType type, int nbins, bool is2d, std::vector<double>& edges);
// The number of points of an x/y trace as plotly.js counts them: the shorter of x and y, or the
// one given; 0 when neither is.
std::size_t xy_length(const Obj& spec, const Data& x, const Data& y);
// A trace's text font under layout.uniformtext: raised to the least size first, as plotly.js
// does, so a font smaller than the least size (say from a preset's text scaling) fits, is
// measured and is drawn at the least size in both modes instead of being hidden by "hide".
FontSpec uniform_text_font(FontSpec f, const Figure& fig);
// Quartiles by linear interpolation between order statistics (plotly.js's "linear" method).
double quantile_linear(const std::vector<double>& sorted, double p);

}  // namespace tvx::render::detail
