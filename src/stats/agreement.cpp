/*
 * Measures agreement between raters and gives a confidence interval for a proportion. The
 * functions share no state: each takes its whole input, builds its result struct locally and
 * returns it. Undefined statistics come back as NaN, while rows or columns of unequal length go to
 * the detail checks. The Fleiss and Kendall functions set ok only once their input has proved
 * sufficient, so callers should read it before the statistics.
 */
#include "stats/agreement.h"
#include "core/nan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "stats/detail/checks.h"
#include "stats/distributions.h"
#include "stats/ranks.h"

namespace tvx::stats {

// Wilson score interval, with alpha split over both tails. The z * z terms keep some width when p
// is 0 or 1: 0 of 10 at alpha 0.05 gives about 0 to 0.28. The outer clamps only absorb rounding.
std::pair<double, double> wilson_interval(double successes, double n, double alpha) {
  if (!(n > 0)) return {NaN, NaN};
  const double z = norm_quantile(1 - alpha / 2);
  const double p = successes / n, d = 1 + z * z / n;
  const double centre = (p + z * z / (2 * n)) / d;
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / d;
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

CohenKappa cohen_kappa(const std::vector<std::vector<double>>& table, KappaWeights weights) {
  const std::size_t k = table.size();
  for (const auto& row : table)
    if (row.size() != k)
      detail::raise_input_error("cohen_kappa", "table must be square, has " + std::to_string(k) +
                                                   " rows and a row of " + std::to_string(row.size()));
  double n = 0;
  for (const auto& row : table)
    for (double c : row) n += c;
  if (k == 0 || !(n > 0)) detail::raise_input_error("cohen_kappa", "the table holds no count");
  std::vector<std::vector<double>> p(k, std::vector<double>(k)), w(k, std::vector<double>(k));
  std::vector<double> row(k, 0.0), col(k, 0.0);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j) {
      p[i][j] = table[i][j] / n;
      row[i] += p[i][j];
      col[j] += p[i][j];
      const double d = std::fabs(static_cast<double>(i) - static_cast<double>(j));
      // With a single category k - 1 is 0, so a span of 1 avoids 0 / 0. For k = 3 the weights at
      // distances 0, 1, 2 are 1, 0.5, 0 when linear and 1, 0.75, 0 when quadratic.
      const double span = k > 1 ? static_cast<double>(k - 1) : 1.0;
      switch (weights) {
        case KappaWeights::None: w[i][j] = i == j ? 1.0 : 0.0; break;
        case KappaWeights::Linear: w[i][j] = 1 - d / span; break;
        case KappaWeights::Quadratic: w[i][j] = 1 - d * d / (span * span); break;
      }
    }
  CohenKappa r;
  std::vector<double> wi(k, 0.0), wj(k, 0.0);  // mean weights of row i over rater 2, of column j over rater 1
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j) {
      r.observed += w[i][j] * p[i][j];
      r.expected += w[i][j] * row[i] * col[j];
      wi[i] += w[i][j] * col[j];
      wj[j] += w[i][j] * row[i];
    }
  const double pe = r.expected;
  r.kappa = (r.observed - pe) / (1 - pe);
  // Expected agreement reaches 1 when both raters put everything in the same single category;
  // kappa is then 0 / 0 and has no value.
  if (!(pe < 1)) r.kappa = NaN;
  const double kw = r.kappa;
  double s = 0, s0 = 0;
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j) {
      const double a = w[i][j] - (wi[i] + wj[j]) * (1 - kw);
      s += p[i][j] * a * a;
      const double b = w[i][j] - (wi[i] + wj[j]);
      s0 += row[i] * col[j] * b * b;
    }
  // var is the variance around the estimated kappa and feeds the interval; var0 assumes kappa is 0
  // and feeds the z test. Rounding can push either just below zero, hence the clamps before the
  // roots.
  const double var = (s - std::pow(kw - pe * (1 - kw), 2)) / (n * (1 - pe) * (1 - pe));
  const double var0 = (s0 - pe * pe) / (n * (1 - pe) * (1 - pe));
  r.se = std::sqrt(std::max(var, 0.0));
  r.se0 = std::sqrt(std::max(var0, 0.0));
  const double zc = norm_quantile(0.975);
  r.lower = std::max(-1.0, kw - zc * r.se);
  r.upper = std::min(1.0, kw + zc * r.se);
  // std::max and std::min return their first argument when the second is NaN, so without this line
  // an undefined kappa would get the interval -1 to 1.
  if (std::isnan(kw)) r.lower = r.upper = NaN;
  r.z = r.se0 > 0 ? kw / r.se0 : NaN;
  r.p = std::isnan(r.z) ? NaN : 2 * norm_sf(std::fabs(r.z));
  return r;
}

FleissKappa fleiss_kappa(const std::vector<std::vector<double>>& counts) {
  FleissKappa r;
  r.subjects = counts.size();
  if (counts.empty()) return r;
  double n = 0;
  for (double c : counts.front()) n += c;
  // The first row's sum stands for the number of raters of every subject, so all rows must add up
  // to the same n.
  r.raters = static_cast<std::size_t>(n);
  if (r.subjects < 2 || n < 2) return r;
  const std::size_t k = counts.front().size();
  const double N = static_cast<double>(r.subjects);
  r.marginals.assign(k, 0.0);
  double p_bar = 0;
  for (const auto& row : counts) {
    detail::require_same_length("fleiss_kappa", "the first row of counts", k, "a row of counts", row.size());
    double sq = 0;
    for (std::size_t j = 0; j < k; ++j) {
      r.marginals[j] += row[j];
      sq += row[j] * row[j];
    }
    // Share of agreeing rater pairs for one subject: counts 3 and 1 with n = 4 give (10 - 4) / 12
    // = 0.5, that is 3 of 6 pairs.
    p_bar += (sq - n) / (n * (n - 1));
  }
  p_bar /= N;
  double cube = 0;
  for (double& pj : r.marginals) {
    pj /= N * n;
    r.p_e += pj * pj;
    cube += pj * pj * pj;
  }
  r.ok = true;
  r.kappa = (p_bar - r.p_e) / (1 - r.p_e);
  // All ratings in one category make p_e 1. The result stays ok, with its marginals filled, but
  // kappa and everything derived from it are NaN.
  if (!(r.p_e < 1)) {
    r.kappa = NaN;
    r.se0 = r.z = r.p = r.lower = r.upper = NaN;
    return r;
  }
  const double pe = r.p_e;
  const double inner = 2 * (pe - (2 * n - 3) * pe * pe + 2 * (n - 2) * cube);
  r.se0 = std::sqrt(std::max(0.0, inner)) / ((1 - pe) * std::sqrt(N * n * (n - 1)));
  r.z = r.se0 > 0 ? r.kappa / r.se0 : NaN;
  r.p = std::isnan(r.z) ? NaN : 2 * norm_sf(std::fabs(r.z));
  const double zc = norm_quantile(0.975);
  r.lower = r.kappa - zc * r.se0;
  r.upper = r.kappa + zc * r.se0;
  return r;
}

KendallW kendall_w(const std::vector<std::vector<double>>& columns) {
  KendallW r;
  r.m = columns.size();
  if (r.m == 0) return r;
  r.n = columns.front().size();
  const double m = static_cast<double>(r.m), N = static_cast<double>(r.n);
  r.ranks.assign(r.n, std::vector<double>(r.m));
  r.rank_sums.assign(r.n, 0.0);
  double ties = 0;
  for (std::size_t j = 0; j < r.m; ++j) {
    detail::require_same_length("kendall_w", "the first rater", r.n, "rater " + std::to_string(j + 1),
                                columns[j].size());
    const RankedSample rk = ranked_sample(columns[j]);
    for (std::size_t i = 0; i < r.n; ++i) {
      r.ranks[i][j] = rk.ranks[i];
      r.rank_sums[i] += rk.ranks[i];
    }
    ties += rk.tie_term;
  }
  // Ties shrink the denominator. It is not positive with fewer than two subjects, or when every
  // rater ties all of them; the early return then leaves ok unset although the ranks are filled.
  const double d = m * m * (N * N * N - N) - m * ties;
  if (!(d > 0)) return r;
  double mean = 0;
  for (double s : r.rank_sums) mean += s;
  mean /= N;
  double s = 0;
  for (double x : r.rank_sums) s += (x - mean) * (x - mean);
  // Two raters ranking three subjects alike give rank sums 2, 4, 6, so s = 8, d = 4 * 24 = 96 and
  // W = 1.
  r.W = 12 * s / d;
  r.df = N - 1;
  r.chi2 = m * (N - 1) * r.W;
  r.p = chisq_sf(r.chi2, r.df);
  r.ok = true;
  return r;
}

}  // namespace tvx::stats
