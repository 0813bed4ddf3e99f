// The figure model's reading of single traces: roles, types, colours.
#include <algorithm>
#include <set>

#include "core/i18n.h"
#include "figures/figure_model.h"
#include "figures/figure_model_detail.h"

namespace tvx::ped {

using namespace read;
using namespace model_detail;

namespace {

bool is_scatter_like(std::string_view t) { return is_scatter(t) || t == "scatterpolar"; }
bool is_pie_like(std::string_view t) { return t == "pie" || t == "treemap" || t == "sunburst" || t == "funnelarea"; }

// Any string but "none" counts as a fill, such as "tozeroy"; an absent or non-string member counts
// as no fill.
bool has_fill(const J& trace) {
  const J* f = get(trace, "fill");
  return f && f->is_string() && f->get<std::string>() != "none";
}
// The line is invisible: a transparent colour or a width of 0 (an absent width counts as 1).
bool line_hidden(const J& trace) {
  if (is_transparent(get(trace, "line", "color"))) return true;
  const auto w = num(get(trace, "line", "width"));
  return w && *w == 0;
}

}  // namespace

// --- module functions -------------------------------------------------------------------------

const std::vector<std::string>& roles() {
  static const std::vector<std::string> r{"main", "band", "censor", "trend", "points", "reference", "meanline"};
  return r;
}

std::string role_label(std::string_view role) { return tr("ped_role_" + std::string(role)); }

bool is_heat_type(std::string_view t) {
  return t == "contour" || t == "heatmap" || t == "histogram2d" || t == "histogram2dcontour";
}
bool is_domain_type(std::string_view t) {
  // The transparent comparator std::less<> lets count() take the string_view as it is, without
  // building a std::string for each lookup.
  static const std::set<std::string, std::less<>> s{"pie",       "splom",     "table",     "icicle",
                                                    "sankey",    "parcats",   "treemap",   "sunburst",
                                                    "indicator", "parcoords", "funnelarea"};
  return s.count(t) > 0;
}
bool is_polar_type(std::string_view t) { return t == "barpolar" || t == "scatterpolar" || t == "scatterpolargl"; }

std::string value_text(const FigureJson& v) { return text(&v); }

std::string trace_type(const FigureJson& trace) {
  const J* t = get(trace, "type");
  return t && t->is_string() ? t->get<std::string>() : "scatter";
}

// Callers can look members up without checking first: a missing or non-object meta yields one
// shared empty object. Otherwise the reference points into the trace and lives no longer than it.
const FigureJson& meta_of(const FigureJson& trace) {
  static const J empty = J::object();
  const J* m = get(trace, "meta");
  return m && m->is_object() ? *m : empty;
}

// Makes room for the editor's own data inside the trace, changing the trace where needed. A trace
// that is no object is replaced by an empty one. A meta that holds something else, say the text
// "a", is kept as {"_value": "a"} beside the "_ped" member.
FigureJson& stash(FigureJson& trace) {
  if (!trace.is_object()) trace = J::object();
  J& meta = trace["meta"];
  if (meta.is_null()) meta = J::object();
  if (!meta.is_object()) {
    J old = std::move(meta);
    meta = J::object();
    meta["_value"] = std::move(old);
  }
  return ensure_map(meta, "_ped");
}

// The result holds the colour, its alpha and the place it was read from. An empty hex means that
// no single colour can be given, as with pie slices or a list of marker colours.
TraceColor trace_color(const FigureJson& trace) {
  const std::string type = trace_type(trace);
  if (is_pie_like(type)) return {std::nullopt, 1.0, "colors"};
  const J* mc = get(trace, "marker", "color");
  const J* lc = get(trace, "line", "color");
  const J* fc = get(trace, "fillcolor");
  const auto parsed = [](const J* v) { return v ? parse_color(*v) : PlainColor{}; };
  if (type == "bar" || type == "histogram" || is_box_like(type)) {
    if (is_list(mc)) return {std::nullopt, 1.0, "marker"};
    PlainColor c;
    // A marker colour that is present decides, even when it cannot be parsed. Only without one do
    // box-like traces fall back to a line colour given as text, then to the fill colour.
    if (present(mc)) c = parsed(mc);
    else if (is_box_like(type)) c = is_str(lc) ? parsed(lc) : parsed(fc);
    return {c.hex, c.alpha, "marker"};
  }
  if (is_scatter_like(type)) {
    // With the line invisible the fill is what the reader sees, so its colour goes before marker
    // and line colours.
    if (has_fill(trace) && present(fc) && line_hidden(trace)) {
      const PlainColor c = parsed(fc);
      return {c.hex, c.alpha, "fill"};
    }
    const std::string mode = mode_of(trace, "lines+markers");
    if (is_list(mc)) return {std::nullopt, 1.0, "marker"};
    const PlainColor m = parsed(mc), l = parsed(lc);
    // The marker colour goes first only if markers are drawn. In mode "lines" with both colours
    // set the line's is reported; the marker's is then used only when the line has no readable
    // colour.
    if (has_flag(mode, "markers") && m.hex) return {m.hex, m.alpha, "marker"};
    if (l.hex) return {l.hex, l.alpha, "line"};
    if (m.hex) return {m.hex, m.alpha, "marker"};
    const PlainColor f = parsed(fc);
    return {f.hex, f.alpha, "fill"};
  }
  const PlainColor c = is_str(mc) ? parsed(mc) : parsed(lc);
  return {c.hex, c.alpha, "marker"};
}

// The first rule that matches decides: a known role stored in meta, then the trace's name, then
// its line style, else "main". A stored role that is not in roles() is ignored.
std::string trace_role(const FigureJson& trace) {
  const std::string meta_role = str(get(meta_of(trace), "role"));
  for (const auto& r : roles())
    if (r == meta_role) return r;
  const std::string name = lower(trim(text(get(trace, "name"))));
  const std::string type = trace_type(trace);
  const bool scatter = is_scatter(type);
  // The first entry of role_prefixes() is taken to be the band's, so the order of that table
  // matters. For a filled trace without a visible line its words may stand anywhere in the name,
  // not just at the start as below.
  if (scatter && has_fill(trace) && line_hidden(trace))
    for (const auto& p : role_prefixes().front().second)
      if (contains(name, p)) return "band";
  for (const auto& [role, prefixes] : role_prefixes())
    for (const auto& p : prefixes)
      if (starts_with(name, p)) return role;
  const J* mode = get(trace, "mode");
  // The mode must be given as exactly "lines"; a trace without a mode does not qualify for the two
  // rules below.
  const bool lines_only = is_str(mode) && mode->get<std::string>() == "lines";
  if (scatter && lines_only && (name == "mean" || name == "median" || name == "mean line" || name == "median line"))
    return "meanline";
  const std::string dash = str(get(trace, "line", "dash"));
  if (scatter && lines_only && (dash == "dash" || dash == "dot" || dash == "dashdot") && contains(name, "reference"))
    return "reference";
  return "main";
}

// Puts "axis" between the letter and the number: "y2" becomes "yaxis2" and "x" becomes "xaxis".
std::string axis_key_from_ref(std::string_view ref) {
  if (ref.empty()) return {};
  return std::string(1, ref[0]) + "axis" + std::string(ref.substr(1));
}

// The reverse of axis_key_from_ref: the letter and "axis" take five characters, so what follows
// them is the number. "yaxis2" gives "y2"; "xaxis" has nothing left and gives "x".
std::string ref_from_axis_key(std::string_view key) {
  if (key.empty()) return {};
  return std::string(1, key[0]) + std::string(key.size() > 5 ? key.substr(5) : std::string_view());
}

void set_trace_color(FigureJson& trace, const std::string& hex, std::optional<double> alpha) {
  if (!trace.is_object()) return;
  const std::string type = trace_type(trace);
  if (is_heat_type(type) || type == "parcoords" || type == "parcats" || type == "table" || type == "sankey" ||
      type == "indicator")
    return;
  // A colour that cannot be made ends the call before anything is written. The later calls that
  // dereference make_color(hex, ...) unchecked rely on this.
  const auto colour = make_color(hex, alpha);
  if (!colour) return;
  J& marker = ensure_map(trace, "marker");
  if (is_pie_like(type)) {
    std::size_t n = 0;
    if (const J* l = get(trace, "labels"); nonempty(l)) n = l->size();
    else if (const J* v = get(trace, "values"); nonempty(v)) n = v->size();
    marker["colors"] = J::array();
    // One copy of the colour for each label, or for each value when there are no labels; three
    // labels give three copies. At least one is written even without either.
    for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) marker["colors"].push_back(*colour);
    return;
  }
  if (is_box_like(type)) {
    J& line = ensure_map(trace, "line");
    // The marker is looked up anew because adding "line" may have inserted a member, and a
    // reference taken before that need not survive in every JSON object type.
    trace["marker"]["color"] = *colour;
    line["color"] = *colour;
    if (present(get(trace, "fillcolor"))) {
      const double fa = fill_alpha(trace);
      // A translucent fill keeps its alpha and an opaque one drops to 0.5, but neither exceeds the
      // requested alpha: an opaque fill with alpha 0.3 gets 0.3.
      trace["fillcolor"] = *make_color(hex, std::min(fa < 1 ? fa : 0.5, alpha.value_or(1.0)));
    }
    return;
  }
  if (is_scatter_like(type)) {
    ensure_map(trace, "line");
    if (has_fill(trace)) {
      const double fa = fill_alpha(trace);
      // A requested alpha below 1 wins, then the fill's own if below 1, else 0.25. Asking for
      // alpha 1 on an opaque fill thus gives 0.25.
      const double a = alpha && *alpha < 1 ? *alpha : (fa < 1 ? fa : 0.25);
      trace["fillcolor"] = *make_color(hex, a);
      // A hidden line stays as it is; colouring a transparent one would make the edges of a band
      // appear.
      if (!line_hidden(trace)) trace["line"]["color"] = *colour;
      return;
    }
    const J& m = trace["marker"];
    // A list of marker colours with a scale is kept, since it maps values to colours; only the
    // line is recoloured. A list without a scale is replaced by the one colour.
    const bool scaled = is_list(get(m, "color")) && (present(get(m, "colorscale")) || is_true(get(m, "showscale")));
    if (!scaled) trace["marker"]["color"] = *colour;
    trace["line"]["color"] = *colour;
    return;
  }
  marker["color"] = *colour;
}

}  // namespace tvx::ped
