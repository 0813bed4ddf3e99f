#include "stats/roc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tvx::stats {

RocCurve roc_curve(std::span<const double> truth, std::span<const double> score) {
  if (truth.size() != score.size()) throw std::invalid_argument("roc_curve: truth and score differ in length");
  RocCurve r;
  // Pairs sorted by score, highest first: one contiguous sort is several times faster than an
  // index sort on a million rows.
  std::vector<std::pair<double, bool>> rows(score.size());
  for (std::size_t i = 0; i < score.size(); ++i) {
    rows[i] = {score[i], truth[i] > 0.5};
    (rows[i].second ? r.positives : r.negatives) += 1;
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const double pos = static_cast<double>(r.positives), neg = static_cast<double>(r.negatives);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  r.fpr.push_back(0);
  r.tpr.push_back(0);
  r.thresholds.push_back(std::numeric_limits<double>::infinity());
  double tp = 0, fp = 0;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i;
    while (j < rows.size() && rows[j].first == rows[i].first) {
      (rows[j].second ? tp : fp) += 1;
      ++j;
    }
    r.fpr.push_back(neg > 0 ? fp / neg : nan);
    r.tpr.push_back(pos > 0 ? tp / pos : nan);
    r.thresholds.push_back(rows[i].first);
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
    if (j > best_j) {
      best_j = j;
      best = i;
    }
  }
  return best;
}

double hanley_mcneil_se(double a, double pos, double neg) {
  const double q1 = a / (2 - a), q2 = 2 * a * a / (1 + a);
  const double v = (a * (1 - a) + (pos - 1) * (q1 - a * a) + (neg - 1) * (q2 - a * a)) / (neg * pos);
  return std::sqrt(std::max(v, 0.0));
}

double auc_null_se(double pos, double neg) { return std::sqrt((pos + neg + 1) / (12 * pos * neg)); }

double average_precision(const RocCurve& c) {
  if (c.positives == 0) return std::numeric_limits<double>::quiet_NaN();
  const double pos = static_cast<double>(c.positives), neg = static_cast<double>(c.negatives);
  double ap = 0, prev_recall = 0;
  for (std::size_t i = 1; i < c.tpr.size(); ++i) {
    const double tp = c.tpr[i] * pos, fp = neg > 0 ? c.fpr[i] * neg : 0.0;
    const double precision = tp + fp > 0 ? tp / (tp + fp) : 0.0;
    ap += (c.tpr[i] - prev_recall) * precision;
    prev_recall = c.tpr[i];
  }
  return ap;
}

}  // namespace tvx::stats
