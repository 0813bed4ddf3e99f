#include "stats/intervals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <bit>
#include <exception>
#include <mutex>
#include <thread>

#include "stats/descriptives.h"
#include "stats/detail/bootstrap_random.h"
#include "stats/detail/checks.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {

void drop_nan(std::vector<double>& v) {
  std::erase_if(v, [](double x) { return std::isnan(x); });
}

// Bootstrap jobs of at least this many draws run on several threads, at most this many.
constexpr double kParallelDraws = 4.0e6;
constexpr unsigned kMaxThreads = 8;
// The ranks are counted in at most this many buckets (small enough to stay in the fastest cache).
constexpr std::size_t kBuckets = 4096;

// The medians of resamples [first, last) of `sorted`, into medians[first..last). Resample r is
// n draws of stream r of the seed. A resample is never sorted: its ranks are counted by bucket,
// the bucket holding the middle is found from the counts, and only the draws that fell in it are
// ordered.
template <class Index>
void resample_medians(const std::vector<double>& sorted, std::uint64_t seed, int first, int last,
                      std::vector<double>& medians) {
  const std::size_t n = sorted.size();
  int shift = 0;
  while (((n - 1) >> shift) >= kBuckets) ++shift;
  const std::size_t buckets = ((n - 1) >> shift) + 1;
  std::vector<Index> draws(n);
  std::vector<std::size_t> counts(buckets);
  std::vector<Index> middle;
  // Positions (from 0) of the two middle values of a sorted resample; one for odd n.
  const std::size_t pos_hi = n / 2;
  const std::size_t pos_lo = n % 2 == 1 ? pos_hi : pos_hi - 1;
  for (int r = first; r < last; ++r) {
    detail::Xoshiro256StarStar gen(seed, static_cast<std::uint64_t>(r));
    detail::BoundedDraws draw(gen, n);
    std::fill(counts.begin(), counts.end(), std::size_t{0});
    for (std::size_t i = 0; i < n; ++i) {
      const Index d = static_cast<Index>(draw());
      draws[i] = d;
      ++counts[d >> shift];
    }
    std::size_t bucket_lo = 0, before_lo = 0;
    while (before_lo + counts[bucket_lo] <= pos_lo) before_lo += counts[bucket_lo++];
    std::size_t bucket_hi = bucket_lo, before_hi = before_lo;
    while (before_hi + counts[bucket_hi] <= pos_hi) before_hi += counts[bucket_hi++];
    const std::size_t span = bucket_hi - bucket_lo;
    middle.clear();
    for (const Index d : draws)
      if ((static_cast<std::size_t>(d >> shift) - bucket_lo) <= span) middle.push_back(d);
    const std::size_t k_lo = pos_lo - before_lo;
    std::nth_element(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(k_lo), middle.end());
    const double lo = sorted[middle[k_lo]];
    if (pos_hi == pos_lo) {
      medians[static_cast<std::size_t>(r)] = lo;
    } else {
      const double hi = sorted[*std::min_element(middle.begin() + static_cast<std::ptrdiff_t>(k_lo) + 1, middle.end())];
      medians[static_cast<std::size_t>(r)] = lo + (hi - lo) / 2.0;
    }
  }
}

// Number of pairs with a_i - b_j <= t (a, b sorted): for each a_i, the b_j >= a_i - t.
std::uint64_t count_at_most(const std::vector<double>& a, const std::vector<double>& b, double t) {
  std::uint64_t count = 0;
  // The test is on the computed difference itself (not b_j >= a_i - t, which rounds
  // differently), so counting and the final pick agree exactly. Rounding is monotone, so the
  // first qualifying b_j only moves up as a_i grows.
  std::size_t first = 0;
  for (double ai : a) {
    while (first < b.size() && ai - b[first] > t) ++first;
    count += b.size() - first;
  }
  return count;
}

}  // namespace

double kth_pairwise_difference(const std::vector<double>& a, const std::vector<double>& b,
                               std::uint64_t k) {
  const std::uint64_t total = static_cast<std::uint64_t>(a.size()) * b.size();
  if (total == 0 || k >= total) return detail::nan;
  if (total <= 1000000) {
    std::vector<double> d;
    d.reserve(total);
    for (double x : a)
      for (double y : b) d.push_back(x - y);
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(k), d.end());
    return d[k];
  }
  // Bisection on the value: keep count(<= lo) <= k < count(<= hi) until lo and hi are
  // adjacent doubles; then the answer is the largest difference not above hi.
  double lo = std::nextafter(a.front() - b.back(), -detail::inf);
  double hi = a.back() - b.front();
  for (int iter = 0; iter < 4000; ++iter) {
    const double mid = lo + (hi - lo) / 2.0;
    if (!(mid > lo) || !(mid < hi)) break;
    if (count_at_most(a, b, mid) > k) hi = mid; else lo = mid;
  }
  double best = -detail::inf;
  std::size_t first = 0;
  for (double ai : a) {
    while (first < b.size() && ai - b[first] > hi) ++first;
    if (first < b.size()) best = std::max(best, ai - b[first]);
  }
  return best;
}

Interval bootstrap_median_ci(std::vector<double> sample, double confidence, std::uint64_t seed,
                             int resamples) {
  drop_nan(sample);
  const std::size_t n = sample.size();
  if (n == 0) return {detail::nan, detail::nan};
  if (n < 2) return {sample[0], sample[0]};
  if (resamples < 1) return {detail::nan, detail::nan};
  // Drawing a position of the sorted sample is drawing a value of the sample, so the sample is
  // sorted once and every resample is a multiset of ranks.
  std::sort(sample.begin(), sample.end());
  std::vector<double> medians(static_cast<std::size_t>(resamples));
  const auto run = [&](int first, int last) {
    if (n <= std::numeric_limits<std::uint32_t>::max())
      resample_medians<std::uint32_t>(sample, seed, first, last, medians);
    else
      resample_medians<std::uint64_t>(sample, seed, first, last, medians);
  };
  // Every resample has its own stream, so splitting them over threads changes nothing in the
  // result; only large jobs are worth the threads.
  const double draws = static_cast<double>(n) * resamples;
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const int threads = draws < kParallelDraws ? 1 : static_cast<int>(std::min({hw, kMaxThreads, static_cast<unsigned>(resamples)}));
  if (threads == 1) {
    run(0, resamples);
  } else {
    std::vector<std::thread> pool;
    std::exception_ptr error;
    std::mutex error_mutex;
    for (int t = 0; t < threads; ++t) {
      const int first = static_cast<int>(static_cast<long long>(resamples) * t / threads);
      const int last = static_cast<int>(static_cast<long long>(resamples) * (t + 1) / threads);
      pool.emplace_back([&, first, last] {
        try {
          run(first, last);
        } catch (...) {
          const std::lock_guard lock(error_mutex);
          if (!error) error = std::current_exception();
        }
      });
    }
    for (auto& th : pool) th.join();
    if (error) std::rethrow_exception(error);
  }
  std::sort(medians.begin(), medians.end());
  return {quantile_sorted(medians, (1.0 - confidence) / 2.0),
          quantile_sorted(medians, (1.0 + confidence) / 2.0)};
}

HodgesLehmann hodges_lehmann_ci(std::vector<double> a, std::vector<double> b, double confidence) {
  drop_nan(a);
  drop_nan(b);
  HodgesLehmann out{detail::nan, detail::nan, detail::nan};
  if (a.empty() || b.empty()) return out;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  const std::uint64_t total = static_cast<std::uint64_t>(a.size()) * b.size();
  if (total % 2 == 1) {
    out.estimate = kth_pairwise_difference(a, b, total / 2);
  } else {
    const double lo = kth_pairwise_difference(a, b, total / 2 - 1);
    const double hi = kth_pairwise_difference(a, b, total / 2);
    out.estimate = lo + (hi - lo) / 2.0;
  }
  if (a.size() < 2 || b.size() < 2) return out;
  const double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
  const double z = norm_quantile(1.0 - (1.0 - confidence) / 2.0);
  const double kd = std::floor(n1 * n2 / 2.0 - z * std::sqrt(n1 * n2 * (n1 + n2 + 1.0) / 12.0));
  const double td = static_cast<double>(total);
  if (!(kd >= 0.0) || kd >= td - kd - 1.0) return out;
  const std::uint64_t k = static_cast<std::uint64_t>(kd);
  out.lower = kth_pairwise_difference(a, b, k);
  out.upper = kth_pairwise_difference(a, b, total - 1 - k);
  return out;
}

DiffInterval diff_ci(std::vector<double> a, std::vector<double> b, double confidence) {
  drop_nan(a);
  drop_nan(b);
  DiffInterval out{detail::nan, detail::nan, detail::nan, detail::nan};
  if (a.size() < 2 || b.size() < 2) return out;
  const double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
  const double v1 = variance(a) / n1, v2 = variance(b) / n2;
  out.se = std::sqrt(v1 + v2);
  if (!(out.se > 0.0) || !std::isfinite(out.se)) return out;
  out.df = (v1 + v2) * (v1 + v2) / (v1 * v1 / (n1 - 1.0) + v2 * v2 / (n2 - 1.0));
  const double t = t_quantile((1.0 + confidence) / 2.0, out.df);
  const double diff = mean(a) - mean(b);
  out.lower = diff - t * out.se;
  out.upper = diff + t * out.se;
  return out;
}

}  // namespace tvx::stats
