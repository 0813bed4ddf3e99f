// Legends (placed as plotly.js places them, legend-only entries faded) and colour bars.
#include <algorithm>
#include <cmath>

#include "render/figure.h"
#include "render/paint_parts.h"

namespace tvx::render::detail {

// Turns the legend's position and anchors into the pixel corner of its box. lg.box must already
// hold the laid-out width and height, since both are subtracted here for the anchors that are not
// left or top.
Rect legend_box(const Figure& fig, const Legend& lg) {
  // Paper position relative to the plot area, as in plotly.js.
  double px = lg.xref == "container" ? lg.x * fig.width : fig.plot.x + lg.x * fig.plot.w;
  // The layout's y runs upward and pixels run downward, hence 1 - y. With plot.y 100 and plot.h
  // 300, y = 1 gives 100 and y = 0 gives 400.
  double py = lg.yref == "container" ? (1 - lg.y) * fig.height : fig.plot.y + (1 - lg.y) * fig.plot.h;
  std::string xa = lg.xanchor, ya = lg.yanchor;
  // An "auto" anchor goes by thirds: x = 0.2 anchors left, 0.5 center, 0.8 right. Just past the
  // plot area, x = 1.02 fails the first two tests and anchors left, so the legend grows away from
  // the plot.
  if (xa == "auto")
    xa = lg.x >= 2.0 / 3 && lg.x <= 1 ? "right" : (lg.x > 1.0 / 3 && lg.x < 2.0 / 3 ? "center" : "left");
  if (lg.xanchor == "auto" && lg.x > 1) xa = "left";
  if (ya == "auto") ya = lg.y >= 2.0 / 3 ? "top" : (lg.y <= 1.0 / 3 ? "bottom" : "middle");
  // Outside the plot area the thirds would pull the box back over it, so the choice is turned
  // round: below it the box hangs down, above it the box stands up. The tests read lg.yanchor
  // because ya no longer says "auto" here.
  if (lg.yanchor == "auto" && lg.y < 0) ya = "top";
  if (lg.yanchor == "auto" && lg.y > 1) ya = "bottom";
  // This comes last and so overrides even an explicit yanchor: a horizontal legend without its own
  // y hangs down from py.
  if (lg.orientation == "h" && !lg.y_given) ya = "top";
  const double left = xa == "left" ? px : xa == "center" ? px - lg.box.w / 2 : px - lg.box.w;
  const double top = ya == "top" ? py : ya == "middle" ? py - lg.box.h / 2 : py - lg.box.h;
  return {left, top, lg.box.w, lg.box.h};
}

// Paints back to front: background, border, title, entries. The vectors blocks, positions and
// heights are read by the index of items, so the layout must have filled them to the same length.
void draw_legend(Canvas& c, const Figure& fig, const Legend& lg) {
  if (!lg.show) return;
  const Rect placed = legend_box(fig, lg);
  const double left = placed.x, top = placed.y;
  Path bg;
  // A stroke straddles its path, so the path is inset by half the border to keep it inside the
  // box. For a box 100 wide and a border of 2, the path runs from 1 to 99 and the stroke covers 0
  // to 100.
  bg.rect(left + lg.borderwidth / 2, top + lg.borderwidth / 2, lg.box.w - lg.borderwidth, lg.box.h - lg.borderwidth);
  c.fill(bg, lg.bgcolor);
  if (lg.borderwidth > 0) {
    Stroke s;
    s.color = lg.bordercolor;
    s.width = lg.borderwidth;
    c.stroke(bg, s);
  }
  if (!lg.title.empty()) {
    if (lg.orientation == "v")
      draw_text(c, lg.title_block, left + lg.borderwidth + 2, top + lg.borderwidth + 4, HAlign::left, VAlign::top,
                HAlign::left);
    else if (lg.title_side == "top")
      draw_text(c, lg.title_block, left + lg.borderwidth + 2, top + lg.borderwidth + 2, HAlign::left, VAlign::top,
                HAlign::left);
    else
      draw_text(c, lg.title_block, left + lg.borderwidth + 5, top + lg.borderwidth + 2.5 + 9.5, HAlign::left,
                VAlign::middle, HAlign::left);
  }
  for (std::size_t i = 0; i < lg.items.size(); ++i) {
    const auto& it = lg.items[i];
    const double ox = left + lg.positions[i].first, oy = top + lg.positions[i].second;
    const double cy = oy + lg.heights[i] / 2;
    if (it.group_title) {
      draw_text(c, lg.blocks[i], ox + 5, cy, HAlign::left, VAlign::middle, HAlign::left);
      continue;
    }
    if (it.symbol) it.symbol(c, ox + 20, cy);
    // Copied because the legend is const and the fading below must not outlive this call.
    TextBlock tb = lg.blocks[i];
    if (it.legendonly)
      for (auto& l : tb.lines)
        for (auto& p : l.pieces) p.color = p.color.with_alpha(0.5);
    draw_text(c, tb, ox + 40, cy, HAlign::left, VAlign::middle, HAlign::left);
  }
}

double colorbar_box_length(const ColorBarSpec& cb, double plot_h) {
  return std::round(cb.lenmode == "fraction" ? cb.len * plot_h : cb.len);
}

namespace {

double colorbar_title_height(const ColorBarSpec& cb) {
  return cb.title.empty() ? 0 : layout_text(cb.title, cb.title_font, cb.title_color).height() + 4;
}

}  // namespace

// Goes negative when padding and title need more than the box has; draw_colorbar has to check for
// that.
double colorbar_bar_length(const ColorBarSpec& cb, double plot_h) {
  return colorbar_box_length(cb, plot_h) - 2 * cb.ypad - colorbar_title_height(cb);
}

Rect colorbar_rect(const Figure& fig, const ColorBarSpec& cb) {
  // As plotly.js lays a vertical bar out: its box `len` long at (x, y) of the plot area, the bar
  // inside it `xpad` from its anchored side and `ypad` short of both ends, on whole pixels, below
  // its title.
  const double len = colorbar_box_length(cb, fig.plot.h);
  const double th = std::round(cb.thicknessmode == "fraction" ? cb.thickness * fig.plot.w : cb.thickness);
  const double px = cb.x * fig.plot.w;
  const double py = (1 - cb.y) * fig.plot.h;
  // The offset from the plot area is rounded, not the sum. With plot.w 500, x 1.02, xpad 10 and a
  // left anchor, the bar starts 520 pixels right of plot.x. A centred bar ignores xpad.
  const double left = fig.plot.x + std::round(cb.xanchor == "left"     ? px + cb.xpad
                                              : cb.xanchor == "center" ? px - th / 2
                                                                       : px - th - cb.xpad);
  const double top = fig.plot.y + std::round(cb.yanchor == "top"      ? py
                                             : cb.yanchor == "middle" ? py - len / 2
                                                                      : py - len);
  return {left, top + cb.ypad + colorbar_title_height(cb), th, colorbar_bar_length(cb, fig.plot.h)};
}

void draw_colorbar(Canvas& c, const Figure& fig, const ColorBarSpec& cb) {
  if (!cb.show) return;
  const Rect bar = colorbar_rect(fig, cb);
  const double left = bar.x, th = bar.w, bar_top = bar.y, bar_h = bar.h;
  // Drawn before the height test, so the title appears even when the bar has no room. Subtracting
  // the same title height that colorbar_rect added gets back to the top of the title.
  if (!cb.title.empty()) {
    TextBlock tb = layout_text(cb.title, cb.title_font, cb.title_color);
    draw_text(c, tb, left, bar_top - colorbar_title_height(cb), HAlign::left, VAlign::top, HAlign::left);
  }
  if (bar_h < 4) return;
  // A value's pixel along the bar, on whole pixels from its top as plotly.js places the bands and
  // lines of a contour bar.
  auto at = [&](double v) {
    // Equal limits would divide by zero, so such values sit in the middle. With limits 0 and 10
    // and a bar 200 high, 7.5 gives f = 0.75, 50 pixels below the top.
    const double f = cb.cmax == cb.cmin ? 0.5 : (v - cb.cmin) / (cb.cmax - cb.cmin);
    return bar_top + std::round((1 - f) * bar_h);
  };
  if (cb.gradient) {
    // The gradient as thin bands (works in every back end).
    const int n = std::max(2, static_cast<int>(bar_h));
    for (int i = 0; i < n; ++i) {
      // Each band takes the colour at its own middle, from the high end down: four bands would
      // sample 0.875, 0.625, 0.375 and 0.125.
      const double t = 1.0 - (i + 0.5) / n;
      Path p;
      // The extra 0.6 pixel runs under the next band, so that no seam shows between neighbours.
      p.rect(left, bar_top + bar_h * i / n, th, bar_h / n + 0.6);
      c.fill(p, cb.scale.at(t));
    }
  }
  for (const auto& b : cb.bands) {
    const double y0 = at(b.hi), y1 = at(b.lo);
    // Written as a negation so that a NaN edge is skipped too, along with bands that rounding has
    // made empty.
    if (!(y1 > y0)) continue;
    Path p;
    p.rect(left, y0, th, y1 - y0);
    c.fill(p, b.color);
  }
  if (cb.line_width > 0) {
    // Centred on their pixel row as plotly.js strokes them: half the width's fraction below it.
    const double nudge = std::fmod(cb.line_width / 2, 1.0);
    for (const auto& l : cb.lines) {
      Path p;
      const double y = at(l.v) + nudge;
      p.move_to(left, y);
      p.line_to(left + th, y);
      Stroke s;
      s.color = l.color;
      s.width = cb.line_width;
      s.dash = cb.line_dash;
      c.stroke(p, s);
    }
  }
  if (cb.outlinewidth > 0) {
    Path p;
    p.rect(left, bar_top, th, bar_h);
    Stroke s;
    s.color = cb.outlinecolor;
    s.width = cb.outlinewidth;
    c.stroke(p, s);
  }
  for (const auto& t : cb.ticks) {
    if (cb.cmax == cb.cmin) break;
    const double f = (t.v - cb.cmin) / (cb.cmax - cb.cmin);
    // The small tolerance keeps a tick on either end of the range when the division rounds just
    // past 0 or 1.
    if (f < -1e-9 || f > 1 + 1e-9) continue;
    const double y = bar_top + (1 - f) * bar_h;
    TextBlock tb = layout_text(t.text, cb.tickfont, cb.tick_color);
    draw_text(c, tb, left + th + 3, y, HAlign::left, VAlign::middle, HAlign::left);
  }
}

}  // namespace tvx::render::detail
