#include "figures/editor_presets.h"

#include <algorithm>

#include "core/i18n.h"
#include "figures/color_contrast.h"
#include "figures/figure_model_read.h"
#include "figures/plot_combiner.h"

namespace tvx::ped {

using namespace read;

const std::vector<std::pair<std::string, std::vector<std::string>>>& palettes() {
  static const auto p = [] {
    auto out = pcomb::palettes();
    // Greys that stand at least 3:1 from white, so every series can be seen.
    out.push_back({"greys", {"#000000", "#555555", "#8a8a8a", "#2b2b2b", "#949494", "#404040", "#707070", "#1a1a1a"}});
    return out;
  }();
  return p;
}

const std::vector<std::string>& palette(std::string_view key) {
  for (const auto& [k, colours] : palettes())
    if (k == key) return colours;
  throw std::invalid_argument("unknown palette '" + std::string(key) + "'");
}

std::string palette_label(std::string_view key) {
  if (key == "greys") return tr("ped_palette_greys");
  return pcomb::palette_label(key);
}

const std::vector<std::string>& preset_keys() {
  static const std::vector<std::string> k{"publication", "publication_bw", "presentation"};
  return k;
}
std::string preset_label(std::string_view key) { return tr("ped_preset_" + std::string(key)); }

const std::vector<SizePreset>& size_presets() {
  static const std::vector<SizePreset> s{
      {"single_column", 1063, 800}, {"double_column", 2126, 1300}, {"slide", 1600, 900}, {"square", 900, 900}};
  return s;
}
std::string size_preset_label(std::string_view key) { return tr("ped_size_" + std::string(key)); }

const std::vector<std::string>& bw_symbols() {
  static const std::vector<std::string> s{"circle", "square", "diamond",       "triangle-up", "x",
                                          "cross",  "star",   "triangle-down", "pentagon",    "hexagon"};
  return s;
}
const std::vector<std::string>& bw_dashes() {
  static const std::vector<std::string> s{"solid", "dash", "dot", "dashdot", "longdash", "longdashdot"};
  return s;
}
const std::vector<std::string>& bw_patterns() {
  static const std::vector<std::string> s{"", "/", "\\", "x", "-", "|", "+", "."};
  return s;
}

namespace {

// Fills of greyscale bars and slices: light enough that black error bars, outlines and value texts
// show on them, and distinct beside their patterns.
const std::vector<std::string>& bw_fills() {
  static const std::vector<std::string> f{"#d9d9d9", "#ffffff", "#b5b5b5", "#efefef",
                                          "#c4c4c4", "#e6e6e6", "#a9a9a9", "#f7f7f7"};
  return f;
}

// A bar trace or pie in greyscale: its fill (one colour, or one per bar or slice), a black
// outline, the pattern laid in black over the fill, and its texts in black, which the fill would
// otherwise turn white (unreadable over the light fill and its hatch).
void bw_filled(FigureJson& t, FigureJson fill, FigureJson shape, const char* colour_key = "color") {
  FigureJson& marker = ensure_map(t, "marker");
  marker[colour_key] = std::move(fill);
  FigureJson& line = ensure_map(marker, "line");
  line["color"] = "#000000";
  line["width"] = 1;
  FigureJson& pattern = ensure_map(marker, "pattern");
  pattern["shape"] = std::move(shape);
  pattern["fillmode"] = "overlay";
  pattern["fgcolor"] = "#000000";
  pattern["fgopacity"] = 0.55;
  pattern["solidity"] = 0.25;
  for (const char* key : {"textfont", "insidetextfont", "outsidetextfont"})
    if (key == std::string("textfont") || t.contains(key)) ensure_map(t, key)["color"] = "#000000";
}

struct Style {
  double font_size, title_size;
  std::string grid_color;
  double tick_size, axis_title_size;
  bool grid;
  double legend_size;
  bool legend_bg;
  double annotation_size, line_width, marker_size;
};

void style_axes(FigureModel& m, const Style& s) {
  for (const AxisInfo& a : m.axes) {
    FigureJson& ax = m.axis(a.key);
    ax["showgrid"] = s.grid;
    ax["gridcolor"] = s.grid_color;
    ax["gridwidth"] = 0.5;
    ax["showline"] = true;
    ax["linecolor"] = "black";
    ax["linewidth"] = 1;
    ax["zeroline"] = false;
    ensure_map(ax, "tickfont")["size"] = s.tick_size;
    FigureJson& title = ax["title"];
    if (!title.is_object()) {
      FigureJson old = std::move(title);
      title = FigureJson::object();
      if (!old.is_null() && !(old.is_string() && old.get<std::string>().empty())) title["text"] = std::move(old);
    }
    ensure_map(title, "font")["size"] = s.axis_title_size;
  }
}

// `black_texts`: value texts in black, which read on every colour of the light palettes the
// publication presets give bars (their automatic white is faint on the palette's green and orange).
void style_series(FigureModel& m, const Style& s, bool black_texts) {
  for (FigureJson& t : m.data()) {
    if (!t.is_object()) continue;
    const std::string type = trace_type(t);
    if (type == "scatter" || type == "scattergl") {
      FigureJson& line = ensure_map(t, "line");
      const auto w = num(get(line, "width"));
      if (!w || *w != 0) line["width"] = s.line_width;
      const J* mode = get(t, "mode");
      if (is_str(mode) && contains(mode->get<std::string>(), "markers"))
        ensure_map(t, "marker")["size"] = s.marker_size;
    } else if (type == "box" || type == "violin") {
      ensure_map(t, "line")["width"] = std::max(1.0, 0.75 * s.line_width);
    } else if (type == "bar") {
      // An error bar runs through the bar's end, where a value text inside it stands: the text
      // goes to the bar's base instead.
      const bool texts = get(t, "text") || get(t, "texttemplate");
      const bool errors = is_map(get(t, "error_y")) || is_map(get(t, "error_x"));
      if (texts && errors) t["insidetextanchor"] = "start";
      if (texts && black_texts) ensure_map(t, "textfont")["color"] = "#000000";
    }
  }
}

// The contrast every series of a style keeps with the white plot area (that of graphics that must
// be told apart from their surroundings).
constexpr double SERIES_CONTRAST = 3.0;

// Series and category colours too light to be seen on the white plot area darkened until they
// can. The trace of the category set keeps its colour per category: a series colour would paint
// all its bars or slices alike.
void keep_series_legible(FigureModel& m) {
  const int per_category = m.categories ? m.categories->trace_index : -1;
  for (std::size_t gi = 0; gi < m.series.size(); ++gi) {
    const SeriesGroup& g = m.series[gi];
    // A series drawn in the colour sequence keeps it where it can be seen.
    const std::optional<std::string> colour = g.color ? g.color : m.drawn_series_color(gi);
    if (!colour || g.main().index == per_category) continue;
    const std::string legible = legible_on(*colour, "#ffffff", SERIES_CONTRAST);
    if (legible != *colour) m.set_series_color(gi, legible, g.alpha);
  }
  if (!m.categories) return;
  for (std::size_t i = 0; i < m.categories->labels.size(); ++i) {
    const std::optional<std::string> colour = m.categories->colors[i];
    if (!colour) continue;
    const std::string legible = legible_on(*colour, "#ffffff", SERIES_CONTRAST);
    if (legible != *colour) m.set_category_color(i, legible, m.categories->alphas[i]);
  }
}

void apply_style(FigureModel& m, const Style& s, const std::vector<std::string>* palette_colors, bool bw) {
  FigureJson& lay = m.layout();
  lay["font"] = FigureJson{{"family", "Arial"}, {"size", s.font_size}, {"color", "black"}};
  m.set_title(std::nullopt, s.title_size);
  m.layout()["plot_bgcolor"] = "white";
  m.layout()["paper_bgcolor"] = "white";
  style_axes(m, s);
  for (const std::string& name : m.legends) {
    FigureJson& l = m.legend_dict(name);
    ensure_map(l, "font")["size"] = s.legend_size;
    if (s.legend_bg) m.legend_dict(name)["bgcolor"] = "rgba(255,255,255,0.8)";
  }
  if (FigureJson* anns = m.layout().contains("annotations") ? &m.layout()["annotations"] : nullptr;
      anns && anns->is_array())
    for (FigureJson& a : *anns)
      if (a.is_object()) ensure_map(a, "font")["size"] = s.annotation_size;
  style_series(m, s, palette_colors != nullptr);
  if (palette_colors) m.apply_palette(*palette_colors);
  keep_series_legible(m);
  if (bw) apply_bw_styles(m);
}

}  // namespace

void apply_preset(FigureModel& model, std::string_view key) {
  if (key == "publication" || key == "publication_bw") {
    const bool bw = key == "publication_bw";
    apply_style(model, {11, 13, "#e6e6e6", 10, 12, false, 10, true, 10, 1.5, 6}, &palette(bw ? "greys" : "safe"), bw);
  } else if (key == "presentation") {
    apply_style(model, {16, 22, "#dddddd", 14, 18, true, 14, false, 14, 3, 10}, nullptr, false);
  } else {
    throw std::invalid_argument("unknown preset '" + std::string(key) + "'");
  }
}

FigureJson styled_figure(const FigureModel& model, std::string_view key) {
  FigureModel styled(model.fig(), model.source());
  apply_preset(styled, key);
  return std::move(styled.fig_mut());
}

void apply_bw_styles(FigureModel& model) {
  std::size_t marker_k = 0, line_k = 0, bar_k = 0;
  for (const SeriesGroup& g : model.series) {
    bool used_marker = false, used_line = false, used_bar = false;
    for (const TraceRef& r : g.traces) {
      if (!model.trace_is_map(r.index)) continue;
      FigureJson& t = model.data()[static_cast<std::size_t>(r.index)];
      const std::string type = trace_type(t);
      if (type == "scatter" || type == "scattergl") {
        if (r.role == ROLE_BAND || r.role == ROLE_CENSOR || r.role == ROLE_REFERENCE) continue;
        const J* mode = get(t, "mode");
        const J* fill = get(t, "fill");
        const bool filled = is_str(fill) && fill->get<std::string>() != "none";
        const std::string md = is_str(mode) ? mode->get<std::string>() : (filled ? "lines" : "lines+markers");
        if (contains(md, "markers")) {
          ensure_map(t, "marker")["symbol"] = bw_symbols()[marker_k % bw_symbols().size()];
          used_marker = true;
        }
        const auto w = num(get(t, "line", "width"));
        if (contains(md, "lines") && (!w || *w != 0)) {
          ensure_map(t, "line")["dash"] = bw_dashes()[line_k % bw_dashes().size()];
          used_line = true;
        }
      } else if (type == "bar" || type == "histogram") {
        if (is_list(get(t, "marker", "pattern", "shape"))) continue;
        bw_filled(t, bw_fills()[bar_k % bw_fills().size()], bw_patterns()[bar_k % bw_patterns().size()]);
        used_bar = true;
      }
    }
    marker_k += used_marker;
    line_k += used_line;
    bar_k += used_bar;
  }
  for (FigureJson& t : model.data()) {
    const J* ey = get(t, "error_y");
    if (is_map(ey) && get(*ey, "array")) t["error_y"]["color"] = "#000000";
  }
  if (model.categories && model.trace_is_map(model.categories->trace_index)) {
    const CategorySet& c = *model.categories;
    FigureJson& t = model.data()[static_cast<std::size_t>(c.trace_index)];
    const std::size_t n = c.labels.size();
    if (c.kind == "bar" || c.kind == "pie") {
      FigureJson shapes = FigureJson::array(), fills = FigureJson::array();
      for (std::size_t i = 0; i < n; ++i) {
        shapes.push_back(bw_patterns()[i % bw_patterns().size()]);
        fills.push_back(bw_fills()[i % bw_fills().size()]);
      }
      bw_filled(t, std::move(fills), std::move(shapes), c.kind == "pie" ? "colors" : "color");
    } else if (c.kind == "scatter") {
      FigureJson symbols = FigureJson::array();
      for (std::size_t i = 0; i < n; ++i) symbols.push_back(bw_symbols()[i % bw_symbols().size()]);
      ensure_map(t, "marker")["symbol"] = std::move(symbols);
    }
  }
}

}  // namespace tvx::ped
