#pragma once
// Two-sample and paired location tests on plain samples (no NaN: callers drop missing values):
// Welch's t test, the paired t test, the Mann-Whitney U test and the Wilcoxon signed-rank test,
// all two-sided, with R's conventions (see docs/en/methods.md). An undefined result (too few
// values, data without spread) comes back with `defined` false and NaN fields, never as an
// exception.
#include <span>

#include "stats/ranks.h"

namespace tvx::stats {

struct TTestResult {
  bool defined = false;
  double t = 0.0;
  double df = 0.0;
  double p = 0.0;
  double estimate = 0.0;  // mean a - mean b (two-sample) or mean of a - b (paired)
  double se = 0.0;        // standard error of the estimate
};

// Welch's two-sample t test of a against b: t = (mean a - mean b) / sqrt(s_a^2/n_a + s_b^2/n_b)
// on the Welch-Satterthwaite df. Needs two values per sample. When both samples have no spread
// (deviations about their means at rounding level of the values' size about their centre, so
// that a large common part of the values plays no role) the result is defined only when the
// means differ beyond rounding: t is then +/-infinity and p = 0.
TTestResult welch_t_test(std::span<const double> a, std::span<const double> b);

// Paired t test of before against after: the one-sample t test of before - after, df = n - 1
// (so t has the sign of before - after). Needs two pairs of equal count. Differences without
// spread are handled as in welch_t_test.
TTestResult paired_t_test(std::span<const double> before, std::span<const double> after);

struct RankTestResult {
  bool defined = false;
  double statistic = 0.0;  // Mann-Whitney: W = U of the first sample; signed-rank: V
  double p = 0.0;
  bool exact = false;  // p from the exact null distribution, else the normal approximation
  double z = 0.0;      // the continuity-corrected z of the approximation (NaN when exact)
  double n = 0.0;      // signed-rank: number of non-zero differences; Mann-Whitney: n_a + n_b
};

// Mann-Whitney U test of a against b. W = sum of the ranks of a in the pooled sample minus
// n_a (n_a + 1) / 2, the number of pairs with a_i > b_j (ties counting 1/2). Exact p when both
// samples have fewer than 50 values and there are no ties; otherwise the normal approximation
// with the tie-corrected variance and a continuity correction of 1/2. Undefined for an empty
// sample or when every value is tied (no variance).
RankTestResult mann_whitney_u(std::span<const double> a, std::span<const double> b);
// The same with the ranks of a's values followed by b's given (ranked_sample of them).
RankTestResult mann_whitney_u(std::span<const double> a, std::span<const double> b, const RankedSample& pooled);

// Wilcoxon signed-rank test of the differences x - y (equal sizes). Zero differences are
// dropped; V = sum of the ranks of |d| over the positive differences. Exact p when fewer than 50
// non-zero differences remain and there are neither ties nor zeros; otherwise the normal
// approximation with tie correction and a continuity correction of 1/2. Undefined when no
// non-zero difference remains or the sizes differ.
RankTestResult wilcoxon_signed_rank(std::span<const double> x, std::span<const double> y);

// Below this many values (in each sample, or of non-zero differences) the rank tests use their
// exact null distributions when there are no ties.
inline constexpr double EXACT_RANK_TEST_LIMIT = 50;

}  // namespace tvx::stats
