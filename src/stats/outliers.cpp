/*
 * Derives quartile fences from a sorted copy of a column's valid values, then walks the column
 * itself, so flags and outlier positions refer to its original rows.
 */
#include "stats/outliers.h"

#include <algorithm>
#include <cmath>

#include "stats/descriptives.h"
#include "stats/detail/checks.h"

namespace tvx::stats {

OutlierFences outlier_fences(std::vector<double> values) {
  std::erase_if(values, [](double v) { return std::isnan(v); });
  std::sort(values.begin(), values.end());
  OutlierFences f;
  f.q1 = quantile_sorted(values, 0.25);
  f.q3 = quantile_sorted(values, 0.75);
  f.iqr = f.q3 - f.q1;
  // Quartiles 10 and 20 give a range of 10 and fences at -5 and 35; equal quartiles collapse both
  // fences onto that one value.
  f.lower = f.q1 - 1.5 * f.iqr;
  f.upper = f.q3 + 1.5 * f.iqr;
  return f;
}

OutlierScan find_outliers(const Column& column) {
  OutlierScan scan;
  scan.fences = outlier_fences(column.valid_doubles());
  const std::size_t n = column.size();
  // Rows skipped below as missing keep this 0 and are not listed as outliers.
  scan.keep.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (column.is_na(i)) continue;
    const double v = column.as_double(i);
    if (std::isnan(v)) continue;
    // With no fences (no numeric values) nothing is kept and nothing is an outlier.
    if (v >= scan.fences.lower && v <= scan.fences.upper) {
      scan.keep[i] = 1;
      ++scan.kept;
    } else if (v < scan.fences.lower || v > scan.fences.upper) {
      scan.outlier_rows.push_back(i);
    }
  }
  scan.has_outliers = !scan.outlier_rows.empty();
  return scan;
}

}  // namespace tvx::stats
