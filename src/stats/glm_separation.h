#pragma once
// Separation in the logit models: the coefficients that have no finite maximum-likelihood
// estimate because the predictors, alone or together, split the outcome. Such a fit stops with
// estimates that only grew until the iterations or the deviance tolerance ran out (an odds ratio
// of 1e23 with p = 1, as R's glm gives with its warning that fitted probabilities of 0 or 1
// occurred); the numbers say nothing, so the analyses show them as not estimable.
//
// The check is exact (Konis 2007, by linear programming with GLPK), not a reading of the fit. In
// the binary model, with z_i = x_i for the rows of outcome 1 and -x_i for those of outcome 0, the
// estimates exist unless a direction b != 0 has z_i . b >= 0 on every row: moving the
// coefficients along b never lowers the likelihood. The rows where some such direction is
// positive are separated (all rows: complete separation; some: quasi-complete, the others lying
// on the separating plane); the coefficients that some direction moves are those without an
// estimate, the null space of the design over the rows on the plane. The multinomial model asks
// the same of all coefficient blocks at once: every row's own category must score at least as
// high as every other category along the direction (the baseline scoring 0), so a category that
// the predictors split from the baseline alone, while a third category lies between them, still
// has its estimates, as R's nnet::multinom finds.
//
// The predictors named as separating are the fewest that account for the separated rows: every
// predictor that separates some rows alone, and, where the outcome is split only by predictors
// together (x1 + x2 above a line), those of them that the split cannot do without.
//
// The design is centred and scaled column by column before the programs are solved (values near
// 1e9 or 1e-9 give the same verdict as values near 1); a row whose distance from the separating
// plane is below 1e-7 of its size on that scale counts as lying on it. Large data sets are
// checked on a subset of rows to which the rows that a found direction puts on the wrong side are
// added until none is, so the verdict is the same as over all rows. Safe to call from several
// threads at once (GLPK keeps one environment per thread; the check frees its own at the end).
#include <cstddef>
#include <span>
#include <vector>

#include "stats/least_squares.h"

namespace tvx::stats {

struct Separation {
  // Per coefficient block (one for the binary model, J - 1 for the multinomial) and design
  // column: true where the estimate does not exist.
  std::vector<std::vector<bool>> coefficient;
  std::vector<int> terms;  // the design's terms that separate the outcome, in term order
  bool complete = false;   // every row separated: no coefficient has an estimate
  bool any() const {
    for (const auto& block : coefficient)
      for (bool b : block)
        if (b) return true;
    return false;
  }
};

// The design (with its intercept) and a response coded 0/1. Throws StatsInputError on a
// response of the wrong length, std::runtime_error when the solver fails. Inside a
// FitReuseScope (fit_reuse.h) a verdict on equal inputs is given again, not solved again.
Separation binary_separation(const Design& d, std::span<const double> y);
// The design and a response coded 0 (the baseline) .. categories - 1.
Separation multinomial_separation(const Design& d, std::span<const std::size_t> y, std::size_t categories);

namespace detail {
// The separation checks the calling thread has solved and the linear programs (GLPK simplex
// runs) they took, counted so that tests can see a kept verdict is not solved again.
struct SeparationWork {
  std::size_t checks = 0, simplex_calls = 0;
};
SeparationWork separation_work();
}  // namespace detail

}  // namespace tvx::stats
