/*
 * Turns the colour scales of a figure into blocks that can be shown, and writes single edits back
 * into the figure's JSON. A scale is addressed by its position in `colorscales`:
 * colorscale_tab_view puts that position into each block, and the setters take it back. Most
 * setters get their target map from holder_mut and return TabChange::none when it finds no map to
 * write into. The two cell text setters work on the trace itself instead, and set_cell_text keeps
 * the replaced template in the map that stash() returns for the trace.
 */
#include "workspace/plot_editor_colorscale_tab_model.h"

#include "core/i18n.h"
#include "figures/color_scales.h"
#include "figures/editor_markup.h"
#include "figures/figure_model_read.h"
#include "workspace/editor_kit_state.h"

namespace tvx::ped {

namespace {

using namespace read;

const ColorScaleRef* scale_ref(const FigureModel& m, std::size_t i) {
  return i < m.colorscales.size() ? &m.colorscales[i] : nullptr;
}

// The reading counterpart of holder_mut: it works on a const model and does not make a missing
// marker map, so building the view leaves the figure as it was.
const FigureJson* holder_of(const FigureModel& m, const ColorScaleRef& r) {
  const FigureJson& t = m.trace(r.trace_index);
  return r.location == "marker" ? get(t, "marker") : &t;
}

// The map the edits write into: the trace, or its marker map (made when missing).
FigureJson* holder_mut(FigureModel& m, std::size_t i) {
  const ColorScaleRef* r = scale_ref(m, i);
  // Tested before data() is indexed, since the setters assign keys and need a trace that is a JSON
  // object.
  if (!r || !m.trace_is_map(r->trace_index)) return nullptr;
  FigureJson& t = m.data()[static_cast<std::size_t>(r->trace_index)];
  return r->location == "marker" ? &ensure_map(t, "marker") : &t;
}

// The test is whether a number exists, not its value, so a limit of 0 still shows; anything that
// is no number gives an empty field.
std::string limit_text(const J* v) { return num(v) ? value_text(*v) : std::string(); }

// An empty optional becomes an explicit JSON null, so the key stays in the map instead of being
// erased.
FigureJson scale_value_or_null(std::optional<double> v) { return v ? FigureJson(*v) : FigureJson(nullptr); }

}  // namespace

std::string limit_attribute(const ColorScaleRef& ref, std::string_view which) {
  return (ref.location == "marker" ? "c" : "z") + std::string(which);
}

bool colorscale_tab_applies(const FigureModel& m) { return !m.colorscales.empty(); }

std::vector<ColorScaleBlock> colorscale_tab_view(const FigureModel& m) {
  std::vector<ColorScaleBlock> blocks;
  for (std::size_t i = 0; i < m.colorscales.size(); ++i) {
    const ColorScaleRef& r = m.colorscales[i];
    const FigureJson& trace = m.trace(r.trace_index);
    const J* h = holder_of(m, r);
    ColorScaleBlock b;
    b.scale = i;
    b.trace_index = r.trace_index;
    b.marker = r.location == "marker";
    b.title = tr("ped_grp_colorscale");
    // The trace's name is needed only to tell several scales apart. A trace without a name is
    // numbered from 1, so trace_index 0 gives n = 1.
    if (m.colorscales.size() > 1) {
      const std::string name = str(get(trace, "name"));
      b.title += " — " + (name.empty() ? tr("ped_trace_n", {{"n", static_cast<std::int64_t>(r.trace_index + 1)}})
                                       : entry_text(name));
    }
    const J* scale = get(h, "colorscale");
    // "Blues" stays when the scale is neither a string nor matched by matching_scale_name; a
    // missing scale is handed to that function as an empty JSON value.
    b.scale_name = "Blues";
    if (is_str(scale)) b.scale_name = scale->get<std::string>();
    else if (auto named = matching_scale_name(scale ? *scale : FigureJson())) b.scale_name = *named;
    b.reverse = is_true(get(h, "reversescale"));
    const J* lo = get(h, limit_attribute(r, "min"));
    const J* hi = get(h, limit_attribute(r, "max"));
    // Derived from the limits alone, not from the "auto" attribute: a single limit is enough to
    // show the range as not automatic.
    b.auto_range = !present(lo) && !present(hi);
    b.min_text = limit_text(lo);
    b.max_text = limit_text(hi);
    b.colorbar = !is_false(get(h, "showscale"));
    const J* title = get(get(h, "colorbar"), "title");
    // The title may be a map with a `text` entry or a plain string; both forms are read.
    b.colorbar_title = entry_text(is_map(title) ? str(get(*title, "text")) : str(title));
    b.thickness = num(get(get(h, "colorbar"), "thickness")).value_or(20);
    if (!b.marker && present(get(trace, "text"))) {
      b.has_cell_text = true;
      // set_cell_text hides the texts with a template of one space, so the template is trimmed
      // before the test.
      b.cell_text = !trim(str(get(trace, "texttemplate"))).empty();
      b.text_size = num(get(trace, "textfont", "size")).value_or(12);
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}

TabChange set_scale_name(FigureModel& m, std::size_t i, const std::string& name) {
  FigureJson* h = holder_mut(m, i);
  if (!h) return TabChange::none;
  (*h)["colorscale"] = name;
  return TabChange::plain;
}

TabChange set_scale_reverse(FigureModel& m, std::size_t i, bool reverse) {
  FigureJson* h = holder_mut(m, i);
  if (!h) return TabChange::none;
  (*h)["reversescale"] = reverse;
  return TabChange::plain;
}

TabChange set_scale_auto(FigureModel& m, std::size_t i, bool ticked) {
  FigureJson* h = holder_mut(m, i);
  if (!h || !ticked) return TabChange::none;
  // holder_mut has already returned null for a position out of range, so `i` is a valid index
  // here.
  const ColorScaleRef& r = m.colorscales[i];
  h->erase(limit_attribute(r, "min"));
  h->erase(limit_attribute(r, "max"));
  (*h)[limit_attribute(r, "auto")] = true;
  return TabChange::plain;
}

TabChange set_scale_limit(FigureModel& m, std::size_t i, std::string_view which, std::string_view text) {
  FigureJson* h = holder_mut(m, i);
  // `which` becomes part of an attribute name, so "auto" or any other word is refused.
  if (!h || (which != "min" && which != "max")) return TabChange::none;
  const ColorScaleRef& r = m.colorscales[i];
  const std::string t = trim(text);
  // Handled before parsing, because a text that read_decimal cannot read means no change, while an
  // emptied field means removal.
  if (t.empty()) {
    h->erase(limit_attribute(r, which));
    return TabChange::plain;
  }
  // The limit and the flag are written together: "1.5" as "min" of a marker scale sets cmin to 1.5
  // and cauto to false.
  const auto value = read_decimal(t);
  if (!value) return TabChange::none;
  (*h)[limit_attribute(r, which)] = *value;
  (*h)[limit_attribute(r, "auto")] = false;
  return TabChange::plain;
}

TabChange set_colorbar_visible(FigureModel& m, std::size_t i, bool visible) {
  FigureJson* h = holder_mut(m, i);
  if (!h) return TabChange::none;
  ensure_map(*h, "colorbar");
  (*h)["showscale"] = visible;
  return TabChange::plain;
}

TabChange set_colorbar_title(FigureModel& m, std::size_t i, std::string_view typed) {
  FigureJson* h = holder_mut(m, i);
  if (!h) return TabChange::none;
  ensure_map(ensure_map(*h, "colorbar"), "title")["text"] = committed_text(typed);
  return TabChange::plain;
}

TabChange set_colorbar_thickness(FigureModel& m, std::size_t i, std::optional<double> thickness) {
  FigureJson* h = holder_mut(m, i);
  if (!h) return TabChange::none;
  ensure_map(*h, "colorbar")["thickness"] = scale_value_or_null(thickness);
  return TabChange::plain;
}

TabChange set_cell_text(FigureModel& m, std::size_t i, bool shown) {
  const ColorScaleRef* r = scale_ref(m, i);
  // Cell texts belong to the trace, so a scale held by a marker map is refused.
  if (!r || r->location != "trace" || !m.trace_is_map(r->trace_index)) return TabChange::none;
  FigureJson& t = m.data()[static_cast<std::size_t>(r->trace_index)];
  FigureJson& book = stash(t);
  if (shown) {
    // The kept template returns to the trace if it is a string, otherwise "%{text}" is used. Both
    // bookkeeping entries are then erased, as they describe only the hidden state.
    const auto kept = book.find("texttemplate");
    t["texttemplate"] = kept != book.end() && kept->is_string() ? kept->get<std::string>() : std::string("%{text}");
    book.erase("texttemplate");
    book.erase("labels_hidden");
  } else {
    // A missing or empty template is kept as "%{text}", so that showing the texts later has a
    // template to write. For example, "%{z:.1f}" moves to the bookkeeping map and the trace gets "
    // ".
    const std::string now = str(get(t, "texttemplate"));
    book["texttemplate"] = now.empty() ? std::string("%{text}") : now;
    t["texttemplate"] = " ";
    book["labels_hidden"] = true;
  }
  return TabChange::plain;
}

TabChange set_cell_text_size(FigureModel& m, std::size_t i, std::optional<double> size) {
  const ColorScaleRef* r = scale_ref(m, i);
  if (!r || r->location != "trace" || !m.trace_is_map(r->trace_index)) return TabChange::none;
  FigureJson& t = m.data()[static_cast<std::size_t>(r->trace_index)];
  ensure_map(t, "textfont")["size"] = scale_value_or_null(size);
  return TabChange::plain;
}

}  // namespace tvx::ped
