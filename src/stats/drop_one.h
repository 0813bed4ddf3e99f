#pragma once
// The test of each term of a fitted model as a whole: the model without the term's columns
// against the full one, as R's drop1(fit, test = "F") for least squares and drop1(fit, test =
// "LRT") for the logit models. A term of several columns (a category's indicators, or one column
// per outcome category of a multinomial model) is tested by all of them together.
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "stats/glm_fit.h"
#include "stats/least_squares.h"

namespace tvx::stats {

struct DropOneTest {
  int term = -1;                                                // the design's term
  double statistic = std::numeric_limits<double>::quiet_NaN();  // F, or the likelihood-ratio chi-squared
  double df = 0;                                                // numerator df of F, or the chi-squared's df
  double p = std::numeric_limits<double>::quiet_NaN();
};

// One test per term of `d` (in term order; only the listed ones when `which` is not empty),
// `full` being least_squares(d, y): F = ((RSS without the term - RSS) / df) / (RSS / df_resid) on
// (df, df_resid). NaN statistic and p where the fit leaves no residual degrees of freedom or no
// residual spread (an exact fit has nothing to test against).
std::vector<DropOneTest> drop_one_f(const Design& d, std::span<const double> y, const LeastSquaresFit& full,
                                    const std::vector<int>& which = {});

// The likelihood-ratio test of each term of a binary logit fit, `full` being
// logistic_regression(d, y): 2 (LL - LL without the term) on the term's columns. A fit that the
// outcome's separation leaves without finite estimates still has its log-likelihood (the limit
// the iterations approach), so the test stands where single coefficients do not.
std::vector<DropOneTest> drop_one_lr(const Design& d, std::span<const double> y, const LogitFit& full);

// The same for a multinomial logit fit: df = the term's columns times the (categories - 1)
// coefficient blocks.
std::vector<DropOneTest> drop_one_lr(const Design& d, std::span<const std::size_t> y, std::size_t categories,
                                     const MultinomialFit& full);

}  // namespace tvx::stats
