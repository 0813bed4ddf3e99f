#pragma once
// The figures of the Kaplan-Meier analysis (survival curves with bands and censoring marks, the
// reversed curves, the cumulative hazard, the log-log plot) and of the ROC curve analysis (ROC
// curve with the optimal cut-off, precision-recall curve, lift chart). They read the documents the
// analyses keep (`kmf_dict`, `roc_data`), never raw columns.
//
// Survival curves are drawn as steps (line.shape "hv"): a straight segment between two estimate
// points would show survival falling before the event that lowers it.
#include <nlohmann/json.hpp>

#include "figures/figure.h"

namespace tvx::PLotDesigner {

// `estimates`: the list of estimates of the Kaplan-Meier analysis (each with "label",
// "survival_table", "confidence_band", "event_table"), drawn in their order.
FigurePair kaplan_meier_plot(const nlohmann::json& estimates, int width = 600, int height = 400);
FigurePair kaplan_meier_reverse_plot(const nlohmann::json& estimates, int width = 600, int height = 400);
FigurePair km_cumulative_hazard(const nlohmann::json& estimates, int width, int height);
FigurePair km_log_log(const nlohmann::json& estimates, int width, int height);

FigurePair roc_curve_plot(const nlohmann::json& roc, int width, int height);
FigurePair roc_precision_recall(const nlohmann::json& roc, int width, int height);
FigurePair roc_lift_chart(const nlohmann::json& roc, int width, int height);

}  // namespace tvx::PLotDesigner
