/*
 * Resolves a document into a figure, then copies its axes, legends, title and traces in turn into
 * plain summary structs that outlive it. Boxes and title positions come from the shared detail
 * helpers, not from arithmetic here. Afterwards callers look axes up by id and turn axis values
 * into pixels on the summary alone.
 */
#include "render/inspect.h"

#include "render/figure.h"
#include "render/paint_parts.h"
#include "render/trace_bar.h"
#include "render/trace_heatmap.h"

namespace tvx::render {

// The pointer refers into axes, so it lasts only as long as that vector is neither changed nor
// destroyed; an unknown id gives null.
const AxisSummary* FigureSummary::axis(const std::string& id) const {
  for (const auto& a : axes)
    if (a.id == id) return &a;
  return nullptr;
}

double FigureSummary::to_pixel(const std::string& axis_id, double v) const {
  const AxisSummary* a = axis(axis_id);
  if (!a) return NAN;
  const double f = (v - a->range0) / (a->range1 - a->range0);
  // The id's first letter picks the direction. Pixels count from the top, so other axes than x
  // flip the fraction: with range 0 to 10, offset 50 and length 200, the value 2.5 lands at 100 on
  // x but at 200 on y.
  return axis_id[0] == 'x' ? a->offset + f * a->length : a->offset + (1 - f) * a->length;
}

FigureSummary inspect(FigureRef doc, const RenderOptions& options) {
  auto fig = detail::resolve(doc, options);
  FigureSummary s;
  s.width = fig->width;
  s.height = fig->height;
  s.plot_x = fig->plot.x;
  s.plot_y = fig->plot.y;
  s.plot_w = fig->plot.w;
  s.plot_h = fig->plot.h;
  for (const auto& [id, ax] : fig->axes) {
    AxisSummary a;
    a.id = id;
    a.type = ax->type == detail::AxisType::log        ? "log"
             : ax->type == detail::AxisType::date     ? "date"
             : ax->type == detail::AxisType::category ? "category"
                                                      : "linear";
    a.range0 = ax->r0;
    a.range1 = ax->r1;
    for (const auto& t : ax->tick_list) {
      a.tick_values.push_back(t.v);
      a.tick_texts.push_back(t.text);
    }
    a.offset = ax->offset;
    a.length = ax->length;
    a.categories = ax->categories;
    // A hidden or untitled axis keeps the baseline at 0.
    if (ax->visible && !ax->title.empty())
      a.title_baseline = detail::axis_title_baseline(*ax, layout_text(ax->title, ax->title_font, ax->title_color));
    s.axes.push_back(std::move(a));
  }
  for (const auto& lg : fig->legends) {
    LegendSummary l;
    l.id = lg.id;
    l.shown = lg.show;
    for (const auto& it : lg.items) l.entries.push_back(it.text);
    const Rect box = detail::legend_box(*fig, lg);
    l.x = box.x;
    l.y = box.y;
    l.width = box.w;
    l.height = box.h;
    s.legends.push_back(std::move(l));
  }
  if (const std::optional<detail::PlacedTitle> t = detail::place_title(*fig)) {
    s.title.shown = true;
    for (const TextBlock* b : {&t->title, &t->subtitle})
      for (const auto& line : b->lines) {
        // A laid-out line can consist of several pieces; joining them in order gives one string
        // per line.
        std::string text;
        for (const auto& p : line.pieces) text += p.text;
        s.title.lines.push_back(std::move(text));
      }
    s.title.font_size = t->title.size;
    const Rect box = t->box();
    s.title.x = box.x;
    s.title.y = box.y;
    s.title.width = box.w;
    s.title.height = box.h;
  }
  for (const auto& t : fig->traces) {
    TraceSummary ts;
    ts.type = t->type;
    // Bin edges follow the position axis, which is y for horizontal bars.
    if (const auto* b = dynamic_cast<const detail::BarBase*>(t.get())) {
      ts.positions = b->pos;
      ts.values = b->val;
      (b->horizontal() ? ts.y_edges : ts.x_edges) = b->bin_edges;
    }
    if (const auto* h = dynamic_cast<const detail::Heatmap*>(t.get())) {
      ts.x_edges = h->xe;
      ts.y_edges = h->ye;
    }
    ts.levels = t->contour_levels();
    // A hidden trace reports no colour bar even if its spec asks for one.
    if (const detail::ColorBarSpec* cb = std::as_const(*t).colorbar(); t->visible && cb && cb->show) {
      ColorBarSummary& c = ts.colorbar;
      c.shown = true;
      c.gradient = cb->gradient;
      c.lo = cb->cmin;
      c.hi = cb->cmax;
      const Rect bar = detail::colorbar_rect(*fig, *cb);
      c.x = bar.x;
      c.y = bar.y;
      c.width = bar.w;
      c.height = bar.h;
      for (const auto& b : cb->bands) c.bands.push_back({b.lo, b.hi, color_hex(b.color)});
      // Lines of zero width are left out, while the trace's levels are still listed.
      if (cb->line_width > 0)
        for (const auto& l : cb->lines) {
          c.line_values.push_back(l.v);
          c.line_colors.push_back(color_hex(l.color));
        }
      for (const auto& tk : cb->ticks) {
        c.tick_values.push_back(tk.v);
        c.tick_texts.push_back(tk.text);
      }
    }
    s.traces.push_back(std::move(ts));
  }
  return s;
}

}  // namespace tvx::render
