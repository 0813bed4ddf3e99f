#pragma once
// Shapiro-Wilk test of normality by Royston's approximation (Applied Statistics algorithm
// AS R94, 1995), the algorithm behind R's shapiro.test.
#include <span>
#include <string>
#include <vector>

namespace tvx::stats {

struct ShapiroWilkResult {
  bool ok = false;  // false: the test could not run (see message)
  double W = 0.0;
  double p = 0.0;
  // More than 5000 values: outside the range Royston's approximation was fitted on; the
  // statistic and p are still computed but should be noted as approximate.
  bool approximate = false;
  std::string message;  // why the test could not run
};

// Values sorted ascending, without NaN. Needs at least 3 values that are not all equal.
ShapiroWilkResult shapiro_wilk_sorted(std::span<const double> sorted);
// Any order; NaN values are dropped.
ShapiroWilkResult shapiro_wilk(std::vector<double> values);

}  // namespace tvx::stats
