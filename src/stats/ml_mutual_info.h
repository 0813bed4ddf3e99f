#pragma once
// Mutual information of each feature with the outcome by k nearest neighbours.
//
// Every feature is treated as continuous. Features (and a continuous outcome) are divided by
// their standard deviation (divisor n; a constant one is left as it is) and get seeded noise of
// 1e-10 * max(1, mean |x|) standard normals, so that ties break. A continuous outcome takes
// Kraskov, Stoegbauer and Grassberger's first estimator in the max-norm; classes take Ross's
// estimator (rows of a class of one are left out). Negative estimates are 0. The neighbours are
// found by sweeps over the values sorted on each axis. The noise is drawn before any part runs,
// so the thread count changes no number.
#include <Eigen/Dense>
#include <cstdint>
#include <vector>

namespace tvx::stats::ml {

std::vector<double> mutual_info_regression(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, int k,
                                           std::uint64_t seed, int threads);
std::vector<double> mutual_info_classes(const Eigen::MatrixXd& X, const std::vector<int>& classes, int k,
                                        std::uint64_t seed, int threads);

// The estimators on one pair of columns (already scaled), for tests.
double ksg_mutual_info(const std::vector<double>& x, const std::vector<double>& y, int k);
double ross_mutual_info(const std::vector<double>& x, const std::vector<int>& classes, int k);

}  // namespace tvx::stats::ml
