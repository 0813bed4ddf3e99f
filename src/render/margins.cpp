// Margins: as the layout gives them, widened (plotly.js's automatic margins) for the legends and
// colour bars that stand outside the plot area and for the tick labels and titles of axes with
// `automargin`, then fitted into the picture; the plot area inside them.
#include <algorithm>
#include <cmath>

#include "render/figure.h"
#include "render/paint_parts.h"
#include "render/resolve_stages.h"

namespace tvx::render::detail {
namespace {

// plotly.js keeps at least this many pixels of plot area when parts push the margins.
constexpr double kMinPlotSize = 64;

// A push on the low side (left, bottom) and one on the high side (right, top): the margins that
// place both where they need to be in a picture `size` pixels long, taken when they ask more than
// the margins found so far.
void widen_for(const std::optional<MarginPush::Side>& lo, const std::optional<MarginPush::Side>& hi, double size,
               double& m_lo, double& m_hi) {
  if (!lo || !hi || !(hi->frac > lo->frac)) return;
  const double span = hi->frac - lo->frac;
  const double n_lo = (lo->size * hi->frac + (hi->size - size) * lo->frac) / span;
  const double n_hi = (hi->size * (1 - lo->frac) + (lo->size - size) * (1 - hi->frac)) / span;
  if (n_lo + n_hi > m_lo + m_hi) {
    m_lo = n_lo;
    m_hi = n_hi;
  }
}

// Every pair of a push on the left and one on the right (the requested margins among them) asks
// for the margins that place both; the widest pair wins. Top and bottom alike.
void solve_margins(Figure& fig) {
  const Margins& g = fig.margin_given;
  const double W = fig.width, H = fig.height;
  std::vector<MarginPush> all = fig.pushes;
  MarginPush base;
  base.l = MarginPush::Side{0, g.l};
  base.r = MarginPush::Side{1, g.r};
  base.t = MarginPush::Side{1, g.t};
  base.b = MarginPush::Side{0, g.b};
  all.push_back(base);
  double ml = g.l, mr = g.r, mt = g.t, mb = g.b;
  for (const auto& a : all) {
    for (const auto& c : all) {
      widen_for(a.l, c.r, W, ml, mr);
      widen_for(a.b, c.t, H, mb, mt);
    }
  }
  // Pushed margins leave the plot area its least size.
  if (const double room = W - kMinPlotSize; room > 0 && ml + mr > room && (ml > g.l || mr > g.r)) {
    const double k = room / (ml + mr);
    ml *= k;
    mr *= k;
  }
  if (const double room = H - kMinPlotSize; room > 0 && mt + mb > room && (mt > g.t || mb > g.b)) {
    const double k = room / (mt + mb);
    mt *= k;
    mb *= k;
  }
  fig.margin.l = ml;
  fig.margin.r = mr;
  fig.margin.t = mt;
  fig.margin.b = mb;
  // Margins wider or taller than the picture shrink in proportion (plotly.js does the same).
  if (fig.margin.l + fig.margin.r > fig.width - 1) {
    const double k = (fig.width - 1) / (fig.margin.l + fig.margin.r);
    fig.margin.l = std::floor(k * fig.margin.l);
    fig.margin.r = std::floor(k * fig.margin.r);
  }
  if (fig.margin.t + fig.margin.b > fig.height - 1) {
    const double k = (fig.height - 1) / (fig.margin.t + fig.margin.b);
    fig.margin.t = std::floor(k * fig.margin.t);
    fig.margin.b = std::floor(k * fig.margin.b);
  }
  // Whole-pixel margins, as plotly.js rounds the plot area's size (and a pixel-aligned plot area
  // keeps clipping to it cheap).
  fig.margin.l = std::round(fig.margin.l);
  fig.margin.r = std::round(fig.margin.r);
  fig.margin.t = std::round(fig.margin.t);
  fig.margin.b = std::round(fig.margin.b);
  fig.plot = {fig.margin.l, fig.margin.t, fig.width - fig.margin.l - fig.margin.r,
              fig.height - fig.margin.t - fig.margin.b};
  if (fig.plot.w < 1 || fig.plot.h < 1) fail("layout.margin", "the margins leave no room for the plot area");
}

// The room plotly.js reckons for an axis title beyond the labels, from its font size and lines.
double title_room(const Axis& ax) {
  const double fs = ax.title_font.size;
  const double extra = static_cast<double>(layout_text(ax.title, ax.title_font, ax.title_color).lines.size()) - 1;
  if (ax.standoff) return *ax.standoff + fs * (kCapShift + std::max(0.0, extra) * kLineSpacing);
  return extra > 0 ? fs * (extra + 1) * kLineSpacing : fs;
}

// What an axis with automargin asks: the depth of its ticks and labels (and title) on its side,
// and how far its labels reach past the plot area's ends along it.
MarginPush axis_push(const Figure& fig, const Axis& ax, double pad) {
  MarginPush p;
  const auto box = tick_labels_box(place_tick_labels(ax));
  const double tick = ax.ticks == "outside" ? ax.ticklen : 0;
  const double pos = ax.line_pos;
  const bool far = ax.side == "top" || ax.side == "right";
  const double title = ax.title.empty() ? 0 : title_room(ax);
  double l = 0, r = 0, t = 0, b = 0;
  double fx = 0, fy = 0;  // the counter position of the axis line, as fractions of the plot area
  if (ax.letter == 'x') {
    fy = (fig.plot.y + fig.plot.h - pos) / fig.plot.h;
    if (far) t = std::max(box ? pos - box->y : 0, tick) + title;
    else b = std::max(box ? box->bottom() - pos : 0, tick) + title;
    if (box) {
      r = std::max(0.0, box->right() - (ax.offset + ax.length));
      l = std::max(0.0, ax.offset - box->x);
    }
  } else {
    fx = (pos - fig.plot.x) / fig.plot.w;
    if (far) r = std::max(box ? box->right() - pos : 0, tick) + title;
    else l = std::max(box ? pos - box->x : 0, tick) + title;
    if (box) {
      b = std::max(0.0, box->bottom() - (ax.offset + ax.length));
      t = std::max(0.0, ax.offset - box->y);
    }
  }
  // A part too large for the picture gets what room there is, shared by its two sides.
  if (const double room = fig.width - kMinPlotSize; room > 0 && l + r > room) {
    const double k = room / (l + r);
    l *= k;
    r *= k;
  }
  if (const double room = fig.height - kMinPlotSize; room > 0 && t + b > room) {
    const double k = room / (t + b);
    t *= k;
    b *= k;
  }
  const double fx_end = ax.letter == 'x' ? 1 : fx, fx_start = ax.letter == 'x' ? 0 : fx;
  const double fy_end = ax.letter == 'y' ? 1 : fy, fy_start = ax.letter == 'y' ? 0 : fy;
  if (ax.automargin.l && l > 0) p.l = MarginPush::Side{fx_start, l + pad};
  if (ax.automargin.r && r > 0) p.r = MarginPush::Side{fx_end, r + pad};
  if (ax.automargin.t && t > 0) p.t = MarginPush::Side{fy_end, t + pad};
  if (ax.automargin.b && b > 0) p.b = MarginPush::Side{fy_start, b + pad};
  return p;
}

}  // namespace

void set_margins(Figure& fig) {
  // Legends and colour bars outside the plot area: an item at paper fraction x that needs w
  // pixels to its right, kept when it leaves the plot area more than its least size.
  const double W = fig.width, H = fig.height;
  const Margins& g = fig.margin_given;
  fig.pushes.clear();
  auto push_right = [&](double frac, double need) {
    if (frac < 1) return;
    const double gs = (W - g.l - need) / frac;
    if (W - g.l - gs > g.r && gs > kMinPlotSize) {
      MarginPush p;
      p.r = MarginPush::Side{frac, need};
      fig.pushes.push_back(p);
    }
  };
  auto push_bottom = [&](double frac, double need) {
    if (frac > 0) return;
    // Distance below the plot area's bottom: -frac * plot height, then `need` pixels.
    const double total = -frac * (H - g.t - g.b) + need;
    if (total > g.b && H - g.t - total > kMinPlotSize) {
      MarginPush p;
      p.b = MarginPush::Side{0, total};
      fig.pushes.push_back(p);
    }
  };
  // plotly.js pads a legend's push by 12 pixels, less where a requested margin is smaller.
  const double legend_pad = std::max(0.0, std::min({12.0, g.l, g.r, g.t, g.b}));
  for (auto& lg : fig.legends) {
    if (!lg.show) continue;
    if (lg.orientation == "v" && lg.xanchor != "right" && lg.xanchor != "center")
      push_right(lg.x, lg.box.w + legend_pad);
    if (lg.orientation == "h" && lg.y < 0) push_bottom(lg.y, lg.box.h + legend_pad);
  }
  for (auto& t : fig.traces) {
    if (!t->visible) continue;
    if (ColorBarSpec* cb = t->colorbar(); cb && cb->show) {
      cb->label_width = 0;
      for (const auto& tk : cb->ticks) cb->label_width = std::max(cb->label_width, text_width(tk.text, cb->tickfont));
      // The bar's whole box: padding on both sides, the bar, the gap before the tick labels and
      // the widest label (as drawn: the bar starts 10 px right of its x, labels 3 px after it).
      const double pad = 10, label_gap = 3;
      double need = pad + cb->thickness + 2 * cb->outlinewidth + label_gap + cb->label_width + pad;
      if (!cb->title.empty()) {
        TextBlock tb = layout_text(cb->title, cb->title_font, cb->title_color);
        need = std::max(need, pad + tb.width + pad);
      }
      push_right(cb->x, need);
    }
  }
  solve_margins(fig);
}

bool fit_axis_margins(Figure& fig) {
  const Margins& g = fig.margin_given;
  // plotly.js pads each part's push by 12 pixels, less where a requested margin is smaller.
  const double pad = std::max(0.0, std::min({12.0, g.l, g.r, g.t, g.b}));
  const std::size_t fixed = fig.pushes.size();
  for (const auto& [id, ax] : fig.axes)
    if (ax->visible && !ax->phantom && ax->automargin.any()) fig.pushes.push_back(axis_push(fig, *ax, pad));
  if (fig.pushes.size() == fixed) return false;
  const Margins before = fig.margin;
  solve_margins(fig);
  fig.pushes.resize(fixed);
  return before.l != fig.margin.l || before.r != fig.margin.r || before.t != fig.margin.t || before.b != fig.margin.b;
}

}  // namespace tvx::render::detail
