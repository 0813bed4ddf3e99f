#pragma once
// Pearson's chi-squared test of independence on an r x c table of counts.
#include <vector>

namespace tvx::stats {

struct ChiSquaredResult {
  // The test statistic; with Yates' continuity correction when it was applied.
  double statistic = 0.0;
  // The statistic without any continuity correction (what Cohen's w is computed from).
  double statistic_uncorrected = 0.0;
  double df = 0.0;                            // (r - 1)(c - 1)
  double p = 0.0;                             // upper tail of chi-squared(df); NaN when undefined
  bool yates = false;                         // Yates' correction was applied (2 x 2 tables only)
  double total = 0.0;                         // N, the sum of all counts
  std::vector<std::vector<double>> expected;  // row total * column total / N
};

// The test on observed[r][c] (every row of the same length). With `correct`, a 2 x 2 table gets
// Yates' correction as R's chisq.test applies it: each |O - E| is reduced by min(0.5, |O - E|).
// Undefined cases (no cells, N = 0, an expected count of 0, a table with one row or one column
// and so df = 0) give p = NaN; the statistic is then NaN where it cannot be formed. Negative or
// non-finite counts give NaN throughout.
ChiSquaredResult chi_squared_independence(const std::vector<std::vector<double>>& observed, bool correct = true);

}  // namespace tvx::stats
