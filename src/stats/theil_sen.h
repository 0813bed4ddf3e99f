#pragma once
// The Theil-Sen line (the median of the pairwise slopes, with Sen's interval and the intercept
// through the medians) and Kendall's rank correlation test that goes with it.
#include <cstddef>
#include <limits>
#include <span>

namespace tvx::stats {

struct TheilSenLine {
  double slope = std::numeric_limits<double>::quiet_NaN();
  double low = std::numeric_limits<double>::quiet_NaN();  // interval bounds of the slope
  double high = std::numeric_limits<double>::quiet_NaN();
  double intercept = std::numeric_limits<double>::quiet_NaN();  // median(y) - slope * median(x)
  std::size_t slopes = 0;                                       // pairs with different x
};

// The slope is the median of (y_j - y_i) / (x_j - x_i) over the pairs with x_i != x_j. The
// 100(1 - alpha)% interval takes the ordered slopes s_1 <= ... <= s_N at the ranks
// round((N - C) / 2) and round((N + C) / 2) + 1, clamped to 1 .. N, where C = z(1 - alpha/2)
// times the square root of the tie-corrected variance of Kendall's S (Sen, 1968). NaN
// throughout when every x is the same.
TheilSenLine theil_sen(std::span<const double> x, std::span<const double> y, double alpha = 0.05);

struct KendallTest {
  double tau = std::numeric_limits<double>::quiet_NaN();  // tau-b
  double s = std::numeric_limits<double>::quiet_NaN();    // concordant minus discordant pairs
  double z = std::numeric_limits<double>::quiet_NaN();    // normal statistic (approximate test only)
  double p = std::numeric_limits<double>::quiet_NaN();    // two-sided
  bool exact = false;
};

// As R's cor.test(x, y, method = "kendall"): the exact null distribution when n < 50 and there
// are no ties, otherwise the normal approximation of S with the tie-corrected variance and no
// continuity correction. NaN tau and p when either sample is constant or n < 2.
KendallTest kendall_test(std::span<const double> x, std::span<const double> y);

// P(T <= q) for T, the number of concordant pairs of n untied pairs under independence.
double kendall_cdf(double q, std::size_t n);

}  // namespace tvx::stats
