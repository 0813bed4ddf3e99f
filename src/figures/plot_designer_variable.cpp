/*
 * Builds the figures of a single column: distributions of numbers (histogram, frequency polygon,
 * box, violin, ECDF, strip) and counts of categories (bars, pie, treemap, lollipop, top labels).
 * Each builder reads the column through figdata, adds traces and shapes to a Figure, sets the
 * layout and releases the document with its kind; many return a placeholder when there is too
 * little data. The histogram and the polygon share one split into normal values and outliers by
 * IQR fences. The category charts pass labels, counts and colours as parallel arrays, so these
 * must come from one list in one order.
 */
#include "figures/plot_designer_variable.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/number_format.h"
#include "figures/figure_random.h"
#include "figures/house_style.h"
#include "figures/plot_designer_data.h"
#include "figures/plot_types.h"
#include "render/bins.h"

namespace tvx::PLotDesigner {

using figdata::Category;

namespace {

// IQR fences: values inside both fences (inclusive) are normal, the rest outliers.
struct Fences {
  // The fences lie 1.5 IQR outside the quartiles and are limits, not data: minimum and maximum
  // below can lie on either side of them.
  double q1 = 0, q3 = 0, iqr = 0, lower = 0, upper = 0;
  double minimum = 0, maximum = 0;
  // Together these hold each input value once, in input order.
  std::vector<double> normal, outliers;
};

// Computes the quartiles on a sorted copy and splits the original list. Quartiles 10 and 20 give
// an IQR of 10 and fences at -5 and 35. The values must not be empty, since the smallest and
// largest are read directly; both callers check this first.
Fences fences_of(const std::vector<double>& values) {
  std::vector<double> s = values;
  std::sort(s.begin(), s.end());
  Fences f;
  f.q1 = figdata::quantile_sorted(s, 0.25);
  f.q3 = figdata::quantile_sorted(s, 0.75);
  f.iqr = f.q3 - f.q1;
  f.lower = f.q1 - 1.5 * f.iqr;
  f.upper = f.q3 + 1.5 * f.iqr;
  f.minimum = s.front();
  f.maximum = s.back();
  // Both comparisons include the fence. With an IQR of 0 the two fences coincide, and a value that
  // differs from the quartiles is an outlier.
  for (double x : values) (x >= f.lower && x <= f.upper ? f.normal : f.outliers).push_back(x);
  return f;
}

// Needs at least one value: for an empty list the iterators would point past its end.
std::pair<double, double> min_max(const std::vector<double>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return {*lo, *hi};
}

// How many steps of w from `from` reach `to` (to lies beyond from): the first edge at or past it.
double steps_to_reach(double from, double to, double w) { return std::ceil(std::abs(from - to) / w); }

// Counts per interval of sorted edges, placed as the renderer places a histogram's values: each
// interval holds its lower edge (reached within a billionth of a bin, which a decimal edge misses
// by rounding), the last one also its upper edge.
std::vector<long> histogram_counts(const std::vector<double>& values, const std::vector<double>& edges) {
  return render::bin_counts(values, render::BinEdges{edges, NAN});
}

// One colour per position, so the k-th bar or marker agrees with other elements coloured by
// series_color(k), such as the lollipop stems.
FigureJson colour_array(std::size_t n) {
  FigureJson out = FigureJson::array();
  for (std::size_t k = 0; k < n; ++k) out.push_back(series_color(k));
  return out;
}

// Distinct values with their counts, ordered by value rather than by frequency or first
// appearance.
std::vector<Category> categories_by_value(const Column& data) {
  auto cats = figdata::distinct_values(data);
  figdata::sort_by_value(cats);
  return cats;
}

// Labels escaped for display, in the order of cats. Pair them with counts_of on the same, equally
// sorted list, since the renderer matches the two by position.
FigureJson texts_of(const std::vector<Category>& cats) {
  FigureJson out = FigureJson::array();
  for (const auto& c : cats) out.push_back(escape_markup(c.text));
  return out;
}

FigureJson counts_of(const std::vector<Category>& cats) {
  FigureJson out = FigureJson::array();
  for (const auto& c : cats) out.push_back(c.count);
  return out;
}

}  // namespace

FigurePair desc_histogram(const Column& data, std::string_view name, int width, int height) {
  const std::vector<double> values = figdata::numeric_values(data);
  // Must come before fences_of and min_max, which both need at least one value.
  if (values.empty()) return insufficient_data_plot(name, width, height, 0);
  const std::string ename = escape_markup(name);
  const Fences f = fences_of(values);
  // The lower limit prevents a division by zero when the quartiles are equal and the fences
  // coincide. Any outlier at a visible distance then makes the ratio huge and counts as extreme.
  const double normal_range = std::max(f.upper - f.lower, 1e-9);
  const double data_range = f.maximum - f.minimum;
  const bool has_outliers = !f.outliers.empty();
  // Extreme means that the data spans more than ten times the distance between the fences. With
  // fences at -5 and 35 that is a range above 400, at which the normal bars would shrink to a
  // sliver.
  const bool extreme = has_outliers && data_range / normal_range > 10;

  // The grid is laid over the normal values; with fewer than two of them it has no width to go by,
  // and all values are used instead.
  const std::vector<double>& binned = f.normal.size() < 2 ? values : f.normal;
  const auto [bmin, bmax] = min_max(binned);
  // Whole numbers (days, counts) are binned as plotly.js bins integer data: a whole bin size of at
  // least 1 and edges at half-integers, so every bin holds the same number of possible values and
  // none falls between two of them (a twentieth of the range would draw a comb).
  const bool whole = std::all_of(values.begin(), values.end(), [](double x) { return std::floor(x) == x; });
  // About twenty bins, with a lower limit that keeps w above zero when all values are equal, since
  // w is a divisor in steps_to_reach. Whole numbers from 3 to 50 give 47 / 20 = 2.35, rounded up
  // to 3; fractional values with the same range keep 2.35.
  const double w = whole ? std::max(1.0, std::ceil((bmax - bmin) / 20)) : std::max(0.01, (bmax - bmin) / 20);
  const double lo = whole ? bmin - 0.5 : bmin;
  const double hi = whole ? bmax + 0.5 : bmax;

  Figure fig;
  // The bins are written out explicitly, so the renderer does not choose its own and the outlier
  // trace can use the same size.
  fig.add_trace({{"type", "histogram"},
                 {"x", f.normal},
                 {"name", "Normal Data"},
                 {"xbins", {{"start", lo}, {"end", hi}, {"size", w}}},
                 {"marker", {{"color", series_color(0)}}}});
  // Outliers get bars of their own only when the axis can still show them; in the extreme case the
  // view is cut and a note takes their place.
  if (has_outliers && !extreme) {
    // The outlier bins continue the normal grid outward, so the two histograms stack on one grid.
    double start = lo, end = hi;
    const auto [omin, omax] = min_max(f.outliers);
    // The comparison with lo matters because steps_to_reach ignores direction: for a target inside
    // the grid the start would still move outward. With lo = -0.5, w = 3 and a smallest outlier of
    // -7, 6.5 / 3 rounds up to 3 steps and the start becomes -9.5.
    if (omin < f.lower && omin < lo) start = lo - steps_to_reach(lo, omin, w) * w;
    if (omax > f.upper && omax > hi) end = hi + steps_to_reach(hi, omax, w) * w;
    fig.add_trace({{"type", "histogram"},
                   {"x", f.outliers},
                   {"name", "Outliers"},
                   {"xbins", {{"start", start}, {"end", end}, {"size", w}}},
                   {"marker", {{"color", series_color(1)}}}});
    fig.update_layout({{"barmode", "stack"}});
  }
  if (extreme) {
    // With all the middle values equal the IQR is 0; half a bin on either side keeps the fixed
    // range from collapsing to a single point.
    const double pad = f.iqr > 0 ? f.iqr / 2 : w;
    // The axis is fixed to the fences plus a margin. Quartiles 10 and 20 give fences -5 and 35, a
    // margin of 5 and a view from -10 to 40.
    fig.update_layout({{"xaxis", {{"range", {f.lower - pad, f.upper + pad}}}}, {"showlegend", false}});
    // The note carries the number of outliers and both ends of the data, which the cut axis no
    // longer shows. Paper coordinates pin it to the upper right corner whatever the axis range is.
    fig.add_annotation(
        {{"text", format_template("⚠ {count} extreme outlier(s) outside view<br>min={minimum:.4g} / max={maximum:.4g}",
                                  {{"count", f.outliers.size()}, {"minimum", f.minimum}, {"maximum", f.maximum}})},
         {"xref", "paper"},
         {"yref", "paper"},
         {"x", 0.98},
         {"y", 0.98},
         {"xanchor", "right"},
         {"yanchor", "top"},
         {"showarrow", false},
         {"font", {{"family", "Arial"}, {"size", figure_text_sizes().small}, {"color", "#c0392b"}}},
         {"bgcolor", "rgba(255,255,255,0.85)"},
         {"bordercolor", "#c0392b"},
         {"borderwidth", 1}});
  }
  // The title mentions outliers in the extreme case too, although no outlier trace is drawn then.
  fig.update_layout({{"title",
                      {{"text", has_outliers ? fmt::format("Histogram of {} with Outliers", ename)
                                             : fmt::format("Histogram of {}", ename)}}},
                     {"xaxis", {{"title", {{"text", ename}}}}},
                     {"yaxis", {{"title", {{"text", "Frequency"}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), PlotTypes::DESC_HIST};
}

namespace {
// Edges of the frequency polygon: 21 over the normal range, continued outward in steps of w to
// the outliers. A far outlier (1..20 and 1e12) would need about 1e11 steps of w, so each side is
// limited to MAX_OUTWARD edges, its step a whole multiple of w; a normal range of zero width (all
// normal values equal) is widened to one unit around the value.
constexpr double MAX_OUTWARD = 200;

// Returns the edges in ascending order: those below the normal range, then its 21 edges, then
// those above. Both traces of the polygon are counted on this one list, so they share their x
// values.
std::vector<double> area_edges(const Fences& f) {
  // Without normal values the outliers take their place, so that min_max has something to read.
  const std::vector<double>& normal = f.normal.empty() ? f.outliers : f.normal;
  auto [nmin, nmax] = min_max(normal);
  if (nmax == nmin) {
    // Equal values would give w = 0 and a division by zero further on. A lone value 7 gets the
    // range 6.5 to 7.5 and w = 0.05.
    nmin -= 0.5;
    nmax += 0.5;
  }
  const double w = (nmax - nmin) / 20;
  std::vector<double> below, edges;
  // The last edge is set to nmax itself, because nmin + w * 20 can round to just below it and
  // leave the largest normal value outside the range.
  for (int i = 0; i <= 20; ++i) edges.push_back(i == 20 ? nmax : nmin + w * i);
  if (!f.outliers.empty()) {
    const auto [omin, omax] = min_max(f.outliers);
    if (omin < nmin) {
      const double k = steps_to_reach(nmin, omin, w);
      // A side that needs more than MAX_OUTWARD steps gets a wider step. k = 450 gives 450 / 200 =
      // 2.25, rounded up to 3, so the step is 3w and n becomes 150. Since the factor is rounded
      // up, n does not rise above the limit.
      const double step = k > MAX_OUTWARD ? w * std::ceil(k / MAX_OUTWARD) : w;
      const double n = steps_to_reach(nmin, omin, step);
      // Runs from the farthest edge inward so that `below` is ascending. It stops at 1 because
      // nmin is already the first of the inner edges; a repeated edge would make an interval of
      // zero width.
      for (double j = n; j >= 1; --j) below.push_back(nmin - j * step);
    }
    if (omax > nmax) {
      // The same calculation for the upper side. The two sides are limited separately, so a far
      // outlier above does not coarsen the edges below.
      const double k = steps_to_reach(nmax, omax, w);
      const double step = k > MAX_OUTWARD ? w * std::ceil(k / MAX_OUTWARD) : w;
      const double n = steps_to_reach(nmax, omax, step);
      for (double j = 1; j <= n; ++j) edges.push_back(nmax + j * step);
    }
  }
  // The lower edges go in front and the joined list stays ascending, as histogram_counts requires.
  below.insert(below.end(), edges.begin(), edges.end());
  return below;
}
}  // namespace

FigurePair desc_area_plot(const Column& data, std::string_view name, int width, int height) {
  const std::vector<double> values = figdata::numeric_values(data);
  if (values.empty()) return insufficient_data_plot(name, width, height, 0);
  const std::string ename = escape_markup(name);
  const Fences f = fences_of(values);
  const std::vector<double> edges = area_edges(f);
  std::vector<double> mids;
  // One midpoint per interval, hence one fewer than the edges and as many as histogram_counts
  // returns. Where the outer steps are wider, the midpoints lie correspondingly further apart.
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) mids.push_back((edges[i] + edges[i + 1]) / 2);

  Figure fig;
  fig.add_trace({{"type", "scatter"},
                 {"x", mids},
                 {"y", histogram_counts(f.normal, edges)},
                 {"name", "Normal Data"},
                 {"mode", "lines"},
                 {"fill", "tozeroy"},
                 {"line", {{"color", series_color(0)}}}});
  const bool has_outliers = !f.outliers.empty();
  // The outliers are drawn over the same midpoints as the normal data, so their line runs at zero
  // wherever an interval holds none of them.
  if (has_outliers)
    fig.add_trace({{"type", "scatter"},
                   {"x", mids},
                   {"y", histogram_counts(f.outliers, edges)},
                   {"name", "Outliers"},
                   {"mode", "lines"},
                   {"fill", "tozeroy"},
                   {"line", {{"color", series_color(1)}}}});
  fig.update_layout({{"title",
                      {{"text", has_outliers ? fmt::format("Frequency of {} with Outliers", ename)
                                             : fmt::format("Frequency of {}", ename)}}},
                     {"xaxis", {{"title", {{"text", ename}}}}},
                     {"yaxis", {{"title", {{"text", "Frequency"}}}}},
                     {"showlegend", true}});
  apply_inline_style(fig, width, height);
  return {fig.release(), PlotTypes::DESC_AREA};
}

// The raw values go into the trace; quartiles, whiskers and outliers are left to the renderer, so
// the fences computed in this file play no part here.
FigurePair desc_boxplot(const Column& data, std::string_view name, int width, int height) {
  const std::string ename = escape_markup(name);
  Figure fig;
  fig.add_trace({{"type", "box"},
                 {"y", figdata::numeric_values(data)},
                 {"name", ename},
                 {"marker", {{"color", series_color(0)}}}});
  fig.update_layout(
      {{"title", {{"text", fmt::format("{} Boxplot", ename)}}}, {"yaxis", {{"title", {{"text", "Values"}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), PlotTypes::DESC_BOX};
}

FigurePair desc_violin(const Column& data, std::string_view name, int width, int height) {
  const std::vector<double> values = figdata::numeric_values(data);
  // A density needs at least two values. The placeholder is told how many there were, 0 or 1.
  if (values.size() < 2) return insufficient_data_plot(name, width, height, static_cast<long>(values.size()));
  const std::string ename = escape_markup(name);
  Figure fig;
  fig.add_trace({{"type", "violin"},
                 {"y", values},
                 {"name", ename},
                 {"box", {{"visible", true}}},
                 {"meanline", {{"visible", true}}},
                 {"fillcolor", series_color(0)},
                 {"line", {{"color", "black"}, {"width", 1.5}}},
                 {"opacity", 0.75},
                 {"points", "outliers"},
                 {"hovertemplate", "<b>%{y:.4g}</b><extra></extra>"}});
  // The x title is blank and the legend off, since the single violin already carries the name of
  // the variable at its position.
  fig.update_layout(make_layout(fmt::format("Violin Plot of {}", ename), "", "Values", width, height, false, true,
                                {{"showlegend", false}}));
  return {fig.release(), PlotTypes::DESC_VIOLIN};
}

FigurePair desc_ecdf(const Column& data, std::string_view name, int width, int height) {
  std::vector<double> s = figdata::numeric_values(data);
  if (s.size() < 2) return insufficient_data_plot(name, width, height, static_cast<long>(s.size()));
  std::sort(s.begin(), s.end());
  const std::string ename = escape_markup(name);
  const double n = static_cast<double>(s.size());
  std::vector<double> y;
  // The i-th smallest value gets the height i / n: four values give 0.25, 0.5, 0.75 and 1. Equal
  // values produce several points at the same x, and the highest of them is the share of values up
  // to and including that x.
  for (std::size_t i = 1; i <= s.size(); ++i) y.push_back(static_cast<double>(i) / n);
  Figure fig;
  fig.add_trace({{"type", "scatter"},
                 {"x", s},
                 {"y", y},
                 {"name", "ECDF"},
                 {"mode", "lines"},
                 // A step at each value: between its jumps the function stays level.
                 {"line", {{"color", series_color(0)}, {"width", 2}, {"shape", "hv"}}},
                 {"hovertemplate", "<b>x=%{x:.4g}</b><br>F(x)=%{y:.3f}<extra></extra>"}});
  // The quartiles are marked by their probability and line colour; the median stands out in red.
  const struct {
    double p;
    const char* colour;
  } guides[] = {{0.25, "gray"}, {0.5, "rgba(255,0,0,0.6)"}, {0.75, "gray"}};
  // Each guide has two parts: a level line at height p from the smallest value to the quantile q,
  // then a vertical one from there down to 0, where q can be read off the x axis.
  for (const auto& g : guides) {
    const double q = figdata::quantile_sorted(s, g.p);
    const FigureJson line = {{"color", g.colour}, {"width", 1}, {"dash", "dot"}};
    fig.add_shape({{"type", "line"},
                   {"xref", "x"},
                   {"yref", "y"},
                   {"x0", s.front()},
                   {"y0", g.p},
                   {"x1", q},
                   {"y1", g.p},
                   {"line", line}});
    fig.add_shape(
        {{"type", "line"}, {"xref", "x"}, {"yref", "y"}, {"x0", q}, {"y0", 0}, {"x1", q}, {"y1", g.p}, {"line", line}});
  }
  FigureJson layout = make_layout(fmt::format("ECDF of {}", ename), ename, "Cumulative Probability", width, height);
  // A little more than 0 to 1, so that the line at the bottom and the top of the curve do not lie
  // on the frame.
  layout["yaxis"]["range"] = {-0.02, 1.05};
  layout["showlegend"] = false;
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::DESC_ECDF};
}

FigurePair desc_strip(const Column& data, std::string_view name, int width, int height) {
  const std::vector<double> values = figdata::numeric_values(data);
  if (values.empty()) return insufficient_data_plot(name, width, height, 0);
  const std::string ename = escape_markup(name);
  // The generator is local, so the jitter does not depend on figures built earlier: the same
  // number of values gets the same offsets on each build.
  FigureRandom rng;  // seeded 42 on every build
  std::vector<double> jitter;
  jitter.reserve(values.size());
  // One draw per value, matched by position. The offset spreads the points sideways so that equal
  // values do not hide each other; it has no meaning, which is why the x axis is hidden below.
  for (std::size_t i = 0; i < values.size(); ++i) jitter.push_back(rng.uniform(-0.2, 0.2));
  Figure fig;
  fig.add_trace(
      {{"type", "scatter"},
       {"x", jitter},
       {"y", values},
       {"mode", "markers"},
       {"name", ename},
       {"marker",
        {{"size", 5}, {"color", series_color(0)}, {"opacity", 0.55}, {"line", {{"color", "black"}, {"width", 0.5}}}}},
       {"hovertemplate", "<b>%{y:.4g}</b><extra></extra>"}});
  const double m = figdata::mean(values), s = figdata::sample_sd(values);
  // Draws one level line from -0.35 to 0.35, wider than the jitter of 0.2 to either side, so its
  // ends stay visible beside the points.
  auto level = [&](double y, double w) {
    fig.add_shape({{"type", "line"},
                   {"xref", "x"},
                   {"yref", "y"},
                   {"x0", -0.35},
                   {"x1", 0.35},
                   {"y0", y},
                   {"y1", y},
                   {"line", {{"color", "rgba(255,0,0,0.85)"}, {"width", w}}}});
  };
  // The mean gets twice the width of the two lines one standard deviation away from it, which
  // tells them apart in the same colour.
  level(m, 3);
  // One value has no standard deviation: its mean line stands alone rather than lines at NaN.
  if (std::isfinite(s)) {
    level(m + s, 1.5);
    level(m - s, 1.5);
  }
  fig.update_layout(
      make_layout(fmt::format("Strip Plot of {}", ename), "", "Values", width, height, false, true,
                  {{"showlegend", false}, {"xaxis", {{"visible", false}, {"showgrid", false}, {"showline", false}}}}));
  return {fig.release(), PlotTypes::DESC_STRIP};
}

FigurePair category_bar_plot(const Column& data, std::string_view name, int width, int height) {
  const std::string ename = escape_markup(name);
  const auto cats = categories_by_value(data);
  const FigureJson texts = texts_of(cats);
  Figure fig;
  fig.add_trace(
      {{"type", "bar"}, {"x", texts}, {"y", counts_of(cats)}, {"marker", {{"color", colour_array(cats.size())}}}});
  // The category type keeps labels such as "10" or "2024" from being placed as numbers, and
  // categoryarray fixes the order to that of the sorted values. The same texts serve as tick
  // positions, so each bar gets its label even when there are many.
  fig.update_layout({{"title", {{"text", fmt::format("Bar Plot of {}", ename)}}},
                     {"xaxis",
                      {{"title", {{"text", ename}}},
                       {"type", "category"},
                       {"categoryorder", "array"},
                       {"categoryarray", texts},
                       {"tickvals", texts},
                       {"ticktext", texts}}},
                     {"yaxis", {{"title", {{"text", "Frequency"}}}}},
                     {"showlegend", false}});
  apply_inline_style(fig, width, height);
  return {fig.release(), PlotTypes::CATEG_BAR};
}

FigurePair category_pie_plot(const Column& data, std::string_view name, int width, int height) {
  const std::string ename = escape_markup(name);
  const auto cats = categories_by_value(data);
  FigureJson colours = FigureJson::array();
  // The list stops at the end of the palette or of the categories, whichever comes first. Slices
  // beyond the palette carry no colour in the document.
  for (std::size_t k = 0; k < std::min(cats.size(), default_colors().size()); ++k)
    colours.push_back(default_colors()[k]);
  Figure fig;
  fig.add_trace({{"type", "pie"},
                 {"labels", texts_of(cats)},
                 {"values", counts_of(cats)},
                 {"marker", {{"colors", colours}}},
                 {"textinfo", "label"},
                 {"textposition", "inside"}});
  // Labels sit inside the slices at one common size, and those that would not fit at 12 are
  // hidden; the legend still names these slices.
  fig.update_layout({{"title", {{"text", fmt::format("Pie Chart - {}", ename)}, {"font", figdata::title_font()}}},
                     {"uniformtext", {{"minsize", 12}, {"mode", "hide"}}},
                     {"showlegend", true},
                     {"plot_bgcolor", "white"},
                     {"font", figdata::body_font()},
                     {"width", width},
                     {"height", height},
                     {"margin", {{"l", 80}, {"r", 80}, {"t", 100}, {"b", 80}}}});
  return {fig.release(), PlotTypes::CATEG_PIE};
}

FigurePair category_treemap_plot(const Column& data, std::string_view name, int width, int height) {
  // The order by value is kept for equal counts by the sort below, so the two sorts must stay in
  // this sequence.
  auto cats = categories_by_value(data);  // equal counts stay in value order
  if (cats.empty()) return insufficient_data_plot(name, width, height, 0);
  figdata::sort_by_count_desc(cats);
  const std::string ename = escape_markup(name);
  FigureJson colours = FigureJson::array();
  // Colours are assigned after the sort by count, so the largest categories get the first palette
  // colours, unlike in the pie, where they follow the value order.
  for (std::size_t k = 0; k < std::min(cats.size(), default_colors().size()); ++k)
    colours.push_back(default_colors()[k]);
  Figure fig;
  // Labels, parents and values are read by position, so parents needs an entry for each category
  // too. All entries are the same, which puts the tiles on one level.
  fig.add_trace({{"type", "treemap"},
                 {"labels", texts_of(cats)},
                 {"parents", std::vector<std::string>(cats.size(), "")},
                 {"values", counts_of(cats)},
                 {"textinfo", "label+percent root"},
                 {"hovertemplate", "<b>%{label}</b><br>Count: %{value}<br>%{percentRoot:.1%}<extra></extra>"},
                 {"marker", {{"colors", colours}}}});
  fig.update_layout({{"title", {{"text", fmt::format("Treemap of {}", ename)}, {"font", figdata::title_font()}}},
                     {"font", figdata::body_font()},
                     {"paper_bgcolor", "white"},
                     {"margin", {{"l", 20}, {"r", 20}, {"t", 80}, {"b", 20}}},
                     {"width", width},
                     {"height", height}});
  return {fig.release(), PlotTypes::CATEG_TREEMAP};
}

FigurePair category_lollipop_plot(const Column& data, std::string_view name, int width, int height) {
  const auto cats = categories_by_value(data);
  if (cats.empty()) return insufficient_data_plot(name, width, height, 0);
  const std::string ename = escape_markup(name);
  const FigureJson texts = texts_of(cats);
  Figure fig;
  // The stems are shapes rather than traces, from 0 up to the count. Their x is the same escaped
  // text as that of the marker, which is how both meet at one place on the category axis.
  for (std::size_t k = 0; k < cats.size(); ++k)
    fig.add_shape({{"type", "line"},
                   {"xref", "x"},
                   {"yref", "y"},
                   {"x0", texts[k]},
                   {"y0", 0},
                   {"x1", texts[k]},
                   {"y1", cats[k].count},
                   {"line", {{"color", series_color(k)}, {"width", 2}}}});
  // The heads are added as one trace, with one colour per category from the same series_color
  // positions as the stems.
  fig.add_trace(
      {{"type", "scatter"},
       {"x", texts},
       {"y", counts_of(cats)},
       {"mode", "markers"},
       {"marker", {{"size", 12}, {"color", colour_array(cats.size())}, {"line", {{"color", "black"}, {"width", 1}}}}},
       {"hovertemplate", "<b>%{x}</b><br>Count: %{y}<extra></extra>"}});
  FigureJson layout = make_layout(fmt::format("Lollipop Chart of {}", ename), ename, "Frequency", width, height);
  layout["showlegend"] = false;
  layout["xaxis"]["type"] = "category";
  layout["xaxis"]["categoryorder"] = "array";
  layout["xaxis"]["categoryarray"] = texts;
  // Keeps 0 on the axis, where the stems begin; otherwise it could start near the smallest count
  // and cut them off.
  layout["yaxis"]["rangemode"] = "tozero";
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::CATEG_LOLLIPOP};
}

FigurePair label_bar_plot(const Column& data, std::string_view name, int width, int height, int top_n) {
  auto cats = figdata::distinct_values(data);  // equal counts keep their order of appearance
  figdata::sort_by_count_desc(cats);
  const std::string ename = escape_markup(name);
  const std::size_t u = cats.size();
  // The part of the title that both exits of the function share; each adds its own text to a copy.
  const FigureJson title_base = {{"font", figdata::title_font()}, {"x", 0.5}, {"xanchor", "center"}};
  Figure fig;
  // More than 100 distinct values are not drawn but summed up in a text with the five most
  // frequent; exactly 100 still give bars. The axes are hidden because there is no trace to go
  // with them.
  if (u > 100) {
    std::string top5;
    // The separator is put before each label but the first. The labels are escaped one by one
    // because they end up inside markup.
    for (std::size_t k = 0; k < std::min<std::size_t>(5, u); ++k) top5 += (k ? ", " : "") + escape_markup(cats[k].text);
    fig.add_annotation({{"text", fmt::format("<b>{} unique values</b> — too many to plot.<br>Top 5: {}", u, top5)},
                        {"xref", "paper"},
                        {"yref", "paper"},
                        {"x", 0.5},
                        {"y", 0.5},
                        {"showarrow", false},
                        {"font", {{"family", "Arial"}, {"size", figure_text_sizes().small}, {"color", "black"}}},
                        {"align", "center"}});
    FigureJson title = title_base;
    title["text"] = fmt::format("<b>{}</b>", ename);
    fig.update_layout({{"title", title},
                       {"plot_bgcolor", "white"},
                       {"paper_bgcolor", "white"},
                       {"xaxis", {{"visible", false}}},
                       {"yaxis", {{"visible", false}}},
                       {"margin", {{"l", 40}, {"r", 40}, {"t", 80}, {"b", 40}}},
                       {"width", width},
                       {"height", height}});
    return {fig.release(), PlotTypes::LABEL_TOP_BAR};
  }
  // A negative top_n is raised to 0 before the conversion, which would otherwise turn it into a
  // huge number and show all values. With 0 all rows go into the "Other" bar.
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(top_n, 0)), u);
  FigureJson x = FigureJson::array(), y = FigureJson::array(), colours = FigureJson::array();
  std::size_t n_other = 0;
  // The first k categories get a bar each and the rest are added up. Counts 9, 5, 2 and 1 with
  // top_n = 2 give bars of 9 and 5 and a remainder of 3.
  for (std::size_t i = 0; i < u; ++i) {
    if (i < k) {
      x.push_back(escape_markup(cats[i].text));
      y.push_back(cats[i].count);
      colours.push_back(series_color(i));
    } else {
      n_other += cats[i].count;
    }
  }
  // No bar is added when all categories are shown. The number in the label is the sum of the rows,
  // 3 in that example, not the 2 categories behind it.
  if (n_other > 0) {
    x.push_back(fmt::format("Other ({})", n_other));
    y.push_back(n_other);
    // Grey sets the collected rest apart from the palette colours of the real categories.
    colours.push_back("#aaaaaa");
  }
  fig.add_trace({{"type", "bar"},
                 {"x", x},
                 {"y", y},
                 {"marker", {{"color", colours}}},
                 {"hovertemplate", "<b>%{x}</b><br>Count: %{y}<extra></extra>"}});
  FigureJson title = title_base;
  // k is the number of bars after limiting, so a top_n above the number of categories does not
  // show up in the title: 10 asked for and 4 present reads "Top 4 of 4".
  title["text"] = fmt::format("<b>{}</b><br><sup>Top {} of {} unique values</sup>", ename, k, u);
  // The category type keeps numeric labels from being placed by value, so the bars stay in order
  // of frequency with "Other" last.
  fig.update_layout({{"title", title},
                     {"xaxis",
                      {{"title", {{"text", ename}}},
                       {"type", "category"},
                       {"tickangle", -30},
                       {"showgrid", false},
                       {"showline", true},
                       {"linecolor", "black"},
                       {"linewidth", 2}}},
                     {"yaxis", {{"title", {{"text", "Frequency"}}}, {"showgrid", true}}},
                     {"plot_bgcolor", "white"},
                     {"paper_bgcolor", "white"},
                     {"showlegend", false},
                     {"margin", {{"l", 80}, {"r", 80}, {"t", 100}, {"b", 100}}},
                     {"width", width},
                     {"height", height}});
  return {fig.release(), PlotTypes::LABEL_TOP_BAR};
}

}  // namespace tvx::PLotDesigner
