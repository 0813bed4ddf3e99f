/*
 * Computes Pearson's statistic in two passes: the first checks the counts and gathers the margins,
 * the second derives expected counts from them and sums the corrected and plain statistics side by
 * side. The statistics and p start as NaN, so an early return reports an undefined test.
 */
#include "stats/chi_squared_independence.h"

#include <algorithm>
#include <cmath>

#include "stats/detail/checks.h"
#include "stats/distributions.h"

namespace tvx::stats {

ChiSquaredResult chi_squared_independence(const std::vector<std::vector<double>>& observed, bool correct) {
  ChiSquaredResult res;
  res.statistic = res.statistic_uncorrected = res.p = detail::nan;
  const std::size_t r = observed.size();
  const std::size_t c = r == 0 ? 0 : observed.front().size();
  if (r == 0 || c == 0) return res;
  std::vector<double> row(r, 0.0), col(c, 0.0);
  double n = 0.0;
  for (std::size_t i = 0; i < r; ++i) {
    if (observed[i].size() != c) return res;
    for (std::size_t j = 0; j < c; ++j) {
      const double o = observed[i][j];
      // The negated comparison rejects NaN along with negative counts.
      if (!(o >= 0.0) || !std::isfinite(o)) return res;
      row[i] += o;
      col[j] += o;
      n += o;
    }
  }
  res.total = n;
  // Set before the check on n, so a table of zeros still reports its df.
  res.df = static_cast<double>((r - 1) * (c - 1));
  if (!(n > 0.0)) return res;

  res.expected.assign(r, std::vector<double>(c, 0.0));
  res.yates = correct && r == 2 && c == 2;
  double x2 = 0.0, x2_plain = 0.0;
  for (std::size_t i = 0; i < r; ++i)
    for (std::size_t j = 0; j < c; ++j) {
      const double e = row[i] * col[j] / n;
      res.expected[i][j] = e;
      const double dev = std::fabs(observed[i][j] - e);
      // An expected count of 0 makes the statistic 0/0: undefined, as in R.
      x2_plain += dev * dev / e;
      // For rows {10, 20} and {20, 10} every e is 15 and dev is 5; the correction makes it 4.5,
      // giving 5.4 instead of 6.667.
      const double d = res.yates ? dev - std::min(0.5, dev) : dev;
      x2 += d * d / e;
    }
  res.statistic = x2;
  res.statistic_uncorrected = x2_plain;
  res.p = res.df > 0.0 && std::isfinite(x2) ? chisq_sf(x2, res.df) : detail::nan;
  return res;
}

}  // namespace tvx::stats
