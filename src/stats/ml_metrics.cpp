/*
 * Scores predictions against the truth for classifiers and regressions, and summarises lists of
 * scores. The functions share no state; roc_auc hands its curve to roc_curve, and sd_of takes its
 * centre from mean_of. Empty input gives NaN instead of a division by zero, except in roc_auc,
 * which leaves that case to roc_curve.
 */
#include "stats/ml_metrics.h"
#include "core/nan.h"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "stats/detail/checks.h"
#include "stats/roc.h"

namespace tvx::stats::ml {

double roc_auc(const std::vector<int>& classes, int positive, std::span<const double> score) {
  detail::require_same_length("roc_auc", "classes", classes.size(), "score", score.size());
  std::vector<double> truth(classes.size());
  for (std::size_t i = 0; i < classes.size(); ++i) truth[i] = classes[i] == positive ? 1.0 : 0.0;
  return roc_curve(truth, score).auc;
}

double accuracy(const std::vector<int>& truth, const std::vector<int>& predicted) {
  if (truth.empty()) return NaN;
  std::size_t right = 0;
  // Needs a prediction for each row of truth, in the same order.
  for (std::size_t i = 0; i < truth.size(); ++i) right += truth[i] == predicted[i];
  return double(right) / double(truth.size());
}

double macro_f1(const std::vector<int>& truth, const std::vector<int>& predicted) {
  if (truth.empty()) return NaN;
  std::set<int> labels(truth.begin(), truth.end());
  labels.insert(predicted.begin(), predicted.end());
  double sum = 0;
  for (int c : labels) {
    double tp = 0, fp = 0, fn = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) {
      const bool t = truth[i] == c, p = predicted[i] == c;
      tp += t && p;
      fp += !t && p;
      fn += t && !p;
    }
    // A label seen only in the predictions has tp = 0, yet still counts in the mean: truth 0,0,1
    // with predictions 0,0,2 gives F1 of 1, 0 and 0, so 1/3.
    sum += tp > 0 ? 2 * tp / (2 * tp + fp + fn) : 0.0;
  }
  return sum / double(labels.size());
}

double r_squared(std::span<const double> truth, std::span<const double> predicted) {
  if (truth.empty()) return NaN;
  long double mean = 0;
  for (double v : truth) mean += v;
  mean /= truth.size();
  long double res = 0, tot = 0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    res += (truth[i] - predicted[i]) * static_cast<long double>(truth[i] - predicted[i]);
    tot += (truth[i] - mean) * (truth[i] - mean);
  }
  if (tot == 0) return NaN;
  // Falls below 0 when the predictions do worse than the mean: truth 1,2,3 with predictions 3,2,1
  // has res = 8 and tot = 2, giving -3.
  return static_cast<double>(1 - res / tot);
}

double mean_of(const std::vector<double>& v) {
  if (v.empty()) return NaN;
  long double s = 0;
  for (double x : v) s += x;
  return static_cast<double>(s / v.size());
}

double sd_of(const std::vector<double>& v) {
  if (v.empty()) return NaN;
  const double m = mean_of(v);
  long double s = 0;
  for (double x : v) s += static_cast<long double>(x - m) * (x - m);
  return std::sqrt(static_cast<double>(s / v.size()));
}

}  // namespace tvx::stats::ml
