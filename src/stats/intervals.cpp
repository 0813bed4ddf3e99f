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

// The medians of the resamples of one sorted sample. Resample r is n draws of stream r of the
// seed; a resample is never sorted. The rank of a resample's median lies within a few times
// sqrt(n) of the middle (its spread is about sqrt(n) / 2), so one pass counts the draws below a
// window of ranks around the middle and keeps those inside it, and only these are ordered. When
// the middle falls outside the window (a draw so rare that it is there for exactness only) the
// resample is drawn again and its median found from bucket counts of all its ranks.
template <class Index>
class ResampleMedians {
 public:
  ResampleMedians(const std::vector<double>& sorted, std::uint64_t seed, std::size_t half_width)
      : sorted_(sorted), seed_(seed), n_(sorted.size()), pos_hi_(n_ / 2), pos_lo_(n_ % 2 == 1 ? pos_hi_ : pos_hi_ - 1) {
    win_lo_ = pos_lo_ > half_width ? pos_lo_ - half_width : 0;
    win_hi_ = std::min(n_, pos_hi_ + half_width + 1);
    window_.resize(n_);
  }

  double operator()(std::uint64_t r) {
    detail::Xoshiro256StarStar gen(seed_, r);
    detail::BoundedDraws draw(gen, n_);
    const Index lo = static_cast<Index>(win_lo_), width = static_cast<Index>(win_hi_ - win_lo_);
    std::size_t below = 0, kept = 0;
    Index* const window = window_.data();
    for (std::size_t i = 0; i < n_; ++i) {
      const Index d = static_cast<Index>(draw());
      below += d < lo;
      window[kept] = d;
      kept += static_cast<Index>(d - lo) < width;
    }
    if (pos_lo_ < below || pos_hi_ >= below + kept) return by_buckets(r);
    return middle_of(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(kept), pos_lo_ - below);
  }

 private:
  // The median from the ranks [first, last), whose k-th smallest is at position pos_lo_.
  template <class It>
  double middle_of(It first, It last, std::size_t k) const {
    std::nth_element(first, first + static_cast<std::ptrdiff_t>(k), last);
    const double lo = sorted_[first[static_cast<std::ptrdiff_t>(k)]];
    if (pos_hi_ == pos_lo_) return lo;
    const double hi = sorted_[*std::min_element(first + static_cast<std::ptrdiff_t>(k) + 1, last)];
    return lo + (hi - lo) / 2.0;
  }

  double by_buckets(std::uint64_t r) {
    int shift = 0;
    while (((n_ - 1) >> shift) >= kBuckets) ++shift;
    std::vector<std::size_t> counts(((n_ - 1) >> shift) + 1);
    std::vector<Index> draws(n_);
    detail::Xoshiro256StarStar gen(seed_, r);
    detail::BoundedDraws draw(gen, n_);
    for (std::size_t i = 0; i < n_; ++i) {
      draws[i] = static_cast<Index>(draw());
      ++counts[draws[i] >> shift];
    }
    std::size_t bucket_lo = 0, before_lo = 0;
    while (before_lo + counts[bucket_lo] <= pos_lo_) before_lo += counts[bucket_lo++];
    std::size_t bucket_hi = bucket_lo, before_hi = before_lo;
    while (before_hi + counts[bucket_hi] <= pos_hi_) before_hi += counts[bucket_hi++];
    const std::size_t span = bucket_hi - bucket_lo;
    std::vector<Index> middle;
    for (const Index d : draws)
      if ((static_cast<std::size_t>(d >> shift) - bucket_lo) <= span) middle.push_back(d);
    return middle_of(middle.begin(), middle.end(), pos_lo_ - before_lo);
  }

  const std::vector<double>& sorted_;
  std::uint64_t seed_;
  std::size_t n_, pos_hi_, pos_lo_, win_lo_ = 0, win_hi_ = 0;
  std::vector<Index> window_;
};

// Half the width of the window of ranks around the middle: 8 standard deviations of the
// median's rank and more.
std::size_t window_half_width(std::size_t n) {
  return static_cast<std::size_t>(4.0 * std::sqrt(static_cast<double>(n))) + 64;
}

template <class Index>
void resample_medians(const std::vector<double>& sorted, std::uint64_t seed, int first, int last,
                      std::vector<double>& medians) {
  ResampleMedians<Index> median(sorted, seed, window_half_width(sorted.size()));
  for (int r = first; r < last; ++r) medians[static_cast<std::size_t>(r)] = median(static_cast<std::uint64_t>(r));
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

namespace detail {
double bootstrap_resample_median(const std::vector<double>& sorted, std::uint64_t seed, std::uint64_t r,
                                 std::size_t half_width) {
  if (sorted.size() <= std::numeric_limits<std::uint32_t>::max())
    return ResampleMedians<std::uint32_t>(sorted, seed, half_width)(r);
  return ResampleMedians<std::uint64_t>(sorted, seed, half_width)(r);
}
}  // namespace detail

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
