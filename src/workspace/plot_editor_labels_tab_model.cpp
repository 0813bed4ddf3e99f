/*
 * Collects data labels, error bars, annotations and shapes into one view, and applies the edits
 * made to them. The model's own lists say which traces and layout items take part; their current
 * values are mostly read from the figure's JSON. Data label and error bar colours are written
 * through methods of the model, while annotation and shape edits look up their item with
 * layout_item and change it in place. An index that leads to no map gives TabChange::none. Colours
 * are split by parse_color into hex and alpha and joined again by make_color.
 */
#include "workspace/plot_editor_labels_tab_model.h"

#include <algorithm>
#include <cctype>

#include "core/i18n.h"
#include "figures/editor_colors.h"
#include "figures/editor_markup.h"
#include "figures/figure_model_read.h"

namespace tvx::ped {

namespace {

using namespace read;

// The layout list `key`'s element i when it is a map, else null.
FigureJson* layout_item(FigureModel& m, const char* key, std::size_t i) {
  FigureJson& layout = m.layout();
  const auto it = layout.find(key);
  // The order matters: each test makes the next one valid, from the key's existence to the list
  // type, the bounds and the element's type.
  if (it == layout.end() || !it->is_array() || i >= it->size() || !(*it)[i].is_object()) return nullptr;
  return &(*it)[i];
}

// The same lookup for a const model, used while the view is built.
const FigureJson* layout_item(const FigureModel& m, const char* key, std::size_t i) {
  const J* list = get(m.fig(), "layout", key);
  if (!is_list(list) || i >= list->size() || !(*list)[i].is_object()) return nullptr;
  return &(*list)[i];
}

FigureJson label_value_or_null(std::optional<double> v) { return v ? FigureJson(*v) : FigureJson(nullptr); }

}  // namespace

const std::vector<std::string>& shape_dashes() {
  static const std::vector<std::string> v{"solid", "dot", "dash", "longdash", "dashdot"};
  return v;
}

std::optional<int> template_decimals(std::string_view t) {
  // Four characters are needed for a match, and `i + 3 < size` also holds off short texts without
  // an unsigned underflow. In "%{y:.2f}" the match starts at index 3 and gives 2; ":.12f" gives
  // none, because a second digit follows the first.
  for (std::size_t i = 0; i + 3 < t.size(); ++i) {
    if (t[i] != ':' || t[i + 1] != '.') continue;
    const char d = t[i + 2];
    const char after = t[i + 3];
    // The cast is required: std::isdigit has undefined behaviour for negative char values, which
    // bytes of non-ASCII text can be.
    if (std::isdigit(static_cast<unsigned char>(d)) && (after == 'f' || after == '%')) return d - '0';
  }
  return std::nullopt;
}

bool labels_tab_applies(const FigureModel& m) {
  return !m.data_label_traces.empty() || !m.annotations.empty() || !m.shapes.empty() || m.error_bars.has_value();
}

LabelsTabView labels_tab_view(const FigureModel& m) {
  LabelsTabView v;
  if (!m.data_label_traces.empty()) {
    // The first labelled trace stands for all of them: position, decimals, size and colour are
    // read from it alone.
    const FigureJson& first = m.trace(m.data_label_traces.front());
    const std::string type = trace_type(first);
    DataLabelsView d;
    d.shown = m.data_labels_shown();
    // Only bars get a position, and a value other than "inside" or "outside" shows as "auto". For
    // other trace types it stays empty.
    if (type == "bar") {
      const std::string pos = str(get(first, "textposition"));
      d.position = pos == "inside" || pos == "outside" ? pos : "auto";
    }
    // A pie is offered decimals even when the model does not report its labels as numeric.
    d.decimals_offered = m.data_labels_numeric() || type == "pie";
    d.decimals = template_decimals(str(get(first, "texttemplate")));
    d.size = num(get(first, "textfont", "size")).value_or(12);
    if (const J* c = get(first, "textfont", "color"); is_str(c)) d.color = c->get<std::string>();
    v.labels = d;
  }
  // The list must not be empty, since front() is taken from it below.
  if (m.error_bars && !m.error_bars->trace_indices.empty()) {
    const FigureJson& t = m.trace(m.error_bars->trace_indices.front());
    const J* e = get(t, "error_y");
    ErrorBarsView eb;
    eb.visible = !is_false(get(e, "visible"));
    eb.thickness = num(get(e, "thickness")).value_or(2);
    eb.width = num(get(e, "width")).value_or(4);
    const J* c = get(e, "color");
    // A missing colour, or one that is no string, is shown as black. Hex and alpha are kept apart
    // because the edit replaces only the hex part.
    const PlainColor pc = parse_color(is_str(c) ? c->get<std::string>() : std::string("#000000"));
    eb.color = pc.hex;
    eb.alpha = pc.alpha;
    eb.can_recompute = m.error_bars->can_recompute;
    v.error_bars = eb;
  }
  for (const AnnotationRef& a : m.annotations) {
    // The item may be null. The row is still added then, as visible and with size 12; its text
    // comes from the model's reference, not from this map.
    const FigureJson* an = layout_item(m, "annotations", static_cast<std::size_t>(a.index));
    AnnotationRow r;
    r.index = static_cast<std::size_t>(a.index);
    r.visible = !(an && is_false(get(*an, "visible")));
    if (a.panel) r.panel_label = tr("ped_panel_n", {{"n", static_cast<std::int64_t>(*a.panel + 1)}}) + ": ";
    r.text = entry_text(a.text);
    r.size = an ? num(get(*an, "font", "size")).value_or(12) : 12;
    v.annotations.push_back(std::move(r));
  }
  for (const ShapeRef& s : m.shapes) {
    const FigureJson* sh = layout_item(m, "shapes", static_cast<std::size_t>(s.index));
    ShapeRow r;
    r.index = static_cast<std::size_t>(s.index);
    r.description = s.description;
    // Without a map in the layout the row keeps the defaults of ShapeRow and only its index and
    // description are filled.
    if (sh) {
      r.visible = !is_false(get(*sh, "visible"));
      const J* line = get(*sh, "line", "color");
      const J* fill = get(*sh, "fillcolor");
      // The outline colour goes first, then the fill, then black, so a shape that has only a fill
      // still shows its own colour.
      const PlainColor pc = parse_color(is_str(line)   ? line->get<std::string>()
                                        : is_str(fill) ? fill->get<std::string>()
                                                       : std::string("#000000"));
      r.color = pc.hex;
      r.alpha = pc.alpha;
      r.width = num(get(*sh, "line", "width")).value_or(1);
      if (const J* d = get(*sh, "line", "dash"); is_str(d)) r.dash = d->get<std::string>();
    }
    v.shapes.push_back(std::move(r));
  }
  return v;
}

TabChange apply_label_color(FigureModel& m, const std::string& hex) {
  const PlainColor pc = parse_color(hex);
  // Checked before the model is touched, so a text that is no colour leaves the labels unchanged.
  if (!pc.hex) return TabChange::none;
  m.set_data_label_font(std::nullopt, *pc.hex);
  return TabChange::plain;
}

TabChange apply_error_bar_color(FigureModel& m, const std::string& hex) {
  if (!m.error_bars || m.error_bars->trace_indices.empty()) return TabChange::none;
  const J* c = get(m.trace(m.error_bars->trace_indices.front()), "error_y", "color");
  // The alpha is taken from the colour of the first trace with error bars. If that colour has
  // alpha 0.5 and "#0000ff" is picked, the result is blue with alpha 0.5.
  const double alpha = parse_color(is_str(c) ? c->get<std::string>() : std::string("#000000")).alpha;
  const auto text = make_color(parse_color(hex).hex, alpha);
  if (!text) return TabChange::none;
  m.set_error_bars(std::nullopt, std::nullopt, std::nullopt, *text);
  return TabChange::plain;
}

TabChange set_annotation_visible(FigureModel& m, std::size_t i, bool visible) {
  FigureJson* a = layout_item(m, "annotations", i);
  if (!a) return TabChange::none;
  (*a)["visible"] = visible;
  return TabChange::plain;
}

TabChange set_annotation_text(FigureModel& m, std::size_t i, std::string_view typed) {
  FigureJson* a = layout_item(m, "annotations", i);
  if (!a) return TabChange::none;
  (*a)["text"] = committed_text(typed);
  return TabChange::plain;
}

TabChange set_annotation_size(FigureModel& m, std::size_t i, std::optional<double> size) {
  FigureJson* a = layout_item(m, "annotations", i);
  if (!a) return TabChange::none;
  ensure_map(*a, "font")["size"] = label_value_or_null(size);
  return TabChange::plain;
}

TabChange set_shape_visible(FigureModel& m, std::size_t i, bool visible) {
  FigureJson* s = layout_item(m, "shapes", i);
  if (!s) return TabChange::none;
  (*s)["visible"] = visible;
  return TabChange::plain;
}

TabChange set_shape_color(FigureModel& m, std::size_t i, const std::string& hex, double alpha) {
  FigureJson* s = layout_item(m, "shapes", i);
  const auto outline = make_color(parse_color(hex).hex, alpha);
  // Both the item and the new colour are checked before the first write, so a refused edit leaves
  // outline and fill as they were.
  if (!s || !outline) return TabChange::none;
  ensure_map(*s, "line")["color"] = *outline;
  // A shape without a fill does not gain one here.
  if (const J* fill = get(*s, "fillcolor"); present(fill)) {
    const double f = parse_color(is_str(fill) ? fill->get<std::string>() : std::string()).alpha;
    // With a new alpha of 0.8, a fill at 0.2 stays at 0.2 and an opaque fill drops to 0.3; with a
    // new alpha of 0.1 both end at 0.1.
    const double fill_alpha = std::min(alpha, f < 1 ? f : 0.3);
    (*s)["fillcolor"] = *make_color(parse_color(hex).hex, fill_alpha);
  }
  return TabChange::plain;
}

TabChange set_shape_width(FigureModel& m, std::size_t i, std::optional<double> width) {
  FigureJson* s = layout_item(m, "shapes", i);
  if (!s) return TabChange::none;
  ensure_map(*s, "line")["width"] = label_value_or_null(width);
  return TabChange::plain;
}

TabChange set_shape_dash(FigureModel& m, std::size_t i, const std::string& dash) {
  FigureJson* s = layout_item(m, "shapes", i);
  if (!s) return TabChange::none;
  // The name is written as passed; the names to choose from are in shape_dashes().
  ensure_map(*s, "line")["dash"] = dash;
  return TabChange::plain;
}

}  // namespace tvx::ped
