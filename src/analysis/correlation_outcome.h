#pragma once
// The texts, power block and verdict of a correlation test, built from its computed numbers.
// Kept apart from the data handling of correlation_analyses.cpp so that the rules that decide the
// wording (significance at exactly the level, no recommendation at r = 0) can be checked on
// chosen numbers.
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "stats/correlation.h"

namespace tvx::detail {

enum class CorrelationKind { Pearson, Spearman, PartialPearson, PartialSpearman };

// The failure texts (English in every interface language).
inline constexpr const char* CORRELATION_NO_P_VALUE = "No p-value. Analysis could not be performed.";

// The successful outcome of a test whose coefficient and p-value are defined. For the plain
// kinds `cov_names` is empty; `test.n` is the number of complete pairs (rows).
AnalysisOutcome correlation_outcome(CorrelationKind kind, const std::string& v1_name, const std::string& v2_name,
                                    const std::vector<std::string>& cov_names, const stats::CorrelationTest& test);

}  // namespace tvx::detail
