#pragma once
// Correlation of two samples: Pearson's product-moment test, Spearman's rank correlation test,
// least-squares residuals on covariates, and the partial correlation built from them.
//
// Undefined results come back as NaN (a constant sample, too few pairs, no degrees of
// freedom); only input that cannot be aligned raises StatsInputError.
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "core/column.h"
#include "stats/errors.h"

namespace tvx::stats {

// A coefficient with its t test of H0: rho = 0 on `df` degrees of freedom, two-sided.
struct CorrelationTest {
  double r = std::numeric_limits<double>::quiet_NaN();
  double t = std::numeric_limits<double>::quiet_NaN();
  double df = std::numeric_limits<double>::quiet_NaN();
  double p = std::numeric_limits<double>::quiet_NaN();
  std::size_t n = 0;
};

// Pearson's r of paired samples of equal length, clamped to [-1, 1]. NaN for fewer than two
// pairs, for a sample whose values are all equal, and for NaN input.
double pearson_r(std::span<const double> x, std::span<const double> y);

// The t test of a coefficient: t = r sqrt(df / (1 - r^2)), p = 2 P(T_df > |t|). |r| = 1 gives
// t = +-infinity and p = 0. NaN t and p when r is NaN or df <= 0.
CorrelationTest correlation_t_test(double r, double df);

// Pearson's test as R's cor.test(x, y): r, t, df = n - 2 and the two-sided p.
CorrelationTest pearson_test(std::span<const double> x, std::span<const double> y);

// Spearman's test: rho is Pearson's r of the average ranks; p by the t approximation on n - 2
// degrees of freedom, as R's cor.test(x, y, method = "spearman", exact = FALSE).
CorrelationTest spearman_test(std::span<const double> x, std::span<const double> y);

// Residuals of the least-squares fit of y on an intercept and the covariates (each of y's
// length). A rank-deficient design (a constant or duplicated covariate) still gives the
// projection residuals, as R's lm does after dropping aliased columns. Residuals that are
// rounding noise only (y lies in the span of the design) are returned as exact zeros, so that
// a correlation of them is undefined rather than a number made of noise.
std::vector<double> ols_residuals(std::span<const double> y, const std::vector<std::vector<double>>& covariates);

// The partial correlation of x and y given the covariates: Pearson's r of the two residual
// series of ols_residuals, tested on df = n - 2 - k degrees of freedom (k covariates).
// r is computed whatever df is; t and p are NaN when df <= 0.
CorrelationTest partial_correlation(std::span<const double> x, std::span<const double> y,
                                    const std::vector<std::vector<double>>& covariates);

// The numeric view of a cell for the correlations: numbers and booleans as they are, dates as
// their day or microsecond count, texts that read as a decimal number ("2.5", " 1e3 ") as that
// number; NaN for a missing cell and for anything else.
double numeric_cell(const Column& c, std::size_t i);

// Columns joined on their row labels (an outer join) and converted with numeric_cell, keeping
// only the rows where every column holds a number (listwise deletion). Columns whose labels
// are the same sequence are joined by position. Raises StatsInputError when the columns must
// be joined by label and one of them has a label twice.
std::vector<std::vector<double>> complete_rows(const std::vector<const Column*>& columns);

}  // namespace tvx::stats
