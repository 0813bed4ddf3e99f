// Templates: the layouts and trace defaults of the named looks, and a document's layout merged
// over the template it names (or carries as an object).
#include "render/templates.h"

#include "render/color.h"
#include "render/figure.h"
#include "render/named_colorscales.h"
#include "render/resolve_stages.h"

namespace tvx::render::detail {

// Recurses only where both sides hold an object under the same key, so a value of another kind in
// over, null and arrays included, replaces what base had. Merging {"font": {"size": 12}} over
// {"font": {"color": "white"}} keeps the colour and adds the size.
template <class J>
void deep_merge(nlohmann::json& base, const J& over) {
  // Reached only by a direct call, since the recursion below passes two objects; base then becomes
  // a copy of over.
  if (!base.is_object() || !over.is_object()) {
    base = over;
    return;
  }
  for (auto it = over.begin(); it != over.end(); ++it) {
    auto b = base.find(it.key());
    if (b != base.end() && b->is_object() && it->is_object()) deep_merge(*b, *it);
    else base[it.key()] = *it;
  }
}

namespace {

// The layouts of the named templates (the chart library's "plotly", "plotly_white",
// "simple_white" and "none"); axis defaults are applied in read_axis by name.
nlohmann::json template_layout(const std::string& name) {
  // Names without a branch below, "none" among them, return this empty object rather than null.
  nlohmann::json l = nlohmann::json::object();
  if (name == "plotly") {
    l["plot_bgcolor"] = "#E5ECF6";
    l["paper_bgcolor"] = "white";
    l["font"] = {{"color", "#2a3f5f"}};
    l["title"] = {{"x", 0.05}};
  } else if (name == "plotly_white") {
    l["plot_bgcolor"] = "white";
    l["paper_bgcolor"] = "white";
    l["font"] = {{"color", "#2a3f5f"}};
    l["title"] = {{"x", 0.05}};
  } else if (name == "simple_white") {
    l["plot_bgcolor"] = "white";
    l["paper_bgcolor"] = "white";
    l["font"] = {{"color", "rgb(36,36,36)"}};
    l["title"] = {{"x", 0.05}};
  }
  return l;
}

// Trace defaults per type, each a list of entries as in a template's data. Only the two plotly
// looks have any; the others give an empty object. The bar outline takes the look's plot
// background colour, so touching bars appear separated by a thin gap.
nlohmann::json template_traces(const std::string& name) {
  nlohmann::json d = nlohmann::json::object();
  if (name == "plotly" || name == "plotly_white") {
    const char* line = name == "plotly" ? "#E5ECF6" : "white";
    d["bar"] = nlohmann::json::array({{{"marker", {{"line", {{"color", line}, {"width", 0.5}}}}},
                                       {"error_x", {{"color", "#2a3f5f"}}},
                                       {"error_y", {{"color", "#2a3f5f"}}}}});
  }
  return d;
}

// Maps a requested name to one of the four looks drawn here, matching case exactly. The empty
// string means the name is refused: apply_template reports it as an error and template_document
// returns no value.
std::string canonical_template(const std::string& n) {
  if (n == "white") return "plotly_white";
  if (n == "plotly" || n == "plotly_white" || n == "simple_white" || n == "none") return n;
  if (n == "ggplot2" || n == "seaborn" || n == "plotly_dark" || n == "presentation" || n == "xgridoff" ||
      n == "ygridoff" || n == "gridon")
    return "plotly";  // looked-alike fallbacks: the default look
  return "";
}

}  // namespace

// Builds fig.layout_doc in rising precedence: the named look, then the template object's layout,
// then the document's own layout. The axis entries of a template object take a separate way,
// because one entry serves several axes.
template <class J>
void apply_template(Figure& fig, const J& layout_in) {
  // The look of a document whose template is absent or null.
  std::string tname = "plotly";
  // Both stay null unless the template is an object carrying these parts, which is what the
  // is_object tests further down rely on.
  nlohmann::json tmpl_layout, tmpl_data;
  if (auto it = layout_in.find("template"); it != layout_in.end() && !it->is_null()) {
    if (it->is_string()) {
      tname = canonical_template(it->template get<std::string>());
      if (tname.empty()) fail("layout.template", "unknown template '" + it->template get<std::string>() + "'");
    } else if (it->is_object()) {
      // An object brings its own settings, so it starts from the bare look. The name found below
      // still matters, as it selects the built-in layout and trace defaults the object is merged
      // over.
      tname = "none";
      if (auto l = it->find("layout"); l != it->end() && l->is_object()) tmpl_layout = *l;
      if (auto d = it->find("data"); d != it->end() && d->is_object()) tmpl_data = *d;
      // A full template object (as the chart library writes it) with the default look's colours.
      if (tmpl_layout.is_object()) {
        const std::string pb = tmpl_layout.value("plot_bgcolor", "");
        if (pb == "#E5ECF6") tname = "plotly";
        else if (pb == "white" && tmpl_layout.contains("xaxis")) tname = "plotly_white";
      }
    } else {
      fail("layout.template", "expected a template name or object");
    }
  }
  fig.template_name = tname;
  fig.layout_doc = template_layout(tname);
  if (tmpl_layout.is_object()) {
    // Works on a copy because the axis entries are still needed from tmpl_layout below. Left in
    // here, they would reach only the first axis of each letter.
    nlohmann::json tl = tmpl_layout;
    tl.erase("xaxis");
    tl.erase("yaxis");
    deep_merge(fig.layout_doc, tl);
  }
  // Copied into the sorted-key JSON type whichever type came in; the template is dropped so that
  // it does not end up inside the merged layout.
  nlohmann::json lay = layout_in;
  lay.erase("template");
  // Template axis defaults apply to every axis of that letter.
  if (tmpl_layout.is_object()) {
    for (const char* k : {"xaxis", "yaxis"}) {
      if (!tmpl_layout.contains(k) || !tmpl_layout[k].is_object()) continue;
      nlohmann::json t = tmpl_layout[k];
      for (auto it = lay.begin(); it != lay.end(); ++it) {
        char letter;
        std::string id;
        // With k "xaxis", a key "xaxis2" yields the letter 'x', which equals k[0], so it takes the
        // same defaults as "xaxis" itself.
        if ((it.key() == k || (axis_key(it.key(), letter, id) && letter == k[0])) && it->is_object()) {
          // The defaults go in first and the document's axis over them, so the document's values
          // win. Assigning through the iterator changes a value without adding keys, which keeps
          // the loop valid.
          nlohmann::json m = t;
          deep_merge(m, *it);
          *it = m;
        }
      }
      // Done after the loop, so no key is inserted while lay is being walked.
      if (!lay.contains(k)) lay[k] = t;
    }
  }
  // Merged last, so that what the document states overrides both the look and the template object.
  deep_merge(fig.layout_doc, lay);
  fig.template_data = template_traces(tname);
  // Lists are replaced whole, so a "bar" list in the template object takes the place of the
  // built-in one instead of being combined with it.
  if (tmpl_data.is_object()) deep_merge(fig.template_data, tmpl_data);
  // Obj is handed the address of fig.layout_doc, not a copy of the document.
  fig.layout = Obj(&fig.layout_doc, "layout");
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here. A further JSON type needs its own lines.
template void deep_merge(nlohmann::json&, const nlohmann::json&);
template void deep_merge(nlohmann::json&, const nlohmann::ordered_json&);
template void apply_template(Figure&, const nlohmann::json&);
template void apply_template(Figure&, const nlohmann::ordered_json&);

}  // namespace tvx::render::detail

namespace tvx::render {

namespace {

// A named scale as explicit [position, colour] stops.
nlohmann::json scale_stops(std::string_view name) {
  // The name must be one that find_named_colorscale knows, because its result is dereferenced
  // directly; the callers below pass the renderer's own scale constants.
  nlohmann::json stops = nlohmann::json::array();
  for (const auto& [pos, hex] : find_named_colorscale(name)->stops) stops.push_back({pos, std::string(hex)});
  return stops;
}

// The continuous colour scales the renderer takes where a trace names none: the layout's
// automatic scales and the per-type defaults of the traces whose scale is not automatic.
void write_colour_scales(nlohmann::json& layout, nlohmann::json& data) {
  // Read once and used for both signs of one-sided data as well as for the per-type defaults
  // below, so these all show the same colours.
  const nlohmann::json sequential = scale_stops(kSequentialScale);
  layout["colorscale"] = {
      {"sequential", sequential}, {"sequentialminus", sequential}, {"diverging", scale_stops(kDivergingScale)}};
  // Their colour bars without an outline or ticks, as the renderer draws them under these looks.
  const nlohmann::json colorbar = {{"outlinewidth", 0}, {"ticks", ""}};
  for (const char* type : {"heatmap", "contour", "histogram2d", "histogram2dcontour"})
    data[type] = nlohmann::json::array({{{"type", type}, {"colorbar", colorbar}, {"colorscale", sequential}}});
  data["parcoords"] =
      nlohmann::json::array({{{"type", "parcoords"}, {"line", {{"colorbar", colorbar}, {"colorscale", sequential}}}}});
  // Only the colour bar is set for scatter markers; no scale is named in the entry, unlike those
  // above.
  data["scatter"] = nlohmann::json::array({{{"type", "scatter"}, {"marker", {{"colorbar", colorbar}}}}});
}

}  // namespace

// Writes a look out as the object that apply_template also accepts, with "layout" and "data"
// parts. The colours repeat those in template_layout and template_traces, so a change to one has
// to be made in the other too.
std::optional<nlohmann::json> template_document(std::string_view name) {
  const std::string look = detail::canonical_template(std::string(name));
  if (look.empty()) return std::nullopt;
  // "none" is a valid look without settings, hence an empty object and not a missing value.
  if (look == "none") return nlohmann::json::object();
  // What read_axis and the traces take for these looks, written as the chart library writes them.
  const bool simple = look == "simple_white";
  const std::string grid = look == "plotly" ? "white" : "#EBF0F8";
  const std::string ink = simple ? "rgb(36,36,36)" : "#2a3f5f";
  // The settings shared by the looks; update then adds the line and grid keys that differ. The
  // polar axes are kept apart because they take no zero line, margin or title settings.
  nlohmann::json axis = {{"ticks", simple ? "outside" : ""}, {"title", {{"standoff", 15}}}, {"automargin", true}};
  nlohmann::json polar_axis = {{"ticks", simple ? "outside" : ""}};
  if (simple) {
    axis.update({{"showgrid", false}, {"showline", true}, {"linecolor", ink}, {"tickcolor", ink}, {"zeroline", false}});
    polar_axis.update({{"showgrid", false}, {"showline", true}, {"linecolor", ink}, {"tickcolor", ink}});
  } else {
    axis.update({{"gridcolor", grid}, {"linecolor", grid}, {"zerolinecolor", grid}, {"zerolinewidth", 2}});
    polar_axis.update({{"gridcolor", grid}, {"linecolor", grid}});
  }
  const std::string plot_bg = look == "plotly" ? "#E5ECF6" : "white";
  nlohmann::json layout = {{"colorway", default_colorway()},
                           {"font", {{"color", ink}}},
                           {"hovermode", "closest"},
                           {"hoverlabel", {{"align", "left"}}},
                           {"paper_bgcolor", "white"},
                           {"plot_bgcolor", plot_bg},
                           {"polar", {{"bgcolor", plot_bg}, {"angularaxis", polar_axis}, {"radialaxis", polar_axis}}},
                           {"coloraxis", {{"colorbar", {{"outlinewidth", 0}, {"ticks", ""}}}}},
                           {"xaxis", axis},
                           {"yaxis", axis},
                           {"shapedefaults", {{"line", {{"color", ink}}}}},
                           {"annotationdefaults", {{"arrowcolor", ink}, {"arrowhead", 0}, {"arrowwidth", 1}}},
                           {"title", {{"x", 0.05}}}};
  nlohmann::json data = nlohmann::json::object();
  nlohmann::json bar = {{"type", "bar"}, {"error_x", {{"color", "#2a3f5f"}}}, {"error_y", {{"color", "#2a3f5f"}}}};
  // As in template_traces, the outline has the plot background's colour: "#E5ECF6" for plotly,
  // white for plotly_white.
  if (!simple) bar["marker"] = {{"line", {{"color", plot_bg}, {"width", 0.5}}}};
  data["bar"] = nlohmann::json::array({bar});
  if (!simple) {
    data["table"] =
        nlohmann::json::array({{{"type", "table"},
                                {"cells", {{"fill", {{"color", "#EBF0F8"}}}, {"line", {{"color", "white"}}}}},
                                {"header", {{"fill", {{"color", "#C8D4E3"}}}, {"line", {{"color", "white"}}}}}}});
  }
  // Adds keys to both objects, so it has to run before they are copied into the result.
  write_colour_scales(layout, data);
  return nlohmann::json{{"layout", layout}, {"data", data}};
}

}  // namespace tvx::render
