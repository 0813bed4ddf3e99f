#include "stats/p_adjust.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tvx::stats {

std::optional<PAdjustMethod> p_adjust_method(std::string_view key) {
  if (key == "bonferroni") return PAdjustMethod::Bonferroni;
  if (key == "holm") return PAdjustMethod::Holm;
  if (key == "sidak") return PAdjustMethod::Sidak;
  if (key == "fdr_bh") return PAdjustMethod::FdrBh;
  if (key == "none") return PAdjustMethod::None;
  if (key == "holm_sidak") return PAdjustMethod::HolmSidak;
  if (key == "hochberg") return PAdjustMethod::Hochberg;
  if (key == "hommel") return PAdjustMethod::Hommel;
  if (key == "fdr_by") return PAdjustMethod::FdrBy;
  return std::nullopt;
}

std::vector<double> p_adjust(std::span<const double> p, PAdjustMethod method,
                             std::optional<std::size_t> family_size) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> out(p.size(), nan);
  std::vector<std::size_t> defined;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] >= 0.0 && p[i] <= 1.0) defined.push_back(i);
  if (defined.empty()) return out;
  const double m = static_cast<double>(std::max(defined.size(), family_size.value_or(0)));

  switch (method) {
    case PAdjustMethod::Bonferroni:
      for (std::size_t i : defined) out[i] = std::min(1.0, m * p[i]);
      break;
    case PAdjustMethod::Sidak:
      // 1 - (1 - p)^m through log1p/expm1: the plain power loses every digit for small p.
      for (std::size_t i : defined) out[i] = std::min(1.0, -std::expm1(m * std::log1p(-p[i])));
      break;
    case PAdjustMethod::Holm: {
      // Ascending p; equal p keep their input order, as R's order() does.
      std::stable_sort(defined.begin(), defined.end(),
                       [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
      double running = 0.0;
      for (std::size_t r = 0; r < defined.size(); ++r) {
        running = std::max(running, (m - static_cast<double>(r)) * p[defined[r]]);
        out[defined[r]] = std::min(1.0, running);
      }
      break;
    }
    case PAdjustMethod::FdrBh: {
      // Descending p; the running minimum from the largest gives tied p the value of the last of them.
      std::stable_sort(defined.begin(), defined.end(),
                       [&](std::size_t a, std::size_t b) { return p[a] > p[b]; });
      double running = 1.0;
      const std::size_t n = defined.size();
      for (std::size_t r = 0; r < n; ++r) {
        const double rank = static_cast<double>(n - r);  // 1-based rank among the ascending p
        running = std::min(running, m / rank * p[defined[r]]);
        out[defined[r]] = running;
      }
      break;
    }
    case PAdjustMethod::None:
      for (std::size_t i : defined) out[i] = p[i];
      break;
    case PAdjustMethod::HolmSidak: {
      std::stable_sort(defined.begin(), defined.end(),
                       [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
      double running = 0.0;
      for (std::size_t r = 0; r < defined.size(); ++r) {
        running = std::max(running, -std::expm1((m - static_cast<double>(r)) * std::log1p(-p[defined[r]])));
        out[defined[r]] = std::min(1.0, running);
      }
      break;
    }
    case PAdjustMethod::Hochberg:
    case PAdjustMethod::FdrBy: {
      // Descending p, running minimum from the largest, as the Benjamini-Hochberg case.
      std::stable_sort(defined.begin(), defined.end(),
                       [&](std::size_t a, std::size_t b) { return p[a] > p[b]; });
      double harmonic = 0.0;
      if (method == PAdjustMethod::FdrBy)
        for (double j = 1.0; j <= m; ++j) harmonic += 1.0 / j;
      double running = 1.0;
      const std::size_t n = defined.size();
      for (std::size_t r = 0; r < n; ++r) {
        const double rank = static_cast<double>(n - r);  // 1-based rank among the ascending p
        const double v = method == PAdjustMethod::Hochberg ? (m + 1.0 - rank) * p[defined[r]]
                                                           : harmonic * m / rank * p[defined[r]];
        running = std::min(running, v);
        out[defined[r]] = running;
      }
      break;
    }
    case PAdjustMethod::Hommel: {
      std::stable_sort(defined.begin(), defined.end(),
                       [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
      // A larger family is the defined p-values and p-values of 1 for the hypotheses not given.
      std::vector<double> sorted(static_cast<std::size_t>(m), 1.0);
      for (std::size_t r = 0; r < defined.size(); ++r) sorted[r] = p[defined[r]];
      const std::vector<double> adj = hommel_adjust(sorted);
      for (std::size_t r = 0; r < defined.size(); ++r) out[defined[r]] = std::min(1.0, adj[r]);
      break;
    }
  }
  return out;
}

namespace {

struct Point {
  double x, y;
};

// > 0 when o -> a -> b turns counter-clockwise.
double cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

std::vector<double> hommel_adjust(std::span<const double> s) {
  // With 1-based ranks and n hypotheses, for a subset size k the largest Simes p-value of a
  // subset holding hypothesis i is min(k p_(min(i, n-k+1)), c_k), where
  //   c_k = min over j = 2..k of k p_(n-k+j) / j   (c_1 = infinity),
  // and the adjusted value of i is the largest of these over k = 1..n (R's sweep computes each
  // term). The terms split into A(i) = max over k <= n-i+1 of min(k p_i, c_k), which depends on
  // i, and d_k = min(k p_(n-k+1), c_k) for k > n-i+1, which does not.
  const std::size_t n = s.size();
  std::vector<double> out(s.begin(), s.end());
  if (n <= 1) return out;
  auto P = [&](std::size_t k) { return s[k - 1]; };  // 1-based

  // c_k for k = 2..n: with t = n - k, c_k = k min over j in (t+2..n) of p_(j) / (j - t): the
  // least slope from (t, 0) to the points (j, p_(j)), reached at a vertex of their lower hull.
  // Points join on the left as k grows; the hull is kept as a stack whose back is leftmost.
  std::vector<double> c(n + 1, std::numeric_limits<double>::infinity());
  std::vector<Point> hull;
  for (std::size_t k = 2; k <= n; ++k) {
    const std::size_t t = n - k;
    const Point added{static_cast<double>(t + 2), P(t + 2)};
    while (hull.size() >= 2 && cross(added, hull[hull.size() - 1], hull[hull.size() - 2]) <= 0) hull.pop_back();
    hull.push_back(added);
    // Vertices left to right are hull[h-1], hull[h-2], ..., hull[0]. The tangent vertex is the
    // first v_i whose next vertex does not lie below the line from q through v_i.
    const Point q{static_cast<double>(t), 0.0};
    std::size_t lo = 0, hi = hull.size() - 1;  // positions left to right
    auto vertex = [&](std::size_t pos) -> const Point& { return hull[hull.size() - 1 - pos]; };
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (cross(q, vertex(mid), vertex(mid + 1)) >= 0) hi = mid;
      else lo = mid + 1;
    }
    const Point& v = vertex(lo);
    const double j = v.x - static_cast<double>(t);
    c[k] = static_cast<double>(k) * v.y / j;
  }

  // D[L] = max over k >= L of d_k.
  std::vector<double> D(n + 2, -std::numeric_limits<double>::infinity());
  for (std::size_t k = n; k >= 2; --k)
    D[k] = std::max(D[k + 1], std::min(static_cast<double>(k) * P(n - k + 1), c[k]));

  // A(i) = max over k <= n - i + 1 of min(k p_i, c_k). Since p_i falls as i falls, a size k
  // gives k p_i (p_i <= c_k / k) exactly for i <= T_k, the last rank at or before n - k + 1 whose
  // p is at most c_k / k; before that, for T_k < i <= n - k + 1, it gives c_k. So
  //   A(i) = max(p_i * max{k : T_k >= i}, max{c_k : T_k < i <= n - k + 1}),
  // the first a running maximum over buckets of T_k, the second a maximum over the intervals
  // that hold i, kept in a segment tree.
  std::vector<std::size_t> largest_from(n + 2, 1);  // max{k : T_k = i}, then a running max
  // A bottom-up tree over the ranks 0..n + 1 (range updates, point queries; any size works).
  const std::size_t leaves = n + 2;
  std::vector<double> tree(2 * leaves, -std::numeric_limits<double>::infinity());
  for (std::size_t k = 2; k <= n; ++k) {
    const std::size_t last = n - k + 1;
    // Ranks 1..last with k p <= c_k: a prefix, as the p are ascending.
    const double kd = static_cast<double>(k), ck = c[k];
    const std::size_t T = static_cast<std::size_t>(
        std::partition_point(s.begin(), s.begin() + last, [&](double v) { return kd * v <= ck; }) - s.begin());
    largest_from[T] = std::max(largest_from[T], k);
    for (std::size_t lo = T + 1 + leaves, hi = last + 1 + leaves; lo < hi; lo >>= 1, hi >>= 1) {
      if (lo & 1) tree[lo] = std::max(tree[lo], c[k]), ++lo;
      if (hi & 1) --hi, tree[hi] = std::max(tree[hi], c[k]);
    }
  }
  std::size_t best = 1;  // size 1 always gives p_i (c_1 is infinite)
  for (std::size_t i = n; i >= 1; --i) {
    best = std::max(best, largest_from[i]);
    double cap = -std::numeric_limits<double>::infinity();
    for (std::size_t node = i + leaves; node >= 1; node >>= 1) cap = std::max(cap, tree[node]);
    const double a = std::max(static_cast<double>(best) * P(i), cap);
    out[i - 1] = std::max(a, D[n - i + 2]);
  }
  return out;
}

}  // namespace tvx::stats
