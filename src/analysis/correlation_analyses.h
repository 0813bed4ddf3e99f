/*
 * Bad input is reported in two ways: the plain forms throw AnalysisInputError, while the partial
 * forms log the error and return a failure outcome.
 */
#pragma once
// The correlation tests: Pearson, Spearman and their partial forms controlling for covariates.
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "core/column.h"

namespace tvx {

// success, result, report, sig_p
inline constexpr std::size_t CORRELATION_OUTCOME_LENGTH = 4;

// Exactly 2 complete pairs do not throw but give the no-p-value failure.
AnalysisOutcome pearson_correlation(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                    const std::string& v2_name);
AnalysisOutcome spearman_correlation(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                     const std::string& v2_name);
// Needs n - 2 - k > 0: with 2 covariates, 4 complete rows fail and 5 pass.
AnalysisOutcome pearson_partial_correlation(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                            const std::string& v2_name,
                                            const std::vector<const Column*>& cov_series_list,
                                            const std::vector<std::string>& cov_names);
// Ranks each column, covariates included, only after incomplete rows are dropped.
AnalysisOutcome spearman_partial_correlation(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                             const std::string& v2_name,
                                             const std::vector<const Column*>& cov_series_list,
                                             const std::vector<std::string>& cov_names);

}  // namespace tvx
