/*
 * Turns a plot document held as JSON into the records an editor works on, and answers lookups on
 * them. Construction, replace() and refresh() lead to one pass that empties the layers and derives
 * them again from the document. Panels come first, because axes, series and annotation records
 * take their panel numbers and trace lists from them. The free helpers build the panel list in
 * stages on one vector: add, order and number, then attach titles and legends. After an edit the
 * records stay as they were until refresh() runs again, while the title and visibility lookups at
 * the end read the document directly.
 */
#include "figures/figure_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "core/i18n.h"
#include "figures/figure_model_detail.h"

namespace tvx::ped {

using namespace read;
using namespace model_detail;

namespace {

// Both lists are matched by starts_with against the lower-cased text before the colon in a trace
// name, so entries must be lower case, and "mean" also accepts "means".
const std::vector<std::string> kMeanlinePrefixes{"mean", "median"};
const std::vector<std::string> kSurvivalPrefixes{"survival", "cumulative", "log(-log", "hazard"};

// Values on a letter: present and, when a list, not empty.
bool has_values(const J& trace, std::string_view letter) {
  // A lone scalar counts as a value, so callers must still check is_array() before looping.
  const J* v = get(trace, letter);
  if (!present(v)) return false;
  return !v->is_array() || !v->empty();
}

// Checks the shape of the first ten characters, not the calendar: "2024-01-15T08:00" passes, and
// so does "9999-99-99".
bool is_date_text(const std::string& s) {
  if (s.size() < 10) return false;
  for (int i = 0; i < 10; ++i) {
    const char c = s[static_cast<std::size_t>(i)];
    if (i == 4 || i == 7) {
      if (c != '-') return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// Null and NaN say nothing about the axis, so they yield none and the caller looks further. A
// value that is neither one of these nor a string falls through to "linear".
std::optional<std::string> element_kind(const J& e) {
  if (e.is_null()) return std::nullopt;
  if (e.is_number_float() && std::isnan(e.get<double>())) return std::nullopt;
  if (e.is_string()) return is_date_text(e.get<std::string>()) ? "date" : "category";
  return "linear";
}

std::optional<std::string> value_kind(const J* v) {
  if (!v) return std::nullopt;
  if (!v->is_array()) return element_kind(*v);
  // The first telling element decides for the whole list: [null, "A", 3] is "category". A list
  // with nothing but nulls or NaN yields none.
  for (const J& e : *v)
    if (auto k = element_kind(e)) return k;
  return std::nullopt;
}

// Dumping as JSON keeps the type in the key: the number 1 and the string "1" give different text
// and so stay separate groups.
std::string tag_json(const J& v) { return v.dump(); }

double round3(double x) { return std::round(x * 1000.0) / 1000.0; }

// Three significant digits for numbers, so 1234.5 becomes "1.23e+03". Dates and category names
// have no number and go through as text.
std::string g3(const J* v) {
  if (auto n = num(v)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", *n);
    return buf;
  }
  return text(v);
}

}  // namespace

// --- records ------------------------------------------------------------------------------------

const TraceRef& SeriesGroup::main() const {
  for (const auto& t : traces)
    if (t.role == ROLE_MAIN) return t;
  // Needs at least one trace, since front() of an empty vector is undefined. derive_series keeps
  // this by adding a trace to a group right after making it.
  return traces.front();
}

// Distinct roles in the order of their first trace. Main is left out, so a group of main traces
// alone gives an empty list.
std::vector<std::string> SeriesGroup::roles() const {
  std::vector<std::string> out;
  for (const auto& t : traces)
    if (t.role != ROLE_MAIN && std::find(out.begin(), out.end(), t.role) == out.end()) out.push_back(t.role);
  return out;
}

std::string Panel::label() const { return tr("ped_panel_n", {{"n", index + 1}}); }

// --- model --------------------------------------------------------------------------------------

FigureModel::FigureModel(FigureJson fig, const FigureSource* source) : fig_(std::move(fig)), source_(source) {
  // The root must be a map before refresh(), which puts the layout and data under it by key.
  if (!fig_.is_object()) fig_ = J::object();
  refresh();
}

// The source given at construction stays in place, so can_recompute is judged with the old source
// against the new document.
void FigureModel::replace(FigureJson fig) {
  fig_ = std::move(fig);
  if (!fig_.is_object()) fig_ = J::object();
  refresh();
}

FigureJson& FigureModel::layout() { return ensure_map(fig_, "layout"); }

FigureJson& FigureModel::data() {
  // Checked again here because fig_mut() lets a caller put anything at the root.
  if (!fig_.is_object()) fig_ = J::object();
  // A missing key is inserted as null by this access; the type check below then turns it into an
  // empty list.
  J& d = fig_["data"];
  if (!d.is_array()) d = J::array();
  return d;
}

FigureJson& FigureModel::axis(const std::string& key) { return ensure_map(layout(), key); }
FigureJson& FigureModel::legend_dict(const std::string& name) { return ensure_map(layout(), name); }

const FigureJson& FigureModel::trace(int i) const {
  // Static, so that the returned reference outlives the call.
  static const J empty = J::object();
  const J* d = get(fig_, "data");
  if (!is_list(d) || i < 0 || static_cast<std::size_t>(i) >= d->size()) return empty;
  const J& t = (*d)[static_cast<std::size_t>(i)];
  return t.is_object() ? t : empty;
}

// trace() gives the same empty map for a bad index, a non-map entry and an empty trace; this check
// tells the first two apart from a real trace.
bool FigureModel::trace_is_map(int i) const {
  const J* d = get(fig_, "data");
  return is_list(d) && i >= 0 && static_cast<std::size_t>(i) < d->size() &&
         (*d)[static_cast<std::size_t>(i)].is_object();
}

// Unlike trace(), this has no range check: the caller must pass an index that lies inside the
// list.
FigureJson& FigureModel::trace_mut(int i) { return data()[static_cast<std::size_t>(i)]; }

void FigureModel::refresh() {
  // These two calls are made for their effect: the derive steps index fig_["layout"] and
  // fig_["data"] directly and rely on both having the right type.
  layout();
  data();
  panels.clear();
  axes.clear();
  series.clear();
  // The reset is needed for more than tidiness: derive_categories loops only while no set exists,
  // so an old one would stop the search at once.
  categories.reset();
  data_label_traces.clear();
  annotations.clear();
  shapes.clear();
  colorscales.clear();
  // derive_error_bars returns early when no trace has bars, so without this reset the old record
  // would survive.
  error_bars.reset();
  // The default name stands unless derive_panels finds traces on panels and replaces the list.
  legends.assign(1, "legend");
  derive_panels();
  derive_axes();
  derive_series();
  derive_categories();
  derive_labels_annotations_shapes();
  derive_colorscales();
  derive_error_bars();
}

namespace {

struct Pair {
  std::string x, y;
  bool operator==(const Pair&) const = default;
};

// Gives layout keys rather than references. A reference that is missing or has the wrong letter
// falls back to the first axis: xaxis "x2" with no yaxis gives {"xaxis2", "yaxis"}.
Pair trace_pair(const J& trace) {
  const J* xr = get(trace, "xaxis");
  const J* yr = get(trace, "yaxis");
  const std::string xs = is_str(xr) && starts_with(xr->get<std::string>(), "x") ? xr->get<std::string>() : "x";
  const std::string ys = is_str(yr) && starts_with(yr->get<std::string>(), "y") ? yr->get<std::string>() : "y";
  return {axis_key_from_ref(xs), axis_key_from_ref(ys)};
}

// Both ends must be numbers, or the full span 0 to 1 is used: [0.2, "a"] gives {0, 1}, not {0.2,
// 1}. Further elements are ignored.
std::array<double, 2> range_of(const J* domain) {
  if (is_list(domain) && domain->size() >= 2) {
    const auto a = num(&(*domain)[0]), b = num(&(*domain)[1]);
    if (a && b) return {*a, *b};
  }
  return {0.0, 1.0};
}

// Pie-like and polar traces have panels of their own instead of a pair of cartesian axes.
bool off_cartesian(const std::string& type) { return is_domain_type(type) || is_polar_type(type); }

// The types of the traces by index; empty for a trace that is no map.
std::vector<std::string> panel_trace_types(const FigureModel& m, int n) {
  std::vector<std::string> types(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    if (m.trace_is_map(i)) types[static_cast<std::size_t>(i)] = trace_type(m.trace(i));
  return types;
}

// The axis pairs of the layout's x axes in the order of their numbers (an x axis anchored free
// makes none), then those known only from traces in order of first use in `data`; the one
// default pair when there are none and no pie-like or polar trace either.
std::vector<Pair> panel_axis_pairs(const FigureModel& m, const J& lay, const std::vector<std::string>& types) {
  std::vector<std::pair<long, std::string>> declared;
  for (auto it = lay.begin(); it != lay.end(); ++it) {
    const std::string& k = it.key();
    if (!starts_with(k, "xaxis")) continue;
    const std::string digits = k.substr(5);
    // The bare key "xaxis" passes, because all_of over an empty suffix is true; a key with other
    // characters after "xaxis" is skipped.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    long num_ = 1;
    // More than nine digits are capped instead of parsed, so std::stol cannot overflow even where
    // long has 32 bits.
    if (!digits.empty()) num_ = digits.size() > 9 ? 999999999L : std::stol(digits);
    declared.emplace_back(num_, k);
  }
  // Sorting by number puts "xaxis2" before "xaxis10", which text order would not. Equal numbers,
  // as for "xaxis" and "xaxis1", keep the layout's key order.
  std::stable_sort(declared.begin(), declared.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Pair> pairs;
  for (const auto& [_, xkey] : declared) {
    const J* anchor = get(lay, xkey, "anchor");
    std::string a = is_str(anchor) ? anchor->get<std::string>() : "y";
    if (a == "free") continue;
    // An anchor that names no y axis is treated like a missing one.
    if (!starts_with(a, "y")) a = "y";
    const Pair p{xkey, axis_key_from_ref(a)};
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  }
  bool any_off_cartesian = false;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (!m.trace_is_map(static_cast<int>(i))) continue;
    if (off_cartesian(types[i])) {
      any_off_cartesian = true;
      continue;
    }
    // A second y axis over the same x axis makes a pair of its own: with "xaxis" anchored to "y",
    // a trace on x and y2 adds {"xaxis", "yaxis2"} after {"xaxis", "yaxis"}.
    const Pair p = trace_pair(m.trace(static_cast<int>(i)));
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  }
  // An empty figure thus still gets one panel, while a figure with nothing but pies gets no
  // cartesian panel at all.
  if (pairs.empty() && !any_off_cartesian) pairs.push_back({"xaxis", "yaxis"});
  return pairs;
}

// A cartesian panel per axis pair with its traces; a pair without traces is left out while
// another pair has some (a lone pair is always kept).
std::vector<Panel> panel_xy_panels(const FigureModel& m, const J& lay, const std::vector<std::string>& types,
                                   const std::vector<Pair>& pairs) {
  // Runs parallel to pairs. The pairs are distinct and were collected with the same trace_pair, so
  // each cartesian trace lands in exactly one list.
  std::vector<std::vector<int>> pair_traces(pairs.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (!m.trace_is_map(static_cast<int>(i)) || off_cartesian(types[i])) continue;
    const Pair p = trace_pair(m.trace(static_cast<int>(i)));
    for (std::size_t k = 0; k < pairs.size(); ++k)
      if (pairs[k] == p) pair_traces[k].push_back(static_cast<int>(i));
  }
  // When no pair has traces, all declared pairs are kept, so a layout with axes but no data still
  // shows its panels.
  const bool any_used = std::any_of(pair_traces.begin(), pair_traces.end(), [](const auto& v) { return !v.empty(); });
  std::vector<Panel> out;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (!(pairs.size() == 1 || !any_used || !pair_traces[k].empty())) continue;
    Panel p;
    p.kind = "xy";
    p.xaxis = pairs[k].x;
    p.yaxis = pairs[k].y;
    const auto xr = range_of(get(lay, pairs[k].x, "domain"));
    const auto yr = range_of(get(lay, pairs[k].y, "domain"));
    p.domain = {xr[0], xr[1], yr[0], yr[1]};
    p.trace_indices = pair_traces[k];
    out.push_back(std::move(p));
  }
  return out;
}

// A panel per pie-like trace, and one per polar subplot with the traces drawn on it.
void add_off_cartesian_panels(const FigureModel& m, const J& lay, const std::vector<std::string>& types,
                              std::vector<Panel>& out) {
  // Holds positions in out, not pointers, because out keeps growing and may move its elements. The
  // polar panels of one subplot are found again by name.
  std::vector<std::pair<std::string, std::size_t>> polar_panels;
  for (std::size_t k = 0; k < types.size(); ++k) {
    const int i = static_cast<int>(k);
    if (!m.trace_is_map(i)) continue;
    const std::string& t = types[k];
    const J& tr_ = m.trace(i);
    if (is_domain_type(t)) {
      Panel p;
      p.kind = "domain";
      // A pie-like trace carries its domain itself; a polar trace's domain sits in the layout
      // under the subplot's name.
      const auto xr = range_of(get(tr_, "domain", "x"));
      const auto yr = range_of(get(tr_, "domain", "y"));
      p.domain = {xr[0], xr[1], yr[0], yr[1]};
      p.trace_indices = {i};
      out.push_back(std::move(p));
    } else if (is_polar_type(t)) {
      const J* sp = get(tr_, "subplot");
      const std::string sub = is_str(sp) ? sp->get<std::string>() : "polar";
      auto it = std::find_if(polar_panels.begin(), polar_panels.end(), [&](const auto& e) { return e.first == sub; });
      if (it != polar_panels.end()) {
        out[it->second].trace_indices.push_back(i);
        continue;
      }
      Panel p;
      p.kind = "polar";
      // The xaxis field carries the subplot's name here and yaxis stays empty. derive_axes skips
      // the panel because its kind is not "xy".
      p.xaxis = sub;
      const auto xr = range_of(get(lay, sub, "domain") ? get(*get(lay, sub, "domain"), "x") : nullptr);
      const auto yr = range_of(get(lay, sub, "domain") ? get(*get(lay, sub, "domain"), "y") : nullptr);
      p.domain = {xr[0], xr[1], yr[0], yr[1]};
      p.trace_indices = {i};
      // Must come before the push_back: the size of out at this moment is the position the new
      // panel will get.
      polar_panels.emplace_back(sub, out.size());
      out.push_back(std::move(p));
    }
  }
}

// A picture placed on the paper turns the empty cartesian panel whose top left corner it covers
// into a picture panel, or stands as a panel of its own.
void add_image_panels(const J& lay, std::vector<Panel>& out) {
  const J* images = get(lay, "images");
  if (!is_list(images)) return;
  for (const J& img : *images) {
    if (str(get(img, "xref")) != "paper" || str(get(img, "yref")) != "paper") continue;
    const double x0 = num(get(img, "x")).value_or(0.0), y1 = num(get(img, "y")).value_or(1.0);
    // x and y are taken as the left and top edges, so x 0.5, y 1, sizex 0.5 and sizey 0.4 cover
    // 0.5 to 1 across and 0.6 to 1 upwards.
    const double x1 = x0 + num(get(img, "sizex")).value_or(1.0), y0 = y1 - num(get(img, "sizey")).value_or(1.0);
    bool placed = false;
    for (Panel& p : out) {
      // A panel that is turned keeps its own domain and axis keys, not the picture's size. Its
      // kind is then no longer "xy", so a second picture at the same corner gets a panel of its
      // own.
      if (p.kind == "xy" && p.trace_indices.empty() && std::abs(p.domain[0] - x0) < 0.02 &&
          std::abs(p.domain[3] - y1) < 0.02) {
        p.kind = "image";
        placed = true;
        break;
      }
    }
    if (!placed) {
      Panel p;
      p.kind = "image";
      p.domain = {x0, x1, y0, y1};
      out.push_back(std::move(p));
    }
  }
}

// Reading order: top rows first, each from left to right.
void order_panels(std::vector<Panel>& out) {
  std::stable_sort(out.begin(), out.end(), [](const Panel& a, const Panel& b) {
    // Rounding first puts tops of 0.9999 and 1.0 in the same row. Comparing rounded values keeps
    // the order consistent for the sort, which a test for "nearly equal" would not, as nearness
    // does not carry over from pair to pair.
    const double ta = round3(a.domain[3]), tb = round3(b.domain[3]);
    if (ta != tb) return ta > tb;
    return round3(a.domain[0]) < round3(b.domain[0]);
  });
  // From here on a panel's index equals its position in the list, which panel_title relies on.
  for (std::size_t i = 0; i < out.size(); ++i) out[i].index = static_cast<int>(i);
}

// A panel's title is the first arrowless paper annotation anchored at its bottom that stands
// over its width, just above its top.
void attach_panel_titles(const J& lay, std::vector<Panel>& out) {
  const J* anns = get(lay, "annotations");
  if (!is_list(anns)) return;
  for (std::size_t a = 0; a < anns->size(); ++a) {
    const J& ann = (*anns)[a];
    if (str(get(ann, "xref")) != "paper" || str(get(ann, "yref")) != "paper") continue;
    // Needs an explicit false; an annotation that does not state showarrow is no title.
    if (!is_false(get(ann, "showarrow"))) continue;
    const auto x = num(get(ann, "x")), y = num(get(ann, "y"));
    if (!x || !y) continue;
    const J* ya = get(ann, "yanchor");
    if (present(ya) && str(ya) != "bottom") continue;
    for (Panel& p : out) {
      // The first fitting annotation wins. A later one over the same panel may still become the
      // title of another panel.
      if (p.title_annotation) continue;
      // For a panel spanning 0 to 0.45 across and 0.55 to 1 upwards, the anchor may lie at x from
      // -0.01 to 0.46 and y from 0.98 to 1.12.
      if (p.domain[0] - 0.01 <= *x && *x <= p.domain[1] + 0.01 && p.domain[3] - 0.02 <= *y &&
          *y <= p.domain[3] + 0.12) {
        p.title_annotation = static_cast<int>(a);
        break;
      }
    }
  }
}

// Each panel's legend is that of its first trace; returns the legends in order of first use.
std::vector<std::string> attach_panel_legends(const FigureModel& m, std::vector<Panel>& out) {
  std::vector<std::string> used;
  for (Panel& p : out) {
    for (int i : p.trace_indices) {
      const J* l = get(m.trace(i), "legend");
      const std::string name = is_str(l) ? l->get<std::string>() : "legend";
      // Later traces do not change the panel's legend, but their legend names are still collected
      // below. A panel without traces keeps none.
      if (!p.legend) p.legend = name;
      if (std::find(used.begin(), used.end(), name) == used.end()) used.push_back(name);
    }
  }
  return used;
}

}  // namespace

void FigureModel::derive_panels() {
  const J& lay = fig_["layout"];
  const std::vector<std::string> types = panel_trace_types(*this, static_cast<int>(fig_["data"].size()));
  std::vector<Panel> out = panel_xy_panels(*this, lay, types, panel_axis_pairs(*this, lay, types));
  add_off_cartesian_panels(*this, lay, types, out);
  // Has to follow the cartesian panels, since a picture may take over an empty one, and precede
  // the ordering, so that pictures are sorted and numbered too.
  add_image_panels(lay, out);
  order_panels(out);
  // Runs after the ordering because an annotation that fits several panels goes to the first
  // untitled one in reading order.
  attach_panel_titles(lay, out);
  if (const auto used = attach_panel_legends(*this, out); !used.empty()) legends = used;
  panels = std::move(out);
}

void FigureModel::derive_axes() {
  const J& lay = fig_["layout"];
  static const std::set<std::string, std::less<>> kinds{"linear", "log", "date", "category", "multicategory"};
  // An axis shared by two panels gets one record per panel with the same key; axis_info() returns
  // the first of them.
  for (const Panel& p : panels) {
    if (p.kind != "xy" || !p.xaxis || !p.yaxis) continue;
    for (const std::string& key : {*p.xaxis, *p.yaxis}) {
      AxisInfo a;
      a.key = key;
      a.ref = ref_from_axis_key(key);
      a.letter = key.substr(0, 1);
      a.panel = p.index;
      const std::string declared = str(get(lay, key, "type"));
      std::optional<std::string> kind;
      // A declared type outside the set, or none, leaves the kind to be worked out from the
      // panel's traces.
      if (kinds.count(declared)) kind = declared;
      for (std::size_t k = 0; !kind && k < p.trace_indices.size(); ++k) {
        const J& t = trace(p.trace_indices[k]);
        const std::string type = trace_type(t);
        if (!has_values(t, a.letter)) {
          // A vertical box has values on y and none on x, so its x axis holds categories; for a
          // horizontal one it is the y axis. A histogram's axis without values is numeric. Other
          // traces without values say nothing and the next one is asked.
          const bool horizontal = str(get(t, "orientation")) == "h";
          if (is_box_like(type) && (a.letter == "x") != horizontal) kind = "category";
          else if (type == "histogram") kind = "linear";
          continue;
        }
        // May still be none, for a list of nulls, and then the loop goes on to the next trace.
        kind = value_kind(get(t, a.letter));
      }
      a.kind = kind.value_or("linear");
      const J* title = get(lay, key, "title");
      // The title may be a map with a text or the bare text itself.
      a.title = is_map(title) ? text(get(*title, "text")) : text(title);
      // True for "category" alone, so a "multicategory" axis keeps an empty list.
      if (a.is_category()) {
        // An order given in the layout is taken as it is; values found in the data but missing
        // from it are not added.
        if (const J* ca = get(lay, key, "categoryarray"); nonempty(ca)) {
          for (const J& c : *ca) a.categories.push_back(text(&c));
        } else {
          // Collects values in order of first use over the panel's traces: ["B", "A", "B"] and
          // then ["C", "A"] give B, A, C.
          std::set<std::string> seen;
          const auto add = [&](const std::string& s) {
            if (seen.insert(s).second) a.categories.push_back(s);
          };
          for (int i : p.trace_indices) {
            const J& t = trace(i);
            const J* v = get(t, a.letter);
            if (has_values(t, a.letter)) {
              if (v->is_array())
                for (const J& e : *v) add(text(&e));
              else add(text(v));
            } else if (is_box_like(trace_type(t)) && present(get(t, "name"))) {
              // A box without positions stands at its trace name, so the name serves as the
              // category.
              add(text(get(t, "name")));
            }
          }
        }
      }
      axes.push_back(std::move(a));
    }
  }
}

void FigureModel::derive_series() {
  const int n = static_cast<int>(fig_["data"].size());
  // The first panel that lists a trace claims it; -1 marks a trace that no panel lists.
  std::vector<int> panel_of(static_cast<std::size_t>(n), -1);
  for (const Panel& p : panels)
    for (int i : p.trace_indices)
      if (i >= 0 && i < n && panel_of[static_cast<std::size_t>(i)] < 0) panel_of[static_cast<std::size_t>(i)] = p.index;
  // Counts traces per colour over the whole figure, although the colour keys built further down
  // also contain the panel.
  std::unordered_map<std::string, int> colour_count;
  std::vector<TraceColor> colours(static_cast<std::size_t>(n));
  std::vector<std::string> role(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (!trace_is_map(i)) continue;
    colours[static_cast<std::size_t>(i)] = trace_color(trace(i));
    if (colours[static_cast<std::size_t>(i)].hex) ++colour_count[*colours[static_cast<std::size_t>(i)].hex];
    role[static_cast<std::size_t>(i)] = trace_role(trace(i));
  }
  // Grouping takes three steps: find an explicit identity for each trace, withdraw legend groups
  // that hold several main traces, then build a fallback key for traces left without one.
  struct Identity {
    std::string key;  // empty: none yet
    std::optional<std::string> name;
    bool legend_group = false;
  };
  std::vector<Identity> ids(static_cast<std::size_t>(n));
  std::unordered_map<std::string, int> lg_main;
  for (int i = 0; i < n; ++i) {
    if (!trace_is_map(i)) continue;
    const J& t = trace(i);
    Identity& id = ids[static_cast<std::size_t>(i)];
    // A group in the trace's meta outranks the name and the legend group.
    const J* g = get(meta_of(t), "group");
    if (present(g)) {
      id.key = "meta:" + tag_json(*g);
      id.name = text(g);
      continue;
    }
    const std::string name = trim(text(get(t, "name")));
    if (const auto colon = name.find(':'); colon != std::string::npos) {
      const std::string prefix = lower(trim(name.substr(0, colon)));
      const std::string suffix = trim(name.substr(colon + 1));
      bool known = false;
      for (const auto& [_, ps] : role_prefixes())
        for (const auto& p : ps) known = known || starts_with(prefix, p);
      for (const auto& p : kMeanlinePrefixes) known = known || starts_with(prefix, p);
      for (const auto& p : kSurvivalPrefixes) known = known || starts_with(prefix, p);
      // Both a known prefix and a non-empty suffix are needed. "Dose: 5" and "Mean:" go on to the
      // legend group and otherwise keep their full name.
      if (!suffix.empty() && known) {
        // "Survival: Treated" and "Median: Treated" both get the key "name:Treated" and become one
        // series. The key has no panel in it, so such traces also join across panels.
        id.key = "name:" + suffix;
        id.name = suffix;
        continue;
      }
    }
    const std::string lg = text(get(t, "legendgroup"));
    if (!lg.empty()) {
      id.key = "legendgroup:" + lg;
      id.legend_group = true;
      const std::string title = text(get(t, "legendgrouptitle", "text"));
      if (!title.empty()) id.name = title;
    }
  }
  for (int i = 0; i < n; ++i)
    if (ids[static_cast<std::size_t>(i)].legend_group && role[static_cast<std::size_t>(i)] == ROLE_MAIN)
      ++lg_main[ids[static_cast<std::size_t>(i)].key];
  // A legend group with one main trace and its band is one series. With two main traces it spans
  // several, so its members lose the shared identity, name included, and are keyed one by one
  // below.
  for (auto& id : ids)
    if (id.legend_group && lg_main[id.key] > 1) id = Identity{};

  // Maps a key to a position in series, which stays valid while the vector grows. group_names runs
  // parallel to series and takes the name found for a group's first trace.
  std::unordered_map<std::string, std::size_t> by_key;
  std::vector<std::optional<std::string>> group_names;
  for (int i = 0; i < n; ++i) {
    if (!trace_is_map(i)) continue;
    const J& t = trace(i);
    const std::size_t ui = static_cast<std::size_t>(i);
    const int panel = panel_of[ui] < 0 ? 0 : panel_of[ui];
    std::string key = ids[ui].key;
    if (key.empty()) {
      const std::string name = trim(text(get(t, "name")));
      const std::string p = std::to_string(panel);
      // The order of these cases matters. Unnamed traces kept out of the legend merge by panel,
      // type and role; non-main traces sharing a colour merge by panel and colour; the rest go by
      // name, or by index, which is unique. The word before the first colon keeps keys of
      // different origin apart, so a legend group "A" never meets a trace named "A".
      if (name.empty() && is_false(get(t, "showlegend"))) key = "anon:" + p + ":" + trace_type(t) + ":" + role[ui];
      else if (colours[ui].hex && colour_count[*colours[ui].hex] > 1 && role[ui] != ROLE_MAIN)
        key = "colour:" + p + ":" + *colours[ui].hex;
      else if (!name.empty()) key = "trace-name:" + p + ":" + name;
      else key = "index:" + std::to_string(i);
    }
    auto it = by_key.find(key);
    if (it == by_key.end()) {
      SeriesGroup g;
      g.key = key;
      g.panel = panel;
      const J* l = get(t, "legend");
      g.legend = is_str(l) ? l->get<std::string>() : "legend";
      // Overrides the record's default of true, so that the check below can switch it on as soon
      // as one trace is not hidden from the legend.
      g.in_legend = false;
      it = by_key.emplace(key, series.size()).first;
      series.push_back(std::move(g));
      group_names.push_back(ids[ui].name);
    }
    SeriesGroup& g = series[it->second];
    g.traces.push_back({i, role[ui]});
    if (!is_false(get(t, "showlegend"))) g.in_legend = true;
  }
  // Needs a loop of its own: main() is settled only once a group has all its traces.
  for (std::size_t k = 0; k < series.size(); ++k) {
    SeriesGroup& g = series[k];
    // The name comes from the identity, then from the main trace, then from a translated
    // placeholder.
    std::string name = group_names[k].value_or("");
    const TraceRef& m = g.main();
    if (name.empty()) name = trim(text(get(trace(m.index), "name")));
    if (name.empty()) {
      // Three nameless traces get the text with the count 3, while a lone one gets the text
      // without a number.
      int unnamed = 0;
      for (const auto& t : g.traces)
        if (trim(text(get(trace(t.index), "name"))).empty()) ++unnamed;
      name = unnamed > 1 ? tr("ped_unnamed_series", {{"n", unnamed}}) : tr("ped_unnamed_trace");
    }
    g.name = name;
    // Colour and opacity are the main trace's; if it has no colour, the group has none, even when
    // its band does.
    const TraceColor& c = colours[static_cast<std::size_t>(m.index)];
    g.color = c.hex;
    g.alpha = c.alpha;
  }
}

void FigureModel::derive_categories() {
  const int n = static_cast<int>(fig_["data"].size());
  // The first trace that qualifies supplies the figure's one category set, and the search ends
  // there.
  for (int i = 0; i < n && !categories; ++i) {
    if (!trace_is_map(i)) continue;
    const J& t = trace(i);
    const std::string type = trace_type(t);
    if (type == "pie" || type == "treemap") {
      const J* labels = get(t, "labels");
      if (!nonempty(labels)) continue;
      CategorySet c;
      c.trace_index = i;
      c.kind = type;
      const J* cols = get(t, "marker", "colors");
      for (std::size_t k = 0; k < labels->size(); ++k) {
        c.labels.push_back(text(&(*labels)[k]));
        PlainColor pc;
        // A colour list that is missing or shorter than the labels leaves the colour empty, but an
        // entry is still added so that labels, colors and alphas stay parallel.
        if (is_list(cols) && k < cols->size()) pc = parse_color((*cols)[k]);
        c.colors.push_back(pc.hex);
        c.alphas.push_back(pc.alpha);
      }
      categories = std::move(c);
    } else if (type == "bar" || is_scatter(type)) {
      const J* mc = get(t, "marker", "color");
      if (!is_list(mc)) continue;
      const J* first = nullptr;
      for (const J& e : *mc)
        if (!e.is_null()) {
          first = &e;
          break;
        }
      // The first entry that is not null must be text: a list of numbers is mapped through a
      // colour scale and names no category colours.
      if (!first || !first->is_string()) continue;
      const bool horizontal = str(get(t, "orientation")) == "h";
      const std::string letter = horizontal ? "y" : "x";
      const J* vals = get(t, letter);
      // Equal lengths are required because the loop below reads the value and the colour at the
      // same position.
      if (!nonempty(vals) || value_kind(vals) != std::optional<std::string>("category") || vals->size() != mc->size())
        continue;
      CategorySet c;
      c.trace_index = i;
      c.kind = type == "bar" ? "bar" : "scatter";
      const J* ref = get(t, letter + "axis");
      // Uses the same fallback as trace_pair, so a vertical bar on "x3" gives "xaxis3" and one
      // without a reference gives "xaxis".
      c.axis_key = axis_key_from_ref(
          is_str(ref) && starts_with(ref->get<std::string>(), letter) ? ref->get<std::string>() : letter);
      c.horizontal = horizontal;
      for (std::size_t k = 0; k < vals->size(); ++k) {
        c.labels.push_back(text(&(*vals)[k]));
        const PlainColor pc = parse_color((*mc)[k]);
        c.colors.push_back(pc.hex);
        c.alphas.push_back(pc.alpha);
      }
      categories = std::move(c);
    }
  }
}

bool FigureModel::has_data_labels(const FigureJson& t) {
  // Labels the editor has hidden leave this mark behind. Counting them keeps the trace in
  // data_label_traces while its labels are off.
  if (const J* ped = get(get(&t, "meta"), "_ped"); is_map(ped) && present(get(*ped, "labels_hidden"))) return true;
  const std::string type = trace_type(t);
  if (type == "pie") {
    const J* ti = get(t, "textinfo");
    return present(ti) && str(ti) != "none";
  }
  // Each type has its own conditions: heat types need both text and a template, bars need text and
  // a position other than "none", and scatter traces need text plus the "text" flag in their mode,
  // taken as "lines+markers" when absent.
  if (is_heat_type(type)) return present(get(t, "text")) && !str(get(t, "texttemplate")).empty();
  if (type == "bar") return present(get(t, "text")) && str(get(t, "textposition")) != "none";
  if (is_scatter(type)) return present(get(t, "text")) && has_flag(mode_of(t, "lines+markers"), "text");
  return false;
}

void FigureModel::derive_labels_annotations_shapes() {
  const J& lay = fig_["layout"];
  const int n = static_cast<int>(fig_["data"].size());
  for (int i = 0; i < n; ++i)
    if (trace_is_map(i) && has_data_labels(trace(i))) data_label_traces.push_back(i);
  if (const J* anns = get(lay, "annotations"); is_list(anns)) {
    for (std::size_t a = 0; a < anns->size(); ++a) {
      AnnotationRef r;
      r.index = static_cast<int>(a);
      r.text = text(get((*anns)[a], "text"));
      // The reverse of attach_panel_titles: an annotation that serves as a title learns its panel,
      // and any other keeps none.
      for (const Panel& p : panels)
        if (p.title_annotation == r.index) r.panel = p.index;
      annotations.push_back(std::move(r));
    }
  }
  if (const J* sh = get(lay, "shapes"); is_list(sh)) {
    for (std::size_t s = 0; s < sh->size(); ++s) {
      const J& shape = (*sh)[s];
      const J* tp = get(shape, "type");
      const std::string type = present(tp) ? text(tp) : "line";
      const J* x0 = get(shape, "x0");
      const J* x1 = get(shape, "x1");
      const J* y0 = get(shape, "y0");
      const J* y1 = get(shape, "y1");
      // Two missing ends count as equal, one missing end does not.
      const auto same = [](const J* a, const J* b) {
        if (!a || !b) return !a && !b;
        return *a == *b;
      };
      const auto paper = [](const J* ref) {
        const std::string r = str(ref);
        // Testing the ending catches "x domain" and "y2 domain" as well as plain "paper".
        return ends_with(r, "paper") || ends_with(r, "domain");
      };
      std::string d;
      const auto vline = [&] { return tr("ped_shape_vline", {{"x", g3(x0)}}); };
      const auto hline = [&] { return tr("ped_shape_hline", {{"y", g3(y0)}}); };
      if (type == "line") {
        // The paper tests come first for lines whose ends agree in both x and y. With xref "paper"
        // and yref "y" such a line is called horizontal, where the plain x test alone would call
        // it vertical.
        if (same(x0, x1) && paper(get(shape, "yref"))) d = vline();
        else if (same(y0, y1) && paper(get(shape, "xref"))) d = hline();
        else if (same(x0, x1)) d = vline();
        else if (same(y0, y1)) d = hline();
        else d = tr("ped_shape_line", {{"x0", g3(x0)}, {"y0", g3(y0)}, {"x1", g3(x1)}, {"y1", g3(y1)}});
      } else if (type == "rect") {
        d = tr("ped_shape_rect", {{"x0", g3(x0)}, {"x1", g3(x1)}, {"y0", g3(y0)}, {"y1", g3(y1)}});
      } else {
        d = tr("ped_shape_other", {{"type", type}});
      }
      shapes.push_back({static_cast<int>(s), d});
    }
  }
}

void FigureModel::derive_colorscales() {
  const int n = static_cast<int>(fig_["data"].size());
  for (int i = 0; i < n; ++i) {
    if (!trace_is_map(i)) continue;
    const J& t = trace(i);
    const std::string type = trace_type(t);
    if (is_heat_type(type)) {
      // Heat types are listed whether or not they name a colour scale.
      colorscales.push_back({i, "trace", present(get(t, "text"))});
    } else if ((present(get(t, "marker", "colorscale")) || is_true(get(t, "marker", "showscale"))) &&
               is_list(get(t, "marker", "color"))) {
      // Reached when the marker names a scale or shows one, and its colour is a list; a single
      // marker colour has nothing to map.
      colorscales.push_back({i, "marker", false});
    }
  }
}

void FigureModel::derive_error_bars() {
  const int n = static_cast<int>(fig_["data"].size());
  ErrorBarInfo info;
  for (int i = 0; i < n; ++i) {
    // Needs no map check, as trace() gives an empty map for other entries.
    const J* ey = get(trace(i), "error_y");
    // Bars given without an explicit array, such as a constant or a percentage, are not counted.
    if (is_map(ey) && present(get(*ey, "array"))) info.trace_indices.push_back(i);
  }
  if (info.trace_indices.empty()) return;
  if (info.trace_indices.size() == 1 && source_) {
    const auto rows = source_->group_statistics();
    const J* arr = get(trace(info.trace_indices[0]), "error_y", "array");
    // Each row must have the seven values FigureSource describes, and rows and bars must match one
    // to one: four bars need four rows. With several traces the rows could not be assigned, so the
    // flag stays false.
    info.can_recompute = rows && !rows->empty() &&
                         std::all_of(rows->begin(), rows->end(), [](const auto& r) { return r.size() == 7; }) &&
                         is_list(arr) && arr->size() == rows->size();
  }
  error_bars = std::move(info);
}

// The pointer leads into axes and is invalid after the next refresh(); null means that no panel
// uses the key.
const AxisInfo* FigureModel::axis_info(const std::string& key) const {
  for (const auto& a : axes)
    if (a.key == key) return &a;
  return nullptr;
}

std::string FigureModel::panel_title(int panel) const {
  if (panel < 0 || static_cast<std::size_t>(panel) >= panels.size()) return {};
  const auto& ta = panels[static_cast<std::size_t>(panel)].title_annotation;
  if (!ta) return {};
  const J* anns = get(fig_, "layout", "annotations");
  // The index dates from the last refresh, so it is checked against the document as it is now.
  if (!is_list(anns) || static_cast<std::size_t>(*ta) >= anns->size()) return {};
  return text(get((*anns)[static_cast<std::size_t>(*ta)], "text"));
}

std::string FigureModel::panel_display_name(int panel) const {
  // A lone panel needs no name to tell it apart, so callers get an empty string.
  if (panels.size() == 1) return {};
  std::string s = tr("ped_panel_n", {{"n", panel + 1}});
  const std::string t = panel_title(panel);
  if (!t.empty()) s += " — " + t;
  return s;
}

std::string FigureModel::axis_display_name(const AxisInfo& a) const {
  std::string s = tr(a.letter == "x" ? "ped_axis_x" : "ped_axis_y");
  // With several panels the panel's name stands in for the axis title, which is then not shown.
  if (panels.size() > 1) s += " · " + panel_display_name(a.panel);
  else if (!a.title.empty()) s += " — " + a.title;
  return s;
}

// An absent value counts as visible, and "legendonly" as hidden. An index outside the data reads
// an empty map and so gives true.
bool FigureModel::trace_visible(int i) const {
  const J* v = get(trace(i), "visible");
  if (is_false(v)) return false;
  return !(is_str(v) && v->get<std::string>() == "legendonly");
}

// One visible trace is enough, so hiding just the band of a series leaves the series visible.
bool FigureModel::series_visible(const SeriesGroup& g) const {
  return std::any_of(g.traces.begin(), g.traces.end(), [&](const TraceRef& t) { return trace_visible(t.index); });
}

}  // namespace tvx::ped
