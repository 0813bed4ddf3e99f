#pragma once
// The ROC curve analysis of a score against a binary outcome, and the normality report of a
// variable over all its values and within the levels of a grouping variable.
//
// ROC outcome: success, result text, report text, verdict (bool: the AUC test's p < 0.05),
// `roc_data` (a document; keys "fpr", "tpr", "thresholds" (the first +infinity), "auc", "auc_ci",
// "p_value", "youden_j", "optimal_idx", "sensitivity", "specificity", "ppv", "npv", "score_name",
// "label_name", "pos_label", "y_true", "y_score").
// Numbers: "auc", "se", "se0" (under H0), "lower", "upper", "z", "p", "youden_j", "threshold",
// "sensitivity", "specificity", "ppv", "npv", "accuracy", "average_precision", "n", "n_positive",
// "n_negative".
//
// Normality outcome: success, result text, report text, verdict (bool: normality rejected in some
// subset), the summary table, `normality_data` (keys "value_name", "group_name" (null unless
// grouped with more than one level), "subsets": a list of [label, values]).
// Numbers per subset i in table order: "subsets.<i>.n", ".W", ".p", ".skewness", ".kurtosis",
// ".A2".
#include <cstddef>
#include <string>

#include "analysis/analysis_outcome.h"
#include "core/column.h"

namespace tvx {

inline constexpr std::size_t ROC_OUTCOME_LENGTH = 5;
inline constexpr std::size_t ROC_DATA = 4;
inline constexpr std::size_t NORMALITY_OUTCOME_LENGTH = 6;
inline constexpr std::size_t NORMALITY_SUMMARY_TABLE = 4;
inline constexpr std::size_t NORMALITY_DATA = 5;

AnalysisOutcome roc_curve_analysis(const Column& score_data, const std::string& score_name, const Column& label_data,
                                   const std::string& label_name);

// Grouped when both `group_data` and `group_name` are given.
AnalysisOutcome shapiro_wilk_analysis(const Column* group_data, const std::string* group_name, const Column& value_data,
                                      const std::string& value_name);

}  // namespace tvx
