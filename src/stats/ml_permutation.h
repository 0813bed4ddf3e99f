#pragma once
// Permutation importance: the mean drop of a fitted model's score when one feature's column is
// shuffled, over `repeats` shuffles. Feature j's shuffles draw from a generator seeded from
// (seed, j), so the features may be scored in parallel with the same result.
#include <Eigen/Dense>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvx::stats::ml {

// `score` must be safe to call from several threads at once (it reads only its argument).
using ScoreFn = std::function<double(const Eigen::MatrixXd&)>;

std::vector<double> permutation_importance(const Eigen::MatrixXd& X, const ScoreFn& score, int repeats,
                                           std::uint64_t seed, int threads);

}  // namespace tvx::stats::ml
