#pragma once
// The Kaplan-Meier analysis: survival curves overall and per group, with log-rank tests of every
// pair (Holm-adjusted) and of all groups at once, and the approximate power of those tests.
//
// Outcome: success, result text, report text, verdict (bool: the global log-rank p < 0.05),
// `kmf_dict` (a document: a list of estimates, one per group in sorted group order, then
// "Overall", or "Overall (all groups)" beside a group named "Overall"), `survival_tables` and
// `event_tables` (tables by the same labels, same order).
//
// One estimate of `kmf_dict`:
//   "label"            the group's text, or the overall label
//   "survival_table"   {"time": [...], <label>: [S ...]}
//   "confidence_band"  {"time": [...], <label>_lower_0.95: [...], <label>_upper_0.95: [...]}
//                      (pointwise log-log band; NaN where S = 0)
//   "event_table"      {"time": [...], "at_risk": [...], "observed": [...], "censored": [...]}
//   "median", "median_lower", "median_upper"   (+infinity when not reached)
//
// Numbers: "n", "events"; per group i in sorted order "groups.<i>.median", ".median_lower",
// ".median_upper", ".n", ".events"; "overall.median" and its limits; per pair (i, j)
// "pairs.<i>_<j>.chi2", ".df", ".p", ".p_holm", ".power"; "logrank.chi2", ".df", ".p", ".power".
#include <cstddef>
#include <string>

#include "analysis/analysis_outcome.h"
#include "core/column.h"

namespace tvx {

inline constexpr std::size_t KAPLAN_MEIER_OUTCOME_LENGTH = 7;
inline constexpr std::size_t KAPLAN_MEIER_ESTIMATES = 4;
inline constexpr std::size_t KAPLAN_MEIER_SURVIVAL_TABLES = 5;
inline constexpr std::size_t KAPLAN_MEIER_EVENT_TABLES = 6;

AnalysisOutcome kaplan_meier_analysis(const Column& time, const Column& event, const Column* group = nullptr);

// Approximate power of a log-rank test from its chi-squared statistic at alpha 0.05, with the size
// that reaches power 0.8. `has_power` is false when x <= 0 or NaN.
struct LogRankPower {
  bool has_power = false;
  double power = 0;
  bool has_required = false;
  double required = 0, extra = 0;
};
LogRankPower log_rank_power(double x, double n);

}  // namespace tvx
