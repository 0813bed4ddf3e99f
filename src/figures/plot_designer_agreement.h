#pragma once
// The figures of the normality report (normal Q-Q plot, histogram with the fitted normal curve)
// and of the rater-agreement analyses (rank concordance lines, pairwise agreement matrix, kappa
// forest over the Landis-Koch bands, agreement metric bars). They read the documents the analyses
// keep (`normality_data`, `kendall_data`, `agreement_data`); empty data gives the
// insufficient-data placeholder, never an error.
#include <nlohmann/json.hpp>

#include "figures/figure.h"

namespace tvx::PLotDesigner {

FigurePair qq_plot(const nlohmann::json& normality, int width, int height);
FigurePair hist_normal_plot(const nlohmann::json& normality, int width, int height);
FigurePair rank_concordance_lines(const nlohmann::json& kendall, int width, int height);
// Kendall data (Spearman matrix) or agreement data (pairwise kappa matrix).
FigurePair agreement_heatmap(const nlohmann::json& data, int width, int height);
FigurePair kappa_forest_plot(const nlohmann::json& agreement, int width, int height);
FigurePair agreement_metric_bars(const nlohmann::json& agreement, int width, int height);

}  // namespace tvx::PLotDesigner
