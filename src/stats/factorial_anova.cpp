/*
 * Treats each non-empty subset of the factors as a term, builds one design from all of them and
 * passes that design to both type2_anova and least_squares, so the table and the fit describe the
 * same model. Lengths and layout size are checked before the design is built.
 */
#include "stats/factorial_anova.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "stats/detail/checks.h"

namespace tvx::stats {

FactorialAnova factorial_anova(const std::vector<std::vector<std::string>>& factors,
                               const std::vector<std::string>& names, const std::vector<double>& y) {
  const std::size_t k = factors.size();
  detail::require_same_length("factorial_anova", "factors", k, "names", names.size());
  for (std::size_t j = 0; j < k; ++j)
    detail::require_same_length("factorial_anova", "y", y.size(), "factor '" + names[j] + "'", factors[j].size());
  FactorialAnova out;
  std::vector<Predictor> preds(k);
  double cells_in_layout = 1;
  for (std::size_t i = 0; i < k; ++i) {
    preds[i].name = names[i];
    preds[i].factor = factor_of(factors[i]);
    out.factors.push_back(*preds[i].factor);
    cells_in_layout *= static_cast<double>(preds[i].factor->levels.size());
  }
  // As many design columns as there are cells of the full layout, and 2^k - 1 terms.
  const double term_count = std::ldexp(1.0, static_cast<int>(std::min<std::size_t>(k, 60))) - 1;
  // Both sizes are doubles, so a huge product cannot wrap round and pass. Factors of 3 and 4
  // levels give 12 cells, and three factors give 7 terms.
  if (cells_in_layout > static_cast<double>(kMaxDesignColumns) || term_count > static_cast<double>(kMaxDesignColumns))
    throw StatsInputError("The model would need more than " + std::to_string(kMaxDesignColumns) +
                          " columns; use fewer factors or factors with fewer levels.");
  for (std::size_t order = 1; order <= k; ++order) {
    std::vector<bool> pick(k, false);
    // prev_permutation visits every choice only from the largest arrangement, hence the leading
    // trues. With k = 3 and order 2 it runs 110, 101, 011: a:b, a:c, b:c.
    std::fill(pick.begin(), pick.begin() + static_cast<std::ptrdiff_t>(order), true);
    do {
      Term t;
      for (std::size_t i = 0; i < k; ++i)
        if (pick[i]) t.predictors.push_back(i);
      out.terms.push_back(std::move(t));
    } while (std::prev_permutation(pick.begin(), pick.end()));
  }
  const Design design = build_design(preds, out.terms);
  out.table = type2_anova(design, out.terms, y);
  out.fit = least_squares(design, y);
  return out;
}

}  // namespace tvx::stats
