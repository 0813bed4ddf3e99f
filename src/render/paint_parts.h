#pragma once
// The parts `paint` draws a figure from, one file per kind of element: axes (paint_axes.cpp),
// shapes, images and annotations (paint_annotations.cpp), legends and colour bars
// (paint_legend.cpp). Internal to the renderer.
#include <optional>
#include <string>
#include <vector>

#include "render/figure.h"

namespace tvx::render::detail {

HAlign halign_of(const std::string& a);
VAlign valign_of(const std::string& a);
// A straight line of width w, solid or dashed.
void stroke_line(Canvas& c, double x0, double y0, double x1, double y1, const Color& col, double w,
                 const std::vector<double>& dash = {});
// Crisp lines: plotly.js rounds grid and axis lines to whole pixels (plus half for odd widths).
double crisp(double v, double w);

void draw_grid(Canvas& c, const Figure& fig, const Axis& ax);
void draw_zeroline(Canvas& c, const Figure& fig, const Axis& ax);
// The axis line (and its mirror), ticks and tick labels.
void draw_axis(Canvas& c, const Figure& fig, const Axis& ax);
void draw_axis_title(Canvas& c, const Figure& fig, const Axis& ax);
// An axis's tick labels where they are drawn: the block, the anchor point and which point of the
// block's box it is, the alignment of the lines and the angle the block is turned by around it.
struct PlacedLabel {
  TextBlock block;
  double x = 0, y = 0;
  HAlign h = HAlign::center;
  VAlign v = VAlign::middle;
  HAlign align = HAlign::center;
  double angle = 0;
};
std::vector<PlacedLabel> place_tick_labels(const Axis& ax);
// The box that holds all the labels as turned; none when there is no label.
std::optional<Rect> tick_labels_box(const std::vector<PlacedLabel>& labels);
// Pixels from the axis line to the outer edge of its ticks and labels.
double axis_depth(const Axis& ax);
// Where an axis title's first line has its baseline, across the axis (y on x axes, x on y axes).
double axis_title_baseline(const Axis& ax, const TextBlock& title);

// Shapes and images of one layer: below the traces or above them.
void draw_shapes(Canvas& c, const Figure& fig, bool below);
void draw_images(Canvas& c, const Figure& fig, bool below);
void draw_annotations(Canvas& c, const Figure& fig);

// Where a legend's box lies in the picture, as draw_legend places it.
Rect legend_box(const Figure& fig, const Legend& lg);
void draw_legend(Canvas& c, const Figure& fig, const Legend& lg);
// The bar of a colour bar in pixels (below its title, inside its box's padding).
Rect colorbar_rect(const Figure& fig, const ColorBarSpec& cb);
void draw_colorbar(Canvas& c, const Figure& fig, const ColorBarSpec& cb);

// The figure's title (and subtitle) where it is drawn: each block with its anchor point and which
// point of its box that is, the lines aligned as the anchor (title.cpp).
struct PlacedTitle {
  TextBlock title, subtitle;  // the subtitle empty when there is none
  double x = 0, y = 0, sub_y = 0;
  HAlign h = HAlign::center;
  VAlign v = VAlign::middle, sub_v = VAlign::top;
  // Placed in the middle of the top margin (no `y` of its own, measured from the container).
  bool in_top_margin = false;
  // The box both blocks take.
  Rect box() const;
};
// None when the figure has no title.
std::optional<PlacedTitle> place_title(const Figure& fig);
void draw_title(Canvas& c, const Figure& fig);

}  // namespace tvx::render::detail
