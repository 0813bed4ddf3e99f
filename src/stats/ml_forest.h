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
#include <memory>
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
// A worker's buffers for growing trees, kept from tree to tree so that each tree does not fault in
// fresh pages.
class ForestScratch {
 public:
  ForestScratch();
  ~ForestScratch();
  ForestScratch(ForestScratch&&) noexcept;
  ForestScratch& operator=(ForestScratch&&) noexcept;

 private:
  friend class ForestGrower;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One forest whose rows are sorted by every feature once, from which its trees grow one at a time
// on any threads at once (a caller that counts trees as parts of its work, or stops between two,
// sorts once rather than once per block). It reads X and the target in place: they must outlive
// it. Tree i is tree i of forest_importance_*, to the bit.
class ForestGrower {
 public:
  static ForestGrower classes(const Eigen::MatrixXd& X, const std::vector<int>& classes, int n_classes,
                              const ForestOptions& options);
  static ForestGrower regression(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const ForestOptions& options);
  ~ForestGrower();
  ForestGrower(ForestGrower&&) noexcept;
  ForestGrower& operator=(ForestGrower&&) noexcept;

  // Tree `index`'s importance, normalised over the tree, grown in `scratch` (one per thread).
  std::vector<double> tree(std::size_t index, ForestScratch& scratch) const;
  std::size_t features() const;
  // About the bytes a scratch holds once it has grown a tree of `rows` rows and `features` features.
  static std::size_t scratch_bytes(std::size_t rows, std::size_t features);

 private:
  struct Impl;
  explicit ForestGrower(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The forest's importance of p features from its trees' (in tree order): their sum, normalised.
std::vector<double> forest_importance_from_trees(const std::vector<std::vector<double>>& trees, std::size_t p);

}  // namespace tvx::stats::ml
