#pragma once
// The ROC curve of scores against a binary truth: the one curve of the program (the ROC analysis,
// the model ROC figure and the predictor search all read it).
//
// One point per distinct score plus a first point above every score: point 0 is (0, 0) at the
// threshold +infinity, point i > 0 is the rate pair when every row with a score >= thresholds[i]
// is called positive, thresholds descending, the last point (1, 1). Rows with equal scores move
// together, so a tie between the classes draws a diagonal step and counts one half in the area.
#include <cstddef>
#include <span>
#include <vector>

namespace tvx::stats {

struct RocCurve {
  std::vector<double> fpr, tpr, thresholds;
  double auc = 0;  // NaN when a class is empty
  std::size_t positives = 0, negatives = 0;
};

// `truth` holds the classes as numbers, above 0.5 meaning positive; NaN scores are the caller's to
// drop.
RocCurve roc_curve(std::span<const double> truth, std::span<const double> score);

// The first point of largest tpr - fpr (Youden's J), or 0 for an empty curve.
std::size_t youden_index(const RocCurve& curve);

// Hanley and McNeil's standard error of an area from the class sizes.
double hanley_mcneil_se(double auc, double positives, double negatives);
// The standard error of the area under H0 (AUC = 0.5): sqrt((n+ + n- + 1) / (12 n+ n-)).
double auc_null_se(double positives, double negatives);

// Average precision as the step-wise sum of (R_n - R_{n-1}) P_n over the curve's distinct
// thresholds (the precision at a threshold counts every row with a score at least that high).
double average_precision(const RocCurve& curve);

}  // namespace tvx::stats
