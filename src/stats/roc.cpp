/*
 * Sorts scored rows once and walks them from the highest score down, turning running counts of
 * positives and negatives into the points of an ROC curve and a trapezoid area. youden_index and
 * average_precision read a finished curve, and the latter also needs its class counts to turn
 * rates back into counts. The two standard errors work from plain numbers and need no curve.
 */
#include "stats/roc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "stats/detail/checks.h"
#include "stats/value_order.h"

namespace tvx::stats {
namespace {

struct ScoredRow {
  double score;
  bool positive;
};

// The rows sorted by score, highest first (-0 stored as +0, so that both form one threshold).
std::vector<ScoredRow> rows_by_score_descending(std::span<const double> truth, std::span<const double> score,
                                                std::size_t& positives, std::size_t& negatives) {
  const std::vector<std::size_t> order = stable_order(score, true);
  std::vector<ScoredRow> rows(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    // A NaN truth fails the comparison and counts as negative.
    rows[k] = {score[order[k]] + 0.0, truth[order[k]] > 0.5};
    (rows[k].positive ? positives : negatives) += 1;
  }
  return rows;
}

}  // namespace

RocCurve roc_curve(std::span<const double> truth, std::span<const double> score) {
  detail::require_same_length("roc_curve", "truth", truth.size(), "score", score.size());
  RocCurve r;
  const std::vector<ScoredRow> rows = rows_by_score_descending(truth, score, r.positives, r.negatives);
  const double pos = static_cast<double>(r.positives), neg = static_cast<double>(r.negatives);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::size_t points = 1;
  for (std::size_t i = 0; i < rows.size(); ++i) points += (i == 0 || rows[i].score != rows[i - 1].score) ? 1 : 0;
  r.fpr.reserve(points);
  r.tpr.reserve(points);
  r.thresholds.reserve(points);
  r.fpr.push_back(0);
  r.tpr.push_back(0);
  r.thresholds.push_back(std::numeric_limits<double>::infinity());
  double tp = 0, fp = 0;
  // Each pass consumes one group of equal scores and adds one point. Scores 0.9, 0.5, 0.5, 0.1
  // with truth 1, 1, 0, 0 give (0, 0), (0, 0.5), (0.5, 1), (1, 1) and the area 0.375 + 0.5 =
  // 0.875.
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i;
    // j moves past i only because a score equals itself, so NaN scores must be gone by now.
    while (j < rows.size() && rows[j].score == rows[i].score) {
      (rows[j].positive ? tp : fp) += 1;
      ++j;
    }
    r.fpr.push_back(neg > 0 ? fp / neg : nan);
    r.tpr.push_back(pos > 0 ? tp / pos : nan);
    r.thresholds.push_back(rows[i].score);
    i = j;
  }
  if (pos == 0 || neg == 0) {
    r.auc = nan;
    return r;
  }
  double area = 0;
  for (std::size_t k = 1; k < r.fpr.size(); ++k) area += (r.fpr[k] - r.fpr[k - 1]) * (r.tpr[k] + r.tpr[k - 1]) / 2;
  r.auc = area;
  return r;
}

std::size_t youden_index(const RocCurve& curve) {
  std::size_t best = 0;
  double best_j = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < curve.fpr.size(); ++i) {
    const double j = curve.tpr[i] - curve.fpr[i];
    // The strict comparison keeps the earliest of tied points and passes over NaN rates, so a
    // curve with an empty class yields 0.
    if (j > best_j) {
      best_j = j;
      best = i;
    }
  }
  return best;
}

double hanley_mcneil_se(double a, double pos, double neg) {
  const double q1 = a / (2 - a), q2 = 2 * a * a / (1 + a);
  // At a = 0.5 both q1 and q2 are 1/3 and v reduces to (pos + neg + 1) / (12 pos neg), the square
  // of auc_null_se.
  const double v = (a * (1 - a) + (pos - 1) * (q1 - a * a) + (neg - 1) * (q2 - a * a)) / (neg * pos);
  return std::sqrt(std::max(v, 0.0));
}

double auc_null_se(double pos, double neg) { return std::sqrt((pos + neg + 1) / (12 * pos * neg)); }

double average_precision(const RocCurve& c) {
  if (c.positives == 0) return std::numeric_limits<double>::quiet_NaN();
  const double pos = static_cast<double>(c.positives), neg = static_cast<double>(c.negatives);
  double ap = 0, prev_recall = 0;
  for (std::size_t i = 1; i < c.tpr.size(); ++i) {
    // Without negatives fpr is NaN past point 0, so fp is set to 0 and precision is 1.
    const double tp = c.tpr[i] * pos, fp = neg > 0 ? c.fpr[i] * neg : 0.0;
    const double precision = tp + fp > 0 ? tp / (tp + fp) : 0.0;
    ap += (c.tpr[i] - prev_recall) * precision;
    prev_recall = c.tpr[i];
  }
  return ap;
}

}  // namespace tvx::stats
