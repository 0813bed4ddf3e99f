#pragma once
// Anderson-Darling test for the normal distribution with estimated mean and SD.
#include <span>
#include <vector>

namespace tvx::stats {

struct AndersonDarlingResult {
  bool ok = false;
  double A2 = 0.0;          // the statistic A^2 (uncorrected)
  double critical_5 = 0.0;  // 0.787 / (1 + 4/n - 25/n^2): the 5 % critical value
  // p-value as R's nortest::ad.test computes it (from A^2 (1 + 0.75/n + 2.25/n^2));
  // NaN below 8 values, where ad.test refuses.
  double p = 0.0;
};

// Values sorted ascending, without NaN. Needs 3 values that are not all equal; with fewer, or
// with no spread, `ok` is false and the fields are NaN.
AndersonDarlingResult anderson_darling_sorted(std::span<const double> sorted);
AndersonDarlingResult anderson_darling(std::vector<double> values);

}  // namespace tvx::stats
