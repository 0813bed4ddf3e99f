/*
 * Shows and edits the titles and legends of a figure's panels, and handles the layout options of a
 * combined plot. Panel edits start from a position in the model's `panels`, follow the annotation
 * index or legend name stored there, and write into the figure's layout. The combine options take
 * another path: panels_tab_view reads them from the combined plot, and collect_layout_options
 * builds a new options object from the state of the controls without touching any model. Legend
 * corners are passed around as indexes into panel_legend_positions().
 */
#include "workspace/plot_editor_panels_tab_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/i18n.h"
#include "figures/editor_markup.h"
#include "figures/figure_model_read.h"
#include "workspace/editor_kit_state.h"

namespace tvx::ped {

namespace {

using namespace read;

const FigureJson* annotation_at(const FigureModel& m, int i) {
  const J* list = get(m.fig(), "layout", "annotations");
  // The index is signed, so a negative one is refused before the cast, which would turn it into a
  // huge position.
  if (!is_list(list) || i < 0 || static_cast<std::size_t>(i) >= list->size()) return nullptr;
  const FigureJson& a = (*list)[static_cast<std::size_t>(i)];
  return a.is_object() ? &a : nullptr;
}

// The writable counterpart of annotation_at, with the same bounds and type checks.
FigureJson* annotation_mut(FigureModel& m, int i) {
  FigureJson& layout = m.layout();
  const auto it = layout.find("annotations");
  if (it == layout.end() || !it->is_array() || i < 0 || static_cast<std::size_t>(i) >= it->size()) return nullptr;
  FigureJson& a = (*it)[static_cast<std::size_t>(i)];
  return a.is_object() ? &a : nullptr;
}

std::string kind_label(const std::string& kind) {
  if (kind == "domain") return tr("ped_panel_kind_domain");
  if (kind == "polar") return tr("ped_panel_kind_polar");
  if (kind == "image") return tr("ped_panel_kind_image");
  // Any kind not named above gets the xy label.
  return tr("ped_panel_kind_xy");
}

bool panel_option_bool(const FigureJson& o, const char* key, bool fallback) {
  const J* v = get(o, key);
  // A value of the wrong type counts like a missing one and gives the fallback.
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}
int panel_option_int(const FigureJson& o, const char* key, int fallback) {
  const auto v = num(get(o, key));
  // The cast cuts towards zero, so 520.7 is shown as 520.
  return v ? static_cast<int>(*v) : fallback;
}

}  // namespace

const std::vector<PanelLegendPosition>& panel_legend_positions() {
  // The order is a contract with shown_legend_position, which returns these positions as the plain
  // numbers 0 to 3; reordering the rows means changing that method too. The two numbers in a row
  // are fractions of the panel's width and height, not of the figure's.
  static const std::vector<PanelLegendPosition> p{
      {"ped_pos_inside_top_right", 0.98, 0.98, "right", "top"},
      {"ped_pos_inside_top_left", 0.02, 0.98, "left", "top"},
      {"ped_pos_inside_bottom_right", 0.98, 0.02, "right", "bottom"},
      {"ped_pos_inside_bottom_left", 0.02, 0.02, "left", "bottom"},
  };
  return p;
}

bool panels_tab_applies(const FigureModel& m, const pcomb::CombinedPlot* combined) {
  return m.panels.size() > 1 || combined != nullptr;
}

std::size_t shown_legend_position(const FigureJson& legend) {
  if (!present(get(legend, "x")) || !present(get(legend, "y"))) return 0;
  const std::string xa = str(get(legend, "xanchor"));
  const std::string ya = str(get(legend, "yanchor"));
  if (xa == "right" && ya == "top") return 0;
  if (xa == "left" && ya == "top") return 1;
  // The two top corners are settled by now, so "right" with any other yanchor is bottom right. All
  // that remains falls to bottom left, for instance a centred legend or one without anchors.
  if (xa == "right") return 2;
  return 3;
}

PanelsTabView panels_tab_view(const FigureModel& m, const pcomb::CombinedPlot* combined) {
  PanelsTabView v;
  // `combined` is null for a figure that is not a combined one, and the options part of the view
  // then stays empty.
  if (combined) {
    const FigureJson& o = combined->options();
    CombinedLayoutView c;
    c.mode = combined->mode();
    c.columns = panel_option_int(o, "columns", 2);
    c.subplot_titles = panel_option_bool(o, "subplot_titles", true);
    c.share_x = panel_option_bool(o, "share_x", false);
    c.share_y = panel_option_bool(o, "share_y", false);
    c.cell_width = panel_option_int(o, "cell_width", 520);
    c.cell_height = panel_option_int(o, "cell_height", 420);
    const std::string palette = str(get(o, "palette"));
    // The view carries the palette's label, not its key; collect_layout_options finds the key
    // again from the label. An unknown key shows the default palette.
    c.palette_label = pcomb::palette_label(pcomb::is_palette(palette) ? palette : std::string(pcomb::DEFAULT_PALETTE));
    c.secondary_y = panel_option_bool(o, "secondary_y", false);
    c.keep_annotations = panel_option_bool(o, "keep_annotations", false);
    c.show_legend = panel_option_bool(o, "show_legend", true);
    v.combined = c;
  }
  if (m.panels.size() > 1) {
    for (std::size_t i = 0; i < m.panels.size(); ++i) {
      const Panel& p = m.panels[i];
      PanelRow r;
      r.panel = i;
      r.label = tr("ped_panel_n", {{"n", static_cast<std::int64_t>(p.index + 1)}});
      r.title_annotation = p.title_annotation;
      const FigureJson* a = p.title_annotation ? annotation_at(m, *p.title_annotation) : nullptr;
      // Without a usable annotation the row shows the kind of panel instead. The index is then
      // dropped from the row as well, so it does not point at an annotation that was not found.
      r.title = a ? entry_text(str(get(*a, "text"))) : kind_label(p.kind);
      if (!a) r.title_annotation.reset();
      r.legend = p.legend;
      if (p.legend) {
        const J* legend = get(m.fig(), "layout", *p.legend);
        r.legend_visible = !is_false(get(legend, "visible"));
        r.legend_position = legend ? shown_legend_position(*legend) : 0;
      }
      v.panels.push_back(std::move(r));
    }
  }
  // The first panel with a title annotation decides the size shown for all. This runs outside the
  // test for several panels, so a figure with a single titled panel gets a size too.
  for (const Panel& p : m.panels)
    if (p.title_annotation) {
      const FigureJson* a = annotation_at(m, *p.title_annotation);
      v.title_size = a ? num(get(*a, "font", "size")).value_or(14) : 14;
      break;
    }
  return v;
}

TabChange set_panel_title(FigureModel& m, std::size_t panel, std::string_view typed) {
  if (panel >= m.panels.size() || !m.panels[panel].title_annotation) return TabChange::none;
  FigureJson* a = annotation_mut(m, *m.panels[panel].title_annotation);
  if (!a) return TabChange::none;
  (*a)["text"] = committed_text(typed);
  return TabChange::plain;
}

TabChange set_panel_legend_visible(FigureModel& m, std::size_t panel, bool visible) {
  if (panel >= m.panels.size() || !m.panels[panel].legend) return TabChange::none;
  m.legend_dict(*m.panels[panel].legend)["visible"] = visible;
  return TabChange::plain;
}

TabChange place_panel_legend(FigureModel& m, std::size_t panel, std::size_t position) {
  const auto& positions = panel_legend_positions();
  if (panel >= m.panels.size() || !m.panels[panel].legend || position >= positions.size()) return TabChange::none;
  // The domain holds the panel's edges. For a panel with x from 0.5 to 1 and y from 0 to 0.5, top
  // right gives x = 0.5 + 0.5 * 0.98 = 0.99 and y = 0.5 * 0.98 = 0.49.
  const auto [x0, x1, y0, y1] = m.panels[panel].domain;
  const PanelLegendPosition& p = positions[position];
  FigureJson& legend = m.legend_dict(*m.panels[panel].legend);
  legend["x"] = x0 + (x1 - x0) * p.fx;
  legend["y"] = y0 + (y1 - y0) * p.fy;
  // The anchors say which corner of the legend sits on the point, so it extends inwards from the
  // panel's corner. They are also what shown_legend_position reads to recognise the choice.
  legend["xanchor"] = p.xanchor;
  legend["yanchor"] = p.yanchor;
  return TabChange::plain;
}

TabChange set_panel_title_size(FigureModel& m, std::optional<double> size) {
  bool any = false;
  for (const Panel& p : m.panels) {
    if (!p.title_annotation) continue;
    FigureJson* a = annotation_mut(m, *p.title_annotation);
    // A panel whose annotation cannot be found is passed over and the others still get the size;
    // the result is none only if nothing was written.
    if (!a) continue;
    ensure_map(*a, "font")["size"] = size ? FigureJson(*size) : FigureJson(nullptr);
    any = true;
  }
  return any ? TabChange::plain : TabChange::none;
}

FigureJson collect_layout_options(std::string_view mode, const CombinedLayoutInput& in) {
  FigureJson o = FigureJson::object();
  // Cell sizes are held to what the grid can lay out; the column count goes as typed (the grid
  // takes at most one column per figure).
  const auto number = [&](const char* key, std::optional<std::pair<double, double>> range = {}) {
    // A control that is missing, or a text that cannot be read, leaves the key out of the options
    // instead of writing a default.
    const auto it = in.numbers.find(key);
    if (it == in.numbers.end()) return;
    const auto v = read_decimal(it->second);
    if (!v) return;
    // Cut first, then clamped: a cell width of "150.9" becomes 150 and then 200, and "520.7"
    // becomes 520. Columns pass no range, so "3.8" simply becomes 3.
    double whole = std::trunc(*v);
    if (range) whole = std::clamp(whole, range->first, range->second);
    o[key] = static_cast<std::int64_t>(whole);
  };
  const auto check = [&](const char* key) {
    if (const auto it = in.checks.find(key); it != in.checks.end()) o[key] = it->second;
  };
  if (mode == "grid") {
    number("columns");
    check("subplot_titles");
    check("share_x");
    check("share_y");
    number("cell_width", std::pair{200.0, 2000.0});
    number("cell_height", std::pair{200.0, 2000.0});
  } else if (mode == "overlay") {
    // The control supplies a label, so the keys are searched for the one with that label; a label
    // that matches none writes no palette.
    if (in.palette_label)
      for (const auto& key : pcomb::palette_keys())
        if (pcomb::palette_label(key) == *in.palette_label) o["palette"] = key;
    check("secondary_y");
    check("keep_annotations");
  }
  // Outside the branches, because this option is collected whatever the mode is.
  check("show_legend");
  return o;
}

}  // namespace tvx::ped
