/*
 * Draws observed data together with the predictions of a regression model fitted to it. One figure
 * shows an outcome against a covariate with parallel lines per group; the other three give each
 * predictor of a linear, logistic or multinomial model a panel of its own. The panel figures share
 * one path: fit the model, find a typical value for each predictor with held_values, let
 * rows_along vary one predictor at a time, and evaluate the model on those design rows. A curve is
 * therefore a slice through the full model, not a separate fit of that predictor. Predictions are
 * paired with their x values by position, so the order of the design rows matters.
 */
#include "figures/plot_designer_model_scatter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "figures/figure_random.h"
#include "figures/house_style.h"
#include "figures/model_fit.h"
#include "figures/plot_designer_data.h"
#include "figures/plot_designer_scatter.h"
#include "figures/plot_types.h"
#include "figures/subplot_grid.h"

namespace tvx::PLotDesigner {

namespace {

using figmodel::Levels;

// Role "outcome" and name "score" give "The outcome 'score' must be numeric." As the function
// never returns, the code after a failed check can count on a number.
[[noreturn]] void not_numeric(std::string_view role, std::string_view name) {
  throw std::invalid_argument("The " + std::string(role) + " '" + std::string(name) + "' must be numeric.");
}

// 1 x n panels for up to three predictors, else two rows.
SubplotOptions panel_grid(std::size_t n, std::vector<std::string> titles) {
  SubplotOptions opt;
  opt.rows = n <= 3 ? 1 : 2;
  // Adding 1 before halving rounds up: 5 predictors give 2 rows of 3 cells with the last one
  // unused, 4 give 2 rows of 2. Without predictors cols is 0, and panel_row and panel_col divide
  // by it, so they may be called only for a panel that exists.
  opt.cols = n <= 3 ? static_cast<int>(n) : static_cast<int>((n + 1) / 2);
  opt.subplot_titles = std::move(titles);
  return opt;
}
// Turns a 0-based panel index into 1-based grid positions, filling row by row: with 3 columns,
// index 4 lands in row 2, column 2. Both helpers need the same options the grid was built with.
int panel_row(std::size_t i, const SubplotOptions& o) { return static_cast<int>(i) / o.cols + 1; }
int panel_col(std::size_t i, const SubplotOptions& o) { return static_cast<int>(i) % o.cols + 1; }

// Where the other predictors are held while one varies: a numeric predictor at its mean, a
// categorical one at its most frequent level (the first in level order among equally frequent).
struct Held {
  // Both vectors have one entry per predictor in predictor order. A numeric predictor's setting is
  // in values, a categorical one's in levels; the other entry is 0 and keeps the positions
  // aligned.
  std::vector<double> values;
  std::vector<std::size_t> levels;
};
Held held_values(const std::vector<figmodel::ModelPredictor>& predictors) {
  Held h;
  for (const auto& p : predictors) {
    if (!p.categorical) {
      h.values.push_back(figdata::mean(p.values));
      h.levels.push_back(0);
      continue;
    }
    // One counter per level, including levels without rows. The codes index this vector directly,
    // so each must be below the number of levels.
    std::vector<std::size_t> counts(p.levels.values.size(), 0);
    for (std::size_t c : p.levels.codes) ++counts[c];
    h.values.push_back(0.0);
    // max_element returns the first of equal maxima: counts of 3, 5, 5 give level index 1.
    h.levels.push_back(static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin()));
  }
  return h;
}

// 100 evenly spaced values over a numeric predictor's range; its one value when it does not vary.
std::vector<double> predictor_grid(const std::vector<double>& v) {
  // Needs at least one value: for an empty vector both iterators would be the end and could not be
  // dereferenced. Callers must take the number of points from the result, as a constant predictor
  // gives 1 and not 100.
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  if (*lo == *hi) return {*lo};
  return detail::linspace(*lo, *hi, 100);
}

// The design rows along predictor j, the others held.
std::vector<std::vector<double>> rows_along(const std::vector<figmodel::ModelPredictor>& predictors, std::size_t j,
                                            const Held& held, const std::vector<double>& grid) {
  std::vector<std::vector<double>> rows;
  // A copy of the held settings in which only entry j is overwritten on each pass, so the other
  // predictors stay put and the caller's Held can serve the next panel. For a categorical
  // predictor the grid is ignored and there is one row per level in level order, which is why
  // callers pass an empty grid for it.
  Held h = held;
  if (predictors[j].categorical) {
    for (std::size_t l = 0; l < predictors[j].levels.values.size(); ++l) {
      h.levels[j] = l;
      rows.push_back(figmodel::design_row(predictors, h.values, h.levels));
    }
  } else {
    for (double v : grid) {
      h.values[j] = v;
      rows.push_back(figmodel::design_row(predictors, h.values, h.levels));
    }
  }
  return rows;
}

// The layout shared by the three panel figures.
void panel_layout(Figure& fig, const std::string& title, int width, int height) {
  // The title is used as given, so callers escape the names they put into it.
  fig.update_layout({{"title", {{"text", title}, {"font", figdata::title_font()}}},
                     {"plot_bgcolor", "white"},
                     {"font", figdata::body_font()},
                     {"width", width},
                     {"height", height},
                     {"margin", {{"l", 80}, {"r", 80}, {"t", 100}, {"b", 80}}}});
}

// The house style of the axes, given to every panel of the probability figures.
void house_panel_axes(SubplotGrid& grid, const SubplotOptions& o, std::size_t panels) {
  // The title entries bring only a font, since the panel loops have set the texts before this is
  // called. The count is the number of predictors, not of grid cells: with 5 predictors in a 2 by
  // 3 grid the sixth cell is left alone.
  const FigureJson font = {{"family", "Arial"}, {"size", figure_text_sizes().large}};
  FigureJson x = {{"title", {{"font", font}}}, {"showgrid", false}, {"showline", true},
                  {"linecolor", "black"},      {"linewidth", 2},    {"color", "black"}};
  figdata::black_ticks(x);
  const FigureJson y = {{"title", {{"font", font}}}, {"showgrid", true},     {"gridcolor", "gray"}, {"gridwidth", 0.5},
                        {"showline", true},          {"linecolor", "black"}, {"linewidth", 2},      {"color", "black"}};
  for (std::size_t i = 0; i < panels; ++i) {
    grid.update_xaxis(panel_row(i, o), panel_col(i, o), x);
    grid.update_yaxis(panel_row(i, o), panel_col(i, o), y);
  }
}

// A categorical panel's x axis: the levels in their order.
FigureJson category_axis(const std::vector<std::string>& labels) {
  // The category type keeps labels such as "1" and "10" from being read as numbers and placed by
  // size. The labels must be the very strings used as x of the bars, escaped in the same way, or
  // the bars would not match the listed categories.
  return {{"type", "category"},
          {"categoryorder", "array"},
          {"categoryarray", labels},
          {"tickvals", labels},
          {"ticktext", labels}};
}

}  // namespace

FigurePair group_scatter_plot(const Column& group, std::string_view group_name, const Column& outcome,
                              std::string_view outcome_name, const Column& covariate, std::string_view covariate_name,
                              int width, int height) {
  // The order of this list fixes the cell order in each row: 0 is the group, 1 the outcome, 2 the
  // covariate.
  const auto rows = figmodel::complete_rows({&group, &outcome, &covariate});
  if (rows.empty()) throw std::invalid_argument("No complete rows of group, outcome and covariate to plot.");
  std::vector<double> y, cov;
  for (const auto& r : rows) {
    // Checked row by row before the conversion, so the first complete row with a text in either
    // column stops the build with the name of that column.
    if (!figmodel::is_number(r[1])) not_numeric("outcome", outcome_name);
    if (!figmodel::is_number(r[2])) not_numeric("covariate", covariate_name);
    y.push_back(figmodel::number_of(r[1]));
    cov.push_back(figmodel::number_of(r[2]));
  }
  // Level codes are aligned with rows, as y and cov are, so index i means the same observation in
  // all three.
  const Levels groups = figmodel::levels_by_value(rows, 0);

  // outcome ~ group + covariate: one slope shared by all groups, one intercept per group.
  figmodel::ModelPredictor g{std::string(group_name), true, {}, groups};
  figmodel::ModelPredictor c{std::string(covariate_name), false, cov, {}};
  // The group stands at index 0 and the covariate at index 1. The predictions below fill their
  // values and levels by these positions, so changing the order here means changing it there too.
  const std::vector<figmodel::ModelPredictor> predictors{g, c};
  // The coefficients belong to the columns of this design, so predictions have to use rows built
  // by design_row from the same predictors.
  const stats::LeastSquaresFit fit = stats::least_squares(figmodel::design_of(predictors), y);

  Figure fig;
  for (std::size_t k = 0; k < groups.values.size(); ++k) {
    std::vector<double> gx, gy;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (groups.codes[i] == k) {
        gx.push_back(cov[i]);
        gy.push_back(y[i]);
      }
    const std::string label = escape_markup(groups.texts[k]);
    fig.add_trace({{"type", "scatter"},
                   {"mode", "markers"},
                   {"name", label + " (data)"},
                   {"x", gx},
                   {"y", gy},
                   {"marker", {{"size", 7}, {"color", series_color(k)}}}});
    // The line covers only the covariate range of its own group, so no group is extrapolated to
    // where only others have data. The iterators may be dereferenced because the levels are taken
    // from these same rows, which leaves each group at least one point.
    const auto [lo, hi] = std::minmax_element(gx.begin(), gx.end());
    const std::vector<double> line_x = detail::linspace(*lo, *hi, 100);
    // Each prediction sets the covariate to v in slot 1 and the group to level k in slot 0; the
    // two zeros fill the slots of the other kind. As the slope is shared, two lines differ by the
    // same amount everywhere: with slope 2 and intercepts 1 and 4 they pass through 7 and 10 at v
    // = 3.
    std::vector<double> line_y;
    for (double v : line_x)
      line_y.push_back(figmodel::linear_predictor(fit.coef, figmodel::design_row(predictors, {0.0, v}, {k, 0})));
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines"},
                   {"name", label + " (fit)"},
                   {"x", line_x},
                   {"y", line_y},
                   {"line", {{"width", 2}, {"color", series_color(k)}}}});
  }
  const std::string dv = escape_markup(outcome_name), gn = escape_markup(group_name),
                    cn = escape_markup(covariate_name);
  fig.update_layout({{"title", {{"text", fmt::format("Scatter Plot: {} vs {} by {}", dv, cn, gn)}}},
                     {"xaxis", {{"title", {{"text", cn}}}}},
                     {"yaxis", {{"title", {{"text", dv}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), PlotTypes::GROUP_SCATTER};
}

FigurePair multi_regression_scatter_plot(const Column& outcome, std::string_view outcome_name,
                                         const std::vector<const Column*>& predictors,
                                         const std::vector<std::string>& predictor_names, int width, int height,
                                         const std::vector<bool>& as_category) {
  // The panels draw the values kept in the model's own table, not the columns passed in, because
  // those are the ones that pair up with m.y. Entry j of the table and predictor_names[j] must be
  // the same predictor.
  const figmodel::LinearModel m = figmodel::fit_mlr(outcome, outcome_name, predictors, predictor_names, as_category);
  const auto& ps = m.table.predictors;
  const std::string dv = escape_markup(outcome_name);
  Figure fig;
  // Here the predictor names are also the panel titles; the two probability figures pass no titles
  // and name the predictor on the x axis only.
  const SubplotOptions opt = panel_grid(ps.size(), figdata::escaped(predictor_names));
  SubplotGrid grid(fig, opt);
  const Held held = held_values(ps);
  // One generator serves the categorical panels in turn, so the jitter in a panel also depends on
  // the categorical panels drawn before it.
  FigureRandom random;  // seeded 42: the same jitter on every build
  for (std::size_t j = 0; j < ps.size(); ++j) {
    const int r = panel_row(j, opt), c = panel_col(j, opt);
    const std::string name = escape_markup(predictor_names[j]);
    const FigureJson marker = {{"size", 6}, {"opacity", 0.6}};
    if (!ps[j].categorical) {
      // The line is evaluated on its own grid, while the markers keep the observed values.
      const std::vector<double> x = predictor_grid(ps[j].values);
      std::vector<double> fitted;
      for (const auto& row : rows_along(ps, j, held, x)) fitted.push_back(figmodel::linear_predictor(m.fit.coef, row));
      // The markers show the outcome as observed, with the other predictors at whatever values
      // their rows had, while the line holds them fixed. The line therefore need not run through
      // the middle of the points.
      grid.add_trace({{"type", "scatter"},
                      {"mode", "markers"},
                      {"name", name + " data"},
                      {"x", ps[j].values},
                      {"y", m.y},
                      {"marker", marker},
                      {"showlegend", false}},
                     r, c);
      grid.add_trace({{"type", "scatter"},
                      {"mode", "lines"},
                      {"name", name + " fit"},
                      {"x", x},
                      {"y", fitted},
                      {"line", {{"width", 2}}},
                      {"showlegend", false}},
                     r, c);
    } else {
      const Levels& lv = ps[j].levels;
      const std::vector<std::string> labels = figdata::escaped(lv.texts);
      std::vector<double> jitter;
      std::vector<std::string> hover;
      for (std::size_t code : lv.codes) {
        // The level code is the centre of the jitter, so points of level 2 spread between 1.9 and
        // 2.1 and stay clear of their neighbours at 1 and 3. This needs a numeric axis, where a
        // category name could not be shifted.
        jitter.push_back(static_cast<double>(code) + random.uniform(-0.1, 0.1));
        // The x value is only a jittered number, so the level's name travels along as the point's
        // text.
        hover.push_back(labels[code]);
      }
      std::vector<double> positions, fitted;
      // Predictions sit at the whole positions 0, 1, 2 and so on, in the level order that
      // rows_along follows, which puts each one in the middle of its level's points.
      for (std::size_t l = 0; l < lv.values.size(); ++l) positions.push_back(static_cast<double>(l));
      for (const auto& row : rows_along(ps, j, held, {})) fitted.push_back(figmodel::linear_predictor(m.fit.coef, row));
      grid.add_trace({{"type", "scatter"},
                      {"mode", "markers"},
                      {"name", name + " data"},
                      {"x", jitter},
                      {"y", m.y},
                      {"marker", marker},
                      {"text", hover},
                      {"showlegend", false}},
                     r, c);
      grid.add_trace({{"type", "scatter"},
                      {"mode", "lines+markers"},
                      {"name", name + " predicted"},
                      {"x", positions},
                      {"y", fitted},
                      {"line", {{"width", 2}}},
                      {"showlegend", false}},
                     r, c);
      // Puts the level names back on the numeric axis, one at each whole position.
      grid.update_xaxis(r, c, {{"tickvals", positions}, {"ticktext", labels}});
    }
    grid.update_xaxis(r, c, {{"title", {{"text", name}}}});
    grid.update_yaxis(r, c, {{"title", {{"text", dv}}}});
  }
  panel_layout(fig, "Multiple Regression Plots: " + dv + " vs Predictors", width, height);
  return {fig.release(), PlotTypes::MULTI_REG_SCATTER};
}

FigurePair multi_logregression_scatter_plot(const Column& outcome, std::string_view outcome_name,
                                            const std::vector<const Column*>& predictors,
                                            const std::vector<std::string>& predictor_names, int width, int height,
                                            const std::vector<bool>& as_category) {
  // The fitting call comes before any drawing, so input it rejects with an exception leaves no
  // half-built figure behind.
  const figmodel::LogisticModel m =
      figmodel::fit_logreg(outcome, outcome_name, predictors, predictor_names, as_category);
  const auto& ps = m.table.predictors;
  const std::string dv = escape_markup(outcome_name);
  Figure fig;
  const SubplotOptions opt = panel_grid(ps.size(), {});
  SubplotGrid grid(fig, opt);
  const Held held = held_values(ps);
  for (std::size_t j = 0; j < ps.size(); ++j) {
    const int r = panel_row(j, opt), c = panel_col(j, opt);
    const std::string name = escape_markup(predictor_names[j]);
    if (!ps[j].categorical) {
      // The probability is not linear in the predictor, so the curve needs the dense grid; joining
      // just its two ends would draw a straight line.
      const std::vector<double> x = predictor_grid(ps[j].values);
      std::vector<double> prob;
      for (const auto& row : rows_along(ps, j, held, x)) prob.push_back(figmodel::logistic_probability(m.fit, row));
      // The outcomes m.y share the 0 to 1 axis with the probability curve, so points and curve can
      // be read against each other.
      grid.add_trace({{"type", "scatter"},
                      {"mode", "markers"},
                      {"name", name + " data"},
                      {"x", ps[j].values},
                      {"y", m.y},
                      {"marker", {{"size", 6}, {"opacity", 0.5}}}},
                     r, c);
      grid.add_trace({{"type", "scatter"},
                      {"mode", "lines"},
                      {"name", name + " fit"},
                      {"x", x},
                      {"y", prob},
                      {"line", {{"width", 2}}}},
                     r, c);
    } else {
      // A categorical panel shows only the predicted probability of each level as a bar, without
      // the observed points. The bars follow the level order, as do the labels.
      const std::vector<std::string> labels = figdata::escaped(ps[j].levels.texts);
      std::vector<double> prob;
      for (const auto& row : rows_along(ps, j, held, {})) prob.push_back(figmodel::logistic_probability(m.fit, row));
      grid.add_trace({{"type", "bar"},
                      {"name", name + " predicted"},
                      {"x", labels},
                      {"y", prob},
                      {"marker", {{"line", {{"color", "black"}, {"width", 1}}}}}},
                     r, c);
      grid.update_xaxis(r, c, category_axis(labels));
    }
    grid.update_xaxis(r, c, {{"title", {{"text", name}}}});
    // The fixed range gives all panels the same scale, so the effects of two predictors can be
    // compared by eye.
    grid.update_yaxis(r, c, {{"title", {{"text", "Predicted Probability"}}}, {"range", {0, 1}}});
  }
  panel_layout(fig, "Logistic Regression Probability Plots: " + dv + " vs Predictors", width, height);
  // Runs after the loop and adds fonts, lines and grid to axes that already have their titles and
  // ranges.
  house_panel_axes(grid, opt, ps.size());
  return {fig.release(), PlotTypes::MULTI_LOGREG_SCATTER};
}

FigurePair multi_multilogression_scatter_plot(const Column& outcome, std::string_view outcome_name,
                                              const std::vector<const Column*>& predictors,
                                              const std::vector<std::string>& predictor_names, int width, int height,
                                              const std::vector<bool>& as_category) {
  // The class order chosen here is the one behind index k: class_names[k], prob[k] and the trace
  // added for k all have to mean the same class.
  const figmodel::MultinomialModel m = figmodel::fit_mnreg(outcome, outcome_name, predictors, predictor_names,
                                                           figmodel::ClassOrder::ByValue, as_category);
  const auto& ps = m.table.predictors;
  const std::size_t classes = m.classes.size();
  // Each class's curve is named by the outcome's own value, not its position.
  const std::vector<std::string> class_names = figdata::escaped(m.classes);
  const std::string dv = escape_markup(outcome_name);
  Figure fig;
  const SubplotOptions opt = panel_grid(ps.size(), {});
  SubplotGrid grid(fig, opt);
  const Held held = held_values(ps);
  for (std::size_t j = 0; j < ps.size(); ++j) {
    const int r = panel_row(j, opt), c = panel_col(j, opt);
    const std::string name = escape_markup(predictor_names[j]);
    const bool categorical = ps[j].categorical;
    // predictor_grid needs values to span, which a categorical predictor need not have, so it is
    // not called for one; rows_along ignores the empty grid and goes through the levels.
    const std::vector<double> x = categorical ? std::vector<double>{} : predictor_grid(ps[j].values);
    // Turns the predictions around: the model gives all classes for one design row, a trace needs
    // one class over all rows. With 3 classes and 100 grid points this ends as 3 vectors of 100.
    std::vector<std::vector<double>> prob(classes);
    for (const auto& row : rows_along(ps, j, held, x)) {
      const std::vector<double> p = figmodel::multinomial_probabilities(m.fit, row);
      for (std::size_t k = 0; k < classes; ++k) prob[k].push_back(p[k]);
    }
    if (!categorical) {
      // An observed class has no place on a probability axis, so the points lie at 0 and show only
      // where along the predictor there are data. They stay out of the legend, which is left to
      // the classes.
      grid.add_trace({{"type", "scatter"},
                      {"mode", "markers"},
                      {"name", name + " data"},
                      {"x", ps[j].values},
                      {"y", std::vector<double>(ps[j].values.size(), 0.0)},
                      {"marker", {{"color", "grey"}, {"size", 4}, {"opacity", 0.3}}},
                      {"showlegend", false}},
                     r, c);
      // At each x the probabilities of all classes add up to 1, so one curve can rise only where
      // others fall.
      for (std::size_t k = 0; k < classes; ++k)
        grid.add_trace({{"type", "scatter"},
                        {"mode", "lines"},
                        {"name", name + " - " + class_names[k]},
                        {"x", x},
                        {"y", prob[k]},
                        {"line", {{"width", 2}}}},
                       r, c);
    } else {
      const std::vector<std::string> labels = figdata::escaped(ps[j].levels.texts);
      // One bar trace per class, each over all levels. No barmode is set, so the renderer's
      // default puts the classes side by side within a level.
      for (std::size_t k = 0; k < classes; ++k)
        grid.add_trace({{"type", "bar"},
                        {"name", name + " - " + class_names[k]},
                        {"x", labels},
                        {"y", prob[k]},
                        {"marker", {{"line", {{"color", "black"}, {"width", 1}}}}}},
                       r, c);
      grid.update_xaxis(r, c, category_axis(labels));
    }
    grid.update_xaxis(r, c, {{"title", {{"text", name}}}});
    grid.update_yaxis(r, c, {{"title", {{"text", "Predicted Probability"}}}, {"range", {0, 1}}});
  }
  panel_layout(fig, "Multinomial Logistic Regression Probability Plots: " + dv + " vs Predictors", width, height);
  // Given the number of predictors rather than of classes, since there is one panel per predictor
  // however many curves it holds.
  house_panel_axes(grid, opt, ps.size());
  return {fig.release(), PlotTypes::MULTI_MULTI_LOGREG_SCATTER};
}

}  // namespace tvx::PLotDesigner
