#pragma once
// What the renderer resolved for a document, without drawing it: axis ranges and tick texts,
// legend entries, the title, colour bars and the plot area. For tests and tools that check a picture's content by its
// geometry instead of its pixels.
#include <string>
#include <vector>

#include "render/render.h"

namespace tvx::render {

struct AxisSummary {
  std::string id;                 // "x", "y2"
  std::string type;               // "linear", "log", "date", "category"
  double range0 = 0, range1 = 0;  // as the schema writes ranges (log10 units on log axes, ms on dates)
  std::vector<double> tick_values;
  std::vector<std::string> tick_texts;
  double offset = 0, length = 0;  // pixels along the axis (y: from the top)
  std::vector<std::string> categories;
  double title_baseline = 0;  // pixel across the axis of its title's first baseline (0: no title)
};

struct LegendSummary {
  std::string id;
  bool shown = false;
  std::vector<std::string> entries;
  double x = 0, y = 0, width = 0, height = 0;  // the box in picture pixels (y from the top)
};

// The figure's title (with its subtitle) as drawn: its lines' texts, its font size and the box
// its lines take in picture pixels (y from the top).
struct TitleSummary {
  bool shown = false;
  std::vector<std::string> lines;  // the title's, then the subtitle's
  double font_size = 0;
  double x = 0, y = 0, width = 0, height = 0;
};

// A trace's colour bar (heatmaps, 2-D histograms and contours): the span of z along the bar, its
// place in pixels, and what it shows: a gradient of the colour scale, or filled bands (a contour
// trace's levels), with lines across it, and its ticks.
struct ColorBarSummary {
  struct Band {
    double lo = 0, hi = 0;  // z
    std::string color;      // "#rrggbb"
  };
  bool shown = false;
  bool gradient = false;
  double lo = 0, hi = 0;
  double x = 0, y = 0, width = 0, height = 0;  // the bar (below its title)
  std::vector<Band> bands;                     // bottom to top
  std::vector<double> line_values;
  std::vector<std::string> line_colors;
  std::vector<double> tick_values;
  std::vector<std::string> tick_texts;
  // Pixel row of a z value along the bar.
  double to_pixel(double v) const { return y + (1 - (v - lo) / (hi - lo)) * height; }
};

// A trace's bars (bar and histogram traces; empty for the others): each bar's position and value
// in linear units of its axes, a histogram's being its bin centres and counts. Histograms give
// the edges of all their bins along their position axis, heatmaps and 2-D histograms their
// cells' edges along x and y, contours their levels.
struct TraceSummary {
  std::string type;
  std::vector<double> positions, values;
  std::vector<double> x_edges, y_edges;
  std::vector<double> levels;
  ColorBarSummary colorbar;  // shown: false for traces without one
};

struct FigureSummary {
  double width = 0, height = 0;
  double plot_x = 0, plot_y = 0, plot_w = 0, plot_h = 0;
  std::vector<AxisSummary> axes;
  std::vector<LegendSummary> legends;
  TitleSummary title;
  std::vector<TraceSummary> traces;
  const AxisSummary* axis(const std::string& id) const;
  // Pixel of a linear coordinate on an axis (x from the left, y from the top).
  double to_pixel(const std::string& axis_id, double v) const;
};

// What the renderer resolves for the document drawn with `options` (its size and layout choices;
// the scale is not read). Throws FigureError like the render functions.
FigureSummary inspect(FigureRef fig, const RenderOptions& options = {});

}  // namespace tvx::render
