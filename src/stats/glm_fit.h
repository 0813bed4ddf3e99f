#pragma once
// Maximum-likelihood fits of the logit models: binary logistic regression by iteratively
// reweighted least squares (Newton's method for the canonical link) and the baseline-category
// multinomial logit by Newton's method on all coefficient blocks at once. Both halve a step that
// lowers the likelihood and stop when the deviance changes by less than a relative tolerance.
//
// Like R's glm, data whose classes a predictor separates give estimates (large, with large
// standard errors) after the iterations run out, not a failure; `converged` says so. Only a
// design whose columns are linearly dependent is refused (CollinearDesign).
#include <cstddef>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "stats/least_squares.h"

namespace tvx::stats {

// The design's columns are linearly dependent: the coefficients are not identified.
class CollinearDesign : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GlmControl {
  int max_iterations = 200;
  double tolerance = 1e-10;  // on |dev - dev_old| / (|dev| + 0.1)
};

struct LogitFit {
  std::vector<std::string> labels;
  std::vector<double> coef, se, z, p;
  std::size_t n = 0;
  double df_model = 0;  // coefficients less the intercept
  double log_likelihood = std::numeric_limits<double>::quiet_NaN();
  double null_log_likelihood = std::numeric_limits<double>::quiet_NaN();
  double lr_statistic = std::numeric_limits<double>::quiet_NaN();
  double lr_p = std::numeric_limits<double>::quiet_NaN();
  double pseudo_r2 = std::numeric_limits<double>::quiet_NaN();  // McFadden: 1 - LL / LL0
  double aic = std::numeric_limits<double>::quiet_NaN();
  double bic = std::numeric_limits<double>::quiet_NaN();
  int iterations = 0;
  bool converged = false;

  // The Wald interval of coefficient i at the normal quantile.
  double ci_low(std::size_t i, double alpha = 0.05) const;
  double ci_high(std::size_t i, double alpha = 0.05) const;
};

// Logistic regression of a 0/1 response on the design (which holds the intercept column).
// Throws CollinearDesign for dependent columns, StatsInputError for a response that is not
// 0/1 or of the wrong length.
LogitFit logistic_regression(const Design& d, std::span<const double> y, const GlmControl& control = {});

struct MultinomialFit {
  std::vector<std::string> labels;  // the design's coefficient labels
  std::size_t categories = 0;       // J; coefficient blocks for categories 1 .. J-1
  // coef[b][j]: the coefficient of design column j in the block of category b + 1.
  std::vector<std::vector<double>> coef, se, z, p;
  std::size_t n = 0;
  double df_model = 0;  // (J - 1) (columns - 1)
  double log_likelihood = std::numeric_limits<double>::quiet_NaN();
  double null_log_likelihood = std::numeric_limits<double>::quiet_NaN();
  double lr_statistic = std::numeric_limits<double>::quiet_NaN();
  double lr_p = std::numeric_limits<double>::quiet_NaN();
  double pseudo_r2 = std::numeric_limits<double>::quiet_NaN();
  double aic = std::numeric_limits<double>::quiet_NaN();
  double bic = std::numeric_limits<double>::quiet_NaN();
  int iterations = 0;
  bool converged = false;
};

// Baseline-category logit of a response coded 0 .. J-1 (0 the baseline) on the design.
MultinomialFit multinomial_regression(const Design& d, std::span<const std::size_t> y, std::size_t categories,
                                      const GlmControl& control = {});

}  // namespace tvx::stats
