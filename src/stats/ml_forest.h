#pragma once
// Random forests of CART trees, for their impurity-based feature importance.
//
// Each tree grows on a bootstrap sample (n rows drawn with replacement, a row's multiplicity its
// weight) until its leaves are pure: at every node a fresh random order of the features is walked
// until `max_features` features that are not constant in the node have been tried (sqrt(p),
// rounded down and at least 1, for classes; p for a continuous outcome), and the split of
// largest weighted impurity decrease (Gini; squared error) among them is taken, at the midpoint
// between two neighbouring values. A feature's importance in a tree is the sum of the weighted
// decreases of its splits, normalised to 1 over the tree; the forest's is the mean over the
// trees, normalised to 1 (all 0 when no tree split).
//
// Tree i draws from its own generator seeded from (seed, i), and the trees' importances are
// added in tree order, so the result is the same on any number of threads.
#include <Eigen/Dense>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::stats::ml {

struct ForestOptions {
  std::size_t trees = 300;
  std::uint64_t seed = 42;
  int threads = 1;
  std::size_t max_features = 0;  // 0: the default of the task
};

// Classes 0 .. n_classes-1.
std::vector<double> forest_importance_classes(const Eigen::MatrixXd& X, const std::vector<int>& classes, int n_classes,
                                              const ForestOptions& options);
std::vector<double> forest_importance_regression(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                                                 const ForestOptions& options);

// The same forest grown in blocks of trees (each block one part of a caller's work, which it can
// count): the importances of the trees [first, first + count), each normalised over its tree, in
// tree order. forest_importance_from_trees over every block's trees in tree order gives what
// forest_importance_* gives, to the bit.
std::vector<std::vector<double>> tree_importances_classes(const Eigen::MatrixXd& X, const std::vector<int>& classes,
                                                          int n_classes, const ForestOptions& options,
                                                          std::size_t first, std::size_t count);
std::vector<std::vector<double>> tree_importances_regression(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                                                             const ForestOptions& options, std::size_t first,
                                                             std::size_t count);
// The forest's importance of p features from its trees' (in tree order): their sum, normalised.
std::vector<double> forest_importance_from_trees(const std::vector<std::vector<double>>& trees, std::size_t p);

}  // namespace tvx::stats::ml
