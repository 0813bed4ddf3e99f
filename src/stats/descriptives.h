#pragma once
// Descriptive statistics of one variable, by variable type.
//
// Estimators (see docs/en/methods.md): mean and variance by a corrected two-pass algorithm with
// compensated sums; standard deviation and variance with divisor n - 1; quantiles of R's type 7
// (linear interpolation between order statistics); skewness g1 and excess kurtosis g2 as the
// moment estimators (no small-sample correction). A statistic that is undefined for the data
// (the SD of one value, the skewness of constant data) is NaN.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/column.h"
#include "core/value.h"
#include "stats/normality.h"

namespace tvx::stats {

// --- Estimators over plain values (no NaN: callers drop missing values first) ---------------

double mean(std::span<const double> x);
// mean(a) - mean(b), both taken about a value of the data: values with a large common part
// (timestamps, an offset) keep every digit of their difference. NaN when either is empty.
double mean_difference(std::span<const double> a, std::span<const double> b);
// Sample variance (divisor n - 1); NaN for fewer than 2 values.
double variance(std::span<const double> x);
double standard_deviation(std::span<const double> x);
// Standard error of the mean: sd / sqrt(n).
double standard_error(std::span<const double> x);
// Quantile of type 7 of values sorted ascending; p in [0, 1]. NaN when empty.
double quantile_sorted(std::span<const double> sorted, double p);
double quantile(std::vector<double> x, double p);
double median(std::vector<double> x);
// Moment estimators g1 = m3 / m2^1.5 and g2 = m4 / m2^2 - 3 (m_k = mean of (x - mean)^k).
double skewness(std::span<const double> x);
double kurtosis(std::span<const double> x);
// Every value that occurs most often, ascending (all values when each occurs once).
std::vector<double> modes(std::span<const double> x);
std::vector<double> modes_sorted(std::span<const double> sorted);

struct MeanInterval {
  double lower = 0.0;
  double upper = 0.0;
};
// t interval of the mean: mean -/+ t(1 - (1 - confidence) / 2, n - 1) * se; NaN for n < 2.
MeanInterval mean_ci(std::span<const double> x, double confidence = 0.95);

// The mean, standard deviation, standard error and t interval of the mean from one set of sums:
// the numbers mean, standard_deviation, standard_error and mean_ci give one by one.
struct MeanSummary {
  double mean = 0.0, sd = 0.0, se = 0.0;
  MeanInterval ci;
};
MeanSummary mean_summary(std::span<const double> x, double confidence = 0.95);

// --- By variable type ------------------------------------------------------------------------

// Counts shared by every type: cells that are missing (a stored missing cell or a float NaN)
// and cells that are not.
struct CellCounts {
  std::size_t N = 0;
  std::size_t missing = 0;
};
CellCounts cell_counts(const Column& column);

struct ContinuousDescriptives {
  std::size_t N = 0;
  std::size_t missing = 0;
  double mean = 0.0;
  double STD = 0.0;  // divisor n - 1
  double variance = 0.0;
  double se = 0.0;
  double median = 0.0;
  double q25 = 0.0;
  double q75 = 0.0;
  double IQR = 0.0;
  double min = 0.0;
  double max = 0.0;
  double ci_lower = 0.0;  // 95 % t interval of the mean
  double ci_upper = 0.0;
  double skewness = 0.0;  // g1
  double kurtosis = 0.0;  // g2 (excess)
  std::vector<double> modes;
  NormalityVote vote;  // the four-criteria vote (run unless overridden)
  bool vote_run = false;
  // The verdict: the override when one is given, else the vote.
  bool normal_distribution = false;
};

// Descriptives of a numeric column (Int, Float or Bool cells; other cells count as missing).
// With an override, the verdict is that value and the vote is not run. An all-missing column
// gives N = 0 and NaN statistics.
ContinuousDescriptives continuous_descriptives(const Column& column, std::optional<bool> normality_override = {});
// The counts, quartiles, IQR, minimum and maximum of continuous_descriptives, the same numbers,
// and its mean and SD (with variance and SE) to within rounding (plain sums, not compensated
// ones), without sorting the values (the order statistics the quartiles lie between are
// selected); the other fields stay at their defaults. What a check of stored descriptives reads,
// at a fraction of the time.
ContinuousDescriptives continuous_location(const Column& column);

// One distinct value and how many cells hold it.
struct CategoryCount {
  Value value;
  std::size_t count = 0;
};

enum class FrequencyOrder {
  FirstAppearance,  // in the order the values first occur
  DescendingCount,  // most frequent first; equal counts in ascending value order
};
// Distinct non-missing values with their counts.
std::vector<CategoryCount> frequency_table(const Column& column,
                                           FrequencyOrder order = FrequencyOrder::FirstAppearance);
// The number of distinct non-missing values, told apart as frequency_table tells them (1 and 1.0
// are one value), without building the table; the count stops once it reaches `stop_at`. The
// whole count of a float column is kept with the column; continuous_descriptives leaves it there
// from the values it sorts.
std::size_t distinct_count(const Column& column, std::size_t stop_at = SIZE_MAX);

struct CategoricalDescriptives {
  std::size_t N = 0;
  std::size_t missing = 0;
  std::size_t nr_categ = 0;
  Value top_categ;  // most frequent value (ties: the smallest, as R's which.max(table(x)))
  std::size_t top_categ_c = 0;
  double top_categ_p = 0.0;                // count * 100 / all cells
  double top_categ_fp = 0.0;               // count * 100 / N
  std::vector<Value> categories;           // distinct values in order of first appearance
  std::vector<CategoryCount> frequencies;  // first appearance order
};
CategoricalDescriptives categorical_descriptives(const Column& column);
// The same from the column's frequency table as frequency_table gives it in order of first
// appearance, for a caller that has counted the cells already.
CategoricalDescriptives categorical_descriptives(const Column& column, std::vector<CategoryCount> frequencies);

struct BinaryDescriptives {
  std::size_t N = 0;
  std::size_t missing = 0;
  Value c1;  // most frequent value
  std::size_t c1c = 0;
  double c1p = 0.0;     // count * 100 / all cells
  double c1fp = 0.0;    // count * 100 / N
  bool has_c2 = false;  // the variable has a second distinct value
  Value c2;
  std::size_t c2c = 0;
  double c2p = 0.0;
  double c2fp = 0.0;
};
BinaryDescriptives binary_descriptives(const Column& column);

struct DatetimeDescriptives {
  std::size_t N = 0;
  std::size_t missing = 0;
  Value min;  // earliest (Missing when there is none)
  Value max;  // latest
};
// Date, DateTime, or a column of mixed cells holding dates.
DatetimeDescriptives datetime_descriptives(const Column& column);

// A label variable has only the counts.
inline CellCounts label_descriptives(const Column& column) { return cell_counts(column); }

}  // namespace tvx::stats
