#pragma once
// Outliers by the interquartile-range fences: below Q1 - 1.5 IQR or above Q3 + 1.5 IQR, with
// Q1 and Q3 the type-7 quantiles of the non-missing values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/column.h"

namespace tvx::stats {

struct OutlierFences {
  double q1 = 0.0;
  double q3 = 0.0;
  double iqr = 0.0;
  double lower = 0.0;  // q1 - 1.5 iqr
  double upper = 0.0;  // q3 + 1.5 iqr
};

struct OutlierScan {
  OutlierFences fences;  // NaN bounds when the column has no numeric value
  // One flag per row: 1 = keep (a non-missing value within the fences, both ends included).
  // Missing cells are not kept.
  std::vector<std::uint8_t> keep;
  // Rows whose value lies strictly outside the fences.
  std::vector<std::size_t> outlier_rows;
  std::size_t kept = 0;
  bool has_outliers = false;
};

OutlierFences outlier_fences(std::vector<double> values);
// Scans a numeric column; `keep` is ready for Column::filter.
OutlierScan find_outliers(const Column& column);

}  // namespace tvx::stats
