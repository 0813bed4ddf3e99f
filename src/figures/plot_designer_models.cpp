/*
 * Draws the figures that explain a fitted model: adjusted means and group lines for an analysis of
 * covariance, and coefficient, fit-quality and prediction plots for linear, logistic and
 * multinomial regression. Each public function stands alone: it refits the model from the columns
 * it is given, turns the fit into traces and a layout, and returns the released figure with its
 * plot kind, so nothing is carried from one call to the next. The two covariance figures share
 * ancova_fit, and both forests go through forest_figure, while the regressions take their fits
 * from figmodel. The checks made here throw std::invalid_argument before a Figure is begun. Names
 * and labels that reach figure text are escaped first, because the titles and hover texts carry
 * markup.
 */
#include "figures/plot_designer_models.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include <fmt/format.h>
#include <boost/math/distributions/students_t.hpp>

#include "core/number_format.h"
#include "figures/color_scales.h"
#include "figures/house_style.h"
#include "figures/lowess.h"
#include "figures/model_fit.h"
#include "figures/plot_designer_data.h"
#include "figures/plot_designer_scatter.h"
#include "figures/plot_types.h"
#include "stats/roc.h"

namespace tvx::PLotDesigner {

namespace {

using figmodel::Levels;
using figmodel::ModelPredictor;

// ---- the analysis-of-covariance fit ----

struct AncovaFit {
  // One entry per complete row, in row order. groups.codes runs parallel to them, so index i means
  // the same observation in all three.
  std::vector<double> y, cov;
  Levels groups;  // ordered by text
  // The group stands first and the covariate second. Every design_row call in the covariance
  // figures passes its numbers and level indices in this order.
  std::vector<ModelPredictor> predictors;
  stats::LeastSquaresFit fit;
};

// Fits outcome on group and covariate by least squares, for both covariance figures. The caller
// supplies the text for too few rows, so the error names the figure that was asked for. A
// successful return means at least four rows, which lets callers take a mean, a minimum or a
// maximum without an emptiness check.
AncovaFit ancova_fit(const Column& group, std::string_view group_name, const Column& outcome,
                     std::string_view outcome_name, const Column& covariate, std::string_view covariate_name,
                     const char* too_few) {
  // The order of this list fixes the positions used below: r[0] is the group, r[1] the outcome and
  // r[2] the covariate.
  const auto rows = figmodel::complete_rows({&group, &outcome, &covariate});
  // Counted after incomplete rows are dropped, so a column of ten entries with seven missing
  // outcomes is refused as well.
  if (rows.size() < 4) throw std::invalid_argument(too_few);
  AncovaFit a;
  for (const auto& r : rows) {
    // Checked row by row ahead of number_of, so a single text entry in a complete row refuses the
    // whole figure instead of dropping that row.
    if (!figmodel::is_number(r[1]))
      throw std::invalid_argument("The outcome '" + std::string(outcome_name) + "' must be numeric.");
    if (!figmodel::is_number(r[2]))
      throw std::invalid_argument("The covariate '" + std::string(covariate_name) + "' must be numeric.");
    a.y.push_back(figmodel::number_of(r[1]));
    a.cov.push_back(figmodel::number_of(r[2]));
  }
  // Taken from the same rows as y and cov, which keeps the codes aligned with them. Position k in
  // values and texts is the group number that the callers loop over and colour by.
  a.groups = figmodel::levels_by_text(rows, 0);
  // A categorical predictor carries its levels and no numbers, a numeric one its numbers and no
  // levels. The braces left empty are the half that does not apply.
  a.predictors = {ModelPredictor{std::string(group_name), true, {}, a.groups},
                  ModelPredictor{std::string(covariate_name), false, a.cov, {}}};
  a.fit = stats::least_squares(figmodel::design_of(a.predictors), a.y);
  return a;
}

// Half is a distance to either side of the mean, not a bound: a mean of 10 with a half of 2 stands
// for 8 to 12.
struct MeanInterval {
  double mean, half;
};

// The fitted mean at a design row and the half width of its 95 % interval,
// t(0.975, df) * sigma * sqrt(x0' (X'X)^-1 x0), over the coefficients that are not aliased (as R's
// predict does with a rank-deficient fit).
MeanInterval mean_interval(const stats::LeastSquaresFit& fit, const std::vector<double>& row) {
  const std::size_t p = fit.coef.size();
  // Builds x0' (X'X)^-1 x0 as a double sum over the row-major p by p matrix, where entry (i, j)
  // sits at i * p + j. Row must therefore have one entry per coefficient, in the order of
  // fit.coef. Terms with an aliased coefficient on either side are skipped.
  double q = 0;
  for (std::size_t i = 0; i < p; ++i) {
    if (fit.aliased[i]) continue;
    for (std::size_t j = 0; j < p; ++j)
      if (!fit.aliased[j]) q += row[i] * fit.cov_unscaled[i * p + j] * row[j];
  }
  // Without residual degrees of freedom there is no t quantile, so the half width becomes NaN
  // while the mean is still returned. The 0.975 quantile leaves 2.5 % in each tail, which makes
  // the interval 95 % wide in total.
  const double t = fit.df_resid > 0 ? boost::math::quantile(boost::math::students_t(fit.df_resid), 0.975) : NAN;
  // Rounding can push a quadratic form that should be zero slightly below it, and the clamp keeps
  // the square root from turning that into NaN. With 10 degrees of freedom t is about 2.228, so a
  // sigma of 2 and q = 0.25 give a half width of 2.228 * 2 * 0.5 = 2.228.
  return {figmodel::linear_predictor(fit.coef, row), t * fit.sigma * std::sqrt(std::max(0.0, q))};
}

std::vector<std::string> formatted(const std::vector<double>& v, std::string_view spec) {
  std::vector<std::string> out;
  for (double x : v) out.push_back(format_number(x, spec));
  return out;
}

// ---- the coefficient forests ----

struct ForestRow {
  // Also serves as the row's position on the category axis, so two rows with equal labels would be
  // drawn on one line.
  std::string label;  // escaped for figure text
  // On the scale that is drawn: the odds ratio forest passes values and bounds already
  // exponentiated. Only p stays as the model gave it.
  double value, low, high, p;
};

// Draws one square per row with a bar for its interval, and a dashed line at the value that means
// no effect: 0 for coefficients, 1 for odds ratios. The caller chooses the number format, the
// symbol shown on hover and the kind returned with the figure.
FigurePair forest_figure(const std::vector<ForestRow>& rows, const std::string& title, const std::string& xtitle,
                         double reference, bool log_axis, const char* value_name, const char* digits, const char* kind,
                         int width, int height) {
  Figure fig;
  for (const ForestRow& r : rows) {
    // Blue marks p below 0.05, grey the rest. Exactly 0.05 is grey, and so is a NaN p, since the
    // comparison is then false.
    const std::string colour = r.p < 0.05 ? "#1a5fa8" : "#aaaaaa";
    const std::string hover =
        fmt::format("<b>{}</b><br>{}={}<br>95% CI [{}, {}]<extra></extra>", r.label, value_name,
                    format_number(r.value, digits), format_number(r.low, digits), format_number(r.high, digits));
    // Each row is a trace of its own because its colour, name and hover text differ from its
    // neighbours'.
    fig.add_trace({{"type", "scatter"},
                   {"mode", "markers"},
                   {"x", {r.value}},
                   {"y", {r.label}},
                   {"marker", {{"size", 10}, {"color", colour}, {"symbol", "square"}}},
                   {"name", r.label},
                   {"showlegend", false},
                   {"hovertemplate", hover}});
    // The interval is a layout shape tied to the data axes. Its y ends use the same label as the
    // marker, which places the bar on the marker's category.
    fig.add_shape({{"type", "line"},
                   {"xref", "x"},
                   {"yref", "y"},
                   {"x0", r.low},
                   {"x1", r.high},
                   {"y0", r.label},
                   {"y1", r.label},
                   {"line", {{"color", colour}, {"width", 3}}}});
  }
  fig.add_vline(reference, {{"line", {{"color", "black"}, {"width", 1.5}, {"dash", "dash"}}}});
  const FigureJson title_font = figdata::title_font();
  FigureJson xaxis = {{"title", {{"text", xtitle}, {"font", title_font}}},
                      {"showgrid", true},
                      {"gridcolor", "gray"},
                      {"gridwidth", 0.5},
                      {"showline", true},
                      {"linecolor", "black"},
                      {"linewidth", 2}};
  figdata::black_ticks(xaxis);
  // A logarithmic axis has no zero, so the zero line is only switched off on the linear one, where
  // it would lie under the dashed reference line at 0.
  if (log_axis) xaxis["type"] = "log";
  else xaxis["zeroline"] = false;
  // Gives each row 45 pixels plus 140 for title and margins, and the larger of this and the
  // requested height is used. Ten rows need 590, so a requested 500 grows to 590, while three rows
  // need 275 and leave the 500 as it is.
  const int rows_height = 45 * static_cast<int>(rows.size()) + 140;
  fig.update_layout({{"title", {{"text", title}, {"font", title_font}}},
                     {"xaxis", xaxis},
                     {"yaxis",
                      {{"title", {{"text", ""}}},
                       {"type", "category"},
                       {"autorange", "reversed"},
                       {"showline", true},
                       {"linecolor", "black"},
                       {"linewidth", 2},
                       {"showgrid", false},
                       {"tickfont", {{"family", "Arial"}, {"size", figure_text_sizes().small}, {"color", "black"}}}}},
                     {"plot_bgcolor", "white"},
                     {"paper_bgcolor", "white"},
                     {"font", figdata::body_font()},
                     {"showlegend", false},
                     {"margin", {{"l", 160}, {"r", 60}, {"t", 100}, {"b", 60}}},
                     {"width", width},
                     {"height", std::max(height, rows_height)}});
  return {fig.release(), kind};
}

// Adds a smoothed trend through the points, or leaves the figure as it was. Nothing is added until
// the smoother has returned, so a failure there cannot leave half a trace behind.
void add_lowess(Figure& fig, const std::vector<double>& x, const std::vector<double>& y) {
  // The smoother is an extra: whatever goes wrong there, the residuals are still shown.
  try {
    const ::tvx::detail::LowessResult smooth = ::tvx::detail::lowess(x, y, 0.6);
    // One NaN or infinite value drops the whole curve, not just that point.
    if (std::all_of(smooth.y.begin(), smooth.y.end(), [](double v) { return std::isfinite(v); }))
      fig.add_trace({{"type", "scatter"},
                     {"mode", "lines"},
                     {"name", "LOWESS"},
                     {"x", smooth.x},
                     {"y", smooth.y},
                     {"line", {{"color", "rgba(0,130,60,0.8)"}, {"width", 2}}}});
  } catch (const std::exception&) {
  }
}

}  // namespace

// ---- analysis of covariance ----

FigurePair ancova_adj_means(const Column& group, std::string_view group_name, const Column& outcome,
                            std::string_view outcome_name, const Column& covariate, std::string_view covariate_name,
                            int width, int height) {
  // Compares the groups as if they all had the same covariate value: each bar is the model's
  // prediction for its group at the overall covariate mean, with the 95 % interval of that
  // prediction as error bar.
  const AncovaFit a = ancova_fit(group, group_name, outcome, outcome_name, covariate, covariate_name,
                                 "Not enough data to compute adjusted means (N < 4).");
  // The mean over the complete rows of all groups together. Using each group's own mean would put
  // the covariate's effect back into the comparison.
  const double cov_mean = figdata::mean(a.cov);
  std::vector<double> means, half;
  std::vector<std::string> colours;
  for (std::size_t k = 0; k < a.groups.values.size(); ++k) {
    // The slots follow a.predictors: the group is categorical and read from its level k, so its
    // number 0.0 is a filler, and the covariate is numeric, so its level 0 is one.
    const MeanInterval m = mean_interval(a.fit, figmodel::design_row(a.predictors, {0.0, cov_mean}, {k, 0}));
    means.push_back(m.mean);
    half.push_back(m.half);
    colours.push_back(series_color(k));
  }
  Figure fig;
  fig.add_trace({{"type", "bar"},
                 {"x", figdata::escaped(a.groups.texts)},
                 {"y", means},
                 {"error_y", {{"type", "data"}, {"array", half}, {"symmetric", true}, {"visible", true}}},
                 {"marker", {{"color", colours}}},
                 {"text", formatted(means, ".3f")},
                 {"textposition", "outside"},
                 {"hovertemplate", "<b>%{x}</b><br>Adj. Mean: %{y:.4g}<extra></extra>"}});
  const std::string dv = escape_markup(outcome_name), gn = escape_markup(group_name),
                    cn = escape_markup(covariate_name);
  const std::string title = fmt::format("Adjusted Means: {} by {}<br><sup>(covariate {} held at mean = {})</sup>", dv,
                                        gn, cn, format_number(cov_mean, ".3g"));
  FigureJson layout =
      make_layout(title, gn, "Adjusted Mean " + dv, width, height, false, true, {{"showlegend", false}});
  // Groups such as 4, 6 and 8 are categories, not positions on a number line.
  layout["xaxis"]["type"] = "category";
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::ANCOVA_ADJ_MEANS};
}

FigurePair ancova_interaction_plot(const Column& group, std::string_view group_name, const Column& outcome,
                                   std::string_view outcome_name, const Column& covariate,
                                   std::string_view covariate_name, int width, int height) {
  // Shows each group's observations with its fitted line. The model has one common covariate slope
  // and no group-by-covariate term, so the lines are parallel by construction, and a difference in
  // slope between groups can be seen only in how the points depart from them.
  const AncovaFit a = ancova_fit(group, group_name, outcome, outcome_name, covariate, covariate_name,
                                 "Not enough data for interaction plot (N < 4).");
  // Iterators into a.cov, which ancova_fit guarantees is not empty, so dereferencing them is
  // valid.
  const auto [lo, hi] = std::minmax_element(a.cov.begin(), a.cov.end());
  // One grid for all groups, from the overall smallest to the overall largest covariate. A group
  // observed only from 20 to 30 still gets a line over the full range, extended beyond its own
  // points.
  const std::vector<double> grid = detail::linspace(*lo, *hi, 80);
  Figure fig;
  for (std::size_t k = 0; k < a.groups.values.size(); ++k) {
    std::vector<double> gx, gy, line;
    // Picks the group's rows through codes, which are parallel to a.y and a.cov.
    for (std::size_t i = 0; i < a.y.size(); ++i)
      if (a.groups.codes[i] == k) {
        gx.push_back(a.cov[i]);
        gy.push_back(a.y[i]);
      }
    for (double v : grid)
      line.push_back(figmodel::linear_predictor(a.fit.coef, figmodel::design_row(a.predictors, {0.0, v}, {k, 0})));
    const std::string label = escape_markup(a.groups.texts[k]);
    // Points and line of a group both take series_color(k), so they match. The adjusted means use
    // the same colour for the same k.
    fig.add_trace({{"type", "scatter"},
                   {"mode", "markers"},
                   {"name", label + " (data)"},
                   {"x", gx},
                   {"y", gy},
                   {"marker", {{"size", 6}, {"color", series_color(k)}, {"opacity", 0.5}}}});
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"name", label + " (fit)"},
                   {"x", grid},
                   {"y", line},
                   {"line", {{"color", series_color(k)}, {"width", 2.5}}}});
  }
  const std::string dv = escape_markup(outcome_name), cn = escape_markup(covariate_name);
  fig.update_layout(
      make_layout(fmt::format("ANCOVA Interaction Lines: {} by {} (parallel slopes = no interaction)", dv, cn), cn, dv,
                  width, height));
  return {fig.release(), PlotTypes::ANCOVA_INTERACTION};
}

// ---- multiple linear regression ----

FigurePair mlr_coefficient_forest(const Column& outcome, std::string_view outcome_name,
                                  const std::vector<const Column*>& predictors,
                                  const std::vector<std::string>& predictor_names, int width, int height,
                                  const std::vector<bool>& as_category) {
  // Turns the linear fit into forest rows, one per estimated coefficient other than the intercept,
  // in the order of the fit's labels. If nothing is left, an error is raised instead of an empty
  // figure.
  const figmodel::LinearModel m = figmodel::fit_mlr(outcome, outcome_name, predictors, predictor_names, as_category);
  std::vector<ForestRow> rows;
  for (std::size_t i = 0; i < m.fit.labels.size(); ++i) {
    // An aliased coefficient has no estimate to draw.
    if (m.fit.labels[i] == "Intercept" || m.fit.aliased[i]) continue;
    rows.push_back({escape_markup(m.fit.labels[i]), m.fit.coef[i], m.fit.ci_low(i), m.fit.ci_high(i), m.fit.p[i]});
  }
  if (rows.empty()) throw std::invalid_argument("No coefficients found in the model (after removing intercept).");
  const std::string dv = escape_markup(outcome_name);
  return forest_figure(rows, "<b>Coefficient Forest Plot — " + dv + "</b>", "Coefficient β (95% CI)", 0.0, false, "β",
                       ".4f", PlotTypes::MLR_COEF_FOREST, width, height);
}

FigurePair mlr_actual_vs_predicted(const Column& outcome, std::string_view outcome_name,
                                   const std::vector<const Column*>& predictors,
                                   const std::vector<std::string>& predictor_names, int width, int height,
                                   const std::vector<bool>& as_category) {
  // Plots the observed outcome against the fitted value of the same row, so the vertical distance
  // of a point from the diagonal is its residual.
  const figmodel::LinearModel m = figmodel::fit_mlr(outcome, outcome_name, predictors, predictor_names, as_category);
  const auto [amin, amax] = std::minmax_element(m.y.begin(), m.y.end());
  const auto [pmin, pmax] = std::minmax_element(m.fit.fitted.begin(), m.fit.fitted.end());
  // The diagonal must cover both axes. Outcomes from 2 to 10 and predictions from 3 to 12 give a
  // line from (2, 2) to (12, 12).
  const double lo = std::min(*amin, *pmin), hi = std::max(*amax, *pmax);
  Figure fig;
  fig.add_trace(
      {{"type", "scatter"},
       {"mode", "markers"},
       {"name", "Observations"},
       {"x", m.fit.fitted},
       {"y", m.y},
       {"marker",
        {{"color", series_color(0)}, {"size", 6}, {"opacity", 0.65}, {"line", {{"color", "black"}, {"width", 0.4}}}}},
       {"hovertemplate", "Predicted: %{x:.4g}<br>Actual: %{y:.4g}<extra></extra>"}});
  fig.add_trace({{"type", "scatter"},
                 {"mode", "lines"},
                 {"name", "Perfect fit (y = x)"},
                 {"x", {lo, hi}},
                 {"y", {lo, hi}},
                 {"line", {{"color", "rgba(255,0,0,0.75)"}, {"width", 2}, {"dash", "dash"}}}});
  // Placed in paper coordinates, where 0 to 1 spans the plot area, so the box stays in the lower
  // right corner whatever the range of the data.
  fig.add_annotation({{"text", "R² = " + format_number(m.fit.r_squared, ".3f")},
                      {"xref", "paper"},
                      {"yref", "paper"},
                      {"x", 0.97},
                      {"y", 0.05},
                      {"xanchor", "right"},
                      {"showarrow", false},
                      {"font", {{"family", "Arial"}, {"size", figure_text_sizes().small + 2}, {"color", "black"}}},
                      {"bgcolor", "rgba(255,255,255,0.8)"},
                      {"bordercolor", "gray"},
                      {"borderwidth", 1}});
  const std::string dv = escape_markup(outcome_name);
  fig.update_layout(make_layout("Actual vs Predicted — " + dv, "Predicted " + dv, "Actual " + dv, width, height));
  return {fig.release(), PlotTypes::MLR_ACTUAL_PRED};
}

FigurePair mlr_residual_vs_fitted(const Column& outcome, std::string_view outcome_name,
                                  const std::vector<const Column*>& predictors,
                                  const std::vector<std::string>& predictor_names, int width, int height,
                                  const std::vector<bool>& as_category) {
  // Points should scatter evenly around the dashed zero line if the linear form holds, and the
  // smoothed curve makes a bend easier to see.
  const figmodel::LinearModel m = figmodel::fit_mlr(outcome, outcome_name, predictors, predictor_names, as_category);
  Figure fig;
  fig.add_trace(
      {{"type", "scatter"},
       {"mode", "markers"},
       {"name", "Residuals"},
       {"x", m.fit.fitted},
       {"y", m.fit.residuals},
       {"marker",
        {{"color", series_color(0)}, {"size", 6}, {"opacity", 0.65}, {"line", {{"color", "black"}, {"width", 0.4}}}}},
       {"hovertemplate", "Fitted: %{x:.4g}<br>Residual: %{y:.4g}<extra></extra>"}});
  fig.add_hline(0.0, {{"line", {{"color", "rgba(255,0,0,0.7)"}, {"width", 1.5}, {"dash", "dash"}}}});
  // Comes after the points so that the curve is drawn over them.
  add_lowess(fig, m.fit.fitted, m.fit.residuals);
  fig.update_layout(
      make_layout("Residuals vs Fitted — " + escape_markup(outcome_name), "Fitted Values", "Residuals", width, height));
  return {fig.release(), PlotTypes::MLR_RESIDUAL};
}

// ---- logistic regression ----

FigurePair logreg_odds_ratio_forest(const Column& outcome, std::string_view outcome_name,
                                    const std::vector<const Column*>& predictors,
                                    const std::vector<std::string>& predictor_names, int width, int height,
                                    const std::vector<bool>& as_category) {
  // Turns the logistic fit into odds ratios by exponentiating each coefficient and its bounds.
  // Coefficients lost to separation are named in the title, and the checks after the loop decide
  // which error applies when there is nothing to draw.
  const figmodel::LogisticModel m =
      figmodel::fit_logreg(outcome, outcome_name, predictors, predictor_names, as_category);
  // A coefficient that separation leaves without an estimate has no odds ratio to draw: it is
  // left out, and the title names it.
  const std::vector<bool> none(m.fit.labels.size(), false);
  // Both choices are existing const vectors, so the reference binds without a copy. The all-false
  // vector has to be a named local because the reference is read throughout the loop. The binary
  // model has one equation, hence the first entry.
  const std::vector<bool>& separated = m.separation.any() ? m.separation.coefficient.front() : none;
  std::vector<ForestRow> rows;
  std::vector<std::string> left_out;
  for (std::size_t i = 0; i < m.fit.labels.size(); ++i) {
    if (m.fit.labels[i] == "Intercept") continue;
    if (separated[i]) {
      left_out.push_back(escape_markup(m.fit.labels[i]));
      continue;
    }
    // The bounds are exponentiated rather than computed around the odds ratio, so the interval is
    // not symmetric on the plain scale. A coefficient of 0.693 with bounds 0.1 and 1.3 becomes
    // 2.00 with about 1.11 and 3.67. The p-value belongs to the coefficient and is passed on
    // unchanged.
    rows.push_back({escape_markup(m.fit.labels[i]), std::exp(m.fit.coef[i]), std::exp(m.fit.ci_low(i)),
                    std::exp(m.fit.ci_high(i)), m.fit.p[i]});
  }
  // Tested ahead of convergence and of the general empty case, so that the message names
  // separation when that is what removed every row. If some rows survive, the figure is drawn with
  // them, even from a fit that did not converge.
  if (rows.empty() && !left_out.empty())
    throw std::invalid_argument(
        "The predictors separate the outcome classes (fitted probabilities of 0 or 1), so no "
        "odds ratio can be estimated or drawn.");
  // Without separation a fit that ran out of iterations has no estimates to draw either.
  if (!m.fit.converged && left_out.empty())
    throw std::invalid_argument("The logistic model did not converge; its odds ratios cannot be drawn.");
  // Reached with no rows only when there were no coefficients besides the intercept to begin with.
  if (rows.empty()) throw std::invalid_argument("No coefficients found (after removing intercept).");
  const std::string dv = escape_markup(outcome_name);
  std::string title = "<b>Odds Ratio Forest Plot — " + dv + "</b>";
  if (!left_out.empty()) {
    title += "<br><sup>Not estimable (the outcome is separated): ";
    for (std::size_t i = 0; i < left_out.size(); ++i) title += (i ? ", " : "") + left_out[i];
    title += "</sup>";
  }
  return forest_figure(rows, title, "Odds Ratio (95% CI, log scale)", 1.0, true, "OR", ".3f",
                       PlotTypes::LOGREG_OR_FOREST, width, height);
}

FigurePair logreg_predicted_proba(const Column& outcome, std::string_view outcome_name,
                                  const std::vector<const Column*>& predictors,
                                  const std::vector<std::string>& predictor_names, int width, int height,
                                  const std::vector<bool>& as_category) {
  // Splits the fitted probabilities by the class that was observed and overlays the two
  // histograms. The less they overlap, the better the model tells the classes apart.
  const figmodel::LogisticModel m =
      figmodel::fit_logreg(outcome, outcome_name, predictors, predictor_names, as_category);
  std::vector<double> by_class[2];
  // The outcome is held as 0 or 1 in a double, so the test against 0.5 picks the class without
  // comparing for equality. The legend shows this coding, not the outcome's original values.
  for (std::size_t i = 0; i < m.y.size(); ++i) by_class[m.y[i] > 0.5 ? 1 : 0].push_back(m.probability[i]);
  Figure fig;
  for (int c = 0; c < 2; ++c) {
    const std::string name = fmt::format("Class {}", c);
    fig.add_trace({{"type", "histogram"},
                   {"x", by_class[c]},
                   {"name", name},
                   {"marker", {{"color", series_color(static_cast<std::size_t>(c))}}},
                   {"opacity", 0.65},
                   {"nbinsx", 25},
                   {"hovertemplate", "<b>" + name + "</b><br>Prob: %{x:.3f}<br>Count: %{y}<extra></extra>"}});
  }
  fig.add_vline(0.5, {{"line", {{"color", "gray"}, {"width", 1.5}, {"dash", "dash"}}}});
  fig.update_layout(make_layout("Predicted Probability Distribution — " + escape_markup(outcome_name),
                                "Predicted Probability", "Count", width, height, false, true,
                                {{"barmode", "overlay"}, {"legend", {{"title", {{"text", "True Class"}}}}}}));
  return {fig.release(), PlotTypes::LOGREG_PRED_DIST};
}

FigurePair logreg_model_roc(const Column& outcome, std::string_view outcome_name,
                            const std::vector<const Column*>& predictors,
                            const std::vector<std::string>& predictor_names, int width, int height,
                            const std::vector<bool>& as_category) {
  {
    // Checked before the fit, whose own refusal of a one-valued outcome would name the wrong need.
    const figmodel::ModelTable t = figmodel::model_table(outcome, predictors, predictor_names, as_category);
    // levels_by_value takes rows and a column position, so each outcome value is wrapped in a row
    // of one. Only fewer than two values are refused here; three or more pass and are left to
    // fit_logreg.
    std::vector<std::vector<Value>> rows;
    for (const auto& v : t.outcome) rows.push_back({v});
    if (figmodel::levels_by_value(rows, 0).values.size() < 2)
      throw std::invalid_argument("Outcome variable must have both classes to plot ROC.");
  }
  const figmodel::LogisticModel m =
      figmodel::fit_logreg(outcome, outcome_name, predictors, predictor_names, as_category);
  // The model is scored on the same rows it was fitted to, so the curve describes the fit and not
  // its performance on new data.
  const stats::RocCurve roc = stats::roc_curve(m.y, m.probability);
  const std::string auc = format_number(roc.auc, ".3f");
  Figure fig;
  fig.add_trace({{"type", "scatter"},
                 {"mode", "lines"},
                 {"name", "Model ROC (AUC = " + auc + ")"},
                 {"x", roc.fpr},
                 {"y", roc.tpr},
                 {"line", {{"color", "rgba(255,0,0,1)"}, {"width", 2}}}});
  fig.add_trace({{"type", "scatter"},
                 {"mode", "lines"},
                 {"name", "Reference (AUC = 0.500)"},
                 {"x", {0, 1}},
                 {"y", {0, 1}},
                 {"line", {{"color", "gray"}, {"width", 1.5}, {"dash", "dash"}}}});
  FigureJson layout = make_layout("Model ROC Curve — " + escape_markup(outcome_name) + "  [AUC = " + auc + "]",
                                  "1 – Specificity (FPR)", "Sensitivity (TPR)", width, height);
  // The small margin beyond 0 and 1 keeps a curve that runs along the edge of the plot from being
  // cut in half by the frame.
  layout["xaxis"]["range"] = {-0.02, 1.02};
  layout["yaxis"]["range"] = {-0.02, 1.02};
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::LOGREG_ROC};
}

// ---- multinomial regression ----

FigurePair mnreg_coefficient_heatmap(const Column& outcome, std::string_view outcome_name,
                                     const std::vector<const Column*>& predictors,
                                     const std::vector<std::string>& predictor_names, int width, int height,
                                     const std::vector<bool>& as_category) {
  // Lays the coefficients out with one row per label and one column per class other than the
  // reference. No label is skipped, unlike in the forests, which leave out the intercept.
  const figmodel::MultinomialModel m = figmodel::fit_mnreg(outcome, outcome_name, predictors, predictor_names,
                                                           figmodel::ClassOrder::ByText, as_category);
  // The first class is the reference and has no coefficients of its own, so coef[c] belongs to
  // classes[c + 1]. Classes a, b and c give the columns b and c, with a as the baseline of both.
  const std::vector<std::string> columns =
      figdata::escaped(std::vector<std::string>(m.classes.begin() + 1, m.classes.end()));
  // A coefficient that separation leaves without an estimate is an empty cell that says so.
  FigureJson z = FigureJson::array(), text = FigureJson::array();
  for (std::size_t r = 0; r < m.fit.labels.size(); ++r) {
    FigureJson zr = FigureJson::array(), tr = FigureJson::array();
    for (std::size_t c = 0; c < m.fit.coef.size(); ++c) {
      // The fit is stored by class and then by coefficient, while the heatmap wants rows of
      // coefficients, so the indices are swapped. The separation table is only indexed once any()
      // has said that there is something in it.
      if (m.separation.any() && m.separation.coefficient[c][r]) {
        // A JSON null leaves the cell uncoloured. Both arrays get an entry before the loop moves
        // on, otherwise later values in the row would slide under the wrong class.
        zr.push_back(nullptr);
        tr.push_back("not estimable");
        continue;
      }
      zr.push_back(m.fit.coef[c][r]);
      tr.push_back(format_number(m.fit.coef[c][r], ".3f"));
    }
    z.push_back(zr);
    text.push_back(tr);
  }
  Figure fig;
  // Centring the colours on 0 makes the hue show the sign of a coefficient even when the values
  // are mostly on one side.
  fig.add_trace({{"type", "heatmap"},
                 {"z", z},
                 {"x", columns},
                 {"y", figdata::escaped(m.fit.labels)},
                 {"text", text},
                 {"texttemplate", "%{text}"},
                 {"colorscale", color_scale("RdBu")},
                 {"zmid", 0},
                 {"hovertemplate", "<b>%{y}</b><br>%{x}<br>Coef: %{text}<extra></extra>"}});
  FigureJson layout =
      make_layout("Coefficient Heatmap — " + escape_markup(outcome_name), "Outcome Class", "Predictor", width, height);
  layout["xaxis"]["type"] = "category";
  layout["yaxis"]["type"] = "category";
  // Category axes count upwards from the bottom, so the axis is reversed to put the first label at
  // the top.
  layout["yaxis"]["autorange"] = "reversed";
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::MNREG_COEF_HEAT};
}

FigurePair mnreg_predicted_proba_bar(const Column& outcome, std::string_view outcome_name,
                                     const std::vector<const Column*>& predictors,
                                     const std::vector<std::string>& predictor_names, int width, int height,
                                     const std::vector<bool>& as_category) {
  // Averages each class's fitted probability over all rows. Since the probabilities of one row add
  // up to 1, the bars do too, apart from rounding.
  const figmodel::MultinomialModel m = figmodel::fit_mnreg(outcome, outcome_name, predictors, predictor_names,
                                                           figmodel::ClassOrder::ByText, as_category);
  std::vector<double> mean(m.classes.size(), 0.0);
  const std::size_t n = m.y.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> row;
    // The design is stored by column, so the row is gathered across the columns in their order,
    // which is the order multinomial_probabilities needs to pair them with the coefficients.
    for (const auto& col : m.design.columns) row.push_back(col[i]);
    const std::vector<double> probs = figmodel::multinomial_probabilities(m.fit, row);
    // Dividing each term by n gives the mean directly, with no second pass over the classes.
    for (std::size_t c = 0; c < mean.size(); ++c) mean[c] += probs[c] / static_cast<double>(n);
  }
  std::vector<std::string> colours;
  for (std::size_t c = 0; c < mean.size(); ++c) colours.push_back(series_color(c));
  Figure fig;
  fig.add_trace({{"type", "bar"},
                 {"x", figdata::escaped(m.classes)},
                 {"y", mean},
                 {"marker", {{"color", colours}}},
                 {"text", formatted(mean, ".3f")},
                 {"textposition", "outside"},
                 {"hovertemplate", "<b>%{x}</b><br>Mean Prob: %{y:.4f}<extra></extra>"}});
  FigureJson layout =
      make_layout("Mean Predicted Probability by Class — " + escape_markup(outcome_name), "Outcome Class",
                  "Mean Predicted Probability", width, height, false, true, {{"showlegend", false}});
  // Class labels such as 2 and 9 are categories, not positions on a number line.
  layout["xaxis"]["type"] = "category";
  // Leaves 20 % of headroom for the numbers printed above the bars, with a ceiling of 1.15. A
  // tallest bar of 0.5 ends the axis at 0.6, while one of 0.98 would ask for 1.176 and gets 1.15.
  layout["yaxis"]["range"] = {0.0, std::min(1.15, 1.2 * *std::max_element(mean.begin(), mean.end()))};
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::MNREG_PRED_BAR};
}

}  // namespace tvx::PLotDesigner
