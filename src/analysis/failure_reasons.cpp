/*
 * Maps the fixed English failure messages to translation keys and looks a message up among them
 * when it is to be shown.
 */
#include "analysis/failure_reasons.h"

#include "core/i18n.h"

namespace tvx {

const std::vector<FailureReason>& failure_reasons() {
  // Built once, on the first call; the views point to string literals, so they stay valid as long
  // as the program runs.
  static const std::vector<FailureReason> reasons{
      {"At least one group has insufficient sample size.", "msg_fail_small_group"},
      {"No p-value. Analysis could not be performed.", "msg_fail_no_p"},
      {"Contingency table could not be calculated", "msg_fail_no_table"},
      {"Need at least 2 groups.", "msg_fail_two_groups"},
      {"Need at least 2 groups with data.", "msg_fail_two_groups_data"},
      {"Too few data points to perform regression.", "msg_fail_few_points"},
      {"Outcome variable must be binary (two unique values).", "msg_fail_binary_outcome"},
      {"Model fitted, but no valid coefficient data available.", "msg_fail_no_coefficients"},
  };
  return reasons;
}

std::string failure_reason_text(std::string_view message) {
  // The match is exact, so a message reworded where it is raised must be changed in the table too,
  // or it is shown untranslated.
  for (const FailureReason& r : failure_reasons())
    if (r.message == message) return tr(r.key);
  return std::string(message);
}

}  // namespace tvx
