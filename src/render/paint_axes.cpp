// Axes: grid lines, zero lines, axis lines, ticks, tick labels (turned when they overlap) and
// axis titles.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/figure.h"
#include "render/paint_parts.h"

namespace tvx::render::detail {
namespace {

// A tick's label before it is placed: its laid-out text and the tick's pixel along the axis. The
// boxes are gathered for the whole axis first, because the common angle depends on how neighbours
// fit.
struct LabelBox {
  TextBlock block;
  double pos;
  double dx, dy;  // the tick's own move of its label
};

}  // namespace

// Lines run across the whole span of the anchor axis, or of the plot area when the axis has no
// anchor.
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
  // Zero must lie strictly inside the range: one of 0 to 10 gets no zero line, nor does one that
  // ends at 0.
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
  // Pixels grow to the right and down, so outward is +1 for bottom and right axes and -1 for top
  // and left ones. place_tick_labels and axis_title_baseline use the same signs.
  const double dir = x ? (far ? -1 : 1) : (far ? 1 : -1);  // outward
  const double lp = ax.line_pos;
  const double a0 = ax.offset, a1 = ax.offset + ax.length;
  if (ax.showline) {
    // Half a line width more at each end closes the corner where this line meets that of the
    // crossing axis.
    const double ext = ax.linewidth / 2;
    if (x) stroke_line(c, a0 - ext, lp, a1 + ext, lp, ax.linecolor, ax.linewidth);
    else stroke_line(c, lp, a0 - ext, lp, a1 + ext, ax.linecolor, ax.linewidth);
    if (!ax.mirror.empty() && ax.anchor_axis) {
      const Axis& cr = *ax.anchor_axis;
      // The mirrored line goes on the anchor's other edge. A line that is not exactly at the
      // anchor's offset is mirrored to that offset.
      const double op = (lp == cr.offset) ? cr.offset + cr.length : cr.offset;
      if (x) stroke_line(c, a0 - ext, op, a1 + ext, op, ax.linecolor, ax.linewidth);
      else stroke_line(c, op, a0 - ext, op, a1 + ext, ax.linecolor, ax.linewidth);
    }
  }
  const double line_off = ax.showline ? ax.linewidth / 2 : 0;
  if (!ax.ticks.empty()) {
    const double sgn = ax.ticks == "outside" ? dir : -dir;
    for (const auto& t : ax.tick_list) {
      const double p = ax.l2p(t.v);
      if (x)
        stroke_line(c, p, lp + dir * line_off, p, lp + dir * line_off + sgn * ax.ticklen, ax.tickcolor, ax.tickwidth);
      else
        stroke_line(c, lp + dir * line_off, p, lp + dir * line_off + sgn * ax.ticklen, p, ax.tickcolor, ax.tickwidth);
    }
  }
  if (!ax.showticklabels) return;
  for (const auto& lb : place_tick_labels(ax)) draw_text(c, lb.block, lb.x, lb.y, lb.h, lb.v, lb.align, lb.angle);
}

// Works out where each tick label goes without drawing it. draw_axis draws from this result and
// axis_depth measures it, so the room kept for a title matches what is drawn.
std::vector<PlacedLabel> place_tick_labels(const Axis& ax) {
  std::vector<PlacedLabel> out;
  if (!ax.visible || !ax.showticklabels) return out;
  const bool x = ax.letter == 'x';
  const bool far = ax.side == "top" || ax.side == "right";
  const double dir = x ? (far ? -1 : 1) : (far ? 1 : -1);  // outward
  const double lp = ax.line_pos;
  const double a0 = ax.offset, a1 = ax.offset + ax.length;
  double shift = ax.showline ? ax.linewidth / 2 : 0;
  if (ax.ticks == "outside") shift += ax.ticklen;
  // Labels: turned by 30 degrees when horizontal x labels would overlap (plotly.js's auto angle).
  std::vector<LabelBox> labels;
  // Layouts are kept on the axis between calls, one per tick by index, and made again when the
  // text or size differs. Blocks are copied out of this store, so the move further down leaves it
  // whole.
  ax.label_blocks.resize(ax.tick_list.size());
  for (std::size_t i = 0; i < ax.tick_list.size(); ++i) {
    const Tick& t = ax.tick_list[i];
    FontSpec f = ax.tickfont;
    if (t.minor_label) f.size *= 0.75;
    Axis::LabelBlock& kept = ax.label_blocks[i];
    if (kept.text != t.text || kept.size != f.size || kept.block.lines.empty()) {
      kept = {t.text, f.size, layout_text(t.text, f, ax.tickfont_color)};
    }
    labels.push_back({kept.block, ax.l2p(t.v), t.dx, t.dy});
  }
  double angle = ax.tickangle.value_or(0);
  if (!ax.tickangle && x && labels.size() > 1) {
    for (std::size_t i = 1; i < labels.size(); ++i) {
      const double gap = std::abs(labels[i].pos - labels[i - 1].pos);
      // Neighbours need half of each width plus 3 pixels: widths of 40 and 50 need 48, so a gap of
      // 45 turns the labels. One crowded pair turns them all.
      if ((labels[i].block.width + labels[i - 1].block.width) / 2 + 3 > gap) {
        angle = 30;  // plotly.js turns them clockwise: they read down to the right from their tick
        break;
      }
    }
    if (angle != 0) {
      // plotly.js's automatic angles are 30 and 90 degrees: the first whose turned lines (1.25
      // font sizes each) leave room between neighbouring ticks.
      double lines = 1;
      for (const auto& lb : labels) lines = std::max(lines, static_cast<double>(lb.block.lines.size()));
      const double spacing = std::abs(labels.back().pos - labels.front().pos) / static_cast<double>(labels.size() - 1);
      const double opposite = ax.tickfont.size * 1.25 * lines;
      const double max_cos = spacing / std::hypot(spacing, opposite);
      // At font size 12 with one line, 15 pixels are needed across the text. Ticks 30 apart give
      // 0.894, above cos 30 = 0.866, and stay at 30 degrees; ticks 25 apart give 0.857 and go to
      // 90.
      if (std::cos(30 * std::numbers::pi / 180) > max_cos) angle = 90;
    }
  }
  const double pad = 3;
  for (auto& lb : labels) {
    // Ticks more than a pixel off the axis lose their label here, after they have counted towards
    // the angle.
    if (lb.pos < a0 - 1 || lb.pos > a1 + 1) continue;
    PlacedLabel p{std::move(lb.block), lb.pos, 0, HAlign::center, VAlign::middle, HAlign::center, 0};
    if (x) {
      const double y = lp + dir * (shift + pad);
      if (angle == 0) {
        p.y = y;
        p.v = dir > 0 ? VAlign::top : VAlign::bottom;
      } else {
        const bool neg = angle < 0;
        p.angle = angle;
        p.v = VAlign::middle;
        if (std::abs(std::abs(angle) - 90) < 1e-9) {
          p.y = y;
          // Upright text is held by the end nearest the axis: below the plot, 90 degrees reads
          // down from its start and -90 reads up to its end. Above the plot the ends change
          // places.
          p.h = dir > 0 ? (neg ? HAlign::right : HAlign::left) : (neg ? HAlign::left : HAlign::right);
          p.align = HAlign::right;
        } else {
          p.y = y + dir * ax.tickfont.size * 0.3;
          // Slanted text hangs from its tick and leads away from the plot: at 30 degrees its start
          // is at a bottom tick, while its end is at a top one.
          p.h = p.align = (neg == (dir > 0)) ? HAlign::right : HAlign::left;
        }
      }
    } else {
      p.x = lp + dir * (shift + pad);
      p.y = lb.pos;
      p.h = p.align = dir < 0 ? HAlign::right : HAlign::left;
      p.angle = angle;
    }
    p.x += lb.dx;
    p.y += lb.dy;
    out.push_back(std::move(p));
  }
  return out;
}

// The upright box around all labels, turned ones included, or nothing if none has any size. A
// label 40 by 10 held at its left middle and turned 90 degrees covers 10 across and 40 down from
// its anchor.
std::optional<Rect> tick_labels_box(const std::vector<PlacedLabel>& labels) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto& lb : labels) {
    const double w = lb.block.width, h = lb.block.height();
    if (!(w > 0) || !(h > 0)) continue;
    const double left = lb.h == HAlign::center ? lb.x - w / 2 : lb.h == HAlign::right ? lb.x - w : lb.x;
    const double top = lb.v == VAlign::middle ? lb.y - h / 2 : lb.v == VAlign::bottom ? lb.y - h : lb.y;
    // The box's corners turned around the anchor, as the text is drawn.
    const double a = lb.angle * std::numbers::pi / 180, ca = std::cos(a), sa = std::sin(a);
    for (const auto& [cx, cy] : {std::pair{left, top}, {left + w, top}, {left, top + h}, {left + w, top + h}}) {
      const double dx = cx - lb.x, dy = cy - lb.y;
      const double px = lb.x + dx * ca - dy * sa, py = lb.y + dx * sa + dy * ca;
      x0 = std::min(x0, px);
      x1 = std::max(x1, px);
      y0 = std::min(y0, py);
      y1 = std::max(y1, py);
    }
  }
  if (!std::isfinite(x0)) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// How far the axis reaches outwards from its line, in pixels. Line and ticks set the least depth,
// which holds when there are no labels or they have been moved inwards.
double axis_depth(const Axis& ax) {
  if (!ax.visible) return 0;
  const double d = (ax.showline ? ax.linewidth / 2 : 0) + (ax.ticks == "outside" ? ax.ticklen : 0);
  const auto box = tick_labels_box(place_tick_labels(ax));
  if (!box) return d;
  const bool far = ax.side == "top" || ax.side == "right";
  const double reach = ax.letter == 'x' ? (far ? ax.line_pos - box->y : box->bottom() - ax.line_pos)
                                        : (far ? box->right() - ax.line_pos : ax.line_pos - box->x);
  return std::max(d, reach);
}

// Gives the first baseline of the title, as y for an x axis and as x for a y axis, where the text
// is turned.
double axis_title_baseline(const Axis& ax, const TextBlock& tb) {
  // plotly.js's rule: with a standoff the title clears the labels by it (its caps on the bottom
  // and right sides, its last line's baseline less half a cap on the top and left); without one a
  // fixed distance from the axis line, after the font size.
  const bool x = ax.letter == 'x';
  const bool far = ax.side == "top" || ax.side == "right";
  const double fs = tb.size;
  const double extra = tb.lines.empty() ? 0 : static_cast<double>(tb.lines.size() - 1);
  const bool near_first = x ? !far : far;  // the first line faces the plot (bottom and right)
  double o = 0;
  if (ax.standoff) {
    o = axis_depth(ax) + *ax.standoff + (near_first ? fs * kCapShift : fs * (kMidShift + extra * kLineSpacing));
  } else {
    o = 10 + 1.5 * fs + (ax.showline ? ax.linewidth - 1 : 0);
    const double labels = ax.showticklabels ? 1 : 0;
    if (x) o += far ? fs * labels : fs * (0.5 + labels);
    else o += far ? fs * (0.5 + 0.5 * labels) : fs * 0.5 * labels;
  }
  const double outward = x ? (far ? -1 : 1) : (far ? 1 : -1);
  return ax.line_pos + outward * o;
}

void draw_axis_title(Canvas& c, const Figure& fig, const Axis& ax) {
  if (!ax.visible || ax.title.empty()) return;
  TextBlock tb = layout_text(ax.title, ax.title_font, ax.title_color);
  // The block's first baseline sits one font size below its top (turned: right of its left edge).
  const double across = axis_title_baseline(ax, tb) - tb.size + tb.height() / 2;
  const double mid = ax.offset + ax.length / 2;
  if (ax.letter == 'x') draw_text(c, tb, mid, across, HAlign::center, VAlign::middle, HAlign::center);
  else draw_text(c, tb, across, mid, HAlign::center, VAlign::middle, HAlign::center, -90);
  (void)fig;
}

}  // namespace tvx::render::detail
