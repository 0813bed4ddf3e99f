#pragma once
// The parts `paint` draws a figure from, one file per kind of element: axes (paint_axes.cpp),
// shapes, images and annotations (paint_annotations.cpp), legends and colour bars
// (paint_legend.cpp). Internal to the renderer.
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

// Shapes and images of one layer: below the traces or above them.
void draw_shapes(Canvas& c, const Figure& fig, bool below);
void draw_images(Canvas& c, const Figure& fig, bool below);
void draw_annotations(Canvas& c, const Figure& fig);

void draw_legend(Canvas& c, const Figure& fig, const Legend& lg);
void draw_colorbar(Canvas& c, const Figure& fig, const ColorBarSpec& cb);

}  // namespace tvx::render::detail
