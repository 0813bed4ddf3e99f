// Placeholder until the correlation tests land: every function reports that it is not built.
#include "analysis/tests_correlation.h"

namespace tvx {
namespace {
// Builds the one failure that all four functions below return. It takes no length because they
// share CORRELATION_OUTCOME_LENGTH, so the failed outcome is sized the same whichever was called.
AnalysisOutcome not_built() { return AnalysisOutcome::failure(CORRELATION_OUTCOME_LENGTH, "not built yet"); }
}  // namespace
// The parameters are unnamed because none is read: empty or mismatched columns give the same
// failure.
AnalysisOutcome pearson_correlation(const Column&, const std::string&, const Column&, const std::string&) { return not_built(); }
AnalysisOutcome spearman_correlation(const Column&, const std::string&, const Column&, const std::string&) { return not_built(); }
AnalysisOutcome pearson_partial_correlation(const Column&, const std::string&, const Column&, const std::string&, const std::vector<const Column*>&, const std::vector<std::string>&) { return not_built(); }
AnalysisOutcome spearman_partial_correlation(const Column&, const std::string&, const Column&, const std::string&, const std::vector<const Column*>&, const std::vector<std::string>&) { return not_built(); }
}  // namespace tvx
