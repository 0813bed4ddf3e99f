#pragma once
// Rater agreement: Kendall's W over three or more continuous ratings, Cohen's kappa and percent
// agreement of two categorical ratings, Fleiss' kappa over three or more categorical ratings.
// Raters are joined on their row labels; a row that lacks any rater's rating is left out.
//
// Outcomes (success, result text, report text, then):
//   Kendall's W         verdict (bool, overall p < 0.05), summary table, `kendall_data`
//   Cohen's kappa       verdict (bool, p of kappa < 0.05), contingency table, summary table
//   Fleiss' kappa       verdict (bool, overall p < 0.05), summary table, `agreement_data`
//   percent agreement   verdict (always false), contingency table, summary table, `agreement_data`
//
// Numbers (a level or category as a key part: a "." in it becomes "_"): Kendall "W", "chi2",
// "df", "p", "mean_rho", "W_aligned", "p_aligned", "n", "m" and per level of the grouping
// variable "levels.<level>.W", ".chi2", ".df", ".p", ".mean_rho", ".n"; Cohen "kappa", "se",
// "se0", "lower", "upper", "z", "p", "observed", per weighting "linear.*"/"quadratic.*" (same
// keys), and with two categories "binary.OPA", ".OPA_lower", ".OPA_upper", ".PPA", ".NPA",
// the comparator forms ".PPA_ref2", ".NPA_ref2", ".PPA_ref1", ".NPA_ref1" each with "_lower" and
// "_upper" (Wilson), ".PABAK", ".prevalence_index", ".bias_index", ".mcnemar_p"; Fleiss "kappa",
// "se0", "z", "p", "lower", "upper", "p_e", "n", "marginals.<category>", per pair i
// "pairs.<i>.kappa", ".lower", ".upper", ".p", and the same keys as the whole per level,
// "levels.<level>.kappa" ...; percent agreement "OPA", "OPA_lower", "OPA_upper", "n" and the
// binary metrics or "specific.<i>" per category.
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "core/column.h"

namespace tvx {

inline constexpr std::size_t KENDALL_W_OUTCOME_LENGTH = 6;
inline constexpr std::size_t KENDALL_W_SUMMARY_TABLE = 4;
inline constexpr std::size_t KENDALL_W_DATA = 5;
inline constexpr std::size_t COHEN_KAPPA_OUTCOME_LENGTH = 6;
inline constexpr std::size_t COHEN_KAPPA_CONTINGENCY = 4;
inline constexpr std::size_t COHEN_KAPPA_SUMMARY_TABLE = 5;
inline constexpr std::size_t FLEISS_KAPPA_OUTCOME_LENGTH = 6;
inline constexpr std::size_t FLEISS_KAPPA_SUMMARY_TABLE = 4;
inline constexpr std::size_t FLEISS_KAPPA_DATA = 5;
inline constexpr std::size_t PERCENT_AGREEMENT_OUTCOME_LENGTH = 7;
inline constexpr std::size_t PERCENT_AGREEMENT_CONTINGENCY = 4;
inline constexpr std::size_t PERCENT_AGREEMENT_SUMMARY_TABLE = 5;
inline constexpr std::size_t PERCENT_AGREEMENT_DATA = 6;

// Grouped by `group_data` when it and `group_name` are given and the name is not a rater's.
AnalysisOutcome kendall_w_analysis(const std::vector<const Column*>& rater_data,
                                   const std::vector<std::string>& rater_names, const Column* group_data,
                                   const std::string* group_name);
AnalysisOutcome fleiss_kappa_analysis(const std::vector<const Column*>& rater_data,
                                      const std::vector<std::string>& rater_names, const Column* group_data,
                                      const std::string* group_name);
AnalysisOutcome cohen_kappa_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                     const std::string& v2_name);
AnalysisOutcome percent_agreement_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                           const std::string& v2_name);

}  // namespace tvx
