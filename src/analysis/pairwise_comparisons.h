#pragma once
// The pairwise tables of the factorial designs: Tukey's HSD or Dunn's test of one response
// across the levels of one factor, as one table.
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"

namespace tvx {

// `factor` and `response` are aligned row by row (no missing entries); levels are the distinct
// factor texts in byte order. `method` is "tukey" or "dunn", in any case.
//
// "tukey": one row per pair (level i, level j), i < j, with columns "Group1", "Group2",
// "Mean Diff." (mean of Group1 minus mean of Group2), "P-Value" (Tukey-adjusted), "Lower CI" and
// "Upper CI" (95 % simultaneous interval). A procedure that cannot run is logged and gives one
// row "-", "-" with its message under "Error".
// "dunn": every ordered pair of different levels (each pair twice), columns "Group1", "Group2",
// "P-Value" (Bonferroni-adjusted, unrounded); when the procedure fails, one row "-", "-" with
// "Failed." under "Result".
// Any other method throws std::invalid_argument.
Table run_pairwise_comparisons(const std::vector<std::string>& factor, const std::vector<double>& response,
                               std::string_view method = "tukey");

// The Tukey table of a main effect of a two-factor design (the first factor, or with `second`
// the second) on the fitted model y ~ A * B (stats::two_way_tukey_hsd: the model's error term and
// degrees of freedom, so it agrees with the model's ANOVA table), in the "tukey" form above; a
// table that cannot be computed is logged and holds the "Error" row.
Table two_way_tukey_table(const std::vector<std::string>& a, const std::vector<std::string>& b,
                          const std::vector<double>& response, bool second);

}  // namespace tvx
