#include "stats/tukey_hsd.h"

#include <cmath>
#include <stdexcept>

#include "stats/descriptives.h"
#include "stats/tukey.h"

namespace tvx::stats {

TukeyHsd tukey_hsd(const Samples& groups, double family_level) {
  const std::size_t k = groups.size();
  if (k < 2) throw std::invalid_argument("Tukey's HSD needs at least two groups.");
  for (const auto& g : groups)
    if (g.empty()) throw std::invalid_argument("Tukey's HSD needs at least one value in every group.");
  const OneWayAnova table = one_way_anova(groups);
  if (!(table.df_within > 0)) throw std::invalid_argument("Tukey's HSD needs more values than groups.");

  TukeyHsd out;
  out.df = table.df_within;
  out.mse = table.ms_within;
  std::vector<double> means(k);
  for (std::size_t i = 0; i < k; ++i) means[i] = mean(groups[i]);
  const double kk = static_cast<double>(k);
  const double q_crit = qtukey(family_level, kk, out.df);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      TukeyPair pair;
      pair.first = i;
      pair.second = j;
      pair.diff = means[j] - means[i];
      const double se = std::sqrt(
          out.mse / 2.0 * (1.0 / static_cast<double>(groups[i].size()) + 1.0 / static_cast<double>(groups[j].size())));
      pair.lower = pair.diff - q_crit * se;
      pair.upper = pair.diff + q_crit * se;
      // No spread within any group: a difference is certain, no difference is undefined.
      pair.p = se > 0 ? ptukey_sf(std::fabs(pair.diff) / se, kk, out.df) : (pair.diff == 0 ? std::nan("") : 0.0);
      out.pairs.push_back(pair);
    }
  return out;
}

}  // namespace tvx::stats
