// Axes: grid lines, zero lines, axis lines, ticks, tick labels (turned when they overlap) and
// axis titles.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/figure.h"
#include "render/paint_parts.h"

namespace tvx::render::detail {
namespace {

struct LabelBox {
  TextBlock block;
  double pos;
};

double axis_depth(const Axis& ax) {
  if (!ax.visible) return 0;
  double d = (ax.showline ? ax.linewidth / 2 : 0) + (ax.ticks == "outside" ? ax.ticklen : 0);
  if (!ax.showticklabels || ax.tick_list.empty()) return d;
  const bool x = ax.letter == 'x';
  double ext = 0;
  double angle = ax.tickangle.value_or(0);
  double maxw = 0;
  std::vector<std::pair<double, double>> w;
  for (const auto& t : ax.tick_list) {
    TextBlock b = layout_text(t.text, ax.tickfont, ax.tickfont_color);
    maxw = std::max(maxw, b.width);
    w.emplace_back(ax.l2p(t.v), b.width);
    ext = std::max(ext, x ? b.height() : b.width);
  }
  if (x && !ax.tickangle) {
    for (std::size_t i = 1; i < w.size(); ++i)
      if ((w[i].second + w[i - 1].second) / 2 + 3 > std::abs(w[i].first - w[i - 1].first)) angle = -30;
  }
  if (x && angle != 0) {
    const double a = std::abs(angle) * std::numbers::pi / 180;
    ext = maxw * std::sin(a) + ax.tickfont.size * kLineSpacing * std::cos(a);
  }
  return d + 3 + ext;
}

}  // namespace

void draw_grid(Canvas& c, const Figure& fig, const Axis& ax) {
  if (!ax.visible && !ax.showgrid) return;
  const Axis* cross = ax.anchor_axis;
  double a0, a1;
  if (cross) {
    a0 = cross->offset;
    a1 = cross->offset + cross->length;
  } else {
    a0 = ax.letter == 'x' ? fig.plot.y : fig.plot.x;
    a1 = a0 + (ax.letter == 'x' ? fig.plot.h : fig.plot.w);
  }
  // A synced axis's ticks stand on the overlaid axis's gridlines: plotly.js draws no grid for it.
  if (ax.showgrid && ax.tickmode != "sync") {
    for (const auto& t : ax.tick_list) {
      const double p = ax.l2p(t.v);
      if (ax.letter == 'x')
        stroke_line(c, crisp(p, ax.gridwidth), a0, crisp(p, ax.gridwidth), a1, ax.gridcolor, ax.gridwidth, ax.griddash);
      else
        stroke_line(c, a0, crisp(p, ax.gridwidth), a1, crisp(p, ax.gridwidth), ax.gridcolor, ax.gridwidth, ax.griddash);
    }
  }
}

void draw_zeroline(Canvas& c, const Figure& fig, const Axis& ax) {
  if (!ax.zeroline || ax.type != AxisType::linear) return;
  if (!(ax.lo() < 0 && ax.hi() > 0)) return;
  const Axis* cross = ax.anchor_axis;
  double a0 = cross ? cross->offset : (ax.letter == 'x' ? fig.plot.y : fig.plot.x);
  double a1 = a0 + (cross ? cross->length : (ax.letter == 'x' ? fig.plot.h : fig.plot.w));
  const double p = ax.l2p(0);
  // Not on the axis line itself.
  if (ax.showline && std::abs(p - ax.line_pos) < 1) return;
  if (ax.letter == 'x') stroke_line(c, p, a0, p, a1, ax.zerolinecolor, ax.zerolinewidth);
  else stroke_line(c, a0, p, a1, p, ax.zerolinecolor, ax.zerolinewidth);
}


void draw_axis(Canvas& c, const Figure& fig, const Axis& ax) {
  if (!ax.visible) return;
  const bool x = ax.letter == 'x';
  const bool far = ax.side == "top" || ax.side == "right";
  const double dir = x ? (far ? -1 : 1) : (far ? 1 : -1);  // outward
  const double lp = ax.line_pos;
  const double a0 = ax.offset, a1 = ax.offset + ax.length;
  if (ax.showline) {
    const double ext = ax.linewidth / 2;
    if (x) stroke_line(c, a0 - ext, lp, a1 + ext, lp, ax.linecolor, ax.linewidth);
    else stroke_line(c, lp, a0 - ext, lp, a1 + ext, ax.linecolor, ax.linewidth);
    if (!ax.mirror.empty() && ax.anchor_axis) {
      const Axis& cr = *ax.anchor_axis;
      const double op = (lp == cr.offset) ? cr.offset + cr.length : cr.offset;
      if (x) stroke_line(c, a0 - ext, op, a1 + ext, op, ax.linecolor, ax.linewidth);
      else stroke_line(c, op, a0 - ext, op, a1 + ext, ax.linecolor, ax.linewidth);
    }
  }
  const double line_off = ax.showline ? ax.linewidth / 2 : 0;
  double shift = line_off;
  if (!ax.ticks.empty()) {
    const double sgn = ax.ticks == "outside" ? dir : -dir;
    for (const auto& t : ax.tick_list) {
      const double p = ax.l2p(t.v);
      if (x) stroke_line(c, p, lp + dir * line_off, p, lp + dir * line_off + sgn * ax.ticklen, ax.tickcolor, ax.tickwidth);
      else stroke_line(c, lp + dir * line_off, p, lp + dir * line_off + sgn * ax.ticklen, p, ax.tickcolor, ax.tickwidth);
    }
    if (ax.ticks == "outside") shift += ax.ticklen;
  }
  if (!ax.showticklabels) return;
  // Labels: turned by 30 degrees when horizontal x labels would overlap (plotly.js's auto angle).
  std::vector<LabelBox> labels;
  double max_w = 0;
  for (const auto& t : ax.tick_list) {
    FontSpec f = ax.tickfont;
    if (t.minor_label) f.size *= 0.75;
    labels.push_back({layout_text(t.text, f, ax.tickfont_color), ax.l2p(t.v)});
    max_w = std::max(max_w, labels.back().block.width);
  }
  double angle = ax.tickangle.value_or(0);
  if (!ax.tickangle && x && labels.size() > 1) {
    for (std::size_t i = 1; i < labels.size(); ++i) {
      const double gap = std::abs(labels[i].pos - labels[i - 1].pos);
      if ((labels[i].block.width + labels[i - 1].block.width) / 2 + 3 > gap) {
        angle = -30;
        break;
      }
    }
  }
  const double pad = 3;
  for (auto& lb : labels) {
    if (lb.pos < a0 - 1 || lb.pos > a1 + 1) continue;
    if (x) {
      const double y = lp + dir * (shift + pad);
      if (angle == 0) {
        draw_text(c, lb.block, lb.pos, y, HAlign::center, dir > 0 ? VAlign::top : VAlign::bottom, HAlign::center);
      } else {
        const double ya = y + dir * ax.tickfont.size * 0.3;
        const bool neg = angle < 0;
        if (std::abs(std::abs(angle) - 90) < 1e-9) {
          draw_text(c, lb.block, lb.pos, y, dir > 0 ? (neg ? HAlign::right : HAlign::left) : (neg ? HAlign::left : HAlign::right),
                    VAlign::middle, HAlign::right, angle);
        } else {
          const HAlign h = (neg == (dir > 0)) ? HAlign::right : HAlign::left;
          draw_text(c, lb.block, lb.pos, ya, h, VAlign::middle, h, angle);
        }
      }
    } else {
      const double xx = lp + dir * (shift + pad);
      draw_text(c, lb.block, xx, lb.pos, dir < 0 ? HAlign::right : HAlign::left, VAlign::middle,
                dir < 0 ? HAlign::right : HAlign::left, angle);
    }
  }
  (void)max_w;
}


void draw_axis_title(Canvas& c, const Figure& fig, const Axis& ax) {
  if (!ax.visible || ax.title.empty()) return;
  const bool x = ax.letter == 'x';
  const bool far = ax.side == "top" || ax.side == "right";
  const double dir = x ? (far ? -1 : 1) : (far ? 1 : -1);
  TextBlock tb = layout_text(ax.title, ax.title_font, ax.title_color);
  const double depth = axis_depth(ax);
  const double standoff = ax.standoff.value_or(10);
  const double mid = ax.offset + ax.length / 2;
  if (x) {
    const double y = ax.line_pos + dir * (depth + standoff);
    draw_text(c, tb, mid, y, HAlign::center, dir > 0 ? VAlign::top : VAlign::bottom, HAlign::center);
  } else {
    const double xx = ax.line_pos + dir * (depth + standoff + tb.height() / 2);
    draw_text(c, tb, xx, mid, HAlign::center, VAlign::middle, HAlign::center, -90);
  }
}

}  // namespace tvx::render::detail
