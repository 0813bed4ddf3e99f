// Legends: which ones show, their entries in order, and their measured boxes.
#include <algorithm>
#include <cmath>
#include <map>

#include "render/figure.h"
#include "render/paint_parts.h"
#include "render/resolve_stages.h"

namespace tvx::render::detail {
namespace {

void measure_legend(Legend& lg, const Figure& fig) {
  lg.blocks.clear();
  for (const auto& it : lg.items)
    lg.blocks.push_back(it.group_title ? layout_text(it.text, it.font, it.font_color)
                                       : layout_text(it.text, lg.font, lg.font_color));
  const bool grouped = lg.traceorder.find("grouped") != std::string::npos;
  // Legend titles break at newlines: the figures word-wrap long variable names there.
  lg.title_block = layout_text(lg.title, lg.title_font, lg.title_color, true);
  const double bw = lg.borderwidth;
  const double item_h_min = 16;  // plotly.js: at least the symbol's height
  lg.positions.clear();
  lg.heights.clear();
  const double text_gap = 40, item_gap = 5;
  if (lg.orientation == "v") {
    // As plotly.js measures a vertical legend: the entries' column starts 5 px below the title
    // (a line of its font per line) and ends 5 px above the border; the widest entry text has
    // 40 px before it (the symbol between gaps of 5) and 5 px after it, a group title 10 px in
    // all; a title has 2 px either side. Both sizes are rounded up to whole pixels.
    const double title_lines = lg.title.empty() ? 0 : lg.title_block.height();
    const double symbol_w = 30, text_x = symbol_w + 2 * item_gap;
    double y = bw + item_gap + title_lines;
    double text_w = 0;
    for (std::size_t i = 0; i < lg.blocks.size(); ++i) {
      const auto& b = lg.blocks[i];
      // Groups of a grouped legend stand apart by the group gap.
      if (grouped && i > 0 && lg.items[i].group != lg.items[i - 1].group) y += lg.tracegroupgap;
      const double h = std::max(item_h_min, b.height()) + 3;
      lg.positions.emplace_back(bw, y);
      lg.heights.push_back(h);
      y += h;
      text_w = std::max(text_w, lg.items[i].group_title ? b.width - symbol_w : b.width);
    }
    const double title_pad = 2;
    lg.box.w = std::ceil(std::max(text_x + text_w + item_gap + 2 * bw,
                                  lg.title.empty() ? 0 : lg.title_block.width + 2 * (bw + title_pad)));
    lg.box.h = std::ceil(std::max(y + item_gap + bw, title_lines + 2 * (bw + item_gap)));
  } else {
    const double maxw = lg.max_width > 0 ? lg.max_width : fig.width - fig.margin.l - fig.margin.r;
    double x = bw + item_gap, y = bw + item_gap / 2, row_h = 0, total_w = 0;
    const bool title_above = !lg.title.empty() && lg.title_side == "top";
    if (title_above) {
      // The title's lines, 2 px from the border, then the rows of entries.
      y += 2 + lg.title_block.height();
      total_w = lg.title_block.width + 2 * (bw + 2);
    } else if (!lg.title.empty()) {
      x += lg.title_block.width + item_gap * 2;
    }
    for (const auto& b : lg.blocks) {
      const double w = text_gap + b.width + item_gap * 2;
      const double h = std::max(item_h_min, b.height()) + 3;
      if (x + w > maxw && x > bw + item_gap) {
        y += row_h;
        x = bw + item_gap;
        row_h = 0;
      }
      lg.positions.emplace_back(x, y);
      lg.heights.push_back(h);
      x += w;
      row_h = std::max(row_h, h);
      total_w = std::max(total_w, x);
    }
    lg.box.w = total_w + bw;
    lg.box.h = y + row_h + item_gap / 2 + bw;
  }
}

// The least plot area height a legend moved to the picture's foot leaves; below it the legend is
// left out instead.
constexpr double kLeastPlotHeightBesideLegend = 64;

bool inside_picture(const Rect& r, const Figure& fig) {
  constexpr double slack = 0.5;  // rounding of the measured sizes
  return r.x >= -slack && r.y >= -slack && r.right() <= fig.width + slack && r.bottom() <= fig.height + slack;
}

}  // namespace

void keep_legends_inside(Figure& fig) {
  const double given_bottom = fig.margin_given.b;
  std::vector<Legend*> moved;
  double foot = 0;  // the height the moved legends take at the picture's foot
  for (auto& lg : fig.legends) {
    if (!lg.show || inside_picture(legend_box(fig, lg), fig)) continue;
    // In rows across the whole picture, centred at its foot below the axis labels, stacked under
    // one another when there are several: the bottom margin grows by their height.
    lg.orientation = "h";
    lg.title_side = "top";
    // A legend of stacked traces reads upwards only while vertical (as plotly.js orders it): in a
    // row it reads in trace order again.
    if (lg.traceorder == "reversed" && !lg.spec.has("traceorder")) {
      std::reverse(lg.items.begin(), lg.items.end());
      lg.traceorder = "normal";
    }
    lg.xref = lg.yref = "container";
    lg.x = 0.5;
    lg.xanchor = "center";
    lg.x_given = lg.y_given = true;
    lg.max_width = fig.width;
    measure_legend(lg, fig);
    lg.y = foot / fig.height;
    lg.yanchor = "bottom";
    foot += lg.box.h;
    moved.push_back(&lg);
  }
  if (moved.empty()) return;
  fig.margin_given.b = given_bottom + foot;
  set_margins(fig);
  // A legend wider than the picture (an entry longer than its width) or one that leaves too
  // little of the plot area is left out: a picture this small shows its data first.
  bool dropped = false;
  for (Legend* lg : moved)
    if (!inside_picture(legend_box(fig, *lg), fig) || fig.plot.h < kLeastPlotHeightBesideLegend) {
      lg->show = false;
      dropped = true;
    }
  if (!dropped) return;
  foot = 0;
  for (Legend* lg : moved) {
    if (!lg->show) continue;
    lg->y = foot / fig.height;
    foot += lg->box.h;
  }
  fig.margin_given.b = given_bottom + foot;
  set_margins(fig);
}

void resolve_legends(Figure& fig) {
  std::map<std::string, int> legend_index;
  auto legend_for = [&](const std::string& id) -> Legend& {
    auto it = legend_index.find(id);
    if (it != legend_index.end()) return fig.legends[static_cast<std::size_t>(it->second)];
    Legend lg;
    lg.id = id;
    lg.spec = fig.layout.obj(id);
    legend_index[id] = static_cast<int>(fig.legends.size());
    fig.legends.push_back(lg);
    return fig.legends.back();
  };
  legend_for("legend");
  std::map<std::string, int> counts;
  std::map<std::string, bool> really, has_groups, stacked;
  for (auto& t : fig.traces) {
    if (!t->visible) continue;
    const std::string fill = t->spec.str("fill", "");
    // Histograms are bars to plotly.js: stacked ones read upwards too.
    const bool bars = t->type == "bar" || t->type == "histogram";
    // As plotly.js, a legend reads upwards where it lists stacked bars or filled stacks: another
    // legend (a pie's beside stacked bars in a grid) keeps its order.
    if ((bars && fig.barmode == "stack") || fill == "tonexty" || fill == "tonextx") stacked[t->legend] = true;
    if (!t->legendgroup.empty()) has_groups[t->legend] = true;
    // plotly.js counts the traces that would have an entry by default, also those whose entry is
    // turned off, towards the two that show a legend: a mean over many unlisted lines is listed.
    if (!t->showlegend && !t->default_showlegend()) continue;
    counts[t->legend]++;
    if (!t->showlegend) continue;
    legend_for(t->legend);
    really[t->legend] = true;
    if (t->pie_like() || (t->showlegend_given && t->showlegend)) counts[t->legend]++;
  }
  const bool show_all = fig.layout.flag("showlegend", true);
  const bool show_given = fig.layout.has("showlegend");
  for (auto& lg : fig.legends) {
    const Obj& o = lg.spec;
    const int need = lg.id == "legend" ? 1 : 0;
    lg.show = show_given ? show_all && really[lg.id] : (really[lg.id] && counts[lg.id] > need);
    if (lg.id != "legend" && show_given && !show_all) lg.show = false;
    lg.orientation = o.choice("orientation", "v", {"v", "h"});
    lg.x_given = o.has("x");
    lg.y_given = o.has("y");
    lg.x = o.num("x", lg.orientation == "v" ? 1.02 : 0);
    lg.y = o.num("y", lg.orientation == "v" ? 1 : -0.1);
    lg.xanchor = o.choice("xanchor", "auto", {"auto", "left", "center", "right"});
    lg.yanchor = o.choice("yanchor", "auto", {"auto", "top", "middle", "bottom"});
    lg.xref = o.choice("xref", "paper", {"paper", "container"});
    lg.yref = o.choice("yref", "paper", {"paper", "container"});
    lg.font_color = fig.font_color;
    lg.font = o.font("font", fig.font, lg.font_color);
    lg.bgcolor = o.color("bgcolor", fig.paper_bg);
    lg.bordercolor = o.color("bordercolor", *parse_color("#444"));
    lg.borderwidth = o.num("borderwidth", 0);
    // As plotly.js: a legend with legend groups lists them grouped; stacked traces read upwards.
    const bool reversed = stacked[lg.id] && lg.orientation == "v";
    const std::string order_dflt =
        has_groups[lg.id] ? (reversed ? "reversed+grouped" : "grouped") : (reversed ? "reversed" : "normal");
    lg.traceorder = o.str("traceorder", order_dflt);
    lg.tracegroupgap = o.num("tracegroupgap", 10);
    lg.title = o.title_text("title");
    lg.title_color = lg.font_color;
    // plotly.js sets legend titles a size up from the entries: round(1.2 * size).
    FontSpec title_dflt = lg.font;
    title_dflt.size = std::round(lg.font.size * 1.2);
    lg.title_font = o.title_obj("title").font("font", title_dflt, lg.title_color);
    const std::string side = o.title_obj("title").choice("side", lg.orientation == "v" ? "top" : "left",
                                                         {"top", "left", "top left", "top center", "top right",
                                                          "bottom", "bottom left", "bottom center", "bottom right"});
    lg.title_side = side.rfind("top", 0) == 0 ? "top" : "left";
    std::vector<LegendItem> items;
    for (auto& t : fig.traces)
      if (t->visible && t->showlegend && t->legend == lg.id) t->legend_items(fig, items);
    std::stable_sort(items.begin(), items.end(),
                     [](const LegendItem& a, const LegendItem& b) { return a.rank < b.rank; });
    if (lg.traceorder.find("reversed") != std::string::npos) std::reverse(items.begin(), items.end());
    if (lg.traceorder.find("grouped") != std::string::npos) {
      std::vector<LegendItem> grouped;
      std::vector<std::string> order;
      for (auto& it : items)
        if (std::find(order.begin(), order.end(), it.group) == order.end()) order.push_back(it.group);
      for (auto& g : order)
        for (auto& it : items)
          if (it.group == g) grouped.push_back(it);
      items = grouped;
      // A group whose traces name a group title gets it as a header line.
      std::vector<LegendItem> titled;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const bool first = i == 0 || items[i].group != items[i - 1].group;
        if (first && !items[i].group.empty()) {
          for (auto& t : fig.traces) {
            if (t->legend != lg.id || t->legendgroup != items[i].group) continue;
            const std::string text = t->legendgrouptitle.label("text", "");
            if (text.empty()) continue;
            LegendItem head;
            head.text = text;
            head.group = items[i].group;
            head.group_title = true;
            FontSpec dflt = fig.font;
            dflt.size = std::round(fig.font.size * 1.1);
            head.font_color = fig.font_color;
            head.font = t->legendgrouptitle.font("font", dflt, head.font_color);
            titled.push_back(std::move(head));
            break;
          }
        }
        titled.push_back(items[i]);
      }
      items = std::move(titled);
    }
    lg.items = std::move(items);
    if (lg.items.empty()) lg.show = false;
    if (lg.show) measure_legend(lg, fig);
  }
}

}  // namespace tvx::render::detail
