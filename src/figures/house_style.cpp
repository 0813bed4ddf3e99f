/*
 * Gives the figures their common look: text sizes, series colours, whole layouts and a placeholder
 * for too little data. The layout functions ask figure_text_sizes() for their sizes, which come
 * from the global settings unless a FigureTextSizesScope on the same thread has fixed them.
 * make_layout returns a new layout as JSON, while apply_inline_style passes a similar one to an
 * existing figure. The placeholder uses a font size of its own and ignores both settings and
 * scope.
 */
#include "figures/house_style.h"

#include <fmt/format.h>
#include <cstdio>

#include "core/global_settings.h"
#include "core/number_format.h"
#include "figures/plot_types.h"

namespace tvx {

namespace {
// Kept per thread, so a scope does not affect figures built on other threads; work handed to
// another thread does not see the fixed sizes either.
thread_local bool t_sizes_fixed = false;
thread_local FigureTextSizes t_fixed_sizes{};
}  // namespace

// Saves the sizes and the flag it finds, so scopes can nest. They must end in reverse order and on
// the thread that opened them, or the wrong state is restored.
FigureTextSizesScope::FigureTextSizesScope(FigureTextSizes sizes) : saved_(t_fixed_sizes), had_(t_sizes_fixed) {
  t_fixed_sizes = sizes;
  t_sizes_fixed = true;
}

FigureTextSizesScope::~FigureTextSizesScope() {
  t_fixed_sizes = saved_;
  t_sizes_fixed = had_;
}

FigureTextSizes figure_text_sizes() {
  if (t_sizes_fixed) return t_fixed_sizes;
  const SettingsValues v = GUISettings::snapshot();  // one consistent read of both sizes
  return {v.LARGE_TEXT, v.SMALL_TEXT};
}

const std::vector<std::string>& default_colors() {
  // plotly.js's default colorway, so that documents look the same in our pictures and in the
  // HTML pages.
  static const std::vector<std::string> colors = {
      "rgb(31, 119, 180)", "rgb(255, 127, 14)",  "rgb(44, 160, 44)",   "rgb(214, 39, 40)",  "rgb(148, 103, 189)",
      "rgb(140, 86, 75)",  "rgb(227, 119, 194)", "rgb(127, 127, 127)", "rgb(188, 189, 34)", "rgb(23, 190, 207)"};
  return colors;
}

// Starts over after the tenth colour: index 10 gives the same colour as index 0.
const std::string& series_color(std::size_t i) { return default_colors()[i % default_colors().size()]; }

// Reads only the "rgb(31, 119, 180)" form. Other text, such as a hex colour or one that already
// starts with "rgba", comes back unchanged and without the alpha.
std::string with_alpha(const std::string& rgb, double alpha) {
  int r, g, b;
  if (std::sscanf(rgb.c_str(), "rgb(%d, %d, %d)", &r, &g, &b) != 3) return rgb;
  return fmt::format("rgba({}, {}, {}, {})", r, g, b, python_repr(alpha));
}

namespace {

// The grid's colour and width are set even when grid is false, so showing it later takes only
// showgrid.
FigureJson styled_axis(std::string_view title, int large, bool grid) {
  return {{"title", {{"text", title}, {"font", {{"family", "Arial"}, {"size", large}}}}},
          {"showgrid", grid},
          {"gridcolor", "gray"},
          {"gridwidth", 0.5},
          {"showline", true},
          {"linecolor", "black"},
          {"linewidth", 2},
          {"color", "black"}};
}

}  // namespace

FigureJson make_layout(std::string_view title, std::string_view xlabel, std::string_view ylabel, int width, int height,
                       bool x_grid, bool y_grid, const FigureJson& extra) {
  const FigureTextSizes ts = figure_text_sizes();
  FigureJson layout = {
      {"title", {{"text", title}, {"font", {{"family", "Arial"}, {"size", ts.large}, {"color", "black"}}}}},
      {"xaxis", styled_axis(xlabel, ts.large, x_grid)},
      {"yaxis", styled_axis(ylabel, ts.large, y_grid)},
      {"plot_bgcolor", "white"},
      {"paper_bgcolor", "white"},
      {"font", {{"family", "Arial"}, {"size", ts.small}}},
      {"margin", {{"l", 80}, {"r", 80}, {"t", 100}, {"b", 80}}},
      {"width", width},
      {"height", height}};
  // Each member of extra replaces the whole top-level member of that name. An extra "xaxis"
  // therefore drops the styled axis with its title; nothing is merged. An extra that is no object
  // is ignored.
  if (extra.is_object())
    for (auto it = extra.begin(); it != extra.end(); ++it) layout[it.key()] = it.value();
  return layout;
}

// Unlike make_layout it gives title fonts but no title texts, leaves paper_bgcolor out, and has a
// fixed grid: horizontal lines only.
void apply_inline_style(Figure& fig, int width, int height) {
  const FigureTextSizes ts = figure_text_sizes();
  const FigureJson axis = {{"title", {{"font", {{"family", "Arial"}, {"size", ts.large}}}}},
                           {"gridcolor", "gray"},
                           {"gridwidth", 0.5},
                           {"showline", true},
                           {"linecolor", "black"},
                           {"linewidth", 2},
                           {"color", "black"}};
  FigureJson x = axis, y = axis;
  x["showgrid"] = false;
  y["showgrid"] = true;
  fig.update_layout({{"title", {{"font", {{"family", "Arial"}, {"size", ts.large}, {"color", "black"}}}}},
                     {"xaxis", x},
                     {"yaxis", y},
                     {"plot_bgcolor", "white"},
                     {"font", {{"family", "Arial"}, {"size", ts.small}}},
                     {"margin", {{"l", 80}, {"r", 80}, {"t", 100}, {"b", 80}}},
                     {"width", width},
                     {"height", height}});
}

FigurePair insufficient_data_plot(std::string_view name, int width, int height, long n) {
  const std::string amount = n == 1 ? "1 value" : fmt::format("{} values", n);
  Figure fig;
  // Paper coordinates of 0.5 centre the text without needing axis ranges, as the axes are hidden.
  // The name is escaped because it stands between markup tags.
  fig.add_annotation(
      {{"text", fmt::format("<b>{}</b><br><br>Not enough data to plot<br>({} available)", escape_markup(name), amount)},
       {"xref", "paper"},
       {"yref", "paper"},
       {"x", 0.5},
       {"y", 0.5},
       {"showarrow", false},
       {"font", {{"family", "Arial"}, {"size", 13}, {"color", "#002b4c"}}},
       {"align", "center"}});
  fig.update_layout({{"plot_bgcolor", "white"},
                     {"paper_bgcolor", "white"},
                     {"xaxis", {{"visible", false}}},
                     {"yaxis", {{"visible", false}}},
                     {"width", width},
                     {"height", height},
                     {"margin", {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}}});
  // The pair carries DESC_HIST whatever plot the name stands for.
  return {fig.release(), PlotTypes::DESC_HIST};
}

}  // namespace tvx
