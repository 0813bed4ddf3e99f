/*
 * Builds survival curves from event times and compares such curves between groups. The unsorted
 * entry points sort row indices by time, copy every input in that order and hand over to their
 * sorted counterparts, which walk the rows once, one block of tied times after another, while the
 * risk set shrinks. The curve builder passes each step through the band helper, then reads the
 * median and its limits off the finished curves, so those come last. The log-rank walk instead
 * accumulates observed and expected deaths with their covariance, and solves for the statistic at
 * the end.
 */
#include "stats/kaplan_meier.h"
#include "core/nan.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "stats/detail/checks.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The log-log band of S from the standard error of the cumulative hazard: S^exp(±z se / log S).
// Undefined at S = 0; at S = 1 (no event yet, se 0) it is the point itself.
void log_log_band(double s, double se, double z, double& lower, double& upper) {
  // The negated test also sends a NaN survival here.
  if (!(s > 0)) {
    lower = upper = NaN;
    return;
  }
  if (s >= 1) {
    lower = upper = 1.0;
    return;
  }
  // The log is negative here, so a carries the smaller exponent and is the larger bound. With S =
  // 0.5 and se = 0.707 the exponents are about 0.135 and 7.38, giving a band of roughly 0.006 to
  // 0.910, always within 0 to 1.
  const double ls = std::log(s);
  const double a = std::pow(s, std::exp(z * se / ls));
  const double b = std::pow(s, std::exp(-z * se / ls));
  lower = std::min(a, b);
  upper = std::max(a, b);
}

}  // namespace

KaplanMeierPoint KaplanMeierFit::at(double t) const {
  KaplanMeierPoint p;
  if (time.empty() || std::isnan(t)) {
    if (std::isnan(t)) p = {NaN, NaN, NaN};
    return p;
  }
  // The search finds the first time after t, so the row before it applies; a t equal to an event
  // time reads the curve after its drop.
  const auto it = std::upper_bound(time.begin(), time.end(), t);
  if (it == time.begin()) return p;
  const std::size_t i = static_cast<std::size_t>(it - time.begin()) - 1;
  return {survival[i], lower[i], upper[i]};
}

double survival_quantile(std::span<const double> x, std::span<const double> y, double p) {
  // Survival is a running product, so a value meant to equal p can miss it by rounding; about
  // 1.5e-8 either way counts as equal.
  const double toler = std::sqrt(std::numeric_limits<double>::epsilon());
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (std::isnan(y[i]) || !(y[i] <= p + toler)) continue;
    // For x = 1, 2, 3 and y = 0.75, 0.5, 0.25 with p = 0.5, the result is (2 + 3) / 2 = 2.5.
    if (std::fabs(y[i] - p) < toler) {
      // Flat at p: the midpoint of the flat part and the first time below it, or the flat part's
      // start when the curve never goes lower.
      for (std::size_t j = i + 1; j < y.size(); ++j)
        if (!std::isnan(y[j]) && y[j] < p - toler) return (x[i] + x[j]) / 2;
      return x[i];
    }
    return x[i];
  }
  return kInf;
}

KaplanMeierFit kaplan_meier(std::span<const double> time, std::span<const double> event) {
  detail::require_same_length("kaplan_meier", "time", time.size(), "event", event.size());
  std::vector<std::size_t> order(time.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Tied rows may land in any order, since the sorted version pools equal times.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return time[a] < time[b]; });
  std::vector<double> t(time.size()), e(time.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    t[i] = time[order[i]];
    e[i] = event[order[i]];
  }
  return kaplan_meier_sorted(t, e);
}

KaplanMeierFit kaplan_meier_sorted(std::span<const double> time, std::span<const double> event) {
  detail::require_same_length("kaplan_meier_sorted", "time", time.size(), "event", event.size());
  KaplanMeierFit f;
  f.n = time.size();
  if (f.n == 0) return f;
  const double z = norm_quantile(0.975);
  // This row goes into the survival table only, so its indices can run one ahead of the event
  // table's.
  if (time.front() > 0) {
    f.time.push_back(0);
    f.survival.push_back(1);
    f.lower.push_back(1);
    f.upper.push_back(1);
  }
  double at_risk = static_cast<double>(f.n), s = 1.0, greenwood = 0.0;
  for (std::size_t i = 0; i < time.size();) {
    std::size_t j = i;
    double d = 0, c = 0;
    // A NaN time would never equal itself, leaving j at i and the outer loop stuck, so times must
    // be free of NaN.
    while (j < time.size() && time[j] == time[i]) {
      (event[j] != 0 ? d : c) += 1;
      ++j;
    }
    if (d > 0) {
      // Times 1, 2, 3 with only the second censored give S = 2/3, then 2/3 again, then 0, as one
      // row is left at risk.
      s *= 1.0 - d / at_risk;
      // Greenwood's sum; a step that empties the risk set leaves S = 0 and the band undefined.
      greenwood += at_risk > d ? d / (at_risk * (at_risk - d)) : kInf;
    }
    double lo = 0, hi = 0;
    log_log_band(s, std::sqrt(greenwood), z, lo, hi);
    f.time.push_back(time[i]);
    f.survival.push_back(s);
    f.lower.push_back(lo);
    f.upper.push_back(hi);
    f.event_time.push_back(time[i]);
    f.at_risk.push_back(at_risk);
    f.observed.push_back(d);
    f.censored.push_back(c);
    f.events += d;
    // Rows censored at this time leave only now, so they still count as at risk for its deaths.
    at_risk -= d + c;
    i = j;
  }
  f.median = survival_quantile(f.time, f.survival, 0.5);
  f.median_lower = survival_quantile(f.time, f.lower, 0.5);
  // NaN band rows are skipped, so this limit is infinite if the upper curve is still above one
  // half when S reaches 0.
  f.median_upper = survival_quantile(f.time, f.upper, 0.5);
  return f;
}

LogRankTest log_rank(std::span<const double> time, std::span<const double> event, std::span<const std::size_t> group,
                     std::size_t k) {
  detail::require_same_length("log_rank", "time", time.size(), "event", event.size());
  detail::require_same_length("log_rank", "time", time.size(), "group", group.size());
  std::vector<std::size_t> order(time.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return time[a] < time[b]; });
  std::vector<double> t(time.size()), e(time.size());
  std::vector<std::size_t> g(time.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    t[i] = time[order[i]];
    e[i] = event[order[i]];
    g[i] = group[order[i]];
  }
  return log_rank_sorted(t, e, g, k);
}

LogRankTest log_rank_sorted(std::span<const double> time, std::span<const double> event,
                            std::span<const std::size_t> group, std::size_t k) {
  detail::require_same_length("log_rank_sorted", "time", time.size(), "event", event.size());
  detail::require_same_length("log_rank_sorted", "time", time.size(), "group", group.size());
  LogRankTest r;
  r.observed.assign(k, 0.0);
  r.expected.assign(k, 0.0);
  std::vector<double> risk(k, 0.0), deaths(k, 0.0), leaving(k, 0.0);
  Eigen::MatrixXd var = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k));
  for (std::size_t g : group) {
    // The code indexes risk here and the per-group tallies later, so it is checked first.
    detail::require_code_below("log_rank_sorted", "group", g, k);
    risk[g] += 1;
  }
  double n = static_cast<double>(time.size());
  for (std::size_t i = 0; i < time.size();) {
    std::size_t j = i;
    double d = 0;
    std::fill(deaths.begin(), deaths.end(), 0.0);
    std::fill(leaving.begin(), leaving.end(), 0.0);
    while (j < time.size() && time[j] == time[i]) {
      leaving[group[j]] += 1;
      if (event[j] != 0) {
        deaths[group[j]] += 1;
        d += 1;
      }
      ++j;
    }
    if (d > 0) {
      // This is the hypergeometric variance factor shared by all groups; a lone remaining row
      // would divide by zero and adds none. With 3 and 2 at risk and one death, v = 1, the
      // expected deaths are 0.6 and 0.4, each variance is 0.24 and the covariance is -0.24.
      const double v = n > 1 ? d * (n - d) / (n - 1) : 0.0;
      for (std::size_t a = 0; a < k; ++a) {
        r.observed[a] += deaths[a];
        r.expected[a] += d * risk[a] / n;
        if (v == 0 || risk[a] == 0) continue;
        const double pa = risk[a] / n;
        var(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(a)) += v * pa * (1 - pa);
        for (std::size_t b = a + 1; b < k; ++b) {
          const double c = -v * pa * risk[b] / n;
          var(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) += c;
          var(static_cast<Eigen::Index>(b), static_cast<Eigen::Index>(a)) += c;
        }
      }
    }
    // Risk sets shrink only after the block's sums are taken, and n must fall by the same rows to
    // remain their total.
    for (std::size_t a = 0; a < k; ++a) risk[a] -= leaving[a];
    n -= static_cast<double>(j - i);
    i = j;
  }
  // The groups that carry expected events; the last of them is left out of the k - 1 solve.
  std::vector<Eigen::Index> used;
  for (std::size_t a = 0; a < k; ++a)
    if (r.expected[a] > 0) used.push_back(static_cast<Eigen::Index>(a));
  r.df = used.empty() ? 0.0 : static_cast<double>(used.size() - 1);
  if (used.size() < 2) {
    r.chi2 = r.p = NaN;
    return r;
  }
  // Observed minus expected sums to zero over the groups, so the full covariance matrix is
  // singular and one group has to go.
  const Eigen::Index m = static_cast<Eigen::Index>(used.size()) - 1;
  Eigen::MatrixXd v(m, m);
  Eigen::VectorXd diff(m);
  for (Eigen::Index a = 0; a < m; ++a) {
    diff(a) = r.observed[static_cast<std::size_t>(used[a])] - r.expected[static_cast<std::size_t>(used[a])];
    for (Eigen::Index b = 0; b < m; ++b) v(a, b) = var(used[a], used[b]);
  }
  const Eigen::LDLT<Eigen::MatrixXd> ldlt(v);
  const double scale = v.diagonal().cwiseAbs().maxCoeff();
  // Pivots are judged relative to the largest variance, and the negated comparisons also reject
  // NaN.
  if (ldlt.info() != Eigen::Success || !(scale > 0) || !(ldlt.vectorD().minCoeff() > 1e-10 * scale)) {
    r.chi2 = r.p = NaN;
    return r;
  }
  r.chi2 = diff.dot(ldlt.solve(diff));
  r.p = chisq_sf(r.chi2, r.df);
  return r;
}

}  // namespace tvx::stats
