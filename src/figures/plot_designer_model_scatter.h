#pragma once
// Builders of the scatter figures of a fitted model: the covariate scatter of an analysis of
// covariance with one fitted line per group, and the panel figures of the multiple linear,
// logistic and multinomial regressions (one panel per predictor: the data and the model's
// prediction along that predictor with the other predictors held at their mean or most frequent
// value). Each refits its model from the columns given; rows with a missing entry are left out.
#include <string>
#include <string_view>
#include <vector>

#include "core/column.h"
#include "figures/figure.h"

namespace tvx::PLotDesigner {

// Outcome against covariate, one colour per trace, with the lines of the parallel-slopes model
// outcome ~ group + covariate ("Group Scatter"). Groups ascending by value. Throws
// std::invalid_argument for a non-numeric outcome or covariate and when no complete row is left.
FigurePair group_scatter_plot(const Column& group, std::string_view group_name, const Column& outcome,
                              std::string_view outcome_name, const Column& covariate, std::string_view covariate_name,
                              int width, int height);

// One panel per predictor of the least-squares model ("Multi-Regression Scatter"). The points of
// a categorical predictor are spread around their category by a uniform offset in [-0.1, 0.1)
// from a generator of the call's own, seeded 42, so the figure is the same on every build.
FigurePair multi_regression_scatter_plot(const Column& outcome, std::string_view outcome_name,
                                         const std::vector<const Column*>& predictors,
                                         const std::vector<std::string>& predictor_names, int width, int height,
                                         const std::vector<bool>& as_category = {});

// One panel per predictor of the logistic model: the predicted probability of the outcome's
// second value ("Multi-Logistic-Regression Scatter"). An outcome without exactly two values:
// "Dependent variable must be binary (two categories).".
FigurePair multi_logregression_scatter_plot(const Column& outcome, std::string_view outcome_name,
                                            const std::vector<const Column*>& predictors,
                                            const std::vector<std::string>& predictor_names, int width, int height,
                                            const std::vector<bool>& as_category = {});

// One panel per predictor of the multinomial model: each class's predicted probability, the
// classes named by their position 0 .. K-1 in sorted order ("Multinomial Logistic Regression").
// Fewer than 3 classes: "Dependent variable must have three or more categories for multinomial
// regression.".
FigurePair multi_multilogression_scatter_plot(const Column& outcome, std::string_view outcome_name,
                                              const std::vector<const Column*>& predictors,
                                              const std::vector<std::string>& predictor_names, int width, int height,
                                              const std::vector<bool>& as_category = {});

}  // namespace tvx::PLotDesigner
