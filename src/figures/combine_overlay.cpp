// The overlay: the traces of several figures on one pair of axes, one hue per source, the colour
// groups of a source as tints of its hue, traces that several sources share drawn once.
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "figures/combine_colors.h"
#include "figures/combine_reads.h"
#include "figures/house_style.h"
#include "figures/plot_combiner.h"
#include "figures/subplot_grid.h"

namespace tvx::pcomb {

namespace {

// A missing key or a value that is not a boolean reads as false, so 1 or "true" does not switch an
// option on.
bool option_flag(const FigureJson& opts, const char* key) {
  const auto it = opts.find(key);
  return it != opts.end() && it->is_boolean() && it->get<bool>();
}

std::string option_text(const FigureJson& opts, const char* key) {
  const auto it = opts.find(key);
  return it != opts.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a reference into `layout`, or to one shared empty array when the key is absent or no
// array, so callers loop without a test. The reference lasts no longer than `layout` does.
const FigureJson& list_of(const FigureJson& layout, const char* key) {
  static const FigureJson empty = FigureJson::array();
  const auto it = layout.find(key);
  return it != layout.end() && it->is_array() ? *it : empty;
}

// A canonical text: keys sorted at every level.
std::string canonical(const FigureJson& v) { return nlohmann::json(v).dump(); }

// Two traces count as the same when these five fields agree. Other fields, such as colours, do not
// tell them apart. A missing field is stored as null, and the plain json type sorts nested keys,
// so key order in the source has no effect.
std::string signature(const FigureJson& trace) {
  nlohmann::json sig = nlohmann::json::object();
  for (const char* key : {"type", "name", "x", "y", "mode"}) {
    const auto it = trace.find(key);
    sig[key] = it == trace.end() ? nlohmann::json() : nlohmann::json(*it);
  }
  return sig.dump();
}

// Keeps an axis's styling and drops what ties it to one figure's data or place: ticks, order,
// range, domain and links to other axes. Anything but an object gives an empty object.
FigureJson strip_axis(const FigureJson& axis) {
  FigureJson out = FigureJson::object();
  if (!axis.is_object()) return out;
  static const std::set<std::string> dropped = {"tickvals", "ticktext",   "categoryarray", "categoryorder",
                                                "range",    "autorange",  "domain",        "anchor",
                                                "matches",  "overlaying", "scaleanchor",   "scaleratio"};
  for (auto it = axis.begin(); it != axis.end(); ++it)
    if (!dropped.count(it.key())) out[it.key()] = it.value();
  return out;
}

// Joins the distinct, non-empty titles in the order first met: "Time", "", "Time", "Dose" gives
// "Time / Dose".
std::string merged_title(const std::vector<std::string>& titles) {
  std::vector<std::string> seen;
  std::string out;
  for (const auto& t : titles) {
    if (t.empty() || std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
    seen.push_back(t);
    if (!out.empty()) out += " / ";
    out += t;
  }
  return out;
}

// Only an explicit false hides a trace; an absent `showlegend` counts as shown.
bool shown_in_legend(const FigureJson& trace) {
  const auto it = trace.find("showlegend");
  return !(it != trace.end() && it->is_boolean() && !it->get<bool>());
}

bool grouped_type(const std::string& type) {
  return type == "bar" || type == "box" || type == "violin" || type == "histogram";
}

// A shape or annotation of the second source, moved onto the second y axis with its traces
// (one without a reference stands on the first axis, as plotly.js reads it).
void onto_secondary_y(FigureJson& item) {
  const auto it = item.find("yref");
  if (it == item.end()) {
    item["yref"] = "y2";
    return;
  }
  // Other references, such as "paper", stay as they are: they do not follow the first y axis.
  if (!it->is_string()) return;
  const std::string ref = it->get<std::string>();
  if (ref == "y") *it = "y2";
  else if (ref == "y domain") *it = "y2 domain";
}

// Replaces a title stored as a plain string with an object, while an existing title object keeps
// its other members, such as its font.
void set_axis_title(FigureJson& axis, const std::string& text) {
  if (!axis.is_object()) axis = FigureJson::object();
  FigureJson& title = axis["title"];
  if (!title.is_object()) title = FigureJson::object();
  title["text"] = text;
}

}  // namespace

FigureJson base_layout(const FigureJson& options) {
  const FigureTextSizes ts = figure_text_sizes();
  const auto show = options.find("show_legend");
  const bool show_legend = show == options.end() || !show->is_boolean() || show->get<bool>();
  return {{"plot_bgcolor", "white"},
          {"paper_bgcolor", "white"},
          {"font", {{"family", "Arial"}, {"size", ts.small}}},
          {"title",
           {{"text", escape_markup(option_text(options, "title"))},
            {"font", {{"family", "Arial"}, {"size", ts.large}, {"color", "black"}}}}},
          {"showlegend", show_legend},
          {"legend", {{"groupclick", "toggleitem"}}}};
}

// The first source supplies the base layout and the axis styling. Traces are counted across all
// sources before the first is drawn, and the bar mode is chosen after the trace loop, which finds
// the histograms.
FigureJson build_overlay(const std::vector<SourceFigure>& sources, const FigureJson& given) {
  if (sources.empty()) throw std::invalid_argument("build_overlay: no sources");
  const FigureJson opts = merged_options(given);
  const std::vector<std::string>& palette = palette_colors(option_text(opts, "palette"));
  // The second axis needs exactly two sources; with one or three the option has no effect.
  const bool secondary = option_flag(opts, "secondary_y") && sources.size() == 2;

  Figure fig;
  if (secondary) {
    const SubplotGrid one_cell(fig, {.rows = 1, .cols = 1, .secondary_y = {true}});
  }
  const FigureJson& base = layout_of(sources.front().figure);
  // These keys are either set again below, gathered from all the sources, or left out because they
  // belong to a single figure.
  static const std::set<std::string> not_carried = {"annotations", "shapes",   "images",     "title",   "width",
                                                    "height",      "legend",   "showlegend", "barmode", "boxmode",
                                                    "violinmode",  "template", "xaxis",      "yaxis"};
  for (auto it = base.begin(); it != base.end(); ++it)
    if (!not_carried.count(it.key())) fig.layout()[it.key()] = it.value();
  fig.update_layout(base_layout(opts));

  const auto base_axis = [&](const char* key) {
    const auto it = base.find(key);
    return strip_axis(it == base.end() ? FigureJson() : *it);
  };
  deep_merge(fig.layout()["xaxis"], base_axis("xaxis"));
  const FigureJson y_axis = base_axis("yaxis");
  deep_merge(fig.layout()["yaxis"], y_axis);
  if (secondary) deep_merge(fig.layout()["yaxis2"], y_axis);

  // Counted up front, because the first copy of a trace must already know that another follows.
  // Two equal traces within one source count as shared too.
  std::map<std::string, int> counts;
  for (const auto& s : sources)
    for (const auto& tr : traces_of(s.figure)) ++counts[signature(tr)];

  // One stacked source is enough to stack the whole overlay.
  bool stacked = false, histogram = false;
  for (const auto& s : sources) {
    const std::string mode = option_text(layout_of(s.figure), "barmode");
    stacked = stacked || mode == "stack" || mode == "relative";
  }

  std::set<std::string> shared_drawn;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const SourceFigure& src = sources[i];
    // Hues repeat once the palette runs out: with 8 colours, the source at index 9 takes colour 9
    // % 8 = 1.
    const std::string& hue = palette[i % palette.size()];
    const std::string group = "src" + std::to_string(i);
    const std::string label = escape_markup(src.label);
    const FigureJson& traces = traces_of(src.figure);
    // Counts the legend entries that belong to this source alone. With at most one, the source's
    // label replaces the trace name; with more, the traces keep their names under a group title
    // that carries the label.
    int own_in_legend = 0;
    for (const auto& tr : traces)
      if (counts[signature(tr)] == 1 && shown_in_legend(tr)) ++own_in_legend;
    const bool single = own_in_legend <= 1;

    std::vector<std::optional<Rgb>> keys;  // colour groups of this source, in the order first met
    for (const auto& tr : traces) {
      FigureJson t = tr;
      const std::string type = t.value("type", "scatter");
      if (type == "histogram") histogram = true;
      const std::string sig = signature(tr);
      if (counts[sig] > 1) {
        // The first copy is drawn with its own name and colours, and later copies are skipped.
        if (!shared_drawn.insert(sig).second) continue;
        t["legendgroup"] = "shared";
        t.erase("legendgrouptitle");
      } else {
        const std::optional<Rgb> key = trace_color_key(t);
        // `k` starts one past the last group, meaning "not found". Keys red, blue, red give 0, 1,
        // 0, so traces of one colour in the source keep a common tint.
        std::size_t k = keys.size();
        if (key) {
          for (std::size_t j = 0; j < keys.size(); ++j)
            if (keys[j] == key) k = j;
        }
        if (k == keys.size()) keys.push_back(key);  // a trace without a key is a group of its own
        recolor(t, tint(hue, static_cast<int>(k)));
        t["legendgroup"] = group;
        if (single) {
          t.erase("legendgrouptitle");
          t["name"] = label;
        } else {
          t["legendgrouptitle"] = {{"text", label}};
        }
        // One offset group per source gives all its bars or boxes the same slot at a position, and
        // the common alignment group lines the slots of different sources up side by side.
        if (grouped_type(type)) {
          t["offsetgroup"] = group;
          t["alignmentgroup"] = "pcomb";
        }
      }
      // Overwrites whatever axes the trace named, so that each one lands on one of the two y axes
      // of the single cell.
      if (secondary) {
        t["xaxis"] = "x";
        t["yaxis"] = i == 0 ? "y" : "y2";
      }
      fig.add_trace(std::move(t));
    }
  }

  std::set<std::string> shapes_seen;
  const bool keep_annotations = option_flag(opts, "keep_annotations");
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const FigureJson& layout = layout_of(sources[i].figure);
    for (FigureJson shape : list_of(layout, "shapes")) {
      // Moved before the duplicate test: a line at y = 5 in both sources is then drawn once per
      // axis, since the two scales differ, while equal shapes on "paper" are drawn once.
      if (secondary && i == 1) onto_secondary_y(shape);
      if (shapes_seen.insert(canonical(shape)).second) fig.add_shape(std::move(shape));
    }
    // Annotations are opt-in and, unlike shapes, are not checked for duplicates.
    if (!keep_annotations) continue;
    for (FigureJson ann : list_of(layout, "annotations")) {
      if (secondary && i == 1) onto_secondary_y(ann);
      fig.add_annotation(std::move(ann));
    }
  }

  FigureJson& layout = fig.layout();
  // Stacking wins over histograms: a stacked bar source beside a histogram source gives "stack".
  layout["barmode"] = stacked ? "stack" : histogram ? "overlay" : "group";
  layout["boxmode"] = "group";
  layout["violinmode"] = "group";

  std::vector<std::string> x_titles, y_titles;
  for (const auto& s : sources) {
    x_titles.push_back(s.profile.x_title);
    y_titles.push_back(s.profile.y_title);
  }
  set_axis_title(layout["xaxis"], merged_title(x_titles));
  if (secondary) {
    set_axis_title(layout["yaxis"], sources[0].profile.y_title);
    set_axis_title(layout["yaxis2"], sources[1].profile.y_title);
    layout["yaxis2"]["showgrid"] = false;
    // An axis drawn over another would take its ticks from the other's grid, which labels a
    // second quantity with numbers such as -0.008, 0.45 and 0.908: it gets round ticks of its own.
    layout["yaxis2"]["tickmode"] = "auto";
    // Legend x is a fraction of the plot's width, so 1.12 puts it to the right of the second
    // axis's ticks and title; the wider right margin makes room for it.
    layout["legend"]["x"] = 1.12;
    FigureJson& margin = layout["margin"];
    if (!margin.is_object()) margin = FigureJson::object();
    margin["r"] = 140;
  } else {
    set_axis_title(layout["yaxis"], merged_title(y_titles));
  }

  // The width is 1.5 cells or the first source's width, whichever is larger: the default 520 gives
  // 780, but a base of 900 stays 900. A positive base height wins over the `cell_height` option,
  // whose fallback is 420.
  const int base_width = option_int(base, "width", 0);
  const auto cell_width = opts.find("cell_width");
  const double cw = cell_width != opts.end() && cell_width->is_number() ? cell_width->get<double>() : 520.0;
  layout["width"] = std::max(base_width, static_cast<int>(cw * 1.5));
  layout["height"] =
      option_int(base, "height", 0) > 0 ? option_int(base, "height", 0) : option_int(opts, "cell_height", 420);
  return fig.release();
}

// Any mode but overlay builds a grid; an unknown name is not rejected here.
FigureJson build(std::string_view mode, const std::vector<SourceFigure>& sources, const FigureJson& options) {
  return mode == MODE_OVERLAY ? build_overlay(sources, options) : build_grid(sources, options);
}

}  // namespace tvx::pcomb
