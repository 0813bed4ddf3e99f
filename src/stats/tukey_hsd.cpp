/*
 * Compares every pair of group means, giving each pair a difference, a simultaneous interval and
 * an adjusted p. tukey_hsd and two_way_tukey_hsd prepare the means, counts, error mean square and
 * its degrees of freedom, from a one-way layout or a fitted two-factor model; tukey_hsd_of_means
 * does the comparing. Pairs carry indices into the means, so the order of groups or levels has to
 * survive the whole path.
 */
#include "stats/tukey_hsd.h"

#include <cmath>
#include <stdexcept>

#include "stats/descriptives.h"
#include "stats/detail/checks.h"
#include "stats/least_squares.h"
#include "stats/tukey.h"

namespace tvx::stats {

TukeyHsd tukey_hsd(const Samples& groups, double family_level) {
  const std::size_t k = groups.size();
  if (k < 2) throw StatsInputError("Tukey's HSD needs at least two groups.");
  for (const auto& g : groups)
    if (g.empty()) throw StatsInputError("Tukey's HSD needs at least one value in every group.");
  const OneWayAnova table = one_way_anova(groups);
  // Negated so that a NaN fails as well as zero or less.
  if (!(table.df_within > 0)) throw StatsInputError("Tukey's HSD needs more values than groups.");
  std::vector<double> means(k), counts(k);
  for (std::size_t i = 0; i < k; ++i) {
    means[i] = mean(groups[i]);
    counts[i] = static_cast<double>(groups[i].size());
  }
  return tukey_hsd_of_means(means, counts, table.ms_within, table.df_within, family_level);
}

TukeyHsd tukey_hsd_of_means(const std::vector<double>& means, const std::vector<double>& counts, double mse, double df,
                            double family_level) {
  const std::size_t k = means.size();
  if (k < 2 || counts.size() != k) throw StatsInputError("Tukey's HSD needs at least two groups.");
  for (double n : counts)
    if (!(n >= 1)) throw StatsInputError("Tukey's HSD needs at least one value in every group.");
  if (!(df > 0)) throw StatsInputError("Tukey's HSD needs more values than groups.");
  TukeyHsd out;
  out.df = df;
  out.mse = mse;
  const double kk = static_cast<double>(k);
  // One critical value serves all pairs, since it depends on the family level, the number of means
  // and df alone; unequal counts enter through se.
  const double q_crit = qtukey(family_level, kk, out.df);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      TukeyPair pair;
      pair.first = i;
      pair.second = j;
      pair.diff = means[j] - means[i];
      // Half the mean square, because the studentized range is scaled by the error of one mean,
      // not of a difference. With mse 4 and counts 2 and 4 this is sqrt(4 / 2 * (0.5 + 0.25)) =
      // 1.22; with equal counts n it reduces to sqrt(mse / n).
      const double se = std::sqrt(out.mse / 2.0 * (1.0 / counts[i] + 1.0 / counts[j]));
      pair.lower = pair.diff - q_crit * se;
      pair.upper = pair.diff + q_crit * se;
      // No spread within any group: a difference is certain, no difference is undefined.
      pair.p = se > 0 ? ptukey_sf(std::fabs(pair.diff) / se, kk, out.df) : (pair.diff == 0 ? std::nan("") : 0.0);
      out.pairs.push_back(pair);
    }
  return out;
}

TukeyHsd two_way_tukey_hsd(const std::vector<std::string>& a, const std::vector<std::string>& b,
                           const std::vector<double>& y, bool second, std::vector<std::string>& levels,
                           double family_level) {
  detail::require_same_length("two_way_tukey_hsd", "y", y.size(), "a", a.size());
  detail::require_same_length("two_way_tukey_hsd", "y", y.size(), "b", b.size());
  const Factor fa = factor_of(a), fb = factor_of(b);
  const std::vector<Predictor> predictors{{"A", {}, fa}, {"B", {}, fb}};
  // The error term comes from the model with interaction, whichever factor is compared. A df_resid
  // of 0 is rejected later, in tukey_hsd_of_means.
  const LeastSquaresFit full = least_squares(build_design(predictors, {{{0}}, {{1}}, {{0, 1}}}), y);
  const double mse = full.rss / full.df_resid;

  // The fit of A alone is its level means; B's table averages, within each of its levels, the
  // grand mean plus what B adds to that fit.
  const auto level_means = [&](const Factor& f, const std::vector<double>& v, std::vector<double>& counts) {
    std::vector<double> sums(f.levels.size(), 0.0);
    counts.assign(f.levels.size(), 0.0);
    for (std::size_t i = 0; i < v.size(); ++i) {
      sums[f.codes[i]] += v[i];
      counts[f.codes[i]] += 1;
    }
    for (std::size_t l = 0; l < sums.size(); ++l) sums[l] /= counts[l];
    return sums;
  };
  std::vector<double> counts;
  std::vector<double> means = level_means(fa, y, counts);
  if (second) {
    const LeastSquaresFit additive = least_squares(build_design(predictors, {{{0}}, {{1}}}), y);
    const double grand = mean(y);
    std::vector<double> added(y.size());
    // Here means still holds A's level means, so this loop must run before B's replace them. With
    // a grand mean of 10, a fitted value of 13 and an A mean of 11, the row gets 12.
    for (std::size_t i = 0; i < y.size(); ++i) added[i] = grand + additive.fitted[i] - means[fa.codes[i]];
    means = level_means(fb, added, counts);
  }
  levels = second ? fb.levels : fa.levels;
  return tukey_hsd_of_means(means, counts, mse, full.df_resid, family_level);
}

}  // namespace tvx::stats
