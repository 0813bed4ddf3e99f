/*
 * Refits the regression models behind the figures from raw columns and turns fitted coefficients
 * into probabilities. Each fit function first has model_table align the columns and type the
 * predictors, then derives the outcome from that table, so outcome and design keep the same rows
 * in the same order. design_of turns the typed predictors into the design that the stats routines
 * fit. To predict at a chosen point, design_row builds a matching row, and the probability
 * functions pass it through linear_predictor. Unusable input is reported by throwing
 * std::invalid_argument.
 */
#include "figures/model_fit.h"
#include "core/nan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

#include "stats/detail/value_order.h"

namespace tvx::figmodel {
namespace {

// Both orderings share this body. values and texts run parallel, and codes gets one entry per row
// that indexes into them, in row order.
Levels levels_in(const std::vector<std::vector<Value>>& rows, std::size_t j, bool by_text) {
  Levels out;
  std::set<Value, stats::detail::ValueLess> distinct;
  for (const auto& r : rows) distinct.insert(r[j]);
  out.values.assign(distinct.begin(), distinct.end());
  if (by_text) {
    // Distinct values with the same text (1 and 1.0) are one class.
    std::map<std::string, Value> by;
    // emplace leaves an existing key alone, and the values arrive in ascending order, so the first
    // of several values with one text stands for that class. The map then orders the classes by
    // text: 2 and 10 come out as "10", "2".
    for (const auto& v : out.values) by.emplace(value_to_text(v), v);
    out.values.clear();
    for (auto& [text, v] : by) {
      out.texts.push_back(text);
      out.values.push_back(v);
    }
    std::map<std::string, std::size_t> pos;
    for (std::size_t i = 0; i < out.texts.size(); ++i) pos.emplace(out.texts[i], i);
    // The code is looked up through the text, not the value, so rows holding 1 and 1.0 get the
    // same code if both print alike. at() finds each text because the classes were built from
    // these same rows.
    for (const auto& r : rows) out.codes.push_back(pos.at(value_to_text(r[j])));
    return out;
  }
  for (const auto& v : out.values) out.texts.push_back(value_to_text(v));
  for (const auto& r : rows) {
    // The search must use the comparator that ordered the set. Each row's value was inserted
    // above, so lower_bound lands exactly on it and the distance from the start is its code.
    const auto it = std::lower_bound(out.values.begin(), out.values.end(), r[j], stats::detail::ValueLess{});
    out.codes.push_back(static_cast<std::size_t>(it - out.values.begin()));
  }
  return out;
}

// Fills either the factor or the plain values, depending on the predictor's type. The reference
// goes along so that the level without a column here is the one design_row leaves out too.
stats::Predictor stats_predictor(const ModelPredictor& p) {
  stats::Predictor s;
  s.name = p.name;
  if (p.categorical) {
    stats::Factor f;
    f.levels = p.levels.texts;
    f.codes = p.levels.codes;
    f.reference = p.reference;
    s.factor = std::move(f);
  } else {
    s.values = p.values;
  }
  return s;
}

}  // namespace

Levels levels_by_value(const std::vector<std::vector<Value>>& rows, std::size_t j) { return levels_in(rows, j, false); }
Levels levels_by_text(const std::vector<std::vector<Value>>& rows, std::size_t j) { return levels_in(rows, j, true); }

// Column 0 of the aligned rows is the outcome and column j + 1 is predictor j, an offset that the
// typing and the value copies below rely on.
ModelTable model_table(const Column& outcome, const std::vector<const Column*>& predictors,
                       const std::vector<std::string>& names, const std::vector<bool>& as_category) {
  if (predictors.size() != names.size())
    throw std::invalid_argument(std::to_string(predictors.size()) + " predictor columns but " +
                                std::to_string(names.size()) + " predictor names were given.");
  if (predictors.empty()) throw std::invalid_argument("The model has no predictors.");
  if (!as_category.empty() && as_category.size() != predictors.size())
    throw std::invalid_argument(std::to_string(predictors.size()) + " predictor columns but " +
                                std::to_string(as_category.size()) + " predictor types were given.");
  std::vector<const Column*> cols{&outcome};
  for (const Column* c : predictors) {
    // Checked before the pointer joins the list, so complete_rows is handed no null column.
    if (!c) throw std::invalid_argument("A predictor column is missing.");
    cols.push_back(c);
  }
  // A row survives only if the outcome and each predictor have a value in it, so adding a
  // predictor can shrink the table for the whole model.
  const auto rows = complete_rows(cols);
  if (rows.empty()) throw std::invalid_argument("No complete rows are left to fit the model.");
  ModelTable t;
  for (const auto& r : rows) t.outcome.push_back(r[0]);
  for (std::size_t j = 0; j < predictors.size(); ++j) {
    ModelPredictor p;
    p.name = names[j];
    // Judged on the surviving rows only: a column whose few texts stood in dropped rows still
    // counts as numeric.
    const bool numbers = std::all_of(rows.begin(), rows.end(), [&](const auto& r) { return is_number(r[j + 1]); });
    p.categorical = (!as_category.empty() && as_category[j]) || !numbers;
    if (p.categorical) {
      // Compared against the first level (the smallest number, the first text) in every model, as
      // the result's own fit is (the same design, so the figure reuses that fit).
      p.levels = levels_by_value(rows, j + 1);
    } else {
      for (const auto& r : rows) p.values.push_back(number_of(r[j + 1]));
    }
    t.predictors.push_back(std::move(p));
  }
  return t;
}

stats::Design design_of(const std::vector<ModelPredictor>& predictors) {
  std::vector<stats::Predictor> ps;
  for (const auto& p : predictors) ps.push_back(stats_predictor(p));
  return stats::build_design(ps, stats::main_effects(ps.size()));
}

// Must keep the column order of design_of, since coefficients are matched by position. Both lists
// are indexed by predictor position, so a numeric predictor still takes up a slot in levels. With
// a numeric 2.5 and then a three-level factor at level 2 with reference 0, the row is {1, 2.5, 0,
// 1}. The reference level itself gives only zeros.
std::vector<double> design_row(const std::vector<ModelPredictor>& predictors, const std::vector<double>& values,
                               const std::vector<std::size_t>& levels) {
  std::vector<double> row{1.0};
  for (std::size_t j = 0; j < predictors.size(); ++j) {
    const ModelPredictor& p = predictors[j];
    if (!p.categorical) {
      row.push_back(values.at(j));
      continue;
    }
    for (std::size_t l = 0; l < p.levels.values.size(); ++l)
      if (l != p.reference) row.push_back(levels.at(j) == l ? 1.0 : 0.0);
  }
  return row;
}

// Non-finite coefficients are skipped because a single NaN would make the whole sum NaN. With
// coefficients {1, NaN, 2} and row {1, 5, 3} the result is 1 + 6 = 7.
double linear_predictor(const std::vector<double>& coef, const std::vector<double>& row) {
  double eta = 0;
  for (std::size_t k = 0; k < coef.size() && k < row.size(); ++k)
    if (std::isfinite(coef[k])) eta += coef[k] * row[k];
  return eta;
}

std::vector<double> numeric_outcome(const ModelTable& t, std::string_view outcome_name) {
  std::vector<double> y;
  y.reserve(t.rows());
  for (const auto& v : t.outcome) {
    if (!is_number(v))
      throw std::invalid_argument("The outcome '" + std::string(outcome_name) +
                                  "' must be numeric for a linear model.");
    y.push_back(number_of(v));
  }
  return y;
}

LinearModel fit_mlr(const Column& outcome, std::string_view outcome_name, const std::vector<const Column*>& predictors,
                    const std::vector<std::string>& names, const std::vector<bool>& as_category) {
  LinearModel m;
  m.table = model_table(outcome, predictors, names, as_category);
  // Taken from the finished table and not from the raw column, so y has one entry per design row.
  m.y = numeric_outcome(m.table, outcome_name);
  m.fit = stats::least_squares(design_of(m.table.predictors), m.y);
  return m;
}

LogisticModel fit_logreg(const Column& outcome, std::string_view outcome_name,
                         const std::vector<const Column*>& predictors, const std::vector<std::string>& names,
                         const std::vector<bool>& as_category, const char* message) {
  (void)outcome_name;
  LogisticModel m;
  m.table = model_table(outcome, predictors, names, as_category);
  std::vector<std::vector<Value>> rows;
  // levels_by_value works on rows of cells, so each outcome value is wrapped as a row with a
  // single column 0.
  for (const auto& v : m.table.outcome) rows.push_back({v});
  const Levels classes = levels_by_value(rows, 0);
  // Two values either way: the second in sorted order (the larger number, the later text) is 1,
  // which is also what a 0/1 outcome stays.
  if (classes.values.size() != 2) throw std::invalid_argument(message);
  // The level position serves directly as the 0/1 outcome: for values 1 and 2, a 1 becomes 0 and a
  // 2 becomes 1.
  for (std::size_t c : classes.codes) m.y.push_back(static_cast<double>(c));
  m.design = design_of(m.table.predictors);
  try {
    m.fit = stats::logistic_regression(m.design, m.y);
  } catch (const stats::CollinearDesign&) {
    throw std::invalid_argument(
        "Logistic regression failed: predictors are perfectly collinear (e.g. one predictor is a linear combination "
        "of others). Remove redundant predictors and try again.");
  }
  m.separation = stats::binary_separation(m.design, m.y);
  // The design is stored by column, so row i is gathered across the columns before it can be
  // multiplied with the coefficients.
  for (std::size_t i = 0; i < m.y.size(); ++i) {
    std::vector<double> row;
    for (const auto& col : m.design.columns) row.push_back(col[i]);
    m.probability.push_back(logistic_probability(m.fit, row));
  }
  return m;
}

MultinomialModel fit_mnreg(const Column& outcome, std::string_view outcome_name,
                           const std::vector<const Column*>& predictors, const std::vector<std::string>& names,
                           ClassOrder order, const std::vector<bool>& as_category) {
  (void)outcome_name;
  MultinomialModel m;
  m.table = model_table(outcome, predictors, names, as_category);
  std::vector<std::vector<Value>> rows;
  for (const auto& v : m.table.outcome) rows.push_back({v});
  // The order decides which class comes first, and that class is the reference whose linear
  // predictor is fixed at 0 in multinomial_probabilities.
  const Levels classes = order == ClassOrder::ByText ? levels_by_text(rows, 0) : levels_by_value(rows, 0);
  if (classes.values.size() < 3)
    throw std::invalid_argument("Dependent variable must have three or more categories for multinomial regression.");
  m.classes = classes.texts;
  m.y = classes.codes;
  m.design = design_of(m.table.predictors);
  // A continuous outcome switched to a multinomial figure has a class per distinct value; its
  // information matrix grows with the square of classes times columns.
  if ((m.classes.size() - 1) * m.design.labels.size() > stats::kMaxDesignColumns)
    throw std::invalid_argument(
        "The multinomial model would need more than " + std::to_string(stats::kMaxDesignColumns) + " coefficients (" +
        std::to_string(m.classes.size()) + " outcome classes); use an outcome with fewer categories.");
  // The separation check sits inside the try as well, so a collinear design found by either call
  // ends in the same message.
  try {
    m.fit = stats::multinomial_regression(m.design, m.y, m.classes.size(), stats::GlmControl{300, 1e-10});
    m.separation = stats::multinomial_separation(m.design, m.y, m.classes.size());
  } catch (const stats::CollinearDesign&) {
    throw std::invalid_argument(
        "Multinomial regression failed: predictors are perfectly collinear (e.g. one predictor is a linear "
        "combination of others). Remove redundant predictors and try again.");
  }
  return m;
}

// The two forms are equal in exact arithmetic; choosing by sign keeps the argument of exp at or
// below 0, so it can't overflow. At eta = 800 the second form would give inf / inf, while the
// first gives 1.
double logistic_probability(const stats::LogitFit& fit, const std::vector<double>& row) {
  const double eta = linear_predictor(fit.coef, row);
  return eta >= 0 ? 1.0 / (1.0 + std::exp(-eta)) : std::exp(eta) / (1.0 + std::exp(eta));
}

// The reference class has no coefficient block, so its 0 is put in front and the result has one
// entry more than fit.coef.
std::vector<double> multinomial_probabilities(const stats::MultinomialFit& fit, const std::vector<double>& row) {
  std::vector<double> eta{0.0};
  for (const auto& block : fit.coef) eta.push_back(linear_predictor(block, row));
  // Subtracting the largest value leaves the ratios unchanged but makes the largest term exp(0) =
  // 1, so nothing overflows and the sum is at least 1. For {0, 1000, 999} the terms are about 0, 1
  // and 0.368, giving 0, 0.731 and 0.269.
  const double top = *std::max_element(eta.begin(), eta.end());
  double sum = 0;
  for (double& e : eta) {
    e = std::exp(e - top);
    sum += e;
  }
  for (double& e : eta) e /= sum;
  return eta;
}

}  // namespace tvx::figmodel
