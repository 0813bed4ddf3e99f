#pragma once
// The analysis of covariance and the two-way analysis of variance: least-squares models with
// type II sums of squares, their effects tables, the pairwise tables of the adjusted means or of
// Tukey's HSD, and the group or cell statistics.
#include <cstddef>
#include <string>

#include "analysis/analysis_outcome.h"
#include "core/column.h"

namespace tvx {

// success, result, report, group statistics (GroupStat), verdict, pairwise table, pairwise
// heading, effects table
inline constexpr std::size_t ANCOVA_OUTCOME_LENGTH = 8;
// success, result, report, group statistics (CellStat), verdict, pairwise map, pairwise heading,
// effects table
inline constexpr std::size_t TWO_WAY_ANOVA_OUTCOME_LENGTH = 8;

// The dependent variable compared across the groups, adjusted for the covariate. The three
// columns are joined on their row labels; rows with a missing value in any of them are left out.
// Throws AnalysisInputError when the dependent variable or the covariate holds text, and
// std::invalid_argument from the model for a design beyond the size limit.
AnalysisOutcome ancova_analysis(const Column& group_data, const std::string& group_name, const Column& dv_data,
                                const std::string& dv_name, const Column& cov_data, const std::string& cov_name);

// The outcome v3 across the two factors v1 and v2 and their interaction. A cell without rows
// leaves the interaction with fewer degrees of freedom (as R's anova(lm) reports them). Throws
// AnalysisInputError when the outcome holds text or no row is complete.
AnalysisOutcome two_way_anova_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                       const std::string& v2_name, const Column& v3_data, const std::string& v3_name);

}  // namespace tvx
