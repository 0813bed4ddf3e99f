#pragma once
// The rank-based two-factor analysis (Scheirer-Ray-Hare) and the analysis of variance of one
// outcome over any number of factors with all their interactions (run as "MANOVA").
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "core/column.h"

namespace tvx {

// success, result, report, cell statistics, verdict, pairwise map, pairwise heading
inline constexpr std::size_t SCHEIRER_RAY_HARE_OUTCOME_LENGTH = 7;
// success, result, report, cell statistics, verdict, pairwise map, pairwise heading, effects table
inline constexpr std::size_t MANOVA_OUTCOME_LENGTH = 8;

// v1 the first factor, v2 the second factor, v3 the outcome.
AnalysisOutcome scheirer_ray_hare_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                           const std::string& v2_name, const Column& v3_data,
                                           const std::string& v3_name);

// The factors (one column and name each) and the outcome.
AnalysisOutcome manova_analysis(const std::vector<const Column*>& v1_data_arr,
                                const std::vector<std::string>& v1_name_arr, const Column& v2_data,
                                const std::string& v2_name);

}  // namespace tvx
