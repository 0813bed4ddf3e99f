#pragma once
// Separation in the logit models: the coefficients that have no finite maximum-likelihood
// estimate because a predictor splits the outcome. Such a fit stops with estimates that only
// grew until the iterations or the deviance tolerance ran out (an odds ratio of 1e23 with p = 1,
// as R's glm gives with its warning that fitted probabilities of 0 or 1 occurred); the numbers
// say nothing, so the analyses show them as not estimable.
//
// A coefficient counts as separated when
//   - it belongs to a level of a factor (an indicator column) and every row of that level has a
//     fitted probability within 1e-8 of 0 or 1 (multinomial: of the coefficient's category or of
//     the baseline): that level's log-odds run off to infinity;
//   - the rows at the reference level of a factor are so: then the intercept and every level of
//     that factor are, since each is measured from the reference;
//   - it belongs to a numeric predictor whose values alone split the two outcomes (multinomial:
//     the coefficient's category and the baseline) at a threshold, ties at the threshold allowed;
//     the intercept goes with it, as the threshold moves the line;
//   - every row is fitted within 1e-8 of 0 or 1 (complete separation): then every coefficient
//     is, since any value of the others goes with a line that splits the outcome; when no single
//     term explains it, the predictors together separate the outcome.
#include <cstddef>
#include <span>
#include <vector>

#include "stats/glm_fit.h"
#include "stats/least_squares.h"

namespace tvx::stats {

// How close to 0 or 1 a fitted probability counts as reaching it.
inline constexpr double kSeparatedProbability = 1e-8;

struct Separation {
  // Per coefficient block (one for the binary model, J - 1 for the multinomial) and design
  // column: true where the estimate does not exist.
  std::vector<std::vector<bool>> coefficient;
  std::vector<int> terms;  // the design's terms that separate the outcome, in term order
  bool complete = false;   // every compared row fitted at 0 or 1 (of some comparison)
  bool any() const { return !terms.empty(); }
};

// The design and response of a fitted binary logit (y coded 0/1) and the fit.
Separation binary_separation(const Design& d, std::span<const double> y, const LogitFit& fit);
// The design and response (0 the baseline .. J-1) of a fitted multinomial logit and the fit.
Separation multinomial_separation(const Design& d, std::span<const std::size_t> y, const MultinomialFit& fit);

}  // namespace tvx::stats
