/*
 * Ranks the outcome, fits the two factors and their interaction to the ranks through the shared
 * type II ANOVA, and rescales each sum of squares into a chi-squared statistic.
 */
#include "stats/scheirer_ray_hare.h"

#include <stdexcept>

#include "stats/descriptives.h"
#include "stats/detail/checks.h"
#include "stats/distributions.h"
#include "stats/least_squares.h"
#include "stats/ranks.h"

namespace tvx::stats {

ScheirerRayHareResult scheirer_ray_hare(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                        const std::vector<double>& y) {
  detail::require_same_length("scheirer_ray_hare", "y", y.size(), "a", a.size());
  detail::require_same_length("scheirer_ray_hare", "y", y.size(), "b", b.size());
  ScheirerRayHareResult r;
  r.n = y.size();
  r.ranks = average_ranks(y);
  const double mean_rank = mean(r.ranks);
  for (double x : r.ranks) r.ss_total += (x - mean_rank) * (x - mean_rank);
  std::vector<Predictor> preds(2);
  preds[0].name = "a";
  preds[0].factor = factor_of(a);
  preds[1].name = "b";
  preds[1].factor = factor_of(b);
  // This order fixes the meaning of effects[0] to effects[2], since the table rows are copied by
  // index.
  const std::vector<Term> terms{{{0}}, {{1}}, {{0, 1}}};
  const std::vector<AnovaRow> table = type2_anova(build_design(preds, terms), terms, r.ranks);
  for (std::size_t e = 0; e < 3; ++e) {
    const double ss = table[e].ss, df = table[e].df;
    // Ranks 1 to 4 have ss_total 5, so an effect with ss 4 gets h = 4 / 5 * 3 = 2.4.
    const double h = ss / r.ss_total * static_cast<double>(r.n - 1);
    r.effects[e] = {ss, df, h, df > 0 ? chisq_sf(h, df) : 1.0};
  }
  return r;
}

}  // namespace tvx::stats
