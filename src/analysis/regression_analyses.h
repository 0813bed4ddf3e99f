#pragma once
// The regression analyses: simple linear and Theil-Sen regression of one outcome on one
// predictor, and the multiple linear, logistic and multinomial models of one outcome on a list
// of predictors of any type.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "core/column.h"

namespace tvx {

// success, result, report, sig_p (Significance of the slope's p)
inline constexpr std::size_t SIMPLE_LINEAR_REGRESSION_OUTCOME_LENGTH = 4;
// success, result, report, sig_p (Significance carrying Kendall's p, verdict from the interval)
inline constexpr std::size_t THEIL_SEN_OUTCOME_LENGTH = 4;
// success, result, report, verdict (bool: overall F test p < 0.05)
inline constexpr std::size_t MULTIPLE_LINEAR_REGRESSION_OUTCOME_LENGTH = 4;
// success, result, report, verdict (bool: likelihood-ratio p < 0.05), summary table
inline constexpr std::size_t MULTIPLE_LOGISTIC_REGRESSION_OUTCOME_LENGTH = 5;
inline constexpr std::size_t MULTIPLE_MULTINOMIAL_REGRESSION_OUTCOME_LENGTH = 5;
// The summary table of the logistic and multinomial models, after the verdict (OUTCOME_VERDICT).
inline constexpr std::size_t MULTIPLE_REGRESSION_SUMMARY_TABLE = 4;

// v1 is the predictor X, v2 the outcome Y; the two are paired by row label.
AnalysisOutcome simple_linear_regression(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                         const std::string& v2_name);
AnalysisOutcome theil_sen_regression(const Column& v1_data, const std::string& v1_name, const Column& v2_data,
                                     const std::string& v2_name);

// The outcome and the predictors (series and names of equal length, in the user's order) are
// aligned on their row labels; incomplete rows are left out.
AnalysisOutcome multiple_linear_regression(const Column& outcome_data, const std::string& outcome_name,
                                           const std::vector<const Column*>& predictor_series_list,
                                           const std::vector<std::string>& predictor_names);
AnalysisOutcome multiple_logistic_regression(const Column& outcome_data, const std::string& outcome_name,
                                             const std::vector<const Column*>& predictor_series_list,
                                             const std::vector<std::string>& predictor_names);
AnalysisOutcome multiple_multinomial_regression(const Column& outcome_data, const std::string& outcome_name,
                                                const std::vector<const Column*>& predictor_series_list,
                                                const std::vector<std::string>& predictor_names);

// The same models with the variables' types: `as_category[j]` makes predictor j a category
// (treatment coding, levels in ascending order of their numbers, the reference as for a text
// column) even when its column holds numbers, as it must for a variable typed categorical over
// codes (months 5 to 9, doses 0.5, 1 and 2), which a single slope would misfit. Predictors without
// the flag are typed by their values, as above; an empty list flags none.
AnalysisOutcome multiple_linear_regression_with_types(const Column& outcome_data, const std::string& outcome_name,
                                                      const std::vector<const Column*>& predictor_series_list,
                                                      const std::vector<std::string>& predictor_names,
                                                      const std::vector<bool>& as_category);
AnalysisOutcome multiple_logistic_regression_with_types(const Column& outcome_data, const std::string& outcome_name,
                                                        const std::vector<const Column*>& predictor_series_list,
                                                        const std::vector<std::string>& predictor_names,
                                                        const std::vector<bool>& as_category);
AnalysisOutcome multiple_multinomial_regression_with_types(const Column& outcome_data, const std::string& outcome_name,
                                                           const std::vector<const Column*>& predictor_series_list,
                                                           const std::vector<std::string>& predictor_names,
                                                           const std::vector<bool>& as_category);

// The names the model-formula language reserves ("C", "I", "Q", ...), matched whole and
// case-sensitively.
const std::vector<std::string_view>& formula_reserved_names();

// Placeholders for reserved names: names[0] is the outcome, then the predictors. A reserved
// name at position i becomes "__v{i}__". `inverse` maps each placeholder back, in column order.
// The models here key their columns by position, so the placeholders never reach a fit; the
// figure code that writes formula texts uses them.
struct FormulaAliases {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> inverse;
};
FormulaAliases alias_formula_conflicts(const std::vector<std::string>& names);
// The label with every placeholder of the map replaced by the name it stands for.
std::string restore_formula_names(const std::vector<std::pair<std::string, std::string>>& inverse, std::string label);

}  // namespace tvx
