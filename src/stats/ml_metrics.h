#pragma once
// The scores of the predictor search's models, and the mean and standard deviation (divisor n)
// of fold scores.
#include <cstddef>
#include <span>
#include <vector>

namespace tvx::stats::ml {

// The area under the ROC curve of `score` for the rows of class `positive` (the program's one
// ROC curve); NaN when a class is absent.
double roc_auc(const std::vector<int>& classes, int positive, std::span<const double> score);
// The share of rows predicted right; NaN without rows.
double accuracy(const std::vector<int>& truth, const std::vector<int>& predicted);
// The mean F1 over the classes that occur in the truth or the predictions (F1 = 0 for a class
// never predicted right).
double macro_f1(const std::vector<int>& truth, const std::vector<int>& predicted);
// 1 - SS_res / SS_tot; NaN when the truth is constant.
double r_squared(std::span<const double> truth, std::span<const double> predicted);

double mean_of(const std::vector<double>& v);
double sd_of(const std::vector<double>& v);  // divisor n

}  // namespace tvx::stats::ml
