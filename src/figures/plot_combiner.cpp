// Profiles, grading, picker rows and frozen sources of the combiner.
#include "figures/plot_combiner.h"
#include "figures/combine_reads.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "core/i18n.h"
#include "core/log.h"
#include "core/value.h"
#include "figures/plot_designer_data.h"

namespace tvx::pcomb {

namespace {

bool in(std::string_view t, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), t) != set.end();
}

// A non-object, a missing key and a value that is not text all give the empty text, so callers can
// pass unchecked JSON and treat empty as "not set".
std::string text_of(const FigureJson& obj, const char* key) {
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Plotly draws a trace without a type as a scatter, so it is classed as one here.
std::string trace_type(const FigureJson& trace) {
  const std::string t = text_of(trace, "type");
  return t.empty() ? "scatter" : t;
}

// An axis title as text: {"text": ...} or a plain text.
std::string axis_title(const FigureJson& layout, const char* axis) {
  const auto a = layout.find(axis);
  if (a == layout.end() || !a->is_object()) return {};
  const auto t = a->find("title");
  if (t == a->end()) return {};
  if (t->is_string()) return t->get<std::string>();
  if (t->is_object()) {
    const auto tx = t->find("text");
    if (tx != t->end() && tx->is_string()) return tx->get<std::string>();
    // A numeric title such as 2024 is kept as its JSON text, so it can still be compared with
    // another figure's title.
    if (tx != t->end() && tx->is_number()) return tx->dump();
  }
  return {};
}

// The type a value gives its axis: a text "category" (an ISO date "date"), anything else "linear".
std::string type_of_value(const FigureJson& v) {
  if (v.is_string()) {
    const Value val = v.get<std::string>();
    return figdata::as_date(val) ? "date" : "category";
  }
  return "linear";
}

// Null and NaN say nothing about an axis, so the type is read from the first value that is
// neither.
bool is_missing(const FigureJson& v) { return v.is_null() || (v.is_number_float() && std::isnan(v.get<double>())); }

// A type declared in the layout wins. Otherwise the first trace that allows a conclusion decides,
// and later traces are not consulted. With no evidence at all the axis counts as linear.
std::string axis_type(const FigureJson& layout, const FigureJson& traces, char letter) {
  const std::string key = std::string(1, letter) + "axis";
  const auto a = layout.find(key);
  if (a != layout.end() && a->is_object()) {
    const std::string declared = text_of(*a, "type");
    // Plotly uses "-" for a type that is still to be worked out from the data, so it counts as
    // undeclared.
    if (!declared.empty() && declared != "-") return declared;
  }
  const std::string values_key(1, letter);
  for (const auto& tr : traces) {
    const std::string t = trace_type(tr);
    // Pies, tables, polar traces and the like don't draw on the x and y axes, so their values must
    // not decide the type.
    if (is_domain_type(t) || is_polar_type(t)) continue;
    const auto vals = tr.is_object() ? tr.find(values_key) : tr.end();
    const bool has_values = tr.is_object() && vals != tr.end() && !vals->is_null();
    if (!has_values) {
      if (t == "box" || t == "violin") {
        // A box or violin given only its values still occupies a named slot on the other axis. An
        // upright one with just y makes x a category axis; a horizontal one does the same for y.
        const bool horizontal = text_of(tr, "orientation") == "h";
        const char category_axis = horizontal ? 'y' : 'x';
        if (letter == category_axis) return "category";
        continue;
      }
      // The side of a histogram without values carries the computed counts, which are numbers.
      if (t == "histogram") return "linear";
      continue;
    }
    if (!vals->is_array()) {
      if (is_missing(*vals)) continue;
      return type_of_value(*vals);
    }
    // Only the first present value is examined: [null, "a", 3] gives "category". An array with
    // nothing but missing values leaves the decision to the next trace.
    for (const auto& v : *vals)
      if (!is_missing(v)) return type_of_value(v);
  }
  return "linear";
}

// Matches "xaxis2" or "yaxis10" but not plain "xaxis", which is exactly five characters long. The
// length test comes first so that the positions read after it exist.
bool numbered_axis_key(const std::string& key) {
  if (key.size() <= 5 || (key[0] != 'x' && key[0] != 'y') || key.compare(1, 4, "axis") != 0) return false;
  return std::all_of(key.begin() + 5, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True only when the key is present, is a boolean and equals the wanted value. A missing key gives
// false for either wanted value, which lets profile tell an explicit setting from a default.
bool flag(const FigureJson& obj, const char* key, bool value) {
  if (!obj.is_object()) return false;
  const auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>() == value;
}

}  // namespace

const std::vector<std::string>& modes() {
  static const std::vector<std::string> m = {std::string(MODE_GRID), std::string(MODE_OVERLAY)};
  return m;
}

bool is_mode(std::string_view mode) { return mode == MODE_GRID || mode == MODE_OVERLAY; }

bool is_domain_type(std::string_view t) {
  return in(t, {"pie", "splom", "table", "icicle", "sankey", "parcats", "treemap", "sunburst", "indicator", "parcoords",
                "funnelarea"});
}
bool is_polar_type(std::string_view t) { return in(t, {"barpolar", "scatterpolar", "scatterpolargl"}); }
bool is_heat_type(std::string_view t) { return in(t, {"contour", "heatmap", "histogram2d", "histogram2dcontour"}); }

const std::vector<std::pair<std::string, std::vector<std::string>>>& palettes() {
  // Built once and kept while the program runs, so palette_colors can return references into it.
  // The first entry is also the fallback for unknown keys.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> p = {
      {"plotly",
       {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"}},
      {"safe", {"#E69F00", "#56B4E9", "#009E73", "#F0E442", "#0072B2", "#D55E00", "#CC79A7", "#000000"}},
      {"dark", {"#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d", "#666666"}},
      {"pastel",
       {"#66c5cc", "#f6cf71", "#f89c74", "#dcb0f2", "#87c55f", "#9eb9f3", "#fe88b1", "#c9db74", "#8be0a4", "#b497e7",
        "#b3b3b3"}},
  };
  return p;
}

const std::vector<std::string>& palette_colors(std::string_view key) {
  for (const auto& [k, colours] : palettes())
    if (k == key) return colours;
  return palettes().front().second;
}

bool is_palette(std::string_view key) {
  return std::any_of(palettes().begin(), palettes().end(), [&](const auto& p) { return p.first == key; });
}

std::vector<std::string> palette_keys() {
  std::vector<std::string> out;
  for (const auto& p : palettes()) out.push_back(p.first);
  return out;
}

// The label is looked up under a composed key, for example pcomb_palette_safe, so a new palette
// needs a text under its own key as well.
std::string palette_label(std::string_view key) { return tr("pcomb_palette_" + std::string(key)); }

const FigureJson& default_options() {
  static const FigureJson d = {{"title", ""},
                               {"columns", 2},
                               {"share_x", false},
                               {"share_y", false},
                               {"subplot_titles", true},
                               {"show_legend", true},
                               {"palette", "plotly"},
                               {"keep_annotations", false},
                               {"secondary_y", false},
                               {"cell_width", 520},
                               {"cell_height", 420}};
  return d;
}

// The merge is shallow: a given value replaces the default even when it is null, and keys without
// a default are carried along.
FigureJson merged_options(const FigureJson& options) {
  FigureJson out = default_options();
  if (options.is_object())
    for (auto it = options.begin(); it != options.end(); ++it) out[it.key()] = it.value();
  return out;
}

bool FigureProfile::is_heat() const {
  return std::any_of(trace_types.begin(), trace_types.end(), [](const std::string& t) { return is_heat_type(t); });
}

// Throws std::invalid_argument when the document, its trace list or a single trace has the wrong
// shape; build_rows relies on this to skip such a figure. Missing or null data counts as a figure
// without traces.
FigureProfile profile(const FigureJson& figure) {
  if (!figure.is_object()) throw std::invalid_argument("not a figure document");
  // Static because traces below is a reference and needs an empty array that outlives the
  // expression choosing it.
  static const FigureJson no_traces = FigureJson::array();
  const auto d = figure.find("data");
  if (d != figure.end() && !d->is_array() && !d->is_null()) throw std::invalid_argument("the traces are not a list");
  const FigureJson& traces = d != figure.end() && d->is_array() ? *d : no_traces;
  const FigureJson& layout = layout_of(figure);

  FigureProfile p;
  bool any_domain = false, any_polar = false;
  for (const auto& tr : traces) {
    if (!tr.is_object()) throw std::invalid_argument("a trace is not an object");
    p.trace_types.push_back(trace_type(tr));
    any_domain = any_domain || is_domain_type(p.trace_types.back());
    any_polar = any_polar || is_polar_type(p.trace_types.back());
  }
  // The order sets the precedence: one domain trace makes the whole figure a domain figure, even
  // beside polar or scatter traces.
  if (any_domain) {
    p.kind = KIND_DOMAIN;
  } else if (any_polar) {
    p.kind = KIND_POLAR;
  } else {
    // Traces without axis names belong to "x" and "y", so an unnamed trace and one naming "x" and
    // "y" form a single pair. Two different pairs mean several subplots or a second axis.
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& tr : traces) {
      const std::string x = text_of(tr, "xaxis"), y = text_of(tr, "yaxis");
      pairs.emplace(x.empty() ? "x" : x, y.empty() ? "y" : y);
    }
    bool numbered = false;
    // A numbered axis in the layout is enough for the multi-axis kind, even if no trace refers to
    // it.
    for (auto it = layout.begin(); it != layout.end(); ++it) numbered = numbered || numbered_axis_key(it.key());
    p.kind = pairs.size() > 1 || numbered ? KIND_MULTI_XY : KIND_XY;
  }
  for (const auto& tr : traces) {
    // The defaults differ: a heat trace shows its colour bar unless showscale is explicitly false,
    // a marker only when it is explicitly true.
    const bool heat_bar = is_heat_type(trace_type(tr)) && !flag(tr, "showscale", false);
    const auto m = tr.find("marker");
    const bool marker_bar = m != tr.end() && flag(*m, "showscale", true);
    p.has_colorbar = p.has_colorbar || heat_bar || marker_bar;
  }
  // Types and titles are filled in for the single-pair kind alone, so they may be compared only
  // after the kind has been checked.
  if (p.kind == KIND_XY) {
    p.x_type = axis_type(layout, traces, 'x');
    p.y_type = axis_type(layout, traces, 'y');
    p.x_title = axis_title(layout, "xaxis");
    p.y_title = axis_title(layout, "yaxis");
  }
  return p;
}

// Returns the status with the text key of its reason. Differing axis types are red because the
// data can't share an axis, while differing titles only lower the grade to yellow.
std::pair<std::string, std::string> overlay_compatibility(const FigureProfile* base, const FigureProfile& other) {
  if (!base) return {std::string(STATUS_GREEN), "pcomb_reason_first"};
  // The base is tested with the same rules as the other figure, so an unsuitable base makes each
  // candidate red. The kind comes first because the axis types compared afterwards are set for xy
  // figures only.
  for (const FigureProfile* p : {base, &other}) {
    if (p->kind != KIND_XY) return {std::string(STATUS_RED), "pcomb_reason_not_xy"};
    if (p->is_heat()) return {std::string(STATUS_RED), "pcomb_reason_heatmap"};
    if (p->n_traces() == 0) return {std::string(STATUS_RED), "pcomb_reason_empty"};
  }
  if (base->x_type != other.x_type || base->y_type != other.y_type)
    return {std::string(STATUS_RED), "pcomb_reason_axis_type"};
  // Two empty titles count as equal, so untitled figures with matching axis types are graded
  // green.
  const bool same_x = base->x_title == other.x_title, same_y = base->y_title == other.y_title;
  if (same_x && same_y) return {std::string(STATUS_GREEN), "pcomb_reason_same_axes"};
  if (same_x) return {std::string(STATUS_YELLOW), "pcomb_reason_same_x"};
  if (same_y) return {std::string(STATUS_YELLOW), "pcomb_reason_same_y"};
  return {std::string(STATUS_YELLOW), "pcomb_reason_diff_axes"};
}

std::string Row::reason_text() const { return reason.empty() ? std::string() : tr(reason); }

std::vector<Row> build_rows(const std::vector<HolderView>& objs, std::string_view source, std::string_view source_label,
                            std::string_view test_label) {
  std::vector<Row> rows;
  std::map<std::string, int> seen;
  for (const HolderView& obj : objs) {
    const std::shared_ptr<const FigureJson> fig = obj.figure ? obj.figure() : nullptr;
    if (!fig) continue;
    std::string test = obj.test.value_or(std::string());
    std::string variables;
    if (!test.empty()) {
      // A failing description costs only the variables text; the row is still built.
      try {
        variables = obj.describe_variables ? obj.describe_variables() : std::string();
      } catch (const std::exception&) {
        variables.clear();
      }
    } else {
      variables = obj.name.value_or(std::string());
      test = std::string(test_label);
    }
    FigureProfile prof;
    try {
      prof = profile(*fig);
    } catch (const std::exception& e) {
      get_logger("plot_combiner")
          ->warn("plot_combiner: could not profile figure of {}/{}: {}", test, variables, e.what());
      continue;
    }
    const std::string identity = std::string(source) + "|" + test + "|" + variables;
    // Counts figures with the same source, test and variables, so their keys end in #0, #1 and so
    // on. It is raised after profiling succeeded, so a skipped figure uses up no number. The keys
    // depend on the order of objs.
    const int occurrence = seen[identity]++;
    Row row;
    row.key = identity + "#" + std::to_string(occurrence);
    row.obj = obj;
    row.source = std::string(source);
    row.source_label = std::string(source_label);
    row.test = std::move(test);
    row.variables = std::move(variables);
    row.plot_type = obj.fig_type.value_or(std::string());
    row.profile = std::move(prof);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Outside overlay mode the grades are reset and the selection is left alone. In overlay mode rows
// are judged against one base, and red ones lose their selection.
void grade_rows(std::vector<Row>& rows, std::string_view mode, const std::string* base_key) {
  if (mode != MODE_OVERLAY) {
    for (Row& r : rows) {
      r.status = STATUS_GREEN;
      r.reason.clear();
    }
    return;
  }
  const Row* base = nullptr;
  // Without a base_key the first selected row becomes the base. With one, that row must also still
  // be selected; otherwise there is no base and each row is graded green as a possible first
  // choice.
  for (const Row& r : rows)
    if (base_key ? r.key == *base_key && r.selected : r.selected) {
      base = &r;
      break;
    }
  for (Row& r : rows) {
    // The base is recognised by address, which holds because the vector is not resized here. It is
    // not compared with itself, since a heatmap base would then turn red and lose its own
    // selection.
    if (&r == base) {
      r.status = STATUS_GREEN;
      r.reason = "pcomb_reason_base";
      continue;
    }
    auto [status, reason] = overlay_compatibility(base ? &base->profile : nullptr, r.profile);
    r.status = std::move(status);
    r.reason = std::move(reason);
    if (r.status == STATUS_RED) r.selected = false;
  }
}

// Takes a copy of the figure, so the source no longer depends on the row's holder. Throws
// std::invalid_argument when the holder has no figure to give.
SourceFigure SourceFigure::from_row(const Row& row) {
  const std::shared_ptr<const FigureJson> fig = row.figure();
  if (!fig) throw std::invalid_argument("the figure of " + row.label() + " is gone");
  SourceFigure s;
  s.key = row.key;
  s.label = row.label();
  s.test = row.test;
  s.variables = row.variables;
  s.plot_type = row.plot_type;
  s.figure = *fig;
  // Profiled from the copy, so profile and figure describe the same state even if the holder's
  // figure changed after the row was built. The namespace is spelled out because the member called
  // profile hides the function here.
  s.profile = pcomb::profile(s.figure);
  return s;
}

std::string short_test_name(std::string_view test) {
  // Without " (" the search gives npos and substr keeps the whole text. "t-test (Welch)" becomes
  // "t-test".
  const auto cut = test.find(" (");
  std::string_view s = test.substr(0, cut);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Three sources on "age" from "t-test (Welch)", "t-test (Student)" and "ANOVA" become "age
// (t-test)", "age (t-test) #2" and "age (ANOVA)".
void disambiguate_labels(std::vector<SourceFigure>& sources) {
  std::map<std::string, int> per_variables;
  // Counted over the whole list beforehand, so the first of several sources with the same
  // variables gets its test name too.
  for (const auto& s : sources) ++per_variables[s.variables];
  std::map<std::string, int> given;
  for (auto& s : sources) {
    std::string label = s.variables.empty() ? s.test : s.variables;
    if (per_variables[s.variables] > 1 && !s.test.empty()) label += " (" + short_test_name(s.test) + ")";
    // Counts the label before a number is added, so the second and third repeats become #2 and #3
    // while the first stays bare.
    const int earlier = given[label]++;
    if (earlier > 0) label += " #" + std::to_string(earlier + 1);
    s.label = std::move(label);
  }
}

}  // namespace tvx::pcomb
