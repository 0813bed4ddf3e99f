// Placeholder until the k-group tests land: every function reports that it is not built.
#include "analysis/tests_k_group.h"

namespace tvx {
namespace {
// The length is a parameter because each of the four analyses has a constant of its own; passing
// another analysis's constant would size the failed outcome for the wrong layout.
AnalysisOutcome not_built(std::size_t n) { return AnalysisOutcome::failure(n, "not built yet"); }
}  // namespace
AnalysisOutcome anova_analysis(const Column&, const std::string&, const Column&, const std::string&) { return not_built(ANOVA_OUTCOME_LENGTH); }
AnalysisOutcome kruskal_wallis_analysis_with_pairwise(const Column&, const std::string&, const Column&, const std::string&) { return not_built(KRUSKAL_WALLIS_OUTCOME_LENGTH); }
// The subject column and its name may be null here, since neither pointer is dereferenced.
AnalysisOutcome repeated_measures_anova(const Column&, const std::string&, const Column&, const std::string&, const Column*, const std::string*) { return not_built(REPEATED_ANOVA_OUTCOME_LENGTH); }
AnalysisOutcome friedman_test_analysis(const Column&, const std::string&, const Column&, const std::string&, const Column*, const std::string*) { return not_built(FRIEDMAN_OUTCOME_LENGTH); }
}  // namespace tvx
