#pragma once
// The figures of the automatic predictor search, drawn from its `forest_data`: the significance
// forest (-log10 p per explained candidate, squares for candidates with an effect size; a
// candidate listed under "not_estimable" (it separates the classes) shows no odds ratio, its
// text and hover text saying why), the
// importance bars (-log10 p, sorted) and the method-score heatmap (columns scaled to [0, 1]).
// Missing keys read as empty; the forest of no predictors is a text figure, the other two raise
// std::invalid_argument.
#include <nlohmann/json.hpp>
#include <string>

#include "figures/figure.h"

namespace tvx::PLotDesigner {

FigurePair predictor_forest_plot(const nlohmann::json& forest, const std::string& outcome_name, int width, int height);
FigurePair predictor_importance_bar(const nlohmann::json& forest, const std::string& outcome_name, int width,
                                    int height);
FigurePair predictor_method_heatmap(const nlohmann::json& forest, const std::string& outcome_name, int width,
                                    int height);

}  // namespace tvx::PLotDesigner
