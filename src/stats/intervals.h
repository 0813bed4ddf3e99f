#pragma once
// Confidence intervals for medians, median differences and mean differences.
#include <cstdint>
#include <vector>

namespace tvx::stats {

inline constexpr std::uint64_t BOOTSTRAP_SEED = 20240517;
inline constexpr int BOOTSTRAP_RESAMPLES = 1000;

struct Interval {
  double lower = 0.0;
  double upper = 0.0;
};

// Percentile bootstrap interval of the median: BOOTSTRAP_RESAMPLES resamples with replacement,
// resample r drawn from its own xoshiro256** stream fixed by (seed, r), so one sample always
// gives one interval, on every platform and whatever the number of threads that share the work;
// the type-7 percentiles of the resample medians at (1 -/+ confidence) / 2. NaN values are
// dropped; one value v gives (v, v), none (NaN, NaN).
Interval bootstrap_median_ci(std::vector<double> sample, double confidence = 0.95, std::uint64_t seed = BOOTSTRAP_SEED,
                             int resamples = BOOTSTRAP_RESAMPLES);

struct HodgesLehmann {
  double estimate = 0.0;  // median of all differences a_i - b_j
  double lower = 0.0;
  double upper = 0.0;
};
// Hodges-Lehmann shift with the normal-approximation order-statistic interval. Memory stays
// O(n1 + n2) for large samples (the order statistics of the differences are found by
// selection, not by listing all n1 n2 of them).
HodgesLehmann hodges_lehmann_ci(std::vector<double> a, std::vector<double> b, double confidence = 0.95);
// The same for a and b sorted ascending, without NaN.
HodgesLehmann hodges_lehmann_ci_sorted(const std::vector<double>& a_sorted, const std::vector<double>& b_sorted,
                                       double confidence = 0.95);

struct DiffInterval {
  double se = 0.0;
  double lower = 0.0;
  double upper = 0.0;
  double df = 0.0;  // Welch-Satterthwaite degrees of freedom
};
// Welch interval of mean a - mean b.
DiffInterval diff_ci(std::vector<double> a, std::vector<double> b, double confidence = 0.95);

// The k-th smallest (from 0) of the n1 n2 differences a_i - b_j, for a and b sorted ascending.
double kth_pairwise_difference(const std::vector<double>& a_sorted, const std::vector<double>& b_sorted,
                               std::uint64_t k);
// The k-th smallest of them for each k of `ks`, found together (NaN for a k beyond the last).
std::vector<double> kth_pairwise_differences(const std::vector<double>& a_sorted, const std::vector<double>& b_sorted,
                                             const std::vector<std::uint64_t>& ks);

}  // namespace tvx::stats
