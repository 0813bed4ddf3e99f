#include "stats/drop_one.h"

#include <algorithm>
#include <cmath>

#include "stats/distributions.h"

namespace tvx::stats {
namespace {

// The terms of the design, and the design without term t.
std::vector<int> design_terms(const Design& d) {
  std::vector<int> terms;
  for (int t : d.term_of)
    if (t >= 0 && std::find(terms.begin(), terms.end(), t) == terms.end()) terms.push_back(t);
  return terms;
}

Design design_without(const Design& d, const std::vector<int>& terms, int t) {
  std::vector<int> kept;
  for (int u : terms)
    if (u != t) kept.push_back(u);
  return select_terms(d, kept);
}

double term_columns(const Design& d, int t) {
  return static_cast<double>(std::count(d.term_of.begin(), d.term_of.end(), t));
}

// 2 (LL - LL0) on df; a reduced fit that ends a hair above the full one (both at the limit of a
// separated outcome) is no evidence either way, so the statistic is not let below 0.
DropOneTest likelihood_ratio_row(int t, double ll_full, double ll_reduced, double df) {
  DropOneTest out{.term = t, .statistic = std::max(0.0, 2.0 * (ll_full - ll_reduced)), .df = df};
  if (std::isfinite(out.statistic) && df > 0) out.p = chisq_sf(out.statistic, df);
  return out;
}

}  // namespace

std::vector<DropOneTest> drop_one_f(const Design& d, std::span<const double> y, const LeastSquaresFit& full,
                                    const std::vector<int>& which) {
  std::vector<DropOneTest> out;
  const bool testable = full.df_resid > 0 && !full.exact_fit && full.rss > 0;
  const std::vector<int> terms = design_terms(d);
  for (int t : terms) {
    if (!which.empty() && std::find(which.begin(), which.end(), t) == which.end()) continue;
    DropOneTest test{.term = t};
    if (testable) {
      const LeastSquaresFit reduced = least_squares(design_without(d, terms, t), y);
      test.df = static_cast<double>(full.rank) - static_cast<double>(reduced.rank);
      if (test.df > 0) {
        test.statistic = (std::max(0.0, reduced.rss - full.rss) / test.df) / (full.rss / full.df_resid);
        test.p = f_sf(test.statistic, test.df, full.df_resid);
      }
    }
    out.push_back(test);
  }
  return out;
}

std::vector<DropOneTest> drop_one_lr(const Design& d, std::span<const double> y, const LogitFit& full) {
  std::vector<DropOneTest> out;
  const std::vector<int> terms = design_terms(d);
  for (int t : terms) {
    // A model of one term drops to the intercept alone, whose likelihood the full fit holds.
    const double reduced = terms.size() == 1 && d.intercept
                               ? full.null_log_likelihood
                               : logistic_regression(design_without(d, terms, t), y).log_likelihood;
    out.push_back(likelihood_ratio_row(t, full.log_likelihood, reduced, term_columns(d, t)));
  }
  return out;
}

std::vector<DropOneTest> drop_one_lr(const Design& d, std::span<const std::size_t> y, std::size_t categories,
                                     const MultinomialFit& full) {
  std::vector<DropOneTest> out;
  const std::vector<int> terms = design_terms(d);
  const double blocks = static_cast<double>(categories) - 1.0;
  for (int t : terms) {
    const double reduced = terms.size() == 1 && d.intercept
                               ? full.null_log_likelihood
                               : multinomial_regression(design_without(d, terms, t), y, categories).log_likelihood;
    out.push_back(likelihood_ratio_row(t, full.log_likelihood, reduced, term_columns(d, t) * blocks));
  }
  return out;
}

}  // namespace tvx::stats
