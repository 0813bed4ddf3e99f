#pragma once
// The all-pairs and many-to-one procedures that follow an omnibus test of k groups or of k
// conditions of a complete block design: Scheffé, Tamhane's T2, Games-Howell, Dunnett, the
// Nemenyi, Dwass-Steel-Critchlow-Fligner and Conover-Iman rank tests, and the Nemenyi, Conover,
// Siegel and Miller tests of a Friedman design. The formulas are written out in docs/en/methods.md.
//
// Samples hold no NaN. Matrices are k x k and symmetric with p 1 on the diagonal; a p that the data
// leave undefined (no spread, a group of one value where a variance is needed) is NaN. "Own" p-values
// are adjusted by the procedure itself, never raw.
#include <cstddef>
#include <vector>

#include "stats/k_group_tests.h"

namespace tvx::stats {

using PMatrix = std::vector<std::vector<double>>;

// Scheffé: p = P(F(k - 1, N - k) > d^2 / ((k - 1) MSE (1/ni + 1/nj))) on the pooled within-group
// mean square of all groups.
PMatrix scheffe_test(const Samples& groups);

// Tamhane's T2: Welch's t test of every pair, Šidák-adjusted over m = k(k - 1)/2 pairs.
PMatrix tamhane_t2(const Samples& groups);

// Games-Howell, one entry per pair (i, j), i < j: d = mean i - mean j, the Welch standard error
// sqrt(si^2/ni + sj^2/nj) and df, p = P(Q(k, df) > sqrt(2) |d| / se).
struct GamesHowellPair {
  std::size_t first = 0, second = 0;
  double diff = 0, se = 0, df = 0, p = 0;
};
std::vector<GamesHowellPair> games_howell(const Samples& groups);

// Nemenyi: P(Q(k, inf) > sqrt(2) |z|) with Dunn's tie-corrected z.
PMatrix nemenyi_test(const Samples& groups);

// Dwass-Steel-Critchlow-Fligner: ranks within each pair, W = sqrt(2) (U - ni nj / 2) /
// sqrt(ni nj ((s^3 - s) - sum(t^3 - t)) / (12 s (s - 1))), s = ni + nj, p = P(Q(k, inf) > |W|).
PMatrix dscf_test(const Samples& groups);

// Conover-Iman: unadjusted two-sided p of t(N - k) with the tie-corrected Kruskal-Wallis H:
// t = |Ri - Rj| / sqrt(S^2 (N - 1 - H) / (N - k) (1/ni + 1/nj)), S^2 the variance of all ranks.
PMatrix conover_iman(const Samples& groups);

// The rank tests of a complete block design table[block][condition] (k >= 2 conditions, n >= 2
// blocks), ranks within each block with average ties.
enum class FriedmanPosthoc {
  Nemenyi,  // P(Q(k, inf) > sqrt(2) z), z = |mean rank i - mean rank j| / sqrt(k (k + 1) / (6 n))
  Conover,  // P(Q(k, (n - 1)(k - 1)) > sqrt(2) t), t on the rank-sum residual variance
  Siegel,   // two-sided normal p of z, Holm over the pairs
  Miller,   // P(chi-squared(k - 1) > z^2)
};
PMatrix friedman_posthoc(const std::vector<std::vector<double>>& table, FriedmanPosthoc method);

// Dunnett's many-to-one comparisons on the pooled within-group variance (all groups in the mean
// square and its df). One entry per compared group, in the order given.
struct DunnettComparison {
  std::size_t group = 0;  // index into the samples
  double diff = 0;        // mean of the group minus the control's mean
  double se = 0, t = 0, p = 0;
  double lower = 0, upper = 0;  // simultaneous interval at `confidence`
};
struct DunnettResult {
  std::vector<DunnettComparison> comparisons;
  double df = 0, mse = 0;
  double critical = 0;  // the two-sided simultaneous critical value
};
// Throws StatsInputError when the control or a compared group is out of range or empty, or
// no within-group degrees of freedom remain.
DunnettResult dunnett_test(const Samples& groups, std::size_t control, const std::vector<std::size_t>& compared,
                           double confidence = 0.95);

// P(max_i |T_i| > t) for T_i = X_i / S, X standard normal with correlations lambda_i lambda_j and
// S = sqrt(chi-squared(df) / df) (df = infinity: S = 1), by the two-dimensional integral over
// w ~ N(0, 1) and S of the upper tail itself, so small p keep their digits.
double dunnett_sf(double t, const std::vector<double>& lambda, double df);
// The t with dunnett_sf(t) = alpha.
double dunnett_critical(double alpha, const std::vector<double>& lambda, double df);

}  // namespace tvx::stats
