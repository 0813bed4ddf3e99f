// The grid: one panel per source in a subplot grid, each with its own legend and title. Figures
// with one pair of axes are re-laid into their cell; domain and polar figures take the cell's
// domain or polar subplot; figures that draw their own axes are placed as a picture of themselves.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "figures/combine_reads.h"
#include "figures/house_style.h"
#include "figures/plot_combiner.h"
#include "figures/subplot_grid.h"
#include "render/render.h"

namespace tvx::pcomb {

namespace {

bool option_flag(const FigureJson& opts, const char* key, bool fallback) {
  const auto it = opts.find(key);
  // A value of another type, such as 1 or "true", counts as not given.
  return it != opts.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string base64(const std::string& in) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // Three bytes make 24 bits, written as four characters of 6 bits each. The casts matter where
    // char is signed: a byte of 128 or more would otherwise turn negative and spill into the bits
    // of its neighbours.
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  if (i < in.size()) {
    // One or two bytes are left over, and '=' fills the group up to four characters: "M" becomes
    // "TQ==" and "Ma" becomes "TWE=".
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The reference of an axis key: "xaxis3" -> "x3", "yaxis" -> "y".
std::string ref_of(const std::string& axis_key) { return axis_key.substr(0, 1) + axis_key.substr(5); }

// A shape's or annotation's reference moved into a cell: paper and domain positions become
// positions within the cell, axis references the cell's axis. Without a reference, plotly.js
// places the item on the figure's first axis (a forest's interval lines on its categories).
void move_ref(FigureJson& item, const char* key, const std::string& cell_ref) {
  const auto it = item.find(key);
  const std::string ref = it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
  // " domain" has 7 characters, so the length test asks for an axis name in front of it, as in "x2
  // domain", and keeps the subtraction from wrapping on short texts.
  const bool domain = ref == "paper" || (ref.size() > 7 && ref.compare(ref.size() - 7, 7, " domain") == 0);
  item[key] = domain ? cell_ref + " domain" : cell_ref;
}

// Where one source goes: `index` counts sources from 0, while `row` and `col` count from 1 as the
// grid does. `xd` and `yd` are the cell's low and high edges as fractions of the plot area.
struct Panel {
  std::size_t index;
  int row, col;
  std::pair<double, double> xd, yd;
};

bool draws_bars(const FigureJson& trace) {
  // A trace without a type is a scatter trace, as in plotly.js.
  const std::string type = trace.value("type", "scatter");
  return type == "bar" || type == "histogram";
}

std::size_t bar_traces(const SourceFigure& src) {
  return static_cast<std::size_t>(
      std::count_if(traces_of(src.figure).begin(), traces_of(src.figure).end(), draws_bars));
}

std::string bar_mode_of(const SourceFigure& src) {
  const FigureJson& layout = layout_of(src.figure);
  const auto it = layout.find("barmode");
  // "group" is the mode plotly.js uses when a layout names none.
  return it != layout.end() && it->is_string() ? it->get<std::string>() : "group";
}

// The bar layout is one for the whole grid (plotly.js has one barmode), but each panel keeps the
// bar mode of its source. The gaps and barnorm are kept when every source that draws bars agrees
// on them. The mode matters only to a source with two or more bar traces: when those agree, theirs
// is the grid's; otherwise a stacking source's mode is, and the bars of each other source stand
// as in their own mode through offset groups: side by side (each trace a group of its own, which
// stacks on nothing), or overlaid in a grid of side-by-side panels (all in one group).
struct BarPlan {
  // Holds only the bar keys the finished grid should carry; empty means that nothing is added to
  // its layout.
  FigureJson layout = FigureJson::object();
  enum class Groups { own_mode, apart, together };
  // One entry for each source, at the source's index, including sources that draw no bars.
  std::vector<Groups> groups;
};

// First collects the gaps and barnorm the sources share, then picks one bar mode for the grid, and
// last marks the sources that need offset groups to keep their own look under that mode.
BarPlan bar_plan(const std::vector<SourceFigure>& sources) {
  BarPlan plan;
  plan.groups.assign(sources.size(), BarPlan::Groups::own_mode);
  static const char* keys[] = {"barnorm", "bargap", "bargroupgap"};
  bool first = true, agree = true;
  std::vector<std::size_t> moded;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const SourceFigure& src = sources[i];
    // A picture brings its bars already drawn, so the grid's bar settings do not reach it and it
    // has no say in them.
    if (placed_as_picture(src.profile) || bar_traces(src) == 0) continue;
    if (bar_traces(src) >= 2) moded.push_back(i);
    // Holds just the keys this source sets, so a source that leaves bargap out disagrees with one
    // that sets it.
    FigureJson mine = FigureJson::object();
    const FigureJson& layout = layout_of(src.figure);
    for (const char* k : keys)
      if (const auto it = layout.find(k); it != layout.end() && !it->is_null()) mine[k] = *it;
    if (first) plan.layout = mine;
    else if (plan.layout != mine) agree = false;
    first = false;
  }
  // One difference drops all three keys, including those on which the sources agree.
  if (!agree) plan.layout = FigureJson::object();
  // A source of one bar trace looks the same in every mode: its own is kept when none has more.
  if (moded.empty())
    for (std::size_t i = 0; i < sources.size(); ++i)
      if (!placed_as_picture(sources[i].profile) && bar_traces(sources[i]) == 1) moded.push_back(i);
  if (moded.empty()) return plan;
  std::string mode = bar_mode_of(sources[moded[0]]);
  bool same = true;
  for (std::size_t i : moded) same = same && bar_mode_of(sources[i]) == mode;
  if (!same) {
    mode = "group";
    // The first stacking source in source order wins; if none stacks, the grid stays at "group".
    for (std::size_t i : moded)
      if (const std::string m = bar_mode_of(sources[i]); m == "stack" || m == "relative") {
        mode = m;
        break;
      }
    for (std::size_t i : moded) {
      const std::string m = bar_mode_of(sources[i]);
      // A single bar trace has nothing to stand beside or stack on, so it needs no group.
      if (m == mode || bar_traces(sources[i]) < 2) continue;
      // With a stacked source and a grouped one of two bar traces each, the grid stacks and the
      // grouped source goes apart. With an overlaid and a grouped one, the grid groups and the
      // overlaid source goes together.
      plan.groups[i] = m == "overlay" && mode == "group" ? BarPlan::Groups::together : BarPlan::Groups::apart;
    }
  }
  // A "group" that the first deciding source did not spell out is left out, since it is the
  // default anyway.
  if (mode != "group" || layout_of(sources[moded[0]].figure).contains("barmode")) plan.layout["barmode"] = mode;
  return plan;
}

// A panel's bar traces in the offset groups that keep its source's bar mode in the grid's.
void keep_bar_mode(FigureJson& trace, BarPlan::Groups groups, const Panel& p, std::size_t k) {
  // An offset group set by the source itself is kept.
  if (groups == BarPlan::Groups::own_mode || !draws_bars(trace) || trace.contains("offsetgroup")) return;
  const std::string base = "src" + std::to_string(p.index);
  // Source 2 gets "src2" for all its bars, or "src2-0", "src2-1" and so on when they stand apart.
  // The index keeps the groups of different panels distinct.
  trace["offsetgroup"] = groups == BarPlan::Groups::together ? base : base + "-" + std::to_string(k);
}

// plotly.js numbers legends from the second on: index 0 is "legend", index 1 is "legend2", and
// there is no "legend1".
std::string legend_name(std::size_t i) { return i == 0 ? "legend" : "legend" + std::to_string(i + 1); }

// Works on a copy, so the source figure stays as it was. Both the legend and its group come from
// the panel's index, which keeps the entries of one source in its own panel.
FigureJson prepared_trace(const FigureJson& trace, const Panel& p, const std::string& label) {
  FigureJson t = trace;
  t["legendgroup"] = "src" + std::to_string(p.index);
  t.erase("legendgrouptitle");
  t["legend"] = legend_name(p.index);
  const auto name = t.find("name");
  // A trace without a name would get a generated one in the legend, so it takes the source's
  // label, which callers pass already escaped.
  if (name == t.end() || name->is_null() || (name->is_string() && name->get<std::string>().empty())) t["name"] = label;
  return t;
}

void add_legend(Figure& fig, const Panel& p, bool visible) {
  const FigureTextSizes ts = figure_text_sizes();
  // The legend hangs inside the cell's top right corner: a cell that ends at 0.45 across and 1.0
  // up puts it at 0.446 and 0.994. It lies over the data, hence the translucent background. Its
  // font never falls below 8.
  fig.layout()[legend_name(p.index)] = {{"x", p.xd.second - 0.004},
                                        {"y", p.yd.second - 0.006},
                                        {"xanchor", "right"},
                                        {"yanchor", "top"},
                                        {"bgcolor", "rgba(255,255,255,0.75)"},
                                        {"bordercolor", "#cccccc"},
                                        {"borderwidth", 1},
                                        {"font", {{"size", std::max(8, ts.small - 2)}}},
                                        {"visible", visible},
                                        {"groupclick", "toggleitem"}};
}

// The dropped keys place an axis or tie it to others by the source's own numbering. Copied into
// another cell, an anchor of "y" would point at the first panel's axis and a domain would undo the
// cell's position.
FigureJson axis_without_placement(const FigureJson& axis) {
  static const std::set<std::string> dropped = {"domain",      "anchor",     "matches", "overlaying",
                                                "scaleanchor", "scaleratio", "position"};
  FigureJson out = FigureJson::object();
  if (!axis.is_object()) return out;
  for (auto it = axis.begin(); it != axis.end(); ++it)
    if (!dropped.count(it.key())) out[it.key()] = it.value();
  return out;
}

// Marker colour bars are off by default in plotly.js, so only an explicit true counts.
bool shows_scale(const FigureJson& trace) {
  const auto m = trace.find("marker");
  if (m == trace.end() || !m->is_object()) return false;
  const auto s = m->find("showscale");
  return s != m->end() && s->is_boolean() && s->get<bool>();
}

// Heat traces show their bar by default, so here only an explicit false counts. The two tests are
// therefore not opposites.
bool hides_scale(const FigureJson& trace) {
  const auto s = trace.find("showscale");
  return s != trace.end() && s->is_boolean() && !s->get<bool>();
}

void place_xy(Figure& fig, SubplotGrid& grid, const SourceFigure& src, const Panel& p, const FigureJson& opts,
              BarPlan::Groups bar_groups) {
  const std::string label = escape_markup(src.label);
  const std::string xkey = grid.xaxis_key(p.row, p.col), ykey = grid.yaxis_key(p.row, p.col);
  // The bar stands just right of the cell, centred and as tall as the cell: one that spans 0.6 to
  // 1.0 gets y 0.8 and len 0.4. The gap between columns has to leave room for it.
  const FigureJson colorbar = {{"x", p.xd.second + 0.005},
                               {"xanchor", "left"},
                               {"y", (p.yd.first + p.yd.second) / 2},
                               {"yanchor", "middle"},
                               {"len", p.yd.second - p.yd.first},
                               {"thickness", 12}};
  std::size_t k = 0;
  for (const auto& tr : traces_of(src.figure)) {
    FigureJson t = prepared_trace(tr, p, label);
    // `k` counts traces of any type, so the group numbers of bars can have gaps; only their being
    // distinct matters.
    keep_bar_mode(t, bar_groups, p, k++);
    if (is_heat_type(t.value("type", "scatter")) && !hides_scale(t)) deep_merge(t["colorbar"], colorbar);
    // `shows_scale` has already found the marker to be an object, so this adds to it and creates
    // none.
    if (shows_scale(t)) deep_merge(t["marker"]["colorbar"], colorbar);
    grid.add_trace(std::move(t), p.row, p.col);
  }
  const FigureJson& layout = layout_of(src.figure);
  // Only the source's first pair of axes is carried over, merged into the cell's axes after the
  // placement keys are taken out.
  for (const auto& [from, to] : {std::pair<const char*, std::string>{"xaxis", xkey}, {"yaxis", ykey}}) {
    const auto it = layout.find(from);
    if (it == layout.end()) continue;
    const FigureJson axis = axis_without_placement(*it);
    if (!axis.empty()) deep_merge(fig.layout()[to], axis);
  }
  add_legend(fig, p, option_flag(opts, "show_legend", true));

  const std::string xref = ref_of(xkey), yref = ref_of(ykey);
  // The item is taken by value, so the source's shapes and annotations keep their own references.
  const auto moved = [&](FigureJson item) {
    move_ref(item, "xref", xref);
    move_ref(item, "yref", yref);
    return item;
  };
  if (const auto s = layout.find("shapes"); s != layout.end() && s->is_array())
    for (const auto& shape : *s) fig.add_shape(moved(shape));
  // Shapes are carried over without asking, but annotations only on request.
  if (option_flag(opts, "keep_annotations", false))
    if (const auto a = layout.find("annotations"); a != layout.end() && a->is_array())
      for (const auto& ann : *a) fig.add_annotation(moved(ann));
}

void place_domain(Figure& fig, SubplotGrid& grid, const SourceFigure& src, const Panel& p, const FigureJson& opts) {
  const std::string label = escape_markup(src.label);
  for (const auto& tr : traces_of(src.figure)) {
    FigureJson t = prepared_trace(tr, p, label);
    // The trace's own domain describes its place in the source figure, so it is removed before the
    // grid puts the trace into the cell.
    t.erase("domain");
    grid.add_trace(std::move(t), p.row, p.col);
  }
  add_legend(fig, p, option_flag(opts, "show_legend", true));
}

void place_polar(Figure& fig, SubplotGrid& grid, const SourceFigure& src, const Panel& p, const FigureJson& opts) {
  const FigureJson& traces = traces_of(src.figure);
  // The subplot's name is learned from a placed trace, so without traces there is nothing to merge
  // the polar layout into.
  if (traces.empty()) return;
  const std::string label = escape_markup(src.label);
  std::string subplot;
  for (const auto& tr : traces) {
    grid.add_trace(prepared_trace(tr, p, label), p.row, p.col);
    // Read back after the grid has placed the trace, because the name belongs to the cell and not
    // to the source. The source's polar settings are merged under this name below.
    subplot = fig.data().back().value("subplot", "polar");
  }
  const FigureJson& layout = layout_of(src.figure);
  if (const auto polar = layout.find("polar"); polar != layout.end() && polar->is_object()) {
    FigureJson merged = *polar;
    // The source's domain would move the subplot out of its cell.
    merged.erase("domain");
    if (!merged.empty()) deep_merge(fig.layout()[subplot], merged);
  }
  add_legend(fig, p, option_flag(opts, "show_legend", true));
}

void place_image(Figure& fig, SubplotGrid& grid, const SourceFigure& src, const Panel& p, const FigureJson& opts) {
  const std::string uri =
      rasterise(src.figure, option_int(opts, "cell_width", 520), option_int(opts, "cell_height", 420));
  // The list is created with the first picture, and later panels add to it.
  FigureJson& images = fig.layout()["images"];
  if (!images.is_array()) images = FigureJson::array();
  // Anchored at the cell's top left corner and given the cell's size; "contain" fits the picture
  // inside without distorting it.
  images.push_back({{"source", uri},
                    {"xref", "paper"},
                    {"yref", "paper"},
                    {"x", p.xd.first},
                    {"y", p.yd.second},
                    {"xanchor", "left"},
                    {"yanchor", "top"},
                    {"sizex", p.xd.second - p.xd.first},
                    {"sizey", p.yd.second - p.yd.first},
                    {"sizing", "contain"},
                    {"layer", "above"}});
  // The picture shows its own axes, so those of the cell are hidden.
  grid.update_xaxis(p.row, p.col, {{"visible", false}});
  grid.update_yaxis(p.row, p.col, {{"visible", false}});
}

}  // namespace

// Asked before the kind wherever a source is placed, so a figure with a scatter matrix becomes a
// picture even if its kind is domain.
bool placed_as_picture(const FigureProfile& p) {
  if (p.kind == KIND_MULTI_XY) return true;
  // Scatter matrices draw on axes of their own, and parallel coordinates carry legend proxies on
  // hidden cartesian axes: neither can take a domain cell.
  return std::any_of(p.trace_types.begin(), p.trace_types.end(),
                     [](const std::string& t) { return t == "splom" || t == "parcoords"; });
}

std::string rasterise(const FigureJson& figure, int width, int height) {
  const render::RenderOptions options(2.0, render::PageSize{static_cast<double>(width), static_cast<double>(height)});
  // A figure or layout of the wrong type counts as absent: only then is a mended copy drawn.
  const auto layout = figure.is_object() ? figure.find("layout") : figure.end();
  FigureJson mended;
  // Points at the caller's figure, so the usual case copies nothing. `mended` is declared outside
  // the block because it must live until the drawing is done.
  const FigureJson* drawn = &figure;
  if (!figure.is_object() || (layout != figure.end() && !layout->is_object() && !layout->is_null())) {
    mended = figure.is_object() ? figure : FigureJson::object();
    mended["layout"] = FigureJson::object();
    drawn = &mended;
  }
  // The picture travels inside the figure as text, so the grid refers to no outside file.
  return "data:image/png;base64," + base64(render::render_png(*drawn, options));
}

FigureJson build_grid(const std::vector<SourceFigure>& sources, const FigureJson& given) {
  if (sources.empty()) throw std::invalid_argument("build_grid: no sources");
  const FigureJson opts = merged_options(given);
  const int n = static_cast<int>(sources.size());
  int columns = option_int(opts, "columns", 2);
  // Zero means the default of 2; a negative number ends up as one column on the next line.
  if (columns == 0) columns = 2;
  const int cols = std::max(1, std::min(columns, n));
  // Rounds up: 5 sources in 2 columns give (5 + 2 - 1) / 2 = 3 rows.
  const int rows = (n + cols - 1) / cols;

  // Sources fill the cells from the front, so those left over in the last row stay empty: one of
  // six for 5 sources.
  std::vector<CellKind> specs(static_cast<std::size_t>(rows * cols), CellKind::Empty);
  bool colorbar = false;
  for (int i = 0; i < n; ++i) {
    const FigureProfile& prof = sources[static_cast<std::size_t>(i)].profile;
    // One source with a colour bar is enough to widen the gaps between all columns.
    colorbar = colorbar || prof.has_colorbar;
    CellKind k = CellKind::XY;
    if (!placed_as_picture(prof) && prof.kind == KIND_DOMAIN) k = CellKind::Domain;
    else if (prof.kind == KIND_POLAR) k = CellKind::Polar;
    specs[static_cast<std::size_t>(i)] = k;
  }
  std::vector<std::string> titles;
  if (option_flag(opts, "subplot_titles", true)) {
    for (const auto& s : sources) titles.push_back(escape_markup(s.label));
    // Pads with empty titles so that there is one for each cell, used or not.
    titles.resize(static_cast<std::size_t>(rows * cols));
  }

  Figure fig;
  // Dividing by the column count keeps the gaps together below a fixed share of the width: two
  // columns get a gap of 0.11, or 0.17 with a colour bar. One row would give 0.42, which is capped
  // at 0.35; two rows give 0.21.
  SubplotGrid grid(fig, {.rows = rows,
                         .cols = cols,
                         .specs = specs,
                         .horizontal_spacing = (colorbar ? 0.34 : 0.22) / cols,
                         .vertical_spacing = std::min(0.35, 0.42 / rows),
                         .shared_xaxes = option_flag(opts, "share_x", false),
                         .shared_yaxes = option_flag(opts, "share_y", false),
                         .subplot_titles = titles});
  const FigureTextSizes ts = figure_text_sizes();
  // Runs before the sources are placed, so it sizes only what the grid has made and leaves
  // annotations carried over from a source in their own font size.
  if (fig.layout().contains("annotations"))
    for (auto& ann : fig.layout()["annotations"]) ann["font"]["size"] = ts.small + 1;

  // Needs to see all sources at once and must come before placing, since the offset groups are
  // written as each trace goes in.
  const BarPlan bars = bar_plan(sources);
  for (int i = 0; i < n; ++i) {
    const SourceFigure& src = sources[static_cast<std::size_t>(i)];
    // Cells are filled row by row: with 2 columns, index 3 lands in row 2, column 2.
    const Panel p{static_cast<std::size_t>(i), i / cols + 1, i % cols + 1, grid.x_domain(i / cols + 1, i % cols + 1),
                  grid.y_domain(i / cols + 1, i % cols + 1)};
    if (placed_as_picture(src.profile)) place_image(fig, grid, src, p, opts);
    else if (src.profile.kind == KIND_DOMAIN) place_domain(fig, grid, src, p, opts);
    else if (src.profile.kind == KIND_POLAR) place_polar(fig, grid, src, p, opts);
    else place_xy(fig, grid, src, p, opts, bars.groups[static_cast<std::size_t>(i)]);
  }

  FigureJson layout = base_layout(opts);
  // The first panel's legend is itself named "legend", so the base layout's entry would change
  // that one panel.
  layout.erase("legend");
  fig.update_layout(layout);
  // Applied after the base layout, so that the bar settings taken from the sources come last.
  if (!bars.layout.empty()) fig.update_layout(bars.layout);
  const auto title = opts.find("title");
  // Either a figure title or panel titles need the taller top margin.
  const bool titled = (title != opts.end() && title->is_string() && !title->get<std::string>().empty()) ||
                      option_flag(opts, "subplot_titles", true);
  // The options give the size of one cell, so the figure grows with the grid: 2 columns of 520 by
  // 3 rows of 420 make 1040 by 1260.
  fig.update_layout({{"width", option_int(opts, "cell_width", 520) * cols},
                     {"height", option_int(opts, "cell_height", 420) * rows},
                     {"margin", {{"l", 70}, {"r", 40}, {"b", 70}, {"t", titled ? 90 : 40}}}});
  return fig.release();
}

}  // namespace tvx::pcomb
