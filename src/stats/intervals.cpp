#include "stats/intervals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "stats/descriptives.h"
#include "stats/detail/bootstrap_random.h"
#include "stats/detail/checks.h"
#include "stats/detail/radix_order.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {

void drop_nan(std::vector<double>& v) {
  std::erase_if(v, [](double x) { return std::isnan(x); });
}

// The median of each resample of one sorted sample. A resample is n draws with replacement of the
// ranks 0..n-1, and its median is found without making them. The draws that fall in a node of
// ranks [a, b) are independent and uniform on it, so, given their number m, the number in its
// lower half [a, mid) is binomial(m, (mid - a) / (b - a)): the search draws that number and goes
// down the half that holds the wanted rank, until a node holds few draws, which are then drawn
// one by one (uniform on the node) and ordered. So each resample's median has exactly the
// distribution of the median of n draws, for a few times n / 64 random words instead of n draws.
class ResampleMedian {
 public:
  ResampleMedian(const std::vector<double>& sorted, std::uint64_t seed, std::size_t leaf)
      : sorted_(sorted), seed_(seed), leaf_(leaf) {}

  double operator()(std::uint64_t r) {
    detail::Xoshiro256StarStar gen(seed_, r);
    const std::uint64_t n = sorted_.size();
    std::uint64_t k = (n - 1) / 2;  // the lower middle rank; for even n also the one above it
    if (n % 2 == 1) return sorted_[rank_of(gen, {0, n, n}, k)];
    // Ranks k and k + 1 are followed together until they part.
    Node node{0, n, n};
    while (node.m > leaf_ && node.b - node.a > 1) {
      const std::uint64_t mid = node.a + (node.b - node.a) / 2;
      const std::uint64_t left = detail::binomial_draw(gen, node.m, mid - node.a, node.b - node.a);
      if (k + 1 < left) {
        node = {node.a, mid, left};
      } else if (k >= left) {
        node = {mid, node.b, node.m - left};
        k -= left;
      } else {  // k is the largest draw of the lower half, k + 1 the smallest of the upper
        const double lo = sorted_[rank_of(gen, {node.a, mid, left}, k)];
        const double hi = sorted_[rank_of(gen, {mid, node.b, node.m - left}, 0)];
        return lo + (hi - lo) / 2.0;
      }
    }
    if (node.b - node.a == 1) return sorted_[node.a];
    draw_one_by_one(gen, node);
    const auto at = draws_.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(draws_.begin(), at, draws_.end());
    const double lo = sorted_[*at], hi = sorted_[*std::min_element(at + 1, draws_.end())];
    return lo + (hi - lo) / 2.0;
  }

 private:
  struct Node {
    std::uint64_t a, b;  // the ranks [a, b)
    std::uint64_t m;     // how many draws fall among them
  };

  // The rank of the k-th smallest draw (from 0) of `node`.
  std::uint64_t rank_of(detail::Xoshiro256StarStar& gen, Node node, std::uint64_t k) {
    while (node.m > leaf_ && node.b - node.a > 1) {
      const std::uint64_t mid = node.a + (node.b - node.a) / 2;
      const std::uint64_t left = detail::binomial_draw(gen, node.m, mid - node.a, node.b - node.a);
      if (k < left) {
        node = {node.a, mid, left};
      } else {
        node = {mid, node.b, node.m - left};
        k -= left;
      }
    }
    if (node.b - node.a == 1) return node.a;
    draw_one_by_one(gen, node);
    const auto at = draws_.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(draws_.begin(), at, draws_.end());
    return *at;
  }

  void draw_one_by_one(detail::Xoshiro256StarStar& gen, Node node) {
    detail::BoundedDraws draw(gen, node.b - node.a);
    draws_.resize(node.m);
    for (auto& d : draws_) d = node.a + draw();
  }

  const std::vector<double>& sorted_;
  std::uint64_t seed_;
  std::size_t leaf_;
  std::vector<std::uint64_t> draws_;
};

// Over the pairs of sorted a and b: how many differences a_i - b_j are <= t, the largest of those
// and the smallest of the rest (-inf and +inf when there are none).
struct CountAt {
  std::uint64_t count = 0;
  double largest_in = -detail::inf, smallest_out = detail::inf;
};

CountAt count_at_most(const std::vector<double>& a, const std::vector<double>& b, double t) {
  CountAt c;
  // The test is on the computed difference itself (not b_j >= a_i - t, which rounds
  // differently), so counting and the final pick agree exactly. Rounding is monotone, so the
  // first qualifying b_j only moves up as a_i grows, and a row's differences fall as j grows: the
  // row's largest difference <= t is at `first`, its smallest above t just before.
  std::size_t first = 0;
  for (double ai : a) {
    while (first < b.size() && ai - b[first] > t) ++first;
    c.count += b.size() - first;
    if (first < b.size()) c.largest_in = std::max(c.largest_in, ai - b[first]);
    if (first > 0) c.smallest_out = std::min(c.smallest_out, ai - b[first - 1]);
  }
  return c;
}

}  // namespace

namespace detail {
double bootstrap_resample_median(const std::vector<double>& sorted, std::uint64_t seed, std::uint64_t r,
                                 std::size_t leaf) {
  return ResampleMedian(sorted, seed, leaf)(r);
}
}  // namespace detail

std::vector<double> kth_pairwise_differences(const std::vector<double>& a, const std::vector<double>& b,
                                             const std::vector<std::uint64_t>& ks) {
  const std::uint64_t total = static_cast<std::uint64_t>(a.size()) * b.size();
  std::vector<double> out(ks.size(), detail::nan);
  if (total == 0) return out;
  if (total <= 1000000) {
    std::vector<double> d;
    d.reserve(total);
    for (double x : a)
      for (double y : b) d.push_back(x - y);
    for (std::size_t r = 0; r < ks.size(); ++r) {
      if (ks[r] >= total) continue;
      std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(ks[r]), d.end());
      out[r] = d[ks[r]];
    }
    return out;
  }
  // Bisection on the value keeps count(<= lo) <= k < count(<= hi) for each rank k sought. Once
  // few differences lie in (lo, hi] they are listed and the one sought is selected among them;
  // where ties keep more there until lo and hi are adjacent doubles, the answer is the largest
  // difference not above hi. Every count narrows the window of every rank it falls in, so the
  // ranks of one interval share the steps that are far from all of them, and two neighbouring
  // ranks (the two middle ones of an even count) share nearly all.
  const std::uint64_t few = a.size() + b.size();
  struct Window {
    std::uint64_t k;
    double lo, hi;
    std::uint64_t below_lo = 0, below_hi;
    std::uint64_t width_two_steps_ago = std::numeric_limits<std::uint64_t>::max(),
                  width_one_step_ago = std::numeric_limits<std::uint64_t>::max();
    int steps = 0;
    bool stuck = false;  // lo and hi have met (adjacent doubles) with more than `few` between
    std::uint64_t width() const { return below_hi - below_lo; }
  };
  std::vector<Window> windows;
  for (std::uint64_t k : ks)
    if (k < total)
      windows.push_back({k, std::nextafter(a.front() - b.back(), -detail::inf), a.back() - b.front(), 0, total});
  // Each step also moves the ends onto the differences themselves: hi down to the largest
  // difference <= mid, lo up to just below the smallest one above mid. Neither move changes a
  // count, and where many differences tie (values on a grid) the ends meet at the tied value in a
  // few steps instead of after halving down to adjacent doubles.
  // The step itself is aimed by interpolation: within a narrow window the counts grow nearly in
  // proportion to the value, so a step aimed a quarter of `few` below the rank sought and the next
  // one the same above it usually leave fewer than `few` differences between the ends. Halving
  // takes over for a step whenever the two steps before it did not halve the window, so steps
  // where the counts bend cost no more than bisection. The widest window takes the next step.
  const double margin = static_cast<double>(few) / 4.0;
  for (;;) {
    Window* w = nullptr;
    for (Window& c : windows)
      if (!c.stuck && c.steps < 4000 && c.width() > few && (!w || c.width() > w->width())) w = &c;
    if (!w) break;
    const double half = w->lo + (w->hi - w->lo) / 2.0;
    if (!(half > w->lo) || !(half < w->hi)) {
      w->stuck = true;
      continue;
    }
    const std::uint64_t width = w->width();
    double mid = half;
    if (width <= w->width_two_steps_ago / 2) {
      const double target = static_cast<double>(w->k) + 0.5 + (w->steps % 2 == 0 ? -margin : margin);
      const double f = (target - static_cast<double>(w->below_lo)) / static_cast<double>(width);
      const double aimed = w->lo + (w->hi - w->lo) * std::clamp(f, 0.0, 1.0);
      if (aimed > w->lo && aimed < w->hi) mid = aimed;
    }
    w->width_two_steps_ago = w->width_one_step_ago;
    w->width_one_step_ago = width;
    ++w->steps;
    const CountAt c = count_at_most(a, b, mid);
    for (Window& o : windows) {
      if (c.count > o.k) {
        if (c.count < o.below_hi || (c.count == o.below_hi && c.largest_in < o.hi)) {
          o.hi = c.largest_in;
          o.below_hi = c.count;
        }
      } else if (const double lo = std::nextafter(c.smallest_out, -detail::inf);
                 c.count > o.below_lo || (c.count == o.below_lo && lo > o.lo)) {
        o.lo = lo;
        o.below_lo = c.count;
      }
    }
  }
  std::vector<double> between;
  for (std::size_t r = 0, wi = 0; r < ks.size(); ++r) {
    if (ks[r] >= total) continue;
    const Window& w = windows[wi++];
    if (w.width() <= few) {
      // For each a_i the differences in (lo, hi] are a_i - b_j for j in [first_hi, first_lo); both
      // ends only move up as a_i grows, as in count_at_most.
      between.clear();
      between.reserve(w.width());
      std::size_t first_hi = 0, first_lo = 0;
      for (double ai : a) {
        while (first_hi < b.size() && ai - b[first_hi] > w.hi) ++first_hi;
        while (first_lo < b.size() && ai - b[first_lo] > w.lo) ++first_lo;
        for (std::size_t j = first_hi; j < first_lo; ++j) between.push_back(ai - b[j]);
      }
      const auto at = between.begin() + static_cast<std::ptrdiff_t>(w.k - w.below_lo);
      std::nth_element(between.begin(), at, between.end());
      out[r] = *at;
      continue;
    }
    double best = -detail::inf;
    std::size_t first = 0;
    for (double ai : a) {
      while (first < b.size() && ai - b[first] > w.hi) ++first;
      if (first < b.size()) best = std::max(best, ai - b[first]);
    }
    out[r] = best;
  }
  return out;
}

double kth_pairwise_difference(const std::vector<double>& a, const std::vector<double>& b, std::uint64_t k) {
  return kth_pairwise_differences(a, b, {k}).front();
}

Interval bootstrap_median_ci(std::vector<double> sample, double confidence, std::uint64_t seed, int resamples) {
  drop_nan(sample);
  const std::size_t n = sample.size();
  if (n == 0) return {detail::nan, detail::nan};
  if (n < 2) return {sample[0], sample[0]};
  if (resamples < 1) return {detail::nan, detail::nan};
  // Drawing a position of the sorted sample is drawing a value of the sample, so the sample is
  // sorted once and every resample is a multiset of ranks. Resample r draws from stream r of the
  // seed alone, so the resamples could be split over threads without changing the result; they
  // are cheap enough (a few microseconds each) to run on the caller's thread.
  if (!std::is_sorted(sample.begin(), sample.end())) detail::sort_ascending(sample);
  std::vector<double> medians(static_cast<std::size_t>(resamples));
  ResampleMedian median(sample, seed, detail::kResampleLeaf);
  for (int r = 0; r < resamples; ++r) medians[static_cast<std::size_t>(r)] = median(static_cast<std::uint64_t>(r));
  std::sort(medians.begin(), medians.end());
  return {quantile_sorted(medians, (1.0 - confidence) / 2.0), quantile_sorted(medians, (1.0 + confidence) / 2.0)};
}

HodgesLehmann hodges_lehmann_ci(std::vector<double> a, std::vector<double> b, double confidence) {
  drop_nan(a);
  drop_nan(b);
  detail::sort_ascending(a);
  detail::sort_ascending(b);
  return hodges_lehmann_ci_sorted(a, b, confidence);
}

HodgesLehmann hodges_lehmann_ci_sorted(const std::vector<double>& a, const std::vector<double>& b, double confidence) {
  HodgesLehmann out{detail::nan, detail::nan, detail::nan};
  if (a.empty() || b.empty()) return out;
  const std::uint64_t total = static_cast<std::uint64_t>(a.size()) * b.size();
  // The middle rank or two, then the interval's two ranks where there is an interval: all are
  // found together.
  std::vector<std::uint64_t> ks;
  if (total % 2 == 1) ks = {total / 2};
  else ks = {total / 2 - 1, total / 2};
  const std::size_t middle = ks.size();
  bool interval = false;
  if (a.size() >= 2 && b.size() >= 2) {
    const double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
    const double z = norm_quantile(1.0 - (1.0 - confidence) / 2.0);
    const double kd = std::floor(n1 * n2 / 2.0 - z * std::sqrt(n1 * n2 * (n1 + n2 + 1.0) / 12.0));
    const double td = static_cast<double>(total);
    if (kd >= 0.0 && kd < td - kd - 1.0) {
      const std::uint64_t k = static_cast<std::uint64_t>(kd);
      ks.push_back(k);
      ks.push_back(total - 1 - k);
      interval = true;
    }
  }
  const std::vector<double> at = kth_pairwise_differences(a, b, ks);
  out.estimate = middle == 1 ? at[0] : at[0] + (at[1] - at[0]) / 2.0;
  if (interval) {
    out.lower = at[middle];
    out.upper = at[middle + 1];
  }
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
