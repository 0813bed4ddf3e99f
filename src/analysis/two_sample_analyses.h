#pragma once
// The contingency and two-sample tests: chi-squared, the two-sample and paired t tests, the
// Mann-Whitney U and Wilcoxon signed-rank tests. Columns are matched by row label.
#include <cstddef>
#include <string>

#include "analysis/analysis_outcome.h"
#include "core/column.h"
#include "core/value.h"

namespace tvx {

inline constexpr std::size_t CHI_SQUARED_OUTCOME_LENGTH = 5;    // ..., sig_p, contingency table
inline constexpr std::size_t T_TEST_OUTCOME_LENGTH = 5;         // ..., sig_p, group statistics
inline constexpr std::size_t PAIRED_T_TEST_OUTCOME_LENGTH = 5;  // ..., sig_p, group statistics
inline constexpr std::size_t MANN_WHITNEY_OUTCOME_LENGTH = 4;   // ..., sig_p
inline constexpr std::size_t WILCOXON_OUTCOME_LENGTH = 4;       // ..., sig_p
// The items after the verdict (OUTCOME_VERDICT).
inline constexpr std::size_t CHI_SQUARED_CONTINGENCY = 4;  // the table of counts
inline constexpr std::size_t T_TEST_GROUP_STATISTICS = 4;  // both t tests: one row per group

// v1 gives the table's rows, v2 its columns.
AnalysisOutcome chi_squared_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                     const std::string& v2_name);
// v1 the binary grouping variable, v2 the values.
AnalysisOutcome t_test_analysis_with_ci(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                        const std::string& v2_name);
AnalysisOutcome mann_whitney_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                      const std::string& v2_name);
// v1 the condition, v2 the measurement; multiple_test the comparison count of the test's own
// Bonferroni option (missing for none); subject the optional subject identifiers.
AnalysisOutcome paired_t_test_analysis_with_ci(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                               const std::string& v2_name, const Value& multiple_test = Missing{},
                                               const Column* subject_data = nullptr,
                                               const std::string* subject_name = nullptr);
AnalysisOutcome wilcoxon_analysis(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                  const std::string& v2_name, const Value& multiple_test = Missing{},
                                  const Column* subject_data = nullptr, const std::string* subject_name = nullptr);

}  // namespace tvx
