/*
 * Reads a figure model into rows of plain values for display, and writes the user's edits back
 * into the same model. The reading side looks at each group's main trace to choose its controls,
 * and a style or size control carries the dotted path that the edit later writes to, so both sides
 * agree on the place. Edits of one group or category check its index first; a result of none means
 * that nothing was written. The view is a snapshot: nothing is cached here, and an edit leaves
 * rows built earlier as they were.
 */
#include "workspace/plot_editor_series_tab_model.h"

#include <algorithm>
#include <cmath>

#include "core/i18n.h"
#include "figures/editor_colors.h"
#include "figures/editor_markup.h"
#include "figures/editor_presets.h"
#include "figures/figure_model_read.h"
#include "workspace/editor_kit_state.h"

namespace tvx::ped {

namespace {

using namespace read;

// The main trace stands for the whole group wherever controls and options are chosen.
const FigureJson& main_trace(const FigureModel& m, const SeriesGroup& g) { return m.trace(g.main().index); }

// The drawing mode of a scatter trace: its `mode`, else "lines" for a filled trace, else
// "lines+markers".
std::string drawing_mode(const FigureJson& t) {
  if (const J* mode = get(t, "mode"); is_str(mode)) return mode->get<std::string>();
  // The fill rule holds for "scatter" only: a "scattergl" trace without a mode reads as
  // "lines+markers" even when it is filled.
  return trace_type(t) == "scatter" && present(get(t, "fill")) ? "lines" : "lines+markers";
}

// Picks the choices, the shown entry and the path to write from the trace type, then from the
// drawing mode. Other types get no style control, and neither does a scatter trace whose mode
// names neither lines nor markers, such as "text".
std::optional<SeriesStyleControl> style_control(const FigureJson& t) {
  const std::string type = trace_type(t);
  if (type == "bar") {
    const std::string shown = str(get(t, "marker", "pattern", "shape"));
    return SeriesStyleControl{bar_patterns(), shown, "marker.pattern.shape"};
  }
  if (type != "scatter" && type != "scattergl") return std::nullopt;
  const std::string mode = drawing_mode(t);
  // Lines are tested before markers, so a "lines+markers" trace offers dashes and not symbols.
  if (contains(mode, "lines")) {
    const J* dash = get(t, "line", "dash");
    return SeriesStyleControl{line_dashes(), is_str(dash) ? dash->get<std::string>() : "solid", "line.dash"};
  }
  if (contains(mode, "markers")) {
    const J* symbol = get(t, "marker", "symbol");
    return SeriesStyleControl{marker_symbols(), is_str(symbol) ? symbol->get<std::string>() : "circle",
                              "marker.symbol"};
  }
  return std::nullopt;
}

// Tests lines before markers as style_control does, so that both controls of a scatter row act on
// the same part of the drawing. The numbers are the shown value, the two limits and the step: a
// markers-only trace without a stored size shows 6, within 1 to 40 in steps of 1.
std::optional<SeriesSizeControl> size_control(const FigureJson& t) {
  const std::string type = trace_type(t);
  if (type == "box" || type == "violin")
    return SeriesSizeControl{num(get(t, "line", "width")).value_or(1), 0, 8, 0.5, "line.width"};
  if (type != "scatter" && type != "scattergl") return std::nullopt;
  const std::string mode = drawing_mode(t);
  if (contains(mode, "lines"))
    return SeriesSizeControl{num(get(t, "line", "width")).value_or(2), 0, 12, 0.5, "line.width"};
  if (contains(mode, "markers"))
    return SeriesSizeControl{num(get(t, "marker", "size")).value_or(6), 1, 40, 1, "marker.size"};
  return std::nullopt;
}

// Serves both box and violin traces. A text other than "all" shows as outliers, so a finer setting
// in the trace is not told apart in the row.
std::string points_entry(const J* v) {
  if (is_false(v)) return POINTS_NONE;
  if (is_str(v) && v->get<std::string>() == POINTS_ALL) return POINTS_ALL;
  return POINTS_OUTLIERS;
}

// The bin attribute of a histogram: `nbinsy` for a horizontal one or one with y data only.
std::string bin_attribute(const FigureJson& t) {
  const bool horizontal = str(get(t, "orientation")) == "h";
  const bool y_only = present(get(t, "y")) && !present(get(t, "x"));
  return horizontal || y_only ? "nbinsy" : "nbinsx";
}

// Writes `value` at a dotted path, making maps for missing or non-map intermediate keys.
void write_path(FigureJson& target, std::string_view path, const FigureJson& value) {
  FigureJson* at = &target;
  std::size_t start = 0;
  // For "marker.pattern.shape" the loop steps into marker, then into pattern, and assigns shape
  // once no further dot is found. A path without a dot, such as "notched", is assigned on the
  // trace itself in the first round.
  for (;;) {
    const std::size_t dot = path.find('.', start);
    const std::string key(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) {
      (*at)[key] = value;
      return;
    }
    at = &ensure_map(*at, key);
    start = dot + 1;
  }
}

// Gives null for an entry that is not a map, so callers must test the result before they write.
// The pointer leads into the model's own data: a write through it changes the figure.
FigureJson* trace_slot(FigureModel& m, int i) {
  if (!m.trace_is_map(i)) return nullptr;
  return &m.data()[static_cast<std::size_t>(i)];
}

}  // namespace

// Built once, on first use; the reference stays valid afterwards, and each control takes its own
// copy of the list.
const std::vector<std::string>& line_dashes() {
  static const std::vector<std::string> v{"solid", "dot", "dash", "longdash", "dashdot", "longdashdot"};
  return v;
}
const std::vector<std::string>& marker_symbols() {
  static const std::vector<std::string> v{"circle",      "square",        "diamond",     "x",        "cross",
                                          "triangle-up", "triangle-down", "star",        "pentagon", "hexagon",
                                          "circle-open", "square-open",   "diamond-open"};
  return v;
}
const std::vector<std::string>& bar_patterns() {
  static const std::vector<std::string> v{"", "/", "\\", "x", "-", "|", "+", "."};
  return v;
}

std::vector<std::string> series_palette_keys() {
  std::vector<std::string> keys;
  for (const auto& [key, colors] : palettes()) keys.push_back(key);
  return keys;
}

// Categories alone are enough: a figure without series groups still gets the tab for its category
// rows.
bool series_tab_applies(const FigureModel& model) { return !model.series.empty() || model.categories.has_value(); }

SeriesTabView series_tab_view(const FigureModel& m) {
  SeriesTabView v;
  v.total_groups = m.series.size();
  // With 75 groups, 60 rows are built and the capped line reports 60 of 75; with exactly 60 groups
  // that line stays unset.
  const std::size_t shown = std::min(v.total_groups, SERIES_MAX_ROWS);
  v.rows.reserve(shown);
  for (std::size_t gi = 0; gi < shown; ++gi) {
    const SeriesGroup& g = m.series[gi];
    const FigureJson& main = main_trace(m, g);
    SeriesRow r;
    r.group = gi;
    r.color = g.color;
    r.alpha = g.alpha;
    r.name = entry_text(g.name);
    r.visible = m.series_visible(g);
    r.style = style_control(main);
    r.size = size_control(main);
    r.opacity = num(get(main, "opacity")).value_or(1.0);
    std::vector<std::string> notes;
    if (!g.in_legend) notes.push_back(tr("ped_not_in_legend"));
    if (g.traces.size() > 1) notes.push_back(tr("ped_n_traces", {{"n", static_cast<std::int64_t>(g.traces.size())}}));
    // The separator goes before every note but the first, so a single note stands alone and no
    // notes leave the text empty.
    for (std::size_t k = 0; k < notes.size(); ++k) r.notes += (k ? " · " : "") + notes[k];
    for (const std::string& role : g.roles())
      if (role != ROLE_MAIN) r.roles.push_back({role, role_label(role), m.role_visible(gi, role)});
    // The options follow the main trace's type. Fields of the other types keep their defaults, so
    // `options` tells which of them mean anything: `bins` is 0 on a box row as well.
    const std::string type = trace_type(main);
    if (type == "box") {
      r.options = SeriesOptions::box;
      r.points = points_entry(get(main, "boxpoints"));
      // The mean setting of a box trace may be true or a text such as "sd"; both tick the box.
      const J* mean = get(main, "boxmean");
      r.mean = is_true(mean) || (is_str(mean) && !mean->get<std::string>().empty());
      r.notched = is_true(get(main, "notched"));
    } else if (type == "violin") {
      r.options = SeriesOptions::violin;
      r.points = points_entry(get(main, "points"));
      r.inner_box = is_true(get(main, "box", "visible"));
      r.mean = is_true(get(main, "meanline", "visible"));
    } else if (type == "histogram") {
      r.options = SeriesOptions::histogram;
      // The x count is shown when it holds a number, else the y count, else 0.
      const auto bins = num(get(main, "nbinsx")) ? num(get(main, "nbinsx")) : num(get(main, "nbinsy"));
      r.bins = static_cast<int>(bins.value_or(0));
      const std::string norm = str(get(main, "histnorm"));
      // A norm outside the two listed shows as counts in the row; the trace itself is not changed
      // by this.
      r.histnorm = norm == NORM_PERCENT || norm == NORM_DENSITY ? norm : NORM_COUNT;
    }
    v.rows.push_back(std::move(r));
  }
  if (v.total_groups > SERIES_MAX_ROWS)
    v.capped_line = tr("ped_series_capped", {{"shown", static_cast<std::int64_t>(SERIES_MAX_ROWS)},
                                             {"total", static_cast<std::int64_t>(v.total_groups)}});
  if (m.categories) {
    v.has_categories = true;
    const CategorySet& c = *m.categories;
    // The colour and alpha lists may be shorter than the labels, so each is checked on its own.
    // With three labels, two colours and two alphas, the third row has no colour and an alpha of
    // 1.0.
    for (std::size_t i = 0; i < c.labels.size(); ++i)
      v.categories.push_back({i, i < c.colors.size() ? c.colors[i] : std::nullopt,
                              i < c.alphas.size() ? c.alphas[i] : 1.0, entry_text(c.labels[i]), c.kind == "pie"});
  }
  return v;
}

// The key is resolved before the model is touched. The change is structural, so the tabs are
// rebuilt and their rows read the new colours.
TabChange apply_series_palette(FigureModel& model, std::string_view key) {
  const std::vector<std::string>* colors = nullptr;
  for (const auto& [k, c] : palettes())
    if (k == key) colors = &c;
  if (!colors) return TabChange::none;
  model.apply_palette(*colors);
  if (key == "greys") apply_bw_styles(model);
  return TabChange::structural;
}

TabChange apply_series_color(FigureModel& model, std::size_t gi, const std::optional<std::string>& hex, double alpha) {
  if (gi >= model.series.size()) return TabChange::none;
  // Only a missing hex falls back to the group's colour. A hex that is given but does not parse
  // ends in none, and the old colour is not used in its place. An alpha of 1.4 is passed on as
  // 1.0.
  const std::optional<std::string> colour = hex ? parse_color(*hex).hex : model.series[gi].color;
  if (!colour) return TabChange::none;
  model.set_series_color(gi, *colour, std::clamp(alpha, 0.0, 1.0));
  return TabChange::plain;
}

TabChange apply_category_color(FigureModel& model, std::size_t i, const std::string& hex, double alpha) {
  const auto colour = parse_color(hex).hex;
  // The order of the tests matters: the category set is optional and must be known to exist before
  // its labels are counted.
  if (!model.categories || i >= model.categories->labels.size() || !colour) return TabChange::none;
  model.set_category_color(i, *colour, std::clamp(alpha, 0.0, 1.0));
  return TabChange::plain;
}

// The view shows names through entry_text and this edit stores them through committed_text. The
// two have to stay a pair, or the rebuilt entry would show something other than what was typed.
TabChange rename_series(FigureModel& model, std::size_t gi, std::string_view typed) {
  if (gi >= model.series.size()) return TabChange::none;
  model.set_series_name(gi, committed_text(typed));
  return TabChange::plain;
}

TabChange rename_category_label(FigureModel& model, std::size_t i, std::string_view typed) {
  if (!model.categories || i >= model.categories->labels.size()) return TabChange::none;
  model.rename_category(i, committed_text(typed));
  return TabChange::plain;
}

// Reports a structural change even when every group already had the wanted state, since no
// comparison is made.
TabChange set_all_series_visible(FigureModel& model, bool visible) {
  for (std::size_t gi = 0; gi < model.series.size(); ++gi) model.set_series_visible(gi, visible);
  return TabChange::structural;
}

// The attribute is the path carried by the row's style or size control. It is written to the
// companion traces too, so that the group keeps one look, apart from the cases skipped in the
// loop.
TabChange apply_series_style(FigureModel& model, std::size_t gi, std::string_view attribute, const FigureJson& value) {
  if (gi >= model.series.size()) return TabChange::none;
  const SeriesGroup& g = model.series[gi];
  const int main = g.main().index;
  for (const TraceRef& r : g.traces) {
    // A symbol goes to the main trace alone; companions keep their own.
    if (attribute == "marker.symbol" && r.index != main) continue;
    FigureJson* t = trace_slot(model, r.index);
    if (!t) continue;
    // An outline switched off on a companion trace stays off.
    if (attribute == "line.width" && r.index != main && num(get(*t, "line", "width")) == 0.0) continue;
    // A companion without a stored width is written as well, because a missing number does not
    // equal 0.0. The main trace is written even from width 0, so its line can be brought back.
    write_path(*t, attribute, value);
  }
  return TabChange::plain;
}

// Changes the main trace alone, which is also where series_tab_view reads the opacity, so the next
// build shows the value written here.
TabChange apply_series_opacity(FigureModel& model, std::size_t gi, std::string_view text) {
  if (gi >= model.series.size()) return TabChange::none;
  const auto value = read_decimal(text);
  if (!value) return TabChange::none;
  FigureJson* t = trace_slot(model, model.series[gi].main().index);
  if (!t) return TabChange::none;
  (*t)["opacity"] = *value;
  return TabChange::plain;
}

// The way back from points_entry. Any text other than "none" and "all" becomes "outliers", so an
// unknown entry never reaches the trace.
FigureJson points_value(std::string_view entry) {
  if (entry == POINTS_NONE) return false;
  return std::string(entry == POINTS_ALL ? POINTS_ALL : POINTS_OUTLIERS);
}

TabChange apply_series_option(FigureModel& model, std::size_t gi, std::string_view attribute, const FigureJson& value) {
  if (gi >= model.series.size()) return TabChange::none;
  const SeriesGroup& g = model.series[gi];
  // The type limits the write because an attribute such as "boxpoints" means nothing on a scatter
  // companion in the same group.
  const std::string type = trace_type(main_trace(model, g));
  for (const TraceRef& r : g.traces)
    if (FigureJson* t = trace_slot(model, r.index); t && trace_type(*t) == type) write_path(*t, attribute, value);
  return TabChange::plain;
}

TabChange apply_histogram_bins(FigureModel& model, std::size_t gi, std::string_view text) {
  if (gi >= model.series.size()) return TabChange::none;
  const auto value = read_decimal(text);
  if (!value) return TabChange::none;
  // The fraction is cut off towards zero: "12.7" asks for 12 bins, while "0.5" becomes 0 and so
  // writes null, which leaves the count to the renderer.
  const double whole = std::trunc(*value);
  // Chosen once from the main trace and used for all histogram traces of the group, so that they
  // are binned along the same axis.
  const std::string attribute = bin_attribute(main_trace(model, model.series[gi]));
  const std::string explicit_bins = attribute == "nbinsx" ? "xbins" : "ybins";
  for (const TraceRef& r : model.series[gi].traces) {
    FigureJson* t = trace_slot(model, r.index);
    if (!t || trace_type(*t) != "histogram") continue;
    if (whole > 0) (*t)[attribute] = static_cast<std::int64_t>(whole);
    else (*t)[attribute] = nullptr;
    // An explicit bin size takes precedence over a bin count in the renderer; left in place, it
    // would keep the new number from having any effect.
    t->erase(explicit_bins);
  }
  return TabChange::plain;
}

TabChange apply_histogram_norm(FigureModel& model, std::string_view histnorm) {
  FigureJson& data = model.data();
  // Takes no group, as the norm is shared by the whole figure. Entries that are not maps are
  // passed over before their type is read.
  for (auto& t : data)
    if (t.is_object() && trace_type(t) == "histogram") {
      if (histnorm.empty()) t["histnorm"] = nullptr;
      else t["histnorm"] = std::string(histnorm);
    }
  return TabChange::plain;
}

TabChange move_pie_slice(FigureModel& model, std::size_t position, int delta) {
  if (!model.categories || model.categories->kind != "pie") return TabChange::none;
  const std::size_t n = model.categories->labels.size();
  // Signed, so that moving the first slice up gives -1 and is refused below instead of wrapping
  // round to a huge index.
  const long j = static_cast<long>(position) + delta;
  if (position >= n || j < 0 || j >= static_cast<long>(n)) return TabChange::none;
  // Starts as the unchanged order and swaps two entries: with 4 slices, position 2 and delta -1
  // give 0, 2, 1, 3.
  std::vector<int> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  std::swap(order[position], order[static_cast<std::size_t>(j)]);
  model.reorder_pie(order);
  // Category rows hold positions, which now stand for other slices, so the tab has to be rebuilt.
  return TabChange::structural;
}

}  // namespace tvx::ped
