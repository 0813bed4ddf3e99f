/*
 * Draws the relation of two numeric columns as scatter, marginal, density, contour and residual
 * figures. Each figure starts from complete_pairs, which reduces the columns to two aligned
 * vectors of finite values, and takes its straight line from fit_line. A NaN slope is the signal
 * that no line exists: the residual figure then refuses, while the others leave the line out.
 * Traces are added in drawing order, so a trend comes after the points or the density it lies on.
 * Too few pairs raise std::invalid_argument.
 */
#include "figures/plot_designer_scatter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include <fmt/format.h>
#include <boost/math/distributions/students_t.hpp>

#include "figures/color_scales.h"
#include "figures/house_style.h"
#include "figures/lowess.h"
#include "figures/plot_types.h"
#include "figures/subplot_grid.h"

namespace tvx::PLotDesigner {

namespace detail {

// Matches the columns by position when their row labels agree and by label otherwise. The two
// result vectors have equal length, and element i of both comes from the same match. A column that
// is not numeric is refused by name.
Pairs complete_pairs(const Column& x, const Column& y) {
  for (const Column* c : {&x, &y})
    if (!c->is_numeric_kind()) throw std::invalid_argument("scatter figure: column '" + c->name() + "' is not numeric");
  Pairs p;
  // Infinite values are dropped along with missing ones, as a single one would turn the sums in
  // fit_line into infinity or NaN.
  auto usable = [](const Column& c, std::size_t i) { return !c.is_na(i) && std::isfinite(c.as_double(i)); };
  // With identical labels row i belongs to row i, so repeated labels cause no ambiguity on this
  // path.
  const bool positional = x.row_labels() == y.row_labels() && x.size() == y.size();
  if (positional) {
    for (std::size_t i = 0; i < x.size(); ++i)
      if (usable(x, i) && usable(y, i)) {
        p.x.push_back(x.as_double(i));
        p.y.push_back(y.as_double(i));
      }
    return p;
  }
  // Labels are compared by their text. emplace keeps the first row of a repeated label, so every x
  // row with that label is paired with that one y row.
  std::map<std::string, std::size_t> y_rows;
  for (std::size_t j = 0; j < y.size(); ++j) y_rows.emplace(value_to_text(y.row_label(j)), j);
  // The pairs come out in the order of x, and rows without a partner are skipped: x labels a, b, c
  // against y labels c, a give the pairs for a and then c.
  for (std::size_t i = 0; i < x.size(); ++i) {
    const auto it = y_rows.find(value_to_text(x.row_label(i)));
    if (it == y_rows.end()) continue;
    if (usable(x, i) && usable(y, it->second)) {
      p.x.push_back(x.as_double(i));
      p.y.push_back(y.as_double(it->second));
    }
  }
  return p;
}

// Least squares from centred sums: x = 1, 2, 3 and y = 2, 4, 7 give means 2 and 4.333, sxx = 2,
// sxy = 5, so slope 2.5 and intercept -0.667. The vectors must be equally long, since y is read up
// to the length of x. NaN marks what cannot be estimated, and callers test for it with
// std::isfinite.
LineFit fit_line(const std::vector<double>& x, const std::vector<double>& y) {
  LineFit f;
  f.n = x.size();
  // Leaves before the means are divided by a count of zero.
  if (f.n == 0) {
    f.intercept = f.slope = f.residual_sd = NAN;
    return f;
  }
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < f.n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= static_cast<double>(f.n);
  my /= static_cast<double>(f.n);
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < f.n; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  f.x_mean = mx;
  f.sxx = sxx;
  // Without spread in x, which includes a single pair, there is no slope. The NaN carries over
  // into the intercept, so testing the slope is enough.
  f.slope = sxx > 0 ? sxy / sxx : NAN;
  f.intercept = my - f.slope * mx;
  // Two estimated parameters leave n - 2 degrees of freedom. Two pairs lie exactly on their line
  // and say nothing about scatter, so the value stays NaN. In the example above rss is 0.167 with
  // one degree of freedom, which gives 0.408.
  if (f.n > 2 && sxx > 0) {
    double rss = 0;
    for (std::size_t i = 0; i < f.n; ++i) {
      const double r = y[i] - (f.intercept + f.slope * x[i]);
      rss += r * r;
    }
    f.residual_sd = std::sqrt(rss / static_cast<double>(f.n - 2));
  } else {
    f.residual_sd = NAN;
  }
  return f;
}

// Evenly spaced values with both ends included: 0 to 1 with n = 5 gives 0, 0.25, 0.5, 0.75, 1. The
// case n = 1 is handled first because the step would divide by zero.
std::vector<double> linspace(double lo, double hi, std::size_t n) {
  std::vector<double> v(n);
  if (n == 1) {
    v[0] = lo;
    return v;
  }
  const double step = (hi - lo) / static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) v[i] = lo + step * static_cast<double>(i);
  // Sets the end exactly, so that rounding in the steps cannot make the line stop short of the
  // largest x or pass it. The test keeps n = 0 from indexing an empty vector.
  if (n > 1) v[n - 1] = hi;
  return v;
}

}  // namespace detail

namespace {

using detail::Pairs;

struct Trend {
  std::vector<double> x, y;
};

// The least-squares line at 100 evenly spaced x from the smallest to the largest x. When x does
// not vary there is no slope: the trend is left out rather than drawn from NaN.
std::optional<Trend> trend_of(const Pairs& p) {
  const detail::LineFit f = detail::fit_line(p.x, p.y);
  if (!std::isfinite(f.slope)) return std::nullopt;
  // Dereferencing is valid here: a finite slope implies at least two different x values.
  const auto [lo, hi] = std::minmax_element(p.x.begin(), p.x.end());
  Trend t;
  t.x = detail::linspace(*lo, *hi, 100);
  for (double v : t.x) t.y.push_back(f.intercept + f.slope * v);
  return t;
}

// With the points beside it, the trend's legend is shown, at the top right, where plotly.js also
// puts the density's colour bar, over it: the bar is shortened from the top to leave the legend
// its row.
void keep_legend_clear_of_colour_bar(Figure& fig) {
  // Writes into trace 0, so the density has to be the first trace and already added. Anchored at
  // the bottom with length 0.85, the bar leaves the top 15 % free.
  fig.data()[0]["colorbar"] = {{"len", 0.85}, {"y", 0}, {"yanchor", "bottom"}};
}

// The minimum applies to complete pairs, not to rows: ten rows of which seven lack a y leave 3
// pairs and fail a minimum of 5. The caller supplies the message that names its figure and limit.
Pairs checked_pairs(const Column& x, const Column& y, std::size_t minimum, const char* message) {
  Pairs p = detail::complete_pairs(x, y);
  if (p.x.size() < minimum) throw std::invalid_argument(message);
  return p;
}

}  // namespace

// Adds as much as the data allow: points from one pair on, the line once x varies, and the band
// from three pairs on.
FigurePair scatter_plot_with_line(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name,
                                  int width, int height) {
  const Pairs p = detail::complete_pairs(x, y);
  if (p.x.empty()) throw std::invalid_argument("No complete pairs of values to plot.");
  const detail::LineFit f = detail::fit_line(p.x, p.y);

  Figure fig;
  fig.add_trace({{"type", "scatter"},
                 {"mode", "markers"},
                 {"name", "Data points"},
                 {"x", p.x},
                 {"y", p.y},
                 {"marker", {{"color", series_color(0)}}}});
  const std::string xn = escape_markup(x_name), yn = escape_markup(y_name);
  // Built before the branch because both exits use it.
  const FigureJson layout = make_layout(fmt::format("Scatter Plot of {} vs. {}", xn, yn), xn, yn, width, height);
  // When x does not vary (or there is one pair) no line can be fitted: the points are shown alone
  // rather than a line drawn from NaN.
  if (!std::isfinite(f.slope)) {
    fig.update_layout(layout);
    return {fig.release(), PlotTypes::SCATTER_LINE};
  }
  const auto [lo, hi] = std::minmax_element(p.x.begin(), p.x.end());
  // Two points would do for the straight line, but the band reuses this grid and its edges are
  // curved.
  const std::vector<double> grid = detail::linspace(*lo, *hi, 100);
  std::vector<double> fitted;
  for (double v : grid) fitted.push_back(f.intercept + f.slope * v);
  fig.add_trace({{"type", "scatter"},
                 {"mode", "lines"},
                 {"name", "Trend line"},
                 {"x", grid},
                 {"y", fitted},
                 {"line", {{"color", TREND_LINE_COLOR}}}});
  // The band needs a residual variance, so at least 3 pairs (one residual degree of freedom).
  if (std::isfinite(f.residual_sd)) {
    const double df = static_cast<double>(f.n - 2);
    // The 0.975 quantile leaves 2.5 % in each tail, hence a 95 % band. Few pairs widen it
    // strongly: three pairs have one degree of freedom and t of about 12.71, while thirty pairs
    // have about 2.05.
    const double t = boost::math::quantile(boost::math::students_t(df), 0.975);
    // The band is one closed outline: along the grid on the upper edge, then back in reverse on
    // the lower edge. x and y must turn round at the same point, otherwise the filled shape
    // crosses itself.
    std::vector<double> bx(grid), by;
    bx.insert(bx.end(), grid.rbegin(), grid.rend());
    std::vector<double> lower;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      // The standard error of the fitted mean, not of a single new observation. It is smallest at
      // the mean of x and grows away from it: with n = 3, sxx = 2, mean 2 and residual deviation
      // 0.408 it is 0.236 at x = 2 and 0.373 at x = 1.
      const double se = f.residual_sd *
                        std::sqrt(1.0 / static_cast<double>(f.n) + (grid[i] - f.x_mean) * (grid[i] - f.x_mean) / f.sxx);
      by.push_back(fitted[i] + t * se);
      lower.push_back(fitted[i] - t * se);
    }
    by.insert(by.end(), lower.rbegin(), lower.rend());
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"name", "Confidence interval"},
                   {"x", bx},
                   {"y", by},
                   {"fill", "toself"},
                   {"fillcolor", TREND_BAND_FILL},
                   {"line", {{"color", TREND_BAND_EDGE}}},
                   {"showlegend", true}});
  }
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::SCATTER_LINE};
}

// Places the scatter in cell (2, 1), the histogram of x in (1, 1) and that of y in (2, 2). At
// least three complete pairs are required.
FigurePair scatter_marginal(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name,
                            int width, int height) {
  const Pairs p = checked_pairs(x, y, 3, "Not enough data for marginal scatter plot (N < 3).");
  const FigureTextSizes ts = figure_text_sizes();
  Figure fig;
  SubplotOptions opt;
  opt.rows = 2;
  opt.cols = 2;
  // The cells are listed row by row, so the second entry leaves (1, 2) empty. The widths and
  // heights below give the scatter 0.8 in each direction.
  opt.specs = {CellKind::XY, CellKind::Empty, CellKind::XY, CellKind::XY};
  opt.column_widths = {0.8, 0.2};
  opt.row_heights = {0.2, 0.8};
  // Sharing the axes lines each histogram up with the scatter, so a bar sits over or beside the
  // points it counts.
  opt.shared_xaxes = true;
  opt.shared_yaxes = true;
  SubplotGrid grid(fig, opt);
  grid.add_trace(
      {{"type", "scatter"},
       {"mode", "markers"},
       {"name", "Data"},
       {"x", p.x},
       {"y", p.y},
       {"marker",
        {{"color", series_color(0)}, {"size", 5}, {"opacity", 0.6}, {"line", {{"color", "black"}, {"width", 0.4}}}}},
       {"showlegend", false}},
      2, 1);
  // With a constant x there is no trend, and the points and histograms are still drawn.
  if (const auto t = trend_of(p))
    grid.add_trace({{"type", "scatter"},
                    {"mode", "lines"},
                    {"name", "Trend"},
                    {"x", t->x},
                    {"y", t->y},
                    {"line", {{"color", TREND_OVER_MARGINALS}, {"width", 2}}},
                    {"showlegend", false}},
                   2, 1);
  grid.add_trace({{"type", "histogram"},
                  {"x", p.x},
                  {"marker", {{"color", series_color(0)}}},
                  {"opacity", 0.7},
                  {"showlegend", false},
                  {"hoverinfo", "skip"}},
                 1, 1);
  // Giving the values as y makes the bars run horizontally, along the y axis shared with the
  // scatter.
  grid.add_trace({{"type", "histogram"},
                  {"y", p.y},
                  {"marker", {{"color", series_color(1)}}},
                  {"opacity", 0.7},
                  {"showlegend", false},
                  {"hoverinfo", "skip"}},
                 2, 2);
  const FigureJson title_font = {{"family", "Arial"}, {"size", ts.large}, {"color", "black"}};
  fig.update_layout(
      {{"title",
        {{"text", fmt::format("Scatter + Marginals: {} vs {}", escape_markup(x_name), escape_markup(y_name))},
         {"font", title_font}}},
       {"plot_bgcolor", "white"},
       {"paper_bgcolor", "white"},
       {"font", {{"family", "Arial"}, {"size", ts.small}}},
       {"bargap", 0.05},
       {"margin", {{"l", 80}, {"r", 20}, {"t", 100}, {"b", 80}}},
       {"width", width},
       {"height", height}});
  // The titles go to the axes of the scatter cell alone, which leaves the two histograms
  // unlabelled.
  grid.update_xaxis(2, 1,
                    {{"title", {{"text", escape_markup(x_name)}, {"font", title_font}}},
                     {"showline", true},
                     {"linecolor", "black"},
                     {"linewidth", 2}});
  grid.update_yaxis(2, 1,
                    {{"title", {{"text", escape_markup(y_name)}, {"font", title_font}}},
                     {"showline", true},
                     {"linecolor", "black"},
                     {"linewidth", 2},
                     {"showgrid", true},
                     {"gridcolor", "gray"},
                     {"gridwidth", 0.5}});
  return {fig.release(), PlotTypes::SCATTER_MARGINAL};
}

// The density is a two-dimensional histogram with rectangular cells; Plotly treats the 30 bins per
// direction as an upper limit and does the counting itself.
FigurePair scatter_hexbin(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name, int width,
                          int height) {
  const Pairs p = checked_pairs(x, y, 5, "Not enough data for density heatmap (N < 5).");
  const std::string xn = escape_markup(x_name), yn = escape_markup(y_name);
  Figure fig;
  const auto t = trend_of(p);
  // The doubled braces survive fmt::format as single ones, so Plotly receives %{x:.4g}. The names
  // are passed as arguments, so braces inside a name are not read as format fields.
  fig.add_trace(
      {{"type", "histogram2d"},
       {"x", p.x},
       {"y", p.y},
       {"colorscale", color_scale("Blues")},
       {"nbinsx", 30},
       {"nbinsy", 30},
       {"hovertemplate", fmt::format("{}: %{{x:.4g}}<br>{}: %{{y:.4g}}<br>Count: %{{z}}<extra></extra>", xn, yn)}});
  // Added after the density so that the line lies on top of it.
  if (t)
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"name", "Trend"},
                   {"x", t->x},
                   {"y", t->y},
                   {"line", {{"color", TREND_OVER_HEXBINS}, {"width", 2.5}}}});
  fig.update_layout(make_layout(fmt::format("Hexbin Density: {} vs {}", xn, yn), xn, yn, width, height));
  return {fig.release(), PlotTypes::SCATTER_HEXBIN};
}

// The contours come from Plotly's binned counts of the pairs; no kernel density is computed here.
FigurePair scatter_kde_contour(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name,
                               int width, int height) {
  const Pairs p = checked_pairs(x, y, 5, "Not enough data for KDE contour (N < 5).");
  const std::string xn = escape_markup(x_name), yn = escape_markup(y_name);
  Figure fig;
  const auto t = trend_of(p);
  fig.add_trace({{"type", "histogram2dcontour"},
                 {"x", p.x},
                 {"y", p.y},
                 {"colorscale", color_scale("Blues")},
                 {"contours", {{"coloring", "fill"}}},
                 {"line", {{"width", 1}}},
                 {"hoverinfo", "skip"}});
  // Needed only with a trend, since the points are kept out of the legend. At this moment the
  // density is the only trace, hence trace 0.
  if (t) keep_legend_clear_of_colour_bar(fig);
  // Small, mostly transparent points let the filled contours show through, and with hover skipped
  // they do not respond to the pointer.
  fig.add_trace({{"type", "scatter"},
                 {"mode", "markers"},
                 {"x", p.x},
                 {"y", p.y},
                 {"marker", {{"color", "rgba(0,43,76,0.35)"}, {"size", 3}}},
                 {"showlegend", false},
                 {"hoverinfo", "skip"}});
  if (t)
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"name", "Trend"},
                   {"x", t->x},
                   {"y", t->y},
                   {"line", {{"color", TREND_OVER_CONTOURS}, {"width", 2.5}}}});
  fig.update_layout(make_layout(fmt::format("2D KDE Contour: {} vs {}", xn, yn), xn, yn, width, height));
  return {fig.release(), PlotTypes::SCATTER_KDE};
}

// Plots what the straight line leaves unexplained against the fitted values, from at least four
// complete pairs.
FigurePair scatter_residual(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name,
                            int width, int height) {
  const Pairs p = checked_pairs(x, y, 4, "Not enough data for residual plot (N < 4).");
  const detail::LineFit f = detail::fit_line(p.x, p.y);
  // Here a missing slope is an error, unlike in the other figures, because both coordinates of
  // every point depend on the line.
  if (!std::isfinite(f.slope))
    throw std::invalid_argument("The x variable does not vary: no straight line can be fitted.");
  std::vector<double> fitted, residuals;
  // Observed minus fitted, so a point above the line gets a positive residual: y = 4 with a fitted
  // 4.333 gives -0.333.
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    fitted.push_back(f.intercept + f.slope * p.x[i]);
    residuals.push_back(p.y[i] - fitted.back());
  }
  Figure fig;
  fig.add_trace(
      {{"type", "scatter"},
       {"mode", "markers"},
       {"name", "Residuals"},
       {"x", fitted},
       {"y", residuals},
       {"marker",
        {{"color", series_color(0)}, {"size", 6}, {"opacity", 0.65}, {"line", {{"color", "black"}, {"width", 0.5}}}}},
       {"hovertemplate", "Fitted: %{x:.4g}<br>Residual: %{y:.4g}<extra></extra>"}});
  fig.add_hline(0.0, {{"line", {{"color", "rgba(255,0,0,0.75)"}, {"width", 1.5}, {"dash", "dash"}}}});
  // The smoother is an extra: whatever goes wrong there, the residuals are still shown.
  try {
    // The leading :: is needed because the detail namespace of this file would otherwise be found
    // first.
    const ::tvx::detail::LowessResult smooth = ::tvx::detail::lowess(fitted, residuals, 0.6);
    const bool finite = std::all_of(smooth.y.begin(), smooth.y.end(), [](double v) { return std::isfinite(v); });
    // A curve with a single non-finite value is dropped whole, so a smoother that fails without
    // throwing has the same outcome as one that throws.
    if (finite)
      fig.add_trace({{"type", "scatter"},
                     {"mode", "lines"},
                     {"name", "LOWESS"},
                     {"x", smooth.x},
                     {"y", smooth.y},
                     {"line", {{"color", "rgba(0,130,60,0.8)"}, {"width", 2}}},
                     {"showlegend", true}});
  } catch (const std::exception&) {
  }
  FigureJson layout =
      make_layout(fmt::format("Residuals vs Fitted — {} ~ {}", escape_markup(y_name), escape_markup(x_name)),
                  "Fitted Values", "Residuals", width, height);
  // Puts the legend inside the plot area at its top left. The layout is a local copy, so this has
  // to be set before it is handed to the figure.
  layout["legend"] = {{"x", 0.02}, {"y", 0.98}};
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::SCATTER_RESIDUAL};
}

}  // namespace tvx::PLotDesigner
