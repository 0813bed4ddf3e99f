/*
 * Reads and edits the legends of a figure: visibility, title, font sizes, place and the titles of
 * legend groups. A legend is addressed by its name, which is also its key in the layout, so the
 * readers start from legend_of and the writers from the model's legend_dict. Places are exchanged
 * as indexes into one fixed list. Group titles live on the traces instead, and a hidden one is
 * kept in the trace's stash so that it can come back.
 */
#include "workspace/ped_legend.h"

#include <cmath>

#include "core/i18n.h"
#include "figures/editor_markup.h"
#include "figures/figure_model_read.h"

namespace tvx::ped::legend {
namespace {

using J = FigureJson;

bool number(const J* v) { return v && v->is_number() && !v->is_boolean(); }

const J* layout_of(const FigureModel& m) { return read::get(&m.fig(), "layout"); }
const J* legend_of(const FigureModel& m, const std::string& name) { return read::get(layout_of(m), name.c_str()); }

std::string text_of(const J* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }

}  // namespace

// The index is what recognised_position returns and set_position takes, so the order matters.
// Entry 0 is also the answer when no place fits.
const std::vector<Position>& positions() {
  static const std::vector<Position> p{
      {"ped_pos_outside_right_top", 1.02, 1.0, "left", "top", "v"},
      {"ped_pos_outside_right_middle", 1.02, 0.5, "left", "middle", "v"},
      {"ped_pos_outside_right_bottom", 1.02, 0.0, "left", "bottom", "v"},
      {"ped_pos_inside_top_right", 0.98, 0.98, "right", "top", "v"},
      {"ped_pos_inside_top_left", 0.02, 0.98, "left", "top", "v"},
      {"ped_pos_inside_bottom_right", 0.98, 0.02, "right", "bottom", "v"},
      {"ped_pos_inside_bottom_left", 0.02, 0.02, "left", "bottom", "v"},
      {"ped_pos_below", 0.5, -0.18, "center", "top", "h"},
      {"ped_pos_above", 0.5, 1.02, "center", "bottom", "h"},
  };
  return p;
}

std::string edited_legend(const FigureModel& model, const std::string& current) {
  for (const auto& l : model.legends)
    if (l == current) return current;
  // A model without legends still gives the name "legend", so callers have a key to work with.
  return model.legends.empty() ? std::string("legend") : model.legends.front();
}

std::vector<std::string> legend_labels(const FigureModel& model) {
  std::vector<std::string> out;
  for (const auto& name : model.legends) {
    std::optional<std::string> label;
    for (const auto& p : model.panels)
      if (p.legend && *p.legend == name) {
        const std::string d = model.panel_display_name(p.index);
        label = d.empty() ? tr("ped_legend_main") : d;
        break;
      }
    if (!label) label = name == "legend" ? tr("ped_legend_main") : name;
    out.push_back(*label);
  }
  return out;
}

// A legend counts as shown unless a switch is explicitly false; a missing or non-boolean value
// does not hide it. The layout-wide showlegend is consulted for the main legend alone.
bool shown(const FigureModel& model, const std::string& name) {
  const J* visible = read::get(legend_of(model, name), "visible");
  if (visible && visible->is_boolean() && !visible->get<bool>()) return false;
  if (name == "legend") {
    const J* show = read::get(layout_of(model), "showlegend");
    if (show && show->is_boolean() && !show->get<bool>()) return false;
  }
  return true;
}

void set_shown(FigureModel& model, const std::string& name, bool on) {
  // The legend's own flag is written for any name, but showlegend changes only with the main one.
  // Hiding "legend" beside "legend2" leaves showlegend true, and the main legend's own flag hides
  // it; with no other legend, both become false.
  model.legend_dict(name)["visible"] = on;
  if (name != "legend") return;
  bool others = false;
  for (const auto& l : model.legends) others = others || l != "legend";
  // Panel legends of a grid stay visible while the main one is hidden.
  model.layout()["showlegend"] = on || others;
}

std::string title_text(const FigureModel& model, const std::string& name) {
  const J* t = read::get(legend_of(model, name), "title");
  // The title may be a map with a text or a plain string, and both forms are read.
  if (t && t->is_object()) return entry_text(text_of(read::get(t, "text")));
  return entry_text(text_of(t));
}

void set_title_text(FigureModel& model, const std::string& name, const std::string& typed) {
  J& t = model.legend_dict(name)["title"];
  // A plain-string title gives way to a map, while an existing map keeps its other keys, such as
  // the font.
  if (!t.is_object()) t = J::object();
  t["text"] = committed_text(typed);
}

// Falls back straight to 12, without trying the layout font as item_size does.
double title_size(const FigureModel& model, const std::string& name) {
  const J* size = read::get(read::get(read::get(legend_of(model, name), "title"), "font"), "size");
  return number(size) ? size->get<double>() : 12;
}

double item_size(const FigureModel& model, const std::string& name) {
  const J* own = read::get(read::get(legend_of(model, name), "font"), "size");
  // The legend's own size wins, then the layout's base font size, then 12.
  if (number(own)) return own->get<double>();
  const J* base = read::get(read::get(layout_of(model), "font"), "size");
  return number(base) ? base->get<double>() : 12;
}

void set_path(FigureModel& model, const std::string& name, const std::vector<std::string>& path,
              std::optional<FigureJson> value) {
  if (path.empty()) return;
  J* at = &model.legend_dict(name);
  // Stops before the last key, which is written after the loop. For the path font, size it enters
  // or creates the font map and sets size there; a value on the way that is not a map is replaced.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    J& next = (*at)[path[i]];
    if (!next.is_object()) next = J::object();
    at = &next;
  }
  (*at)[path.back()] = value ? *value : J(nullptr);
}

std::size_t recognised_position(const FigureModel& model, const std::string& name) {
  const J* legend = legend_of(model, name);
  const J* x = read::get(legend, "x");
  const J* y = read::get(legend, "y");
  if (!number(x) || !number(y)) return 0;
  const double lx = x->get<double>(), ly = y->get<double>();
  const bool horizontal = text_of(read::get(legend, "orientation")) == "h";
  const std::string xa = text_of(read::get(legend, "xanchor")), ya = text_of(read::get(legend, "yanchor"));
  const auto& all = positions();
  std::optional<std::size_t> best;
  double best_distance = 0;
  bool best_anchors = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& p = all[i];
    // The entries below and above need a horizontal legend, but a horizontal legend may still
    // match the vertical entries.
    if (std::string(p.orientation) == "h" && !horizontal) continue;
    const double dx = std::fabs(lx - p.x), dy = std::fabs(ly - p.y);
    // The small slack lets an offset of exactly 0.05 pass despite floating-point error.
    if (dx > 0.05 + 1e-9 || dy > 0.05 + 1e-9) continue;
    const double d = std::hypot(dx, dy);
    const bool anchors = xa == p.xanchor && ya == p.yanchor;
    // Distances within 1e-12 count as equal, and then matching anchors win over an earlier entry
    // without them. At x 1.0, y 0.99, outside right top and inside top right are equally far;
    // right and top anchors select the inside one. If anchors do not settle it, the earlier entry
    // stays.
    if (!best || d < best_distance - 1e-12 || (std::fabs(d - best_distance) <= 1e-12 && anchors && !best_anchors)) {
      best = i;
      best_distance = d;
      best_anchors = anchors;
    }
  }
  return best.value_or(0);
}

void set_position(FigureModel& model, const std::string& name, std::size_t index) {
  const auto& all = positions();
  if (index >= all.size()) return;
  const auto& p = all[index];
  J& l = model.legend_dict(name);
  l["x"] = p.x;
  l["y"] = p.y;
  l["xanchor"] = p.xanchor;
  l["yanchor"] = p.yanchor;
  l["orientation"] = p.orientation;
  // The coordinates in the list are fractions of the plotting area, which is what paper refers to;
  // 1.02 lies just right of it.
  l["xref"] = "paper";
  l["yref"] = "paper";
}

bool has_group_titles(const FigureModel& model) {
  for (const auto& g : model.series) {
    // main() needs a trace to return, so empty series are skipped first.
    if (g.traces.empty()) continue;
    if (read::get(&model.trace(g.main().index), "legendgrouptitle")) return true;
  }
  return false;
}

bool group_titles_shown(const FigureModel& model) {
  for (const auto& g : model.series) {
    if (g.traces.empty()) continue;
    const J* t = read::get(&model.trace(g.main().index), "legendgrouptitle");
    // Hidden titles keep their map with an empty text, so has_group_titles stays true while this
    // turns false.
    if (t && t->is_object() && !text_of(read::get(t, "text")).empty()) return true;
  }
  return false;
}

void set_group_titles(FigureModel& model, bool on) {
  J& data = model.data();
  for (const auto& g : model.series)
    for (const auto& ref : g.traces) {
      if (ref.index < 0 || ref.index >= static_cast<int>(data.size())) continue;
      J& trace = data[static_cast<std::size_t>(ref.index)];
      if (!trace.is_object() || !trace.contains("legendgrouptitle") || !trace["legendgrouptitle"].is_object()) continue;
      // A copy, not a reference, because the text is still needed after stash() has moved the
      // trace's values.
      const std::string present = text_of(read::get(&trace["legendgrouptitle"], "text"));
      // The trace is an ordered map: making the bookkeeping map moves its other values, so every
      // reference into it is taken afresh afterwards.
      if (on) {
        // A stashed text wins, then the text already there, then the series name. The stash entry
        // is erased once used, so it cannot override a later title.
        std::string text = present.empty() ? g.name : present;
        J& saved = stash(trace);
        if (saved.contains("group_title")) {
          if (saved["group_title"].is_string()) text = saved["group_title"].get<std::string>();
          saved.erase("group_title");
        }
        trace["legendgrouptitle"]["text"] = text;
      } else if (!present.empty()) {
        // Reached only with a non-empty text, so hiding twice does not overwrite the saved title
        // with an empty one.
        stash(trace)["group_title"] = present;
        trace["legendgrouptitle"]["text"] = "";
      }
    }
}

}  // namespace tvx::ped::legend
