#pragma once
// The one-way and the repeated-measures analysis of variance with what their results report
// beside the F test: Levene's test and Cohen's f, and the comparisons of every pair of groups (or
// conditions) that follow a significant F test. Engine code: groups are positions in the caller's
// lists, labels and texts are the caller's.
#include <cstddef>
#include <vector>

#include "stats/k_group_tests.h"
#include "stats/sphericity.h"

namespace tvx::stats {

// One compared pair: `first` minus `second`, as positions in the caller's groups (or the columns
// of a subject table), with the interval and the adjusted p of the pair's test.
struct PairwiseMeanRow {
  std::size_t first = 0, second = 0;
  std::size_t n = 0;  // complete pairs of a paired comparison; 0 for independent groups
  double difference = 0.0, se = 0.0, lower = 0.0, upper = 0.0;
  double p = 0.0;  // adjusted over the pairs kept
};

struct OneWayAnovaStudy {
  OneWayAnova anova;
  FTestResult levene;            // centred on the median; not computed when the F test has no p
  bool equal_variances = false;  // Levene's p at or above 0.05
  double cohens_f = 0.0;
  // After an F test with p < alpha: Welch's test of every pair of groups of at least 2 values
  // (pairs whose p is undefined are left out), in the order of `pair_order`, adjusted by
  // Bonferroni under equal variances, else by Šidák, with Welch intervals at the confidence
  // 1 − alpha / pairs. Empty otherwise.
  std::vector<PairwiseMeanRow> pairs;
};

// `pair_order` lists the positions of `groups` in the order pairs are formed (i before j).
OneWayAnovaStudy one_way_anova_study(const Samples& groups, const std::vector<std::size_t>& pair_order,
                                     double alpha = 0.05);

struct RepeatedAnovaStudy {
  RepeatedAnova anova;
  // Mauchly's test and the corrections of three or more conditions.
  Sphericity sphericity;
  // Mauchly's test rejects sphericity at alpha, so the Greenhouse-Geisser corrected test stands
  // for the F test.
  bool corrected = false;
  // The p of the test that stands: Greenhouse-Geisser's when `corrected`, else the F test's.
  double p = NaN;
  // Cohen's f from the F statistic, sqrt(F · df_num / df_den) clamped; 0 without error df.
  double cohens_f = 0.0;
  // After a test (the one that stands) with p < alpha: the paired t test of every pair of columns
  // (first minus second, as the rows are labelled) over the subjects with both values, pairs of fewer
  // than 2 subjects or an undefined p left out, adjusted by Holm, with t intervals at alpha / pairs on
  // n − 1 df. Empty otherwise.
  std::vector<PairwiseMeanRow> pairs;
};

// `table` holds one row per subject and one column per condition. Throws StatsInputError for
// fewer than 2 subjects, and what repeated_measures_anova throws.
RepeatedAnovaStudy repeated_anova_study(const std::vector<std::vector<double>>& table, double alpha = 0.05);

}  // namespace tvx::stats
