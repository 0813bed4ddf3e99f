// The four-criteria normality vote.
#include "stats/normality.h"

#include <algorithm>
#include <cmath>

#include "stats/descriptives.h"

namespace tvx::stats {

NormalityVote decide_normality(const ShapiroWilkResult& shapiro, const AndersonDarlingResult& anderson, double skew,
                               double kurt) {
  NormalityVote v;
  v.shapiro = shapiro;
  v.anderson = anderson;
  v.skewness = skew;
  v.kurtosis = kurt;
  // Comparisons with NaN are false, so a criterion that could not be computed votes no.
  v.shapiro_yes = shapiro.ok && shapiro.p > 0.05;
  // The comparison is strict, so a statistic equal to the critical value votes no.
  v.anderson_yes = anderson.ok && anderson.A2 < anderson.critical_5;
  v.skewness_yes = skew > -1.5 && skew < 1.5;
  v.kurtosis_yes = kurt > -1.5 && kurt < 1.5;
  v.yes_votes = int(v.shapiro_yes) + int(v.anderson_yes) + int(v.skewness_yes) + int(v.kurtosis_yes);
  // One dissenting or uncomputable criterion is tolerated: if Shapiro-Wilk cannot run, the other
  // three must all vote yes, and two failures rule out a normal verdict.
  v.normal = v.yes_votes >= 3;
  return v;
}

NormalityVote normality_vote_sorted(std::span<const double> sorted) {
  return decide_normality(shapiro_wilk_sorted(sorted), anderson_darling_sorted(sorted), skewness(sorted),
                          kurtosis(sorted));
}

NormalityVote normality_vote(std::vector<double> values) {
  // NaN has to go before the sort, since it breaks the strict weak ordering std::sort requires;
  // infinities stay in the sample.
  std::erase_if(values, [](double v) { return std::isnan(v); });
  std::sort(values.begin(), values.end());
  return normality_vote_sorted(values);
}

// Moving hands on the vector this function already owns, avoiding a second copy.
bool is_normally_distributed(std::vector<double> values) { return normality_vote(std::move(values)).normal; }

}  // namespace tvx::stats
