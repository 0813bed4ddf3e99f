#pragma once
// Shuffled k-fold splits, seeded. Plain: one shuffle of the rows, then contiguous chunks, the
// first n mod k chunks one row larger. Stratified: the rows of each class (classes in order)
// shuffled and dealt to the folds in turn, the dealing going on from class to class, so every
// fold holds each class in proportion. Each fold lists its test rows in ascending order.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::stats::ml {

using Folds = std::vector<std::vector<std::size_t>>;

Folds kfold_split(std::size_t n, std::size_t k, std::uint64_t seed);
Folds stratified_kfold_split(const std::vector<int>& classes, std::size_t k, std::uint64_t seed);

// The rows of 0..n-1 outside the test rows (ascending).
std::vector<std::size_t> training_rows(std::size_t n, const std::vector<std::size_t>& test);

}  // namespace tvx::stats::ml
