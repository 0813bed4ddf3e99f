// Placeholder until the two-sample tests land: every function reports that it is not built.
#include "analysis/tests_two_sample.h"

namespace tvx {
namespace {
// Each caller passes the length constant of its own analysis, so that the failure has that
// analysis's size; the message is the same for all five.
AnalysisOutcome not_built(std::size_t n) { return AnalysisOutcome::failure(n, "not built yet"); }
}  // namespace
AnalysisOutcome chi_squared_analysis(const Column&, const std::string&, const Column&, const std::string&) { return not_built(CHI_SQUARED_OUTCOME_LENGTH); }
AnalysisOutcome t_test_analysis_with_ci(const Column&, const std::string&, const Column&, const std::string&) { return not_built(T_TEST_OUTCOME_LENGTH); }
AnalysisOutcome mann_whitney_analysis(const Column&, const std::string&, const Column&, const std::string&) { return not_built(MANN_WHITNEY_OUTCOME_LENGTH); }
// Neither the correction option nor the subject pointers are looked at, so null pointers are
// accepted and a requested correction changes nothing in the returned failure.
AnalysisOutcome paired_t_test_analysis_with_ci(const Column&, const std::string&, const Column&, const std::string&, const Value&, const Column*, const std::string*) { return not_built(PAIRED_T_TEST_OUTCOME_LENGTH); }
AnalysisOutcome wilcoxon_analysis(const Column&, const std::string&, const Column&, const std::string&, const Value&, const Column*, const std::string*) { return not_built(WILCOXON_OUTCOME_LENGTH); }
}  // namespace tvx
