// Drawing a resolved figure, back to front: paper, plot areas, shapes and images below, grid,
// traces, axis lines, ticks and labels, shapes and images above, annotations, colour bars,
// legends and the title.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render/figure.h"
#include "render/paint_parts.h"

namespace tvx::render::detail {

HAlign halign_of(const std::string& a) {
  return a == "left" ? HAlign::left : a == "right" ? HAlign::right : HAlign::center;
}
VAlign valign_of(const std::string& a) {
  return a == "top" ? VAlign::top : a == "bottom" ? VAlign::bottom : VAlign::middle;
}

void stroke_line(Canvas& c, double x0, double y0, double x1, double y1, const Color& col, double w,
                 const std::vector<double>& dash) {
  Path p;
  p.move_to(x0, y0);
  p.line_to(x1, y1);
  Stroke s;
  s.color = col;
  s.width = w;
  s.dash = dash;
  c.stroke(p, s);
}

double crisp(double v, double w) {
  return (static_cast<int>(std::round(w)) % 2 == 1) ? std::floor(v) + 0.5 : std::round(v);
}

namespace {

// layout.uniformtext, as plotly.js works it out: a text that fits only below the least size is
// left out of the reckoning (and, with "hide", not drawn); the others all take the smallest size
// any of them fits at, but never less than the least size.
void settle_uniform_text(const Figure& fig) {
  fig.uniform_text_size.clear();
  if (fig.uniformtext_mode.empty()) return;
  std::map<std::string, std::vector<double>> sizes;
  for (const auto& t : fig.traces)
    if (t->visible && !t->legendonly) t->text_sizes(fig, sizes);
  for (const auto& [kind, list] : sizes) {
    if (list.empty()) continue;
    double size = INFINITY;
    for (double s : list)
      if (s >= fig.uniformtext_minsize) size = std::min(size, std::max(s, fig.uniformtext_minsize));
    fig.uniform_text_size[kind] = std::isfinite(size) ? size : fig.uniformtext_minsize;
  }
}

}  // namespace

void paint(const Figure& fig, Canvas& c) {
  Path paper;
  paper.rect(0, 0, fig.width, fig.height);
  c.fill(paper, fig.paper_bg);
  // Plot areas: one per pair of x and y axes that a trace uses (or the main pair).
  std::vector<std::pair<const Axis*, const Axis*>> subplots;
  auto add_subplot = [&](const Axis* x, const Axis* y) {
    if (!x || !y || x->phantom || y->phantom) return;
    if (!x->overlaying.empty()) x = fig.find_axis(x->overlaying) ? fig.find_axis(x->overlaying) : x;
    if (!y->overlaying.empty()) y = fig.find_axis(y->overlaying) ? fig.find_axis(y->overlaying) : y;
    for (auto& s : subplots)
      if (s.first == x && s.second == y) return;
    subplots.emplace_back(x, y);
  };
  for (const auto& t : fig.traces)
    if (t->visible && t->cartesian()) add_subplot(t->xa, t->ya);
  for (const auto& [id, ax] : fig.axes)
    if (ax->letter == 'x' && ax->anchor_axis) add_subplot(ax.get(), ax->anchor_axis);
  if (subplots.empty() && fig.find_axis("x") && fig.find_axis("y")) add_subplot(fig.find_axis("x"), fig.find_axis("y"));
  bool only_hidden = true;
  for (auto& [id, ax] : fig.axes) only_hidden = only_hidden && !ax->visible;
  for (const auto& [x, y] : subplots) {
    Path p;
    p.rect(x->offset, y->offset, x->length, y->length);
    c.fill(p, fig.plot_bg);
  }
  (void)only_hidden;
  draw_images(c, fig, true);
  draw_shapes(c, fig, true);
  for (const auto& [id, ax] : fig.axes)
    if (ax->visible) draw_grid(c, fig, *ax);
  for (const auto& [id, ax] : fig.axes)
    if (ax->visible) draw_zeroline(c, fig, *ax);
  settle_uniform_text(fig);
  for (int layer = 0; layer < 3; ++layer) {
    for (const auto& t : fig.traces) {
      if (!t->visible || t->legendonly || t->layer() != layer) continue;
      if (t->cartesian()) {
        c.push_clip(t->plot_rect());
        t->draw(c, fig);
        c.pop_clip();
        t->draw_unclipped(c, fig);
      } else {
        t->draw(c, fig);
      }
    }
  }
  for (const auto& [id, ax] : fig.axes) draw_axis(c, fig, *ax);
  draw_shapes(c, fig, false);
  draw_images(c, fig, false);
  draw_annotations(c, fig);
  // Colour bars lie over the legends, as in plotly.js: a bar beside a legend at the plot area's
  // top keeps its full length in sight.
  for (const auto& lg : fig.legends) draw_legend(c, fig, lg);
  for (const auto& t : fig.traces) {
    if (!t->visible) continue;
    if (const ColorBarSpec* cb = std::as_const(*t).colorbar()) draw_colorbar(c, fig, *cb);
  }
  // plotly.js draws axis titles after the legends: a title that reaches under a legend stays
  // readable on top of it.
  for (const auto& [id, ax] : fig.axes) draw_axis_title(c, fig, *ax);
  draw_title(c, fig);
}

}  // namespace tvx::render::detail
