#pragma once
// The product-limit (Kaplan-Meier) estimate of a survival curve, with Greenwood's variance and a
// pointwise log-log band, and the log-rank tests of two or more curves.
//
// Conventions are R's `survival` package: `survfit(conf.type = "log-log")` for the band,
// `quantile(fit, 0.5)` for the median and its limits, `survdiff` for the log-rank statistic.
#include <cstddef>
#include <span>
#include <vector>

namespace tvx::stats {

struct KaplanMeierPoint {
  double survival = 1.0;
  double lower = 1.0;  // NaN where the band is undefined (S = 0)
  double upper = 1.0;
};

struct KaplanMeierFit {
  // The survival table: ascending time points, opening with S = 1 at time 0 when every time is
  // positive, then one row per distinct time (events and censorings alike).
  std::vector<double> time, survival, lower, upper;
  // The event table: one row per distinct observed time, ascending.
  std::vector<double> event_time, at_risk, observed, censored;
  std::size_t n = 0;
  double events = 0;
  // Median survival and its 95 % limits (the medians of the band's curves); +infinity when the
  // curve never falls to one half.
  double median = 0, median_lower = 0, median_upper = 0;

  bool empty() const { return n == 0; }
  // S and its band as the step function reads them: at the last time point <= t (S = 1 and a band
  // of (1, 1) before the first point).
  KaplanMeierPoint at(double t) const;
};

// Times and event flags (non-zero = event) of one sample; rows with a NaN or infinite time are
// the caller's to drop. The times need not be sorted.
KaplanMeierFit kaplan_meier(std::span<const double> time, std::span<const double> event);
// The same for times sorted ascending (no sort, for callers that sort once for many fits).
KaplanMeierFit kaplan_meier_sorted(std::span<const double> time, std::span<const double> event);

// The time at which a step curve (value y[i] from x[i] on) first falls to p or below, with R's
// rule for a curve that is exactly p over an interval (the interval's midpoint); +infinity when it
// never does. NaN values of y are skipped.
double survival_quantile(std::span<const double> x, std::span<const double> y, double p);

struct LogRankTest {
  double chi2 = 0;  // NaN when the variance is singular (no event, or all in one group)
  double df = 0;
  double p = 0;
  std::vector<double> observed, expected;  // per group code
};

// The k-sample log-rank test of groups coded 0..k-1. Times need not be sorted.
LogRankTest log_rank(std::span<const double> time, std::span<const double> event, std::span<const std::size_t> group,
                     std::size_t k);
// The same for rows sorted by time ascending.
LogRankTest log_rank_sorted(std::span<const double> time, std::span<const double> event,
                            std::span<const std::size_t> group, std::size_t k);

}  // namespace tvx::stats
