#pragma once
// The penalised linear and logistic fits of the predictor search: one coordinate-descent solver
// with an unpenalised intercept, and ridge regression in closed form.
//
// Penalty: lambda * (l1_ratio * |w|_1 + (1 - l1_ratio) / 2 * |w|_2^2) on the coefficients, never
// on the intercept.
// - Linear (Lasso, elastic net): (1 / 2n) |y - Xw - b|^2 + penalty.
// - Logistic: (1 / n) * negative log-likelihood + penalty, minimised by Newton steps (a weighted
//   least-squares problem per step, solved by the same coordinate descent (exactly, by the weighted
//   ridge normal equations, under a pure L2 penalty), with step halving
//   whenever a step would raise the objective). The inverse penalty C of a logistic model is
//   lambda = 1 / (C n). Two classes fit one coefficient row (class 1 against class 0); more
//   classes fit one row per class, either one against the rest or multinomial (softmax, classes
//   updated in turn).
// - Ridge: |y - Xw - b|^2 + alpha |w|^2, by the normal equations of the centred data.
// A fit that reaches its iteration cap is used (and logged at debug level); a fit whose
// coefficients are not finite throws std::runtime_error.
#include <Eigen/Dense>
#include <vector>

namespace tvx::stats::ml {

struct Penalty {
  double lambda = 0;
  double l1_ratio = 0;  // 1: L1 (Lasso), 0: L2 (ridge penalty)
};

struct LinearFit {
  Eigen::VectorXd w;
  double b = 0;
  int iterations = 0;
  bool converged = true;
  Eigen::VectorXd predict(const Eigen::MatrixXd& X) const;
};

LinearFit elastic_net(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, Penalty p, int max_iter);
LinearFit ridge(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, double alpha);

enum class MultiClass { OneVsRest, Multinomial };

struct LogisticFit {
  Eigen::MatrixXd coef;       // one row (two classes) or one row per class
  Eigen::VectorXd intercept;  // one per row
  int classes = 2;
  MultiClass mode = MultiClass::Multinomial;
  int iterations = 0;
  bool converged = true;
  // Probabilities, rows x classes.
  Eigen::MatrixXd predict_proba(const Eigen::MatrixXd& X) const;
  // The class of largest probability (the first on a tie).
  std::vector<int> predict(const Eigen::MatrixXd& X) const;
  // |coefficients| per feature, averaged over the rows.
  Eigen::VectorXd mean_abs_coef() const;
  // Coefficients per feature, averaged over the rows.
  Eigen::VectorXd mean_coef() const;
};

// `classes` holds 0 .. n_classes-1; n_classes >= 2 (with fewer, StatsInputError).
LogisticFit logistic_regression(const Eigen::MatrixXd& X, const std::vector<int>& classes, int n_classes, Penalty p,
                                MultiClass mode, int max_iter);

// lambda = 1 / (C n).
inline double lambda_of_c(double c, double n) { return 1.0 / (c * n); }

}  // namespace tvx::stats::ml
