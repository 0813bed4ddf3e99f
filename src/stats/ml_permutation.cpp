/*
 * Scores the intact matrix once, then shuffles one column at a time in a worker's own copy and
 * averages how far the score falls.
 */
#include "stats/ml_permutation.h"

#include <numeric>

#include "core/run_indexed.h"
#include "core/stop_point.h"
#include "stats/ml_random.h"

namespace tvx::stats::ml {

std::vector<double> permutation_importance(const Eigen::MatrixXd& X, const ScoreFn& score, int repeats,
                                           std::uint64_t seed, int threads) {
  const auto n = static_cast<std::size_t>(X.rows()), p = static_cast<std::size_t>(X.cols());
  const double base = score(X);
  std::vector<double> out(p, 0.0);
  const std::size_t workers = run_indexed_workers(p, threads);
  std::vector<Eigen::MatrixXd> copies(workers, X);  // one working copy per worker
  run_indexed(p, threads, [&](std::size_t j, std::size_t w) {
    Eigen::MatrixXd& Xw = copies[w];
    const Eigen::VectorXd original = X.col(static_cast<Eigen::Index>(j));
    Rng rng(Rng::derive(seed, j));
    std::vector<std::size_t> perm(n);
    double drop = 0;
    for (int r = 0; r < repeats; ++r) {
      stop_point();
      std::iota(perm.begin(), perm.end(), std::size_t{0});
      rng.shuffle(perm);
      for (std::size_t i = 0; i < n; ++i)
        Xw(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = original(static_cast<Eigen::Index>(perm[i]));
      // A shuffle that scores better than the intact column gives a negative drop, which is kept
      // and lowers the mean.
      drop += base - score(Xw);
    }
    // The worker's copy serves its later features too, so without this their scores would be taken
    // with more than one column shuffled.
    Xw.col(static_cast<Eigen::Index>(j)) = original;
    out[j] = drop / repeats;
  });
  return out;
}

}  // namespace tvx::stats::ml
