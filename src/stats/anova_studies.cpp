/*
 * Runs an analysis of variance and, only when its p is below alpha, the pairwise comparisons that
 * follow it, for independent groups and for tables of subjects by conditions. Both studies first
 * collect the usable pairs, with their raw p values in a parallel list. A second loop then fills
 * in adjusted p values and intervals, because both depend on how many pairs were kept. Early
 * returns leave later fields at their defaults, so an empty pair list can mean a test that was not
 * significant or one without usable pairs.
 */
#include "stats/anova_studies.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/nan.h"
#include "stats/descriptives.h"
#include "stats/distributions.h"
#include "stats/effect_size.h"
#include "stats/errors.h"
#include "stats/intervals.h"
#include "stats/p_adjust.h"
#include "stats/two_sample_tests.h"

namespace tvx::stats {

namespace {

// The p of a location test, NaN when the test is undefined for the data.
template <class R>
double defined_p(const R& r) {
  return r.defined ? r.p : NaN;
}

}  // namespace

OneWayAnovaStudy one_way_anova_study(const Samples& groups, const std::vector<std::size_t>& pair_order, double alpha) {
  OneWayAnovaStudy s;
  s.anova = one_way_anova(groups);
  if (std::isnan(s.anova.p)) return s;
  s.levene = levene_median(groups);
  s.equal_variances = variances_equal(s.levene.p);
  s.cohens_f = cohens_f_from_f_stat(s.anova.f, static_cast<double>(groups.size()), static_cast<double>(s.anova.n));
  if (!(s.anova.p < alpha)) return s;

  std::vector<double> raw;
  for (std::size_t a = 0; a < pair_order.size(); ++a)
    for (std::size_t b = a + 1; b < pair_order.size(); ++b) {
      const auto& x = groups[pair_order[a]];
      const auto& y = groups[pair_order[b]];
      // Welch's test needs a variance from each group, which a single value cannot give.
      if (x.size() < 2 || y.size() < 2) continue;
      const double p = defined_p(welch_t_test(x, y));
      if (std::isnan(p)) continue;
      PairwiseMeanRow row;
      row.first = pair_order[a];
      row.second = pair_order[b];
      row.difference = mean(x) - mean(y);
      // The row and its raw p must be pushed together: adjusted[i] is later matched to pairs[i] by
      // position alone.
      s.pairs.push_back(row);
      raw.push_back(p);
    }
  if (s.pairs.empty()) return s;
  const auto adjusted = p_adjust(raw, s.equal_variances ? PAdjustMethod::Bonferroni : PAdjustMethod::Sidak);
  // The interval splits alpha evenly under either adjustment: three kept pairs at alpha 0.05 give
  // a confidence of 0.98333. Skipped pairs do not count towards the divisor.
  const double confidence = 1.0 - alpha / static_cast<double>(s.pairs.size());
  for (std::size_t i = 0; i < s.pairs.size(); ++i) {
    PairwiseMeanRow& row = s.pairs[i];
    const DiffInterval ci = diff_ci(groups[row.first], groups[row.second], confidence);
    row.se = ci.se;
    row.lower = ci.lower;
    row.upper = ci.upper;
    row.p = adjusted[i];
  }
  return s;
}

RepeatedAnovaStudy repeated_anova_study(const std::vector<std::vector<double>>& table, double alpha) {
  if (table.size() < 2)
    throw StatsInputError("at least 2 subjects with a value in every condition are needed, found " +
                          std::to_string(table.size()) + ".");
  RepeatedAnovaStudy s;
  s.anova = repeated_measures_anova(table);
  const RepeatedAnova& rm = s.anova;
  // Takes the finished F test as input, so the analysis of variance has to run first.
  s.sphericity = sphericity(table, rm);
  s.corrected = s.sphericity.rejected(alpha);
  s.p = s.corrected ? s.sphericity.greenhouse_geisser.p : rm.p;
  // F * df_num / df_den is the ratio of effect to error sum of squares: F = 4 on 2 and 18 df gives
  // sqrt(8 / 18) = 0.667. Without error df the result is NaN.
  s.cohens_f = rm.df_den > 0 ? clamp_effect_size(std::sqrt(rm.f * rm.df_num / rm.df_den))
                             : std::numeric_limits<double>::quiet_NaN();
  // The negated comparison also stops on a NaN p, which a plain p >= alpha would let through.
  if (!(s.p < alpha)) return s;

  const std::size_t columns = table.empty() ? 0 : table.front().size();
  std::vector<double> raw;
  for (std::size_t i = 0; i < columns; ++i)
    for (std::size_t j = i + 1; j < columns; ++j) {
      // A subject lacking one of the two values is left out of this pair only, so n, and with it
      // the df of the interval, can differ between pairs.
      std::vector<double> first, second, d;
      for (const auto& row : table)
        if (!std::isnan(row[i]) && !std::isnan(row[j])) {
          first.push_back(row[i]);
          second.push_back(row[j]);
          d.push_back(row[i] - row[j]);
        }
      if (d.size() < 2) continue;
      const double p = defined_p(paired_t_test(first, second));
      if (std::isnan(p)) continue;
      PairwiseMeanRow r;
      r.first = i;
      r.second = j;
      r.n = d.size();
      r.difference = mean(d);
      // The standard error of the mean difference: differences 1, 2, 3 have mean 2 and SD 1, so it
      // is 1 / sqrt(3) = 0.577.
      r.se = standard_deviation(d) / std::sqrt(static_cast<double>(d.size()));
      s.pairs.push_back(r);
      raw.push_back(p);
    }
  if (s.pairs.empty()) return s;
  const auto adjusted = p_adjust(raw, PAdjustMethod::Holm);
  // Intervals use alpha / m for every pair while Holm's adjustment relaxes step by step, so an
  // interval can include 0 although its adjusted p is below alpha.
  const double m = static_cast<double>(s.pairs.size());
  for (std::size_t k = 0; k < s.pairs.size(); ++k) {
    PairwiseMeanRow& r = s.pairs[k];
    // Bounds from the unrounded difference and standard error: rounding first blanks them on data
    // of a small scale.
    const double factor = t_quantile(1.0 - (alpha / m) / 2.0, static_cast<double>(r.n) - 1.0);
    r.lower = r.difference - factor * r.se;
    r.upper = r.difference + factor * r.se;
    r.p = adjusted[k];
  }
  return s;
}

}  // namespace tvx::stats
