#pragma once
// Builders of the figures of a fitted model rather than of raw data: the covariate-adjusted group
// means and the per-group fitted lines of an analysis of covariance, and the coefficient, fit and
// diagnostic figures of the multiple linear, logistic and multinomial regressions. Each refits its
// model from the columns given (figures/model_fit.h); rows with a missing entry are left out.
#include <string>
#include <string_view>
#include <vector>

#include "core/column.h"
#include "figures/figure.h"

namespace tvx::PLotDesigner {

// The model outcome ~ group + covariate, groups ordered by their text form.
// Bars of each group's predicted mean at the covariate's mean with its 95 % interval
// ("Adjusted Means Bar"). Fewer than 4 rows: "Not enough data to compute adjusted means (N < 4).".
FigurePair ancova_adj_means(const Column& group, std::string_view group_name, const Column& outcome,
                            std::string_view outcome_name, const Column& covariate, std::string_view covariate_name,
                            int width, int height);
// Each group's points and its (parallel) fitted line over the covariate's whole range
// ("Interaction Lines"). Fewer than 4 rows: "Not enough data for interaction plot (N < 4).".
FigurePair ancova_interaction_plot(const Column& group, std::string_view group_name, const Column& outcome,
                                   std::string_view outcome_name, const Column& covariate,
                                   std::string_view covariate_name, int width, int height);

// The least-squares model of the outcome on the predictors (a predictor that is not numeric
// enters as a factor against its first level).
// Each coefficient but the intercept with its 95 % interval, blue where p < 0.05
// ("Coefficient Forest Plot").
FigurePair mlr_coefficient_forest(const Column& outcome, std::string_view outcome_name,
                                  const std::vector<const Column*>& predictors,
                                  const std::vector<std::string>& predictor_names, int width, int height,
                                  const std::vector<bool>& as_category = {});
// Observed against fitted values with the line y = x and R² ("Actual vs Predicted").
FigurePair mlr_actual_vs_predicted(const Column& outcome, std::string_view outcome_name,
                                   const std::vector<const Column*>& predictors,
                                   const std::vector<std::string>& predictor_names, int width, int height,
                                   const std::vector<bool>& as_category = {});
// Residuals against fitted values with a zero line and a LOWESS curve ("Residual vs Fitted").
FigurePair mlr_residual_vs_fitted(const Column& outcome, std::string_view outcome_name,
                                  const std::vector<const Column*>& predictors,
                                  const std::vector<std::string>& predictor_names, int width, int height,
                                  const std::vector<bool>& as_category = {});

// The logistic model of a two-valued outcome (the second value in sorted order coded 1), a
// categorical predictor against its last level as in the logistic analysis. An
// outcome without exactly two values: "Dependent variable must be binary (two categories).".
// Odds ratios with their 95 % Wald intervals on a log axis ("Odds Ratio Forest Plot"). A fit that
// does not converge (classes the predictors separate) is refused: its odds ratios are not finite.
FigurePair logreg_odds_ratio_forest(const Column& outcome, std::string_view outcome_name,
                                    const std::vector<const Column*>& predictors,
                                    const std::vector<std::string>& predictor_names, int width, int height,
                                    const std::vector<bool>& as_category = {});
// Histograms of the fitted probabilities of each true class ("Probability Distribution").
FigurePair logreg_predicted_proba(const Column& outcome, std::string_view outcome_name,
                                  const std::vector<const Column*>& predictors,
                                  const std::vector<std::string>& predictor_names, int width, int height,
                                  const std::vector<bool>& as_category = {});
// The ROC curve of the fitted probabilities with its area ("Model ROC Curve"). An outcome with one
// value: "Outcome variable must have both classes to plot ROC.".
FigurePair logreg_model_roc(const Column& outcome, std::string_view outcome_name,
                            const std::vector<const Column*>& predictors,
                            const std::vector<std::string>& predictor_names, int width, int height,
                            const std::vector<bool>& as_category = {});

// The multinomial model, classes ordered by their text form (the first the reference). Fewer than
// 3 classes: "Dependent variable must have three or more categories for multinomial regression.".
// The coefficients of every term per non-reference class ("Coefficient Heatmap").
FigurePair mnreg_coefficient_heatmap(const Column& outcome, std::string_view outcome_name,
                                     const std::vector<const Column*>& predictors,
                                     const std::vector<std::string>& predictor_names, int width, int height,
                                     const std::vector<bool>& as_category = {});
// The mean fitted probability of each class ("Probability Bar Chart").
FigurePair mnreg_predicted_proba_bar(const Column& outcome, std::string_view outcome_name,
                                     const std::vector<const Column*>& predictors,
                                     const std::vector<std::string>& predictor_names, int width, int height,
                                     const std::vector<bool>& as_category = {});

}  // namespace tvx::PLotDesigner
