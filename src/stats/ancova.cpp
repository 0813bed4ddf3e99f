/*
 * Fits a linear model of one factor and one covariate twice: with the interaction, only to read
 * that term's p, and with main effects alone, whose design and fit are kept. Adjusted means and
 * pairwise differences are both linear contrasts of the kept fit, and level_columns finds the
 * coefficient that belongs to each level. ancova_contrasts relies on the factor, design, fit and
 * group label of the result staying as ancova left them.
 */
#include "stats/ancova.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "stats/detail/checks.h"
#include "stats/distributions.h"
#include "stats/p_adjust.h"

namespace tvx::stats {
namespace {

// The design column of each level's coefficient (none for the reference level).
std::vector<std::optional<std::size_t>> level_columns(const AncovaResult& r) {
  const std::string& group_label = r.group_label;
  std::vector<std::optional<std::size_t>> at(r.factor.levels.size());
  // The match is by text, so the label format here must agree with the one in the design.
  // Requiring term 0, the group, keeps a covariate with a look-alike label from matching.
  for (std::size_t j = 0; j < r.design.labels.size(); ++j)
    for (std::size_t l = 0; l < r.factor.levels.size(); ++l)
      if (r.design.term_of[j] == 0 && r.design.labels[j] == group_label + "[T." + r.factor.levels[l] + "]") at[l] = j;
  return at;
}

}  // namespace

AncovaResult ancova(const std::vector<std::string>& groups, const std::vector<double>& y,
                    const std::vector<double>& covariate, const std::string& group_label,
                    const std::string& covariate_label) {
  detail::require_same_length("ancova", "y", y.size(), "groups", groups.size());
  detail::require_same_length("ancova", "y", y.size(), "covariate", covariate.size());
  AncovaResult r;
  r.group_label = group_label;
  r.factor = factor_of(groups);
  const std::vector<Predictor> predictors{{group_label, {}, r.factor}, {covariate_label, covariate, std::nullopt}};

  // Each term lists predictor positions: 0 is the group, 1 the covariate, and {0, 1} their
  // product. The interaction comes last and is read below as row 2 of the table.
  const std::vector<Term> interaction_terms{{{0}}, {{1}}, {{0, 1}}};
  const auto interaction_table = type2_anova(build_design(predictors, interaction_terms), interaction_terms, y);
  if (interaction_table.size() > 2 && interaction_table[2].df > 0) r.interaction_p = interaction_table[2].p;

  const std::vector<Term> main_terms{{{0}}, {{1}}};
  r.design = build_design(predictors, main_terms);
  r.table = type2_anova(r.design, main_terms, y);
  r.fit = least_squares(r.design, y);

  for (double c : covariate) r.covariate_mean += c;
  r.covariate_mean /= static_cast<double>(covariate.size());
  const auto at = level_columns(r);
  // The covariate is the last main term and fills a single column, so its coefficient is the last
  // one.
  const std::size_t cov_col = r.design.labels.size() - 1;
  for (std::size_t l = 0; l < r.factor.levels.size(); ++l) {
    // With levels A, B, C and a covariate mean of 5, the weights are [1, 0, 0, 5] for A and [1, 1,
    // 0, 5] for B: the reference level has no indicator of its own.
    std::vector<double> c(r.design.labels.size(), 0.0);
    c[0] = 1.0;
    if (at[l]) c[*at[l]] = 1.0;
    c[cov_col] = r.covariate_mean;
    r.adjusted_means.push_back(contrast(r.fit, c).estimate);
  }
  return r;
}

std::vector<AncovaContrast> ancova_contrasts(const AncovaResult& r, double alpha) {
  const auto at = level_columns(r);
  std::vector<AncovaContrast> out;
  for (std::size_t a = 0; a < r.factor.levels.size(); ++a)
    for (std::size_t b = a + 1; b < r.factor.levels.size(); ++b) {
      // Intercept and covariate weigh the same in both adjusted means and cancel, so their entries
      // stay 0. With levels A, B, C, A minus B is [0, -1, 0, 0] and B minus C is [0, 1, -1, 0].
      std::vector<double> c(r.design.labels.size(), 0.0);
      if (at[a]) c[*at[a]] += 1.0;
      if (at[b]) c[*at[b]] -= 1.0;
      AncovaContrast k;
      k.first = a;
      k.second = b;
      k.c = contrast(r.fit, c);
      out.push_back(k);
    }
  // A single level forms no pair; leaving here keeps alpha / m below from dividing by zero.
  if (out.empty()) return out;
  std::vector<double> raw;
  for (const auto& k : out) raw.push_back(k.c.p);
  const std::vector<double> adj = p_adjust(raw, PAdjustMethod::Bonferroni);
  const double m = static_cast<double>(out.size());
  // Three pairs at alpha 0.05 take the t quantile at 1 - 0.05 / 3 / 2 = 0.99167. The floor rounds
  // a fractional df down, which widens the interval slightly.
  const double crit = t_quantile(1.0 - (alpha / m) / 2.0, std::floor(r.fit.df_resid));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].p = adj[i];
    out[i].lower = out[i].c.estimate - crit * out[i].c.se;
    out[i].upper = out[i].c.estimate + crit * out[i].c.se;
  }
  return out;
}

}  // namespace tvx::stats
