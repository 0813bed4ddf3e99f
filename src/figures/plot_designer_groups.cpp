/*
 * Builds the JSON for charts that compare groups: boxes, violins, histograms, densities, point
 * clouds, step curves, subject lines and views of several outcomes at once. Each public function
 * turns its columns into groups or into a table of complete rows, adds traces to a Figure, sets
 * the layout, and returns the released figure with its plot type. Colours follow an index into the
 * groups (subjects in the spaghetti plot), so skipping an empty group does not recolour the ones
 * after it. Text from the data is escaped before it enters a title, label or trace name. Nothing
 * here is kept between calls.
 */
#include "figures/plot_designer_groups.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

#include "figures/figure_random.h"
#include "figures/house_style.h"
#include "figures/plot_designer_data.h"
#include "figures/plot_types.h"
#include "figures/subplot_grid.h"

namespace tvx::PLotDesigner {

using figdata::GroupOrder;
using figdata::GroupValues;

namespace {

// The values as a data array: missing entries stay in place as nulls, for the renderer to skip.
FigureJson with_nulls(const std::vector<double>& v) {
  FigureJson out = FigureJson::array();
  // The underlying vector is reached directly because the JSON type offers no reserve of its own;
  // the array then grows without reallocating.
  out.get_ref<FigureJson::array_t&>().reserve(v.size());
  for (double x : v) {
    // A null holds the place of a NaN, so the entries keep their positions: {1, NaN, 3} becomes
    // [1, null, 3]. The figures that call valid() drop missing values instead.
    if (std::isnan(x)) out.push_back(nullptr);
    else out.push_back(x);
  }
  return out;
}

// Name and text are escaped separately before they are joined, giving for example "Dose: 5". Used
// as a trace name, so callers must not escape the result again.
std::string group_label(std::string_view group_name, const GroupValues& g) {
  return fmt::format("{}: {}", escape_markup(group_name), escape_markup(g.text));
}

// Rejects only a result without groups. A group whose values are all missing can still come
// through, so callers that compute on valid() must cope with an empty vector themselves.
std::vector<GroupValues> groups_or_throw(const Column& group, const Column& values, GroupOrder order,
                                         const char* message) {
  auto groups = figdata::group_values(group, values, order);
  if (groups.empty()) throw std::invalid_argument(message);
  return groups;
}

// The jitter figures and the raincloud throw this wording, while the strip and ECDF plots throw
// the shorter one below.
constexpr const char* NO_GROUPS_CATEGORICAL = "No groups found in the categorical variable.";
constexpr const char* NO_GROUPS = "No groups found.";

// The house style's styled axis with a category type: the jitter figures position their boxes and
// violins by group name, and names such as "1" or "2024" would otherwise read as numbers or dates.
void category_axis(FigureJson& layout) { layout["xaxis"]["type"] = "category"; }

// An axis restated in full: title in the house title font, no grid, black line of width 2, black
// ticks.
FigureJson plain_axis(std::string_view title) {
  // The title is escaped here, so callers pass the raw name. Passing an already escaped one would
  // show the escape sequences in the figure.
  FigureJson axis = {{"title", {{"text", escape_markup(title)}, {"font", figdata::title_font()}}},
                     {"showgrid", false},
                     {"showline", true},
                     {"linecolor", "black"},
                     {"linewidth", 2}};
  figdata::black_ticks(axis);
  return axis;
}

// Shared body of multi_boxplot and multi_violin. The flag chooses the trace type, the title
// wording, the plot type and also the group order: violins follow first appearance, boxes follow
// the group value. An empty group list does not throw here; it gives a figure without traces.
FigurePair box_or_violin(const Column& group, std::string_view group_name, const Column& values,
                         std::string_view value_name, int width, int height, bool violin) {
  const auto groups = figdata::group_values(group, values, violin ? GroupOrder::FirstAppearance : GroupOrder::ByValue);
  Figure fig;
  // The same strings serve as trace names, category order and tick texts. These traces have no x,
  // so plotly places each one at the category equal to its name; a label that differed from the
  // name would leave an empty category and put the trace elsewhere.
  FigureJson labels = FigureJson::array();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string label = group_label(group_name, groups[i]);
    labels.push_back(label);
    FigureJson trace = {{"type", violin ? "violin" : "box"}, {"y", with_nulls(groups[i].values)}, {"name", label}};
    if (!violin) trace["boxpoints"] = "outliers";
    trace["marker"] = {{"color", series_color(i)}};
    fig.add_trace(std::move(trace));
  }
  const std::string ev = escape_markup(value_name), eg = escape_markup(group_name);
  fig.update_layout({{"title", {{"text", fmt::format("{} of {} by {}", violin ? "Violin Plot" : "Box Plot", ev, eg)}}},
                     {"xaxis",
                      {{"title", {{"text", fmt::format("Categories of {}", eg)}}},
                       {"type", "category"},
                       {"categoryorder", "array"},
                       {"categoryarray", labels},
                       {"tickvals", labels},
                       {"ticktext", labels}}},
                     {"yaxis", {{"title", {{"text", ev}}}}}});
  // The style goes on after the titles and axes are in place, and before release hands the figure
  // over.
  apply_inline_style(fig, width, height);
  return {fig.release(), violin ? PlotTypes::MULTI_VIOLIN : PlotTypes::MULTI_BOX};
}

// Gaussian kernel density estimate with Scott's bandwidth, sd * n^(-1/5) (sd with divisor n - 1),
// over `points` evenly spaced positions from the smallest to the largest value.
std::pair<std::vector<double>, std::vector<double>> kde_curve(const std::vector<double>& v, int points = 500) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const double n = static_cast<double>(v.size());
  // The spread must be positive, since the loop divides by h, and v needs at least two values;
  // multi_dist_plot checks both before calling. For 32 values with a standard deviation of 2, h =
  // 2 * 32^(-0.2) = 1.
  const double h = figdata::sample_sd(v) * std::pow(n, -0.2);
  // Each value adds a bell of area 1/n, so the full curve has area 1. That puts it on the same
  // scale as histograms normalised to probability density.
  const double norm = 1.0 / (n * h * std::sqrt(2 * std::numbers::pi));
  std::vector<double> xs, ys;
  for (int i = 0; i < points; ++i) {
    // The step is the range divided by `points`, so the first position is the smallest value and
    // the last lies one step below the largest. From 0 to 10 with 500 points the step is 0.02 and
    // the last position is 9.98.
    const double x = *lo + (*hi - *lo) * i / points;
    double sum = 0;
    // Every position sums over all values, so the cost is points times n: 10,000 values take 5
    // million exponentials for one curve.
    for (double xi : v) {
      const double z = (x - xi) / h;
      sum += std::exp(-0.5 * z * z);
    }
    xs.push_back(x);
    ys.push_back(sum * norm);
  }
  return {xs, ys};
}

}  // namespace

FigurePair multi_boxplot(const Column& group, std::string_view group_name, const Column& values,
                         std::string_view value_name, int width, int height) {
  return box_or_violin(group, group_name, values, value_name, width, height, false);
}

FigurePair multi_violin(const Column& group, std::string_view group_name, const Column& values,
                        std::string_view value_name, int width, int height) {
  return box_or_violin(group, group_name, values, value_name, width, height, true);
}

// Overlays one translucent histogram per group on a shared axis, so overlapping bars stay visible
// through each other. Bars count rows, and the bin edges are left to plotly, unlike
// multi_dist_plot, which computes them. No groups gives a figure without traces rather than an
// exception.
FigurePair multi_hist_plot(const Column& group, std::string_view group_name, const Column& values,
                           std::string_view value_name, int width, int height) {
  const auto groups = figdata::group_values(group, values, GroupOrder::ByValue);
  Figure fig;
  for (std::size_t i = 0; i < groups.size(); ++i)
    fig.add_trace({{"type", "histogram"},
                   {"x", with_nulls(groups[i].values)},
                   {"name", group_label(group_name, groups[i])},
                   {"opacity", 0.4},
                   {"marker", {{"color", series_color(i)}}}});
  fig.update_layout(
      {{"barmode", "overlay"},
       {"title",
        {{"text", fmt::format("Distribution of {} over {}", escape_markup(value_name), escape_markup(group_name))}}},
       {"xaxis", {{"title", {{"text", "Value"}}}}},
       {"yaxis", {{"title", {{"text", "Frequency"}}}}},
       {"legend", {{"title", {{"text", "Groups"}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), PlotTypes::MULTI_HIST_PLOT};
}

// Width of one bin for the pooled values, by the Freedman-Diaconis rule with a fallback on the
// standard deviation. The vector must not be empty, because its first and last sorted values are
// read. The result is 0 when all values are equal, a case the caller has to handle.
static double dist_plot_bin_size(const std::vector<double>& pooled) {
  std::vector<double> s = pooled;
  std::sort(s.begin(), s.end());
  const double n = static_cast<double>(s.size());
  const double range = s.back() - s.front();
  double bins = 1;
  // A single value skips the quartiles and keeps one bin; its range is 0, so the function returns
  // 0.
  if (s.size() > 1) {
    const double iqr = figdata::quantile_sorted(s, 0.75) - figdata::quantile_sorted(s, 0.25);
    // When the middle half of the values is identical the interquartile range is 0 and would give
    // no width, so the standard deviation takes its place. With n = 8 and an interquartile range
    // of 4, the width is 2 * 4 / 2 = 4.
    const double width = iqr > 0 ? 2 * iqr / std::cbrt(n) : 2 * figdata::population_sd(s) / std::cbrt(n);
    // Rounding the count up makes the bins fit the range exactly and never wider than the rule's
    // width. A range of 7 with width 4 gives ceil(1.75) = 2 bins of 3.5. The square root branch is
    // reached when there is no spread, and merely keeps the divisor above 0.
    bins = width > 0 ? std::ceil(range / width) : std::floor(std::sqrt(n));
  }
  return range / bins;
}

// Draws density histograms with a kernel curve over them and a rug of single values below. Groups
// share the x axis, and the bins are computed once for all of them, so bars line up and their
// heights can be compared. Curve and rug repeat the histogram's name and colour but stay out of
// the legend, which lists a group once.
FigurePair multi_dist_plot(const Column& group, std::string_view group_name, const Column& values,
                           std::string_view value_name, int width, int height) {
  const auto groups = figdata::group_values(group, values, GroupOrder::ByValue);
  // Pooling only valid values keeps NaN out of the sort and the minimum and maximum below, where
  // it would break the ordering.
  std::vector<double> pooled;
  for (const auto& g : groups) {
    const auto v = g.valid();
    pooled.insert(pooled.end(), v.begin(), v.end());
  }
  // This check has to come before the iterators are dereferenced and before the bin size is
  // computed, since both need at least one value.
  if (pooled.empty()) throw std::invalid_argument("No values to plot.");
  const auto [lo_it, hi_it] = std::minmax_element(pooled.begin(), pooled.end());
  double start = *lo_it, end = *hi_it, size = dist_plot_bin_size(pooled);
  // Written as a negated comparison so that a NaN size would also take this branch. If every value
  // is 3, the single bin runs from 2.5 to 3.5.
  if (!(size > 0)) {
    // All values equal: one bin of unit width around them instead of bins of width 0.
    start -= 0.5;
    end += 0.5;
    size = 1;
  }
  Figure fig;
  // Curves and rugs are collected first and added after the loop, so the trace list holds the bars
  // of all groups, then the curves, then the rugs.
  std::vector<FigureJson> curves, rugs;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto v = groups[i].valid();
    if (v.empty()) continue;  // nothing to draw; the next group keeps its own colour
    const std::string label = group_label(group_name, groups[i]);
    fig.add_trace({{"type", "histogram"},
                   {"x", v},
                   {"name", label},
                   {"histnorm", "probability density"},
                   {"autobinx", false},
                   {"xbins", {{"start", start}, {"end", end}, {"size", size}}},
                   {"opacity", 0.7},
                   {"marker", {{"color", series_color(i)}}},
                   {"xaxis", "x"},
                   {"yaxis", "y"}});
    // A density needs at least two distinct values; such a group shows its bars and rug only.
    if (v.size() >= 2 && figdata::sample_sd(v) > 0) {
      // The calls to sample_sd and kde_curve use this group's own values, so the bandwidth differs
      // between groups although the bins do not.
      auto [xs, ys] = kde_curve(v);
      curves.push_back({{"type", "scatter"},
                        {"x", xs},
                        {"y", ys},
                        {"mode", "lines"},
                        {"name", label},
                        {"showlegend", false},
                        {"line", {{"color", series_color(i)}}},
                        {"xaxis", "x"},
                        {"yaxis", "y"}});
    }
    // Each value becomes a short vertical tick. The y of every tick is the group label, so the
    // second y axis is a category axis with one row per group.
    rugs.push_back({{"type", "scatter"},
                    {"x", v},
                    {"y", std::vector<std::string>(v.size(), label)},
                    {"mode", "markers"},
                    {"name", label},
                    {"showlegend", false},
                    {"marker", {{"color", series_color(i)}, {"symbol", "line-ns-open"}}},
                    {"xaxis", "x"},
                    {"yaxis", "y2"}});
  }
  for (auto& c : curves) fig.add_trace(std::move(c));
  for (auto& r : rugs) fig.add_trace(std::move(r));
  // The densities take the heights from 0.35 to 1 and the rug those from 0 to 0.25, which leaves a
  // gap of 0.1. The x axis is anchored to the rug's axis so that its ticks appear at the bottom of
  // the figure, not between the two parts.
  fig.update_layout(
      {{"barmode", "overlay"},
       {"title",
        {{"text", fmt::format("Distribution of {} over {}", escape_markup(value_name), escape_markup(group_name))}}},
       {"xaxis", {{"title", {{"text", "Value"}}}, {"domain", {0.0, 1.0}}, {"anchor", "y2"}, {"zeroline", false}}},
       {"yaxis", {{"title", {{"text", "Density"}}}, {"domain", {0.35, 1.0}}, {"anchor", "free"}, {"position", 0.0}}},
       {"yaxis2", {{"domain", {0.0, 0.25}}, {"anchor", "x"}, {"dtick", 1}, {"showticklabels", false}}},
       {"legend", {{"title", {{"text", "Groups"}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), PlotTypes::MULTI_DIST_PLOT};
}

// One box per group with every point drawn over it: pointpos 0 centres the points on the box, and
// the transparent fill keeps them readable. Trace names are the bare group texts, because the axis
// title already carries the group name. Throws when there are no groups.
FigurePair mean_box_jitter(const Column& group, std::string_view group_name, const Column& values,
                           std::string_view value_name, int width, int height) {
  const auto groups = groups_or_throw(group, values, GroupOrder::ByText, NO_GROUPS_CATEGORICAL);
  Figure fig;
  for (std::size_t i = 0; i < groups.size(); ++i)
    fig.add_trace(
        {{"type", "box"},
         {"y", groups[i].valid()},
         {"name", escape_markup(groups[i].text)},
         {"boxpoints", "all"},
         {"jitter", 0.35},
         {"pointpos", 0},
         {"marker",
          {{"size", 4}, {"color", series_color(i)}, {"opacity", 0.6}, {"line", {{"color", "black"}, {"width", 0.5}}}}},
         {"line", {{"color", series_color(i)}, {"width", 2}}},
         {"fillcolor", "rgba(0,0,0,0)"},
         {"whiskerwidth", 0.8}});
  const std::string ev = escape_markup(value_name), eg = escape_markup(group_name);
  FigureJson layout = make_layout(fmt::format("Box + Points: {} by {}", ev, eg), eg, ev, width, height, false, true,
                                  {{"showlegend", false}});
  // The type is set on the finished layout, since this axis is the one make_layout has built and
  // only one key has to change.
  category_axis(layout);
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::MEAN_BOX_JITTER};
}

// The violin counterpart of mean_box_jitter, with an inner box and a mean line. The violin is
// filled with the group colour and outlined in black, so the points get a black edge and partial
// opacity to stand out from it.
FigurePair mean_violin_jitter(const Column& group, std::string_view group_name, const Column& values,
                              std::string_view value_name, int width, int height) {
  const auto groups = groups_or_throw(group, values, GroupOrder::ByText, NO_GROUPS_CATEGORICAL);
  Figure fig;
  for (std::size_t i = 0; i < groups.size(); ++i)
    fig.add_trace(
        {{"type", "violin"},
         {"y", groups[i].valid()},
         {"name", escape_markup(groups[i].text)},
         {"box", {{"visible", true}}},
         {"meanline", {{"visible", true}}},
         {"points", "all"},
         {"jitter", 0.35},
         {"pointpos", 0},
         {"marker",
          {{"size", 4}, {"color", series_color(i)}, {"opacity", 0.55}, {"line", {{"color", "black"}, {"width", 0.5}}}}},
         {"fillcolor", series_color(i)},
         {"line", {{"color", "black"}, {"width", 1.2}}},
         {"opacity", 0.7}});
  const std::string ev = escape_markup(value_name), eg = escape_markup(group_name);
  FigureJson layout = make_layout(fmt::format("Violin + Points: {} by {}", ev, eg), eg, ev, width, height, false, true,
                                  {{"showlegend", false}, {"violinmode", "overlay"}});
  category_axis(layout);
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::MEAN_VIOLIN_JITTER};
}

// Gives every group its own panel in a single row, with a half violin to the right of x = 0, a
// narrow box at 0 and jittered points to the left. The panels share the y axis, so heights compare
// across groups. Throws when there are no groups.
FigurePair raincloud(const Column& group, std::string_view group_name, const Column& values,
                     std::string_view value_name, int width, int height) {
  const auto groups = groups_or_throw(group, values, GroupOrder::ByText, NO_GROUPS_CATEGORICAL);
  const int m = static_cast<int>(groups.size());
  Figure fig;
  SubplotOptions opt;
  opt.cols = m;
  opt.shared_yaxes = true;
  for (const auto& g : groups) opt.subplot_titles.push_back(escape_markup(g.text));
  // The grid receives the options at construction, so the column count and the titles must be
  // complete by now.
  SubplotGrid grid(fig, opt);
  FigureRandom rng;  // seeded 42 on every build
  for (int k = 1; k <= m; ++k) {
    // Panels count from 1 and groups from 0, hence the shift by one here and for the colour.
    const GroupValues& g = groups[static_cast<std::size_t>(k - 1)];
    const std::string& colour = series_color(static_cast<std::size_t>(k - 1));
    const std::string name = escape_markup(g.text);
    const auto v = g.valid();
    // A group with fewer than 2 values keeps its titled panel empty and draws no random numbers.
    if (v.size() < 2) continue;
    // The violin and the box stand at x = 0 of a numeric panel axis and the points at their
    // negative offsets just left of it. On a category axis every offset would be a category of
    // its own, and the points would spread over the whole panel.
    grid.add_trace({{"type", "violin"},
                    {"x0", 0},
                    {"y", v},
                    {"name", name},
                    {"showlegend", false},
                    {"side", "positive"},
                    {"fillcolor", colour},
                    {"line", {{"color", "black"}, {"width", 1}}},
                    {"opacity", 0.6},
                    {"box", {{"visible", false}}},
                    {"meanline", {{"visible", false}}},
                    {"points", false}},
                   1, k);
    // The box shares x0 with the violin, and the see-through fill leaves the violin visible behind
    // it. Its own outliers are switched off because the scatter trace below already shows every
    // value.
    grid.add_trace({{"type", "box"},
                    {"x0", 0},
                    {"y", v},
                    {"name", name},
                    {"showlegend", false},
                    {"marker", {{"size", 0}}},
                    {"line", {{"color", colour}, {"width", 2}}},
                    {"fillcolor", "rgba(255,255,255,0)"},
                    {"whiskerwidth", 0.5},
                    {"boxmean", true},
                    {"boxpoints", false}},
                   1, k);
    // One draw per value, in group order and then row order, so the same data yields the same
    // picture. Offsets stay between -0.45 and -0.05, which keeps the points clear of the box line
    // at 0.
    std::vector<double> offsets;
    for (std::size_t i = 0; i < v.size(); ++i) offsets.push_back(rng.uniform(-0.45, -0.05));
    grid.add_trace(
        {{"type", "scatter"},
         {"x", offsets},
         {"y", v},
         {"name", name},
         {"showlegend", false},
         {"mode", "markers"},
         {"marker",
          {{"size", 4}, {"color", colour}, {"opacity", 0.55}, {"line", {{"color", "black"}, {"width", 0.4}}}}}},
        1, k);
  }
  const std::string ev = escape_markup(value_name), eg = escape_markup(group_name);
  fig.update_layout({{"title", {{"text", fmt::format("Raincloud: {} by {}", ev, eg)}, {"font", figdata::title_font()}}},
                     {"plot_bgcolor", "white"},
                     {"paper_bgcolor", "white"},
                     {"font", figdata::body_font()},
                     {"violinmode", "overlay"},
                     {"margin", {{"l", 80}, {"r", 40}, {"t", 100}, {"b", 80}}},
                     {"width", width},
                     {"height", height}});
  // Title, grid and ticks are given to the first panel only: the y axis is shared, so one labelled
  // axis on the left serves the whole row.
  FigureJson yaxis = {{"title", {{"text", ev}, {"font", figdata::title_font()}}},
                      {"showgrid", true},
                      {"gridcolor", "gray"},
                      {"gridwidth", 0.5},
                      {"showline", true},
                      {"linecolor", "black"},
                      {"linewidth", 2}};
  figdata::black_ticks(yaxis);
  grid.update_yaxis(1, 1, yaxis);
  for (int k = 1; k <= m; ++k)
    // Numeric panels without the zero line, which would run through the box.
    grid.update_xaxis(1, k,
                      {{"showticklabels", false},
                       {"showline", true},
                       {"linecolor", "black"},
                       {"linewidth", 2},
                       {"type", "linear"},
                       {"zeroline", false},
                       {"showgrid", false}});
  return {fig.release(), PlotTypes::RAINCLOUD};
}

// Puts the points of all groups into one scatter trace on a numeric x axis, where group i is
// centred on position i. Colour and hover text are therefore arrays with one entry per point, and
// tick labels stand in for category names. Throws when there are no groups.
FigurePair multi_strip(const Column& group, std::string_view group_name, const Column& values,
                       std::string_view value_name, int width, int height) {
  const auto groups = groups_or_throw(group, values, GroupOrder::ByText, NO_GROUPS);
  FigureRandom rng;  // seeded 42 on every build
  // The arrays x, y, colours and text run in parallel and must grow together; tickvals and
  // ticktext have one entry per group instead.
  FigureJson x = FigureJson::array(), y = FigureJson::array(), colours = FigureJson::array(),
             text = FigureJson::array(), tickvals = FigureJson::array(), ticktext = FigureJson::array();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string name = escape_markup(groups[i].text);
    // The tick is added before the values are looked at, so a group without valid values still
    // keeps its labelled place.
    tickvals.push_back(i);
    ticktext.push_back(name);
    for (double v : groups[i].valid()) {
      // The jitter is at most 0.25 to either side, so group 2 lies between 1.75 and 2.25 and group
      // 3 starts at 2.75; neighbours cannot mix.
      x.push_back(static_cast<double>(i) + rng.uniform(-0.25, 0.25));
      y.push_back(v);
      colours.push_back(series_color(i));
      text.push_back(name);
    }
  }
  Figure fig;
  fig.add_trace(
      {{"type", "scatter"},
       {"x", x},
       {"y", y},
       {"mode", "markers"},
       {"marker", {{"color", colours}, {"size", 5}, {"opacity", 0.6}, {"line", {{"color", "black"}, {"width", 0.4}}}}},
       {"text", text},
       {"hovertemplate", "<b>%{text}</b><br>%{y:.4g}<extra></extra>"},
       {"showlegend", false}});
  const std::string ev = escape_markup(value_name), eg = escape_markup(group_name);
  // Takes the raw group name, not eg, because plain_axis does the escaping.
  FigureJson xaxis = plain_axis(group_name);
  xaxis["tickvals"] = tickvals;
  xaxis["ticktext"] = ticktext;
  fig.update_layout(make_layout(fmt::format("Strip Plot of {} by {}", ev, eg), eg, ev, width, height, false, true,
                                {{"showlegend", false}, {"xaxis", xaxis}}));
  return {fig.release(), PlotTypes::MULTI_STRIP};
}

// One empirical distribution curve per group: the height at x is the share of the group's values
// that are at most x. Groups need not be of equal size, since each curve ends at 1. Throws when
// there are no groups, while a group without valid values is left out.
FigurePair multi_ecdf(const Column& group, std::string_view group_name, const Column& values,
                      std::string_view value_name, int width, int height) {
  const auto groups = groups_or_throw(group, values, GroupOrder::ByText, NO_GROUPS);
  const std::string ev = escape_markup(value_name), eg = escape_markup(group_name);
  Figure fig;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    auto v = groups[i].valid();
    if (v.empty()) continue;  // its colour is used up all the same
    // The heights below are paired with the values by position, so the values have to be in
    // ascending order first.
    std::sort(v.begin(), v.end());
    std::vector<double> p;
    // The j-th smallest of n values gets height j/n. For 2, 2, 5 the heights are 1/3, 2/3 and 1;
    // the tied values share one x, so the curve rises there in a single jump to 2/3.
    for (std::size_t j = 1; j <= v.size(); ++j) p.push_back(static_cast<double>(j) / static_cast<double>(v.size()));
    // In the hover template the doubled braces are fmt escapes: `%{{x:.4g}}` comes out as
    // `%{x:.4g}`, which plotly fills in.
    fig.add_trace({{"type", "scatter"},
                   {"x", v},
                   {"y", p},
                   {"mode", "lines"},
                   {"name", group_label(group_name, groups[i])},
                   // A step at each value: between its jumps the function stays level.
                   {"line", {{"color", series_color(i)}, {"width", 2}, {"shape", "hv"}}},
                   {"hovertemplate", fmt::format("<b>{}</b><br>{}=%{{x:.4g}}<br>F=%{{y:.3f}}<extra></extra>",
                                                 escape_markup(groups[i].text), ev)}});
  }
  FigureJson layout = make_layout(fmt::format("ECDF of {} by {}", ev, eg), ev, "Cumulative Probability", width, height,
                                  false, true, {{"legend", {{"title", {{"text", eg}}}}}});
  // A little room beyond 0 and 1 keeps the level stretch at height 1 off the edge of the plot.
  layout["yaxis"]["range"] = {-0.02, 1.05};
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::MULTI_ECDF};
}

// Draws one thin line per subject across the conditions and a thick black line for the mean. The
// columns hold no subject identifier, so pairing rests entirely on the order of the values within
// each condition. At least two conditions with values are needed, otherwise it throws.
FigurePair spaghetti_plot(const Column& condition, std::string_view condition_name, const Column& values,
                          std::string_view value_name, int width, int height) {
  // Rows with both a condition and a value, grouped by condition in row order.
  auto conds = figdata::group_values(condition, values, GroupOrder::ByValue);
  for (auto& c : conds) c.values = c.valid();
  // Conditions without values must go before the subject count is taken, because a single empty
  // one would bring the minimum down to 0. The remaining conditions keep their order.
  std::erase_if(conds, [](const GroupValues& c) { return c.values.empty(); });
  if (conds.size() < 2) throw std::invalid_argument("Spaghetti plot requires at least 2 conditions/timepoints.");
  // Subject k is the k-th row of every condition; only subjects present in all conditions stay.
  std::size_t n_subj = conds.front().values.size();
  // The shortest condition sets the number of subjects: with 5, 4 and 6 values, four lines are
  // drawn and the surplus values are ignored.
  for (const auto& c : conds) n_subj = std::min(n_subj, c.values.size());
  if (n_subj == 0) throw std::invalid_argument("No paired observations found — data may not be in long format.");
  FigureJson labels = FigureJson::array();
  for (const auto& c : conds) labels.push_back(escape_markup(c.text));
  Figure fig;
  for (std::size_t s = 0; s < n_subj; ++s) {
    std::vector<double> y;
    for (const auto& c : conds) y.push_back(c.values[s]);
    fig.add_trace({{"type", "scatter"},
                   {"x", labels},
                   {"y", y},
                   {"mode", "lines+markers"},
                   {"line", {{"color", series_color(s)}, {"width", 1.2}}},
                   {"marker", {{"size", 5}, {"color", series_color(s)}}},
                   {"opacity", 0.55},
                   {"showlegend", false},
                   {"text", std::vector<std::string>(conds.size(), std::to_string(s + 1))},
                   {"hovertemplate", "Subject %{text}<br>%{x}: %{y:.4g}<extra></extra>"}});
  }
  std::vector<double> means;
  // The means use the first n_subj values only, the same ones the lines show, so surplus values in
  // a longer condition cannot pull the mean away from the drawn subjects.
  for (const auto& c : conds)
    means.push_back(figdata::mean(std::vector<double>(c.values.begin(), c.values.begin() + static_cast<long>(n_subj))));
  // Added last so that it lies on top of the subject lines. It has a name and no showlegend
  // setting, whereas the subject lines are kept out of the legend.
  fig.add_trace({{"type", "scatter"},
                 {"x", labels},
                 {"y", means},
                 {"name", "Mean"},
                 {"mode", "lines+markers"},
                 {"line", {{"color", "black"}, {"width", 3}}},
                 {"marker", {{"color", "black"}, {"size", 9}}}});
  const std::string ev = escape_markup(value_name), ec = escape_markup(condition_name);
  FigureJson xaxis = plain_axis(condition_name);
  xaxis["type"] = "category";
  xaxis["categoryarray"] = labels;
  fig.update_layout(make_layout(fmt::format("Spaghetti Plot: {} across {}  (N={} subjects)", ev, ec, n_subj), ec, ev,
                                width, height, false, true, {{"xaxis", xaxis}}));
  return {fig.release(), PlotTypes::MEAN_SPAGHETTI};
}

}  // namespace tvx::PLotDesigner

namespace tvx::PLotDesigner {

namespace {

// The complete rows of a group column and its outcomes: the group's text per row, sorted group
// texts, and each outcome's values on those rows.
struct OutcomeTable {
  // Parallel to group_number and to every inner vector of columns: index i means the same kept row
  // in each of them.
  std::vector<std::string> row_group;  // unescaped
  std::vector<std::string> groups;     // sorted by text
  // Indexed by outcome first and row second, so columns[k][i] is outcome k on kept row i.
  std::vector<std::vector<double>> columns;
  std::vector<std::size_t> group_number;  // per row, index into groups
};

// Keeps a row only if its group is present and every outcome has a usable value there, so all
// outcomes describe the same rows. Outcomes may be stored in a different row order or length than
// the group column; aligned_rows supplies the matching positions. The result may be empty, which
// the callers check.
OutcomeTable outcome_table(const Column& group, const std::vector<Column>& outcomes) {
  // match[k][i] is the row of outcome k that belongs to group row i. SIZE_MAX marks a row without
  // a partner and is tested before the index is used.
  std::vector<std::vector<std::size_t>> match(outcomes.size(), std::vector<std::size_t>(group.size(), SIZE_MAX));
  for (std::size_t k = 0; k < outcomes.size(); ++k)
    for (const auto& [i, j] : figdata::aligned_rows(group, outcomes[k])) match[k][i] = j;
  OutcomeTable t;
  t.columns.resize(outcomes.size());
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group.is_na(i)) continue;
    bool complete = true;
    // The loop ends at the first outcome that fails, and nothing has been stored by then, so an
    // incomplete row cannot leave the columns with different lengths.
    for (std::size_t k = 0; k < outcomes.size() && complete; ++k) {
      const std::size_t j = match[k][i];
      complete = j != SIZE_MAX && !outcomes[k].is_na(j) && !std::isnan(outcomes[k].as_double(j));
    }
    if (!complete) continue;
    t.row_group.push_back(value_to_text(group.value(i)));
    for (std::size_t k = 0; k < outcomes.size(); ++k) t.columns[k].push_back(outcomes[k].as_double(match[k][i]));
  }
  // Sorting and removing duplicates leaves each text once. The order is by text, so "10" comes
  // before "2". Every group in the list has at least one row, because it is built from the kept
  // rows.
  t.groups = t.row_group;
  std::sort(t.groups.begin(), t.groups.end());
  t.groups.erase(std::unique(t.groups.begin(), t.groups.end()), t.groups.end());
  // The search always finds an exact match, as groups holds every text in row_group. Rows b, a, b
  // give the groups a, b and the numbers 1, 0, 1.
  for (const auto& g : t.row_group)
    t.group_number.push_back(
        static_cast<std::size_t>(std::lower_bound(t.groups.begin(), t.groups.end(), g) - t.groups.begin()));
  return t;
}

// Stepwise colour scale over group numbers: stop i / max(k - 1, 1) has colour i. One group gets
// its colour at both ends, since a colour scale needs stops at 0 and 1.
FigureJson group_colorscale(std::size_t k) {
  FigureJson scale = FigureJson::array();
  // Taking at least 2 here avoids a division by zero for a single group. Three groups get stops at
  // 0, 0.5 and 1, so group number 1, scaled over the range 0 to 2, lands exactly on its own colour
  // and no blend is seen.
  const double denom = static_cast<double>(std::max<std::size_t>(k, 2) - 1);
  for (std::size_t i = 0; i < k; ++i) scale.push_back({static_cast<double>(i) / denom, series_color(i)});
  if (k == 1) scale.push_back({1.0, series_color(0)});
  return scale;
}

// Parallel coordinates and the scatter matrix draw all groups in one trace, which cannot give a
// legend entry per group. These traces have only a null point, so they draw nothing but add an
// entry with the group's name and colour.
void add_legend_proxies(Figure& fig, const OutcomeTable& t) {
  for (std::size_t i = 0; i < t.groups.size(); ++i)
    fig.add_trace({{"type", "scatter"},
                   {"x", {nullptr}},
                   {"y", {nullptr}},
                   {"mode", "markers"},
                   {"marker", {{"size", 10}, {"color", series_color(i)}}},
                   {"name", escape_markup(t.groups[i])},
                   {"showlegend", true}});
}

// Common layout of the three multi-outcome figures. The title is inserted as given, so callers
// escape the data text in it, while the group name is escaped here. The plot background is left to
// the callers.
FigureJson multivariate_layout(const std::string& title, std::string_view group_name, int width, int height) {
  return {{"title", {{"text", title}, {"font", figdata::title_font()}}},
          {"paper_bgcolor", "white"},
          {"font", figdata::body_font()},
          {"legend", {{"title", {{"text", escape_markup(group_name)}}}}},
          {"margin", {{"l", 80}, {"r", 80}, {"t", 100}, {"b", 80}}},
          {"width", width},
          {"height", height}};
}

}  // namespace

// Draws each group as a closed polygon with one corner per outcome, at the group's mean after
// scaling. Throws for fewer than two complete rows or fewer than two outcomes.
FigurePair manova_radar(const Column& group, std::string_view group_name, const std::vector<Column>& outcomes,
                        const std::vector<std::string>& outcome_names, int width, int height) {
  const OutcomeTable t = outcome_table(group, outcomes);
  if (t.row_group.size() < 2) throw std::invalid_argument("Not enough data for radar chart (N < 2).");
  if (outcomes.size() < 2) throw std::invalid_argument("Radar chart requires at least 2 outcome variables.");
  std::vector<std::vector<double>> scaled = t.columns;
  // Each outcome is scaled to 0..1 over the rows of all groups together, so outcomes in different
  // units share one radius and the differences between groups remain. Values 2, 4, 10 become 0,
  // 0.25, 1. A constant outcome would divide by zero and is set to the middle, 0.5.
  for (auto& col : scaled) {
    const auto [lo, hi] = std::minmax_element(col.begin(), col.end());
    const double a = *lo, b = *hi;
    for (double& x : col) x = b > a ? (x - a) / (b - a) : 0.5;
  }
  FigureJson theta = FigureJson::array();
  for (std::size_t k = 0; k < outcomes.size(); ++k)
    theta.push_back(escape_markup(k < outcome_names.size() ? outcome_names[k] : std::string()));
  // Repeating the first label, as r does with its first value below, closes the outline. Both
  // arrays must have the same length.
  theta.push_back(theta[0]);
  Figure fig;
  for (std::size_t g = 0; g < t.groups.size(); ++g) {
    FigureJson r = FigureJson::array();
    for (const auto& col : scaled) {
      double sum = 0;
      std::size_t n = 0;
      for (std::size_t i = 0; i < col.size(); ++i)
        if (t.group_number[i] == g) {
          sum += col[i];
          ++n;
        }
      // n is at least 1, because every group in the table comes from a kept row.
      r.push_back(sum / static_cast<double>(n));
    }
    r.push_back(r[0]);
    std::string fill = series_color(g);
    // Turns "rgb(1,2,3)" into "rgba(1,2,3,0.15)": the cut takes everything from the opening
    // bracket up to, but not including, the closing one. A colour in another notation is left as
    // it is and fills without transparency.
    if (fill.rfind("rgb", 0) == 0) fill = "rgba" + fill.substr(3, fill.size() - 4) + ",0.15)";
    fig.add_trace({{"type", "scatterpolar"},
                   {"r", r},
                   {"theta", theta},
                   {"fill", "toself"},
                   {"name", fmt::format("{}: {}", escape_markup(group_name), escape_markup(t.groups[g]))},
                   {"line", {{"color", series_color(g)}, {"width", 2}}},
                   {"fillcolor", fill}});
  }
  FigureJson layout = multivariate_layout(fmt::format("Radar Chart: Group Profiles — {}", escape_markup(group_name)),
                                          group_name, width, height);
  const FigureJson tickfont = {{"family", "Arial"}, {"size", figure_text_sizes().small}};
  layout["polar"] = {{"radialaxis", {{"visible", true}, {"range", {0, 1}}, {"tickfont", tickfont}}},
                     {"angularaxis", {{"tickfont", tickfont}}}};
  layout["plot_bgcolor"] = "white";
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::MANOVA_RADAR};
}

// Draws every complete row as one line across an axis per outcome. All rows are in a single trace,
// so the group is shown by numeric line colour and the legend comes from the proxies. Throws for
// fewer than two complete rows.
FigurePair manova_parallel_coords(const Column& group, std::string_view group_name, const std::vector<Column>& outcomes,
                                  const std::vector<std::string>& outcome_names, int width, int height) {
  const OutcomeTable t = outcome_table(group, outcomes);
  if (t.row_group.size() < 2) throw std::invalid_argument("Not enough data for parallel coordinates (N < 2).");
  const std::size_t k = t.groups.size();
  FigureJson dims = FigureJson::array();
  for (std::size_t j = 0; j < outcomes.size(); ++j) {
    // Each axis spans its own outcome's smallest to largest value. The row check above guarantees
    // that the columns are not empty, so the iterators can be dereferenced.
    const auto [lo, hi] = std::minmax_element(t.columns[j].begin(), t.columns[j].end());
    // Outcomes beyond the end of outcome_names get a blank label instead of reading past the
    // vector.
    dims.push_back({{"label", escape_markup(j < outcome_names.size() ? outcome_names[j] : std::string())},
                    {"values", t.columns[j]},
                    {"range", {*lo, *hi}}});
  }
  Figure fig;
  fig.add_trace({{"type", "parcoords"},
                 {"line",
                  {{"color", t.group_number},
                   {"colorscale", group_colorscale(k)},
                   {"cmin", 0},
                   {"cmax", static_cast<double>(k) - 1},
                   {"showscale", false}}},
                 {"dimensions", dims}});
  add_legend_proxies(fig, t);
  fig.update_layout(multivariate_layout(fmt::format("Parallel Coordinates: {}", escape_markup(group_name)), group_name,
                                        width, height));
  // The legend proxies sit on the default cartesian axes, which plotly.js would draw as an empty
  // plot behind the coordinates: they are hidden, with the plot area's background.
  fig.update_layout({{"xaxis", {{"visible", false}}}, {"yaxis", {{"visible", false}}}, {"plot_bgcolor", "white"}});
  return {fig.release(), PlotTypes::MANOVA_PARALLEL};
}

// Plots the outcomes against each other in a grid of small scatter plots, with points coloured by
// group number. The upper half is hidden because it would repeat the lower one with the axes
// swapped. Throws for fewer than two complete rows.
FigurePair manova_splom(const Column& group, std::string_view group_name, const std::vector<Column>& outcomes,
                        const std::vector<std::string>& outcome_names, int width, int height) {
  const OutcomeTable t = outcome_table(group, outcomes);
  if (t.row_group.size() < 2) throw std::invalid_argument("Not enough data for scatter matrix (N < 2).");
  FigureJson dims = FigureJson::array();
  for (std::size_t j = 0; j < outcomes.size(); ++j)
    dims.push_back({{"label", escape_markup(j < outcome_names.size() ? outcome_names[j] : std::string())},
                    {"values", t.columns[j]}});
  Figure fig;
  // No colour limits are given, so plotly takes them from the data. As every group has a row,
  // these run from 0 to the last group number, which matches the stops of group_colorscale.
  fig.add_trace({{"type", "splom"},
                 {"dimensions", dims},
                 {"marker",
                  {{"color", t.group_number},
                   {"colorscale", group_colorscale(t.groups.size())},
                   {"size", 4},
                   {"opacity", 0.6},
                   {"line", {{"color", "black"}, {"width", 0.3}}},
                   {"showscale", false}}},
                 {"diagonal", {{"visible", true}}},
                 {"showupperhalf", false}});
  add_legend_proxies(fig, t);
  fig.update_layout(
      multivariate_layout(fmt::format("Scatter Matrix: {}", escape_markup(group_name)), group_name, width, height));
  return {fig.release(), PlotTypes::MANOVA_SPLOM};
}

}  // namespace tvx::PLotDesigner
