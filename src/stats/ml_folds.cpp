/*
 * Assigns row indices to k test folds, either by cutting one shuffled order or by dealing out each
 * class, and derives a fold's training rows as the complement. Both splits refuse k below 2 or
 * above the row count, which leaves no fold empty. Each draws from a single generator made from
 * the seed.
 */
#include "stats/ml_folds.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>

#include "stats/detail/checks.h"
#include "stats/ml_random.h"

namespace tvx::stats::ml {

Folds kfold_split(std::size_t n, std::size_t k, std::uint64_t seed) {
  if (k < 2 || k > n)
    detail::raise_input_error("kfold_split",
                              "cannot split " + std::to_string(n) + " rows into " + std::to_string(k) + " folds");
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  Rng rng(seed);
  rng.shuffle(order);
  Folds folds(k);
  std::size_t at = 0;
  for (std::size_t f = 0; f < k; ++f) {
    // For 10 rows in 3 folds the sizes are 4, 3 and 3; they sum to n, so the chunks cover each row
    // once.
    const std::size_t size = n / k + (f < n % k ? 1 : 0);
    folds[f].assign(order.begin() + static_cast<std::ptrdiff_t>(at),
                    order.begin() + static_cast<std::ptrdiff_t>(at + size));
    std::sort(folds[f].begin(), folds[f].end());
    at += size;
  }
  return folds;
}

Folds stratified_kfold_split(const std::vector<int>& classes, std::size_t k, std::uint64_t seed) {
  if (k < 2 || k > classes.size())
    detail::raise_input_error("stratified_kfold_split", "cannot split " + std::to_string(classes.size()) +
                                                            " rows into " + std::to_string(k) + " folds");
  std::map<int, std::vector<std::size_t>> by_class;
  for (std::size_t i = 0; i < classes.size(); ++i) by_class[classes[i]].push_back(i);
  Rng rng(seed);
  Folds folds(k);
  // Not reset between classes: two classes of 3 rows in 2 folds are dealt 0, 1, 0 and then 1, 0,
  // 1, giving 3 rows each, where a restart would give 4 and 2.
  std::size_t deal = 0;
  for (auto& [cls, rows] : by_class) {
    rng.shuffle(rows);
    for (std::size_t r : rows) folds[deal++ % k].push_back(r);
  }
  for (auto& f : folds) std::sort(f.begin(), f.end());
  return folds;
}

std::vector<std::size_t> training_rows(std::size_t n, const std::vector<std::size_t>& test) {
  std::vector<char> out(n, 0);
  // Rows index the flags unchecked, so each must be below n.
  for (std::size_t r : test) out[r] = 1;
  std::vector<std::size_t> train;
  train.reserve(n - test.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!out[i]) train.push_back(i);
  return train;
}

}  // namespace tvx::stats::ml
