#pragma once
// The one-way and repeated k-group tests: ANOVA, Kruskal-Wallis, repeated-measures ANOVA and
// Friedman, each with its own pairwise table when the omnibus p is below 0.05.
#include <cstddef>
#include <string>

#include "analysis/analysis_outcome.h"
#include "core/column.h"

namespace tvx {

// success, result, report, group statistics, verdict, pairwise table, pairwise heading (the
// grouped shape of analysis_outcome.h)
inline constexpr std::size_t ANOVA_OUTCOME_LENGTH = 7;
inline constexpr std::size_t REPEATED_ANOVA_OUTCOME_LENGTH = 7;
inline constexpr std::size_t FRIEDMAN_OUTCOME_LENGTH = 7;
// success, result, report, verdict, pairwise table, pairwise heading
inline constexpr std::size_t KRUSKAL_WALLIS_OUTCOME_LENGTH = 6;
inline constexpr std::size_t KRUSKAL_WALLIS_PAIRWISE = 4;
inline constexpr std::size_t KRUSKAL_WALLIS_PAIRWISE_HEADING = 5;

// v1 the grouping variable, v2 the values.
AnalysisOutcome anova_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                               const std::string& v2_name);
AnalysisOutcome kruskal_wallis_analysis_with_pairwise(const Column& v1_data, const std::string& v1_name,
                                                      const Column& v2_data, const std::string& v2_name);
// v1 the condition (within-subject factor), v2 the measurement, subject the optional ids.
AnalysisOutcome repeated_measures_anova(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                        const std::string& v2_name, const Column* subject_data = nullptr,
                                        const std::string* subject_name = nullptr);
AnalysisOutcome friedman_test_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                       const std::string& v2_name, const Column* subject_data = nullptr,
                                       const std::string* subject_name = nullptr);

}  // namespace tvx
