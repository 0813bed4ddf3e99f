#pragma once
// The model fits behind the covariate and regression figures. Each figure refits its model from
// the raw columns: the columns are aligned on their row labels, incomplete rows are dropped, the
// predictors are typed (numbers and booleans numeric unless the variable is typed categorical,
// anything else categorical) and the design
// is built by position, so a variable's name only ever labels a coefficient and a name the
// formula language reserves ("C", "Q", ...) needs no placeholder.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/column.h"
#include "core/value.h"
#include "stats/aligned_rows.h"
#include "stats/glm_fit.h"
#include "stats/glm_separation.h"
#include "stats/least_squares.h"

namespace tvx::figmodel {

inline bool is_number(const Value& v) { return stats::is_number_value(v); }  // integers, floats and booleans
using stats::number_of;

// The model table's rows (stats::complete_value_rows): every column holds a value, NaN and the
// infinities counting as missing.
inline std::vector<std::vector<Value>> complete_rows(const std::vector<const Column*>& columns) {
  return stats::complete_value_rows(columns, true);
}

// The distinct values of column j of the rows sorted ascending by value (numbers numerically,
// texts by their bytes), and each row's position in that list.
struct Levels {
  std::vector<Value> values;
  std::vector<std::string> texts;  // value_to_text of each, unescaped
  std::vector<std::size_t> codes;
};
Levels levels_by_value(const std::vector<std::vector<Value>>& rows, std::size_t j);
// The same with the values ordered by their text form (so 10 comes before 2).
Levels levels_by_text(const std::vector<std::vector<Value>>& rows, std::size_t j);

// A predictor of a model table: numeric values or categories (sorted by value; the reference
// level is the first, the smallest number or the first text, in every model).
struct ModelPredictor {
  std::string name;
  bool categorical = false;
  std::vector<double> values;  // numeric
  Levels levels;               // categorical
  std::size_t reference = 0;   // categorical: the level position without an indicator column
};

// The table every model figure starts from: the outcome values and the typed predictors of the
// complete rows.
struct ModelTable {
  std::vector<Value> outcome;
  std::vector<ModelPredictor> predictors;
  std::size_t rows() const { return outcome.size(); }
};

// Aligns the outcome and the predictors and types the predictors: `as_category[j]` makes
// predictor j categorical also when its column holds numbers (a variable typed categorical over
// codes); an empty list flags none. Throws std::invalid_argument when no predictor is given, the
// lists differ in length, or no complete row is left.
ModelTable model_table(const Column& outcome, const std::vector<const Column*>& predictors,
                       const std::vector<std::string>& names, const std::vector<bool>& as_category = {});

// The design of the main effects of every predictor (with an intercept, labelled "Intercept";
// a factor's columns "name[T.level]").
stats::Design design_of(const std::vector<ModelPredictor>& predictors);

// One row of the design: the intercept, then per predictor its value or its level indicators
// (one per level but the predictor's reference).
// `values[j]` is the numeric value of predictor j; `levels[j]` the level position of a
// categorical one (the other entry is ignored).
std::vector<double> design_row(const std::vector<ModelPredictor>& predictors, const std::vector<double>& values,
                               const std::vector<std::size_t>& levels);

// The linear predictor of one design row, aliased coefficients counting as 0 (what R's predict
// does with a rank-deficient fit).
double linear_predictor(const std::vector<double>& coef, const std::vector<double>& row);

// The numeric outcome of a linear model. Throws std::invalid_argument naming the outcome when a
// value is not a number.
std::vector<double> numeric_outcome(const ModelTable& t, std::string_view outcome_name);

// A linear model refitted for a figure: the table and the least-squares fit.
struct LinearModel {
  ModelTable table;
  std::vector<double> y;
  stats::LeastSquaresFit fit;
};
LinearModel fit_mlr(const Column& outcome, std::string_view outcome_name, const std::vector<const Column*>& predictors,
                    const std::vector<std::string>& names, const std::vector<bool>& as_category = {});

// A logistic model refitted for a figure: the outcome coded 0/1 and the fit. A text outcome is
// coded by the sorted order of its two values (the first 0), a numeric one other than 0/1 as 1
// where it equals its largest value. A categorical predictor is compared against its last level,
// as the logistic analysis compares it, so the figures show the result's coefficients. Throws std::invalid_argument
// with `message` when the outcome does not have exactly two values, and when the predictors are collinear.
struct LogisticModel {
  ModelTable table;
  std::vector<double> y;
  stats::Design design;
  stats::LogitFit fit;
  std::vector<double> probability;  // the fitted probability of each row
  // The coefficients that the predictors' separation of the classes leaves without an estimate
  // (the exact check of the logit models, as the logistic analysis marks them).
  stats::Separation separation;
};
LogisticModel fit_logreg(const Column& outcome, std::string_view outcome_name,
                         const std::vector<const Column*>& predictors, const std::vector<std::string>& names,
                         const std::vector<bool>& as_category = {},
                         const char* message = "Dependent variable must be binary (two categories).");

// A multinomial model refitted for a figure: the classes (sorted by `order`), each row's class
// position and the fit. Throws std::invalid_argument with `message` for fewer than 3 classes.
struct MultinomialModel {
  ModelTable table;
  std::vector<std::string> classes;  // class labels as text, the first the reference
  std::vector<std::size_t> y;
  stats::Design design;
  stats::MultinomialFit fit;
  stats::Separation separation;  // as for the logistic model, over all classes at once
};
enum class ClassOrder { ByValue, ByText };
MultinomialModel fit_mnreg(const Column& outcome, std::string_view outcome_name,
                           const std::vector<const Column*>& predictors, const std::vector<std::string>& names,
                           ClassOrder order, const std::vector<bool>& as_category = {});

// The fitted probability of a logistic model at a design row.
double logistic_probability(const stats::LogitFit& fit, const std::vector<double>& row);
// The class probabilities (0 .. J-1) of a multinomial model at a design row.
std::vector<double> multinomial_probabilities(const stats::MultinomialFit& fit, const std::vector<double>& row);

}  // namespace tvx::figmodel
