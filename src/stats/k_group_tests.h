#pragma once
// Omnibus tests of k groups or conditions and their rank-based pairwise follow-up:
// one-way ANOVA, Levene's test centred on the median (Brown-Forsythe), the repeated-measures
// ANOVA of a complete subject x condition table (its sphericity is tested in sphericity.h), Friedman's and
// Kruskal-Wallis' rank tests (tie-corrected, as R's friedman.test and kruskal.test) and Dunn's
// z test of every pair.
//
// Samples hold no NaN (callers drop missing values first). An undefined result (no variation,
// too few values) is not an error: the statistic and p come back as NaN and callers report it.
#include <cstddef>
#include <vector>

#include "stats/ranks.h"

namespace tvx::stats {

using Samples = std::vector<std::vector<double>>;

// The one-way ANOVA table. Sums of squares are accumulated in long double around a data value
// of each group, so data with many leading constant digits keep their accuracy.
struct OneWayAnova {
  double ss_between = 0, ss_within = 0;
  double df_between = 0, df_within = 0;
  double ms_between = 0, ms_within = 0;
  double f = 0, p = 0;
  double r_squared = 0;    // ss_between / (ss_between + ss_within)
  double residual_sd = 0;  // sqrt(ms_within)
  std::size_t n = 0;       // all values
};
// NaN F and p with fewer than 2 groups or no residual df.
OneWayAnova one_way_anova(const Samples& groups);

struct FTestResult {
  double statistic = 0, df1 = 0, df2 = 0, p = 0;
};
// Levene's test on the absolute deviations from each group's median (car::leveneTest with
// center = median).
FTestResult levene_median(const Samples& groups);
// The variances count as equal unless Levene's test rejects at 0.05: a p of exactly 0.05 is
// equal, and an undefined p (no spread in any group) is not.
inline bool variances_equal(double levene_p) { return levene_p >= 0.05; }

// Repeated-measures ANOVA on table[subject][condition] (every row the same length k >= 2).
// The condition's F on (k - 1, (k - 1)(n - 1)) df against the subject x condition residual.
struct RepeatedAnova {
  double ss_condition = 0, ss_subject = 0, ss_error = 0;
  double df_num = 0, df_den = 0;
  double ms_condition = 0, ms_error = 0;
  double f = 0, p = 0;
  std::size_t subjects = 0, conditions = 0;
};
RepeatedAnova repeated_measures_anova(const std::vector<std::vector<double>>& table);

struct ChiSquareTest {
  double statistic = 0, df = 0, p = 0;
};
// Kruskal-Wallis H with the tie correction; df k - 1. NaN when every value is tied.
ChiSquareTest kruskal_wallis(const Samples& groups);
// The same with the ranks of the values pooled group after group given (ranked_sample of them; a
// caller that knows them without a sort).
ChiSquareTest kruskal_wallis(const Samples& groups, const RankedSample& pooled);
// Friedman's chi-squared over table[block][condition], ranks within each block with average
// ties and the tie correction of R's friedman.test; df k - 1.
ChiSquareTest friedman(const std::vector<std::vector<double>>& table);

// Dunn's test of every pair of groups: z from the mean ranks over all groups with the tie
// correction, two-sided normal p, and the Bonferroni adjustment over the k (k - 1) / 2 pairs.
// Matrices are k x k and symmetric; the diagonal holds z 0 and p 1.
struct DunnTest {
  std::vector<std::vector<double>> z;
  std::vector<std::vector<double>> p;           // unadjusted
  std::vector<std::vector<double>> p_adjusted;  // Bonferroni
};
DunnTest dunn_test(const Samples& groups);
DunnTest dunn_test(const Samples& groups, const RankedSample& pooled);

}  // namespace tvx::stats
