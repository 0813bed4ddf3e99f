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

namespace {

// A defined p-value with its input position.
struct Entry {
  double p;
  std::size_t at;
};

// Ascending p; equal p keep their input order, as R's order() does. Sorting the values with their
// positions beside them gives the same order as a stable sort of the positions by their p-values,
// without reading the p-values through the positions at every comparison.
void sort_ascending(std::vector<Entry>& e) {
  std::sort(e.begin(), e.end(),
            [](const Entry& a, const Entry& b) { return a.p < b.p || (a.p == b.p && a.at < b.at); });
}
// Descending p; equal p keep their input order.
void sort_descending(std::vector<Entry>& e) {
  std::sort(e.begin(), e.end(),
            [](const Entry& a, const Entry& b) { return a.p > b.p || (a.p == b.p && a.at < b.at); });
}

}  // namespace

std::vector<double> p_adjust(std::span<const double> p, PAdjustMethod method, std::optional<std::size_t> family_size) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> out(p.size(), nan);
  std::vector<Entry> defined;
  defined.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] >= 0.0 && p[i] <= 1.0) defined.push_back({p[i], i});
  if (defined.empty()) return out;
  const double m = static_cast<double>(std::max(defined.size(), family_size.value_or(0)));

  switch (method) {
    case PAdjustMethod::Bonferroni:
      for (const Entry& e : defined) out[e.at] = std::min(1.0, m * e.p);
      break;
    case PAdjustMethod::Sidak:
      // 1 - (1 - p)^m through log1p/expm1: the plain power loses every digit for small p.
      for (const Entry& e : defined) out[e.at] = std::min(1.0, -std::expm1(m * std::log1p(-e.p)));
      break;
    case PAdjustMethod::Holm: {
      sort_ascending(defined);
      double running = 0.0;
      for (std::size_t r = 0; r < defined.size(); ++r) {
        running = std::max(running, (m - static_cast<double>(r)) * defined[r].p);
        out[defined[r].at] = std::min(1.0, running);
      }
      break;
    }
    case PAdjustMethod::FdrBh: {
      // Descending p; the running minimum from the largest gives tied p the value of the last of them.
      sort_descending(defined);
      double running = 1.0;
      const std::size_t n = defined.size();
      for (std::size_t r = 0; r < n; ++r) {
        const double rank = static_cast<double>(n - r);  // 1-based rank among the ascending p
        running = std::min(running, m / rank * defined[r].p);
        out[defined[r].at] = running;
      }
      break;
    }
    case PAdjustMethod::None:
      for (const Entry& e : defined) out[e.at] = e.p;
      break;
    case PAdjustMethod::HolmSidak: {
      sort_ascending(defined);
      double running = 0.0;
      for (std::size_t r = 0; r < defined.size(); ++r) {
        running = std::max(running, -std::expm1((m - static_cast<double>(r)) * std::log1p(-defined[r].p)));
        out[defined[r].at] = std::min(1.0, running);
      }
      break;
    }
    case PAdjustMethod::Hochberg:
    case PAdjustMethod::FdrBy: {
      // Descending p, running minimum from the largest, as the Benjamini-Hochberg case.
      sort_descending(defined);
      double harmonic = 0.0;
      if (method == PAdjustMethod::FdrBy)
        for (double j = 1.0; j <= m; ++j) harmonic += 1.0 / j;
      double running = 1.0;
      const std::size_t n = defined.size();
      for (std::size_t r = 0; r < n; ++r) {
        const double rank = static_cast<double>(n - r);  // 1-based rank among the ascending p
        const double v =
            method == PAdjustMethod::Hochberg ? (m + 1.0 - rank) * defined[r].p : harmonic * m / rank * defined[r].p;
        running = std::min(running, v);
        out[defined[r].at] = running;
      }
      break;
    }
    case PAdjustMethod::Hommel: {
      sort_ascending(defined);
      // A larger family is the defined p-values and p-values of 1 for the hypotheses not given.
      std::vector<double> sorted(static_cast<std::size_t>(m), 1.0);
      for (std::size_t r = 0; r < defined.size(); ++r) sorted[r] = defined[r].p;
      const std::vector<double> adj = hommel_adjust(sorted);
      for (std::size_t r = 0; r < defined.size(); ++r) out[defined[r].at] = std::min(1.0, adj[r]);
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
  // As t falls the tangent vertex only moves left (for j < j' with p_j <= p_j', j gains on j'),
  // so it is followed from the previous one instead of searched for; where rounding breaks that
  // order, the binary search decides.
  std::vector<double> c(n + 1, std::numeric_limits<double>::infinity());
  std::vector<Point> hull;
  hull.reserve(n);
  std::size_t tangent = 0;  // stack index of the last tangent vertex
  for (std::size_t k = 2; k <= n; ++k) {
    const std::size_t t = n - k;
    const Point added{static_cast<double>(t + 2), P(t + 2)};
    while (hull.size() >= 2 && cross(added, hull[hull.size() - 1], hull[hull.size() - 2]) <= 0) hull.pop_back();
    hull.push_back(added);
    const Point q{static_cast<double>(t), 0.0};
    // Vertex at stack index i is a tangent candidate when the vertex to its right (index i - 1)
    // does not lie below the line from q through it; the rightmost vertex always is. The tangent
    // is the leftmost candidate: the largest index whose test holds.
    const auto candidate = [&](std::size_t i) { return i == 0 || cross(q, hull[i], hull[i - 1]) >= 0; };
    std::size_t i = std::min(tangent, hull.size() - 1);
    if (candidate(i)) {
      while (i + 1 < hull.size() && candidate(i + 1)) ++i;
    } else {
      std::size_t lo = 0, hi = hull.size() - 1;  // positions left to right
      auto vertex = [&](std::size_t pos) -> const Point& { return hull[hull.size() - 1 - pos]; };
      while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (cross(q, vertex(mid), vertex(mid + 1)) >= 0) hi = mid;
        else lo = mid + 1;
      }
      i = hull.size() - 1 - lo;
    }
    tangent = i;
    const Point& v = hull[i];
    const double j = v.x - static_cast<double>(t);
    c[k] = static_cast<double>(k) * v.y / j;
  }

  // D[L] = max over k >= L of d_k.
  std::vector<double> D(n + 2, -std::numeric_limits<double>::infinity());
  for (std::size_t k = n; k >= 2; --k) D[k] = std::max(D[k + 1], std::min(static_cast<double>(k) * P(n - k + 1), c[k]));

  // A(i) = max over k <= n - i + 1 of min(k p_i, c_k). Since p_i falls as i falls, a size k
  // gives k p_i (p_i <= c_k / k) exactly for i <= T_k, the last rank at or before n - k + 1 whose
  // p is at most c_k / k; before that, for T_k < i <= n - k + 1, it gives c_k. So
  //   A(i) = max(p_i * max{k : T_k >= i}, max{c_k : T_k < i <= n - k + 1}),
  // the first a running maximum over buckets of T_k, the second a maximum over the intervals
  // that hold i.
  //
  // T_k: ranks 1..last with k p <= c_k, a prefix as the p are ascending. c_k / k does not grow
  // with k and last falls, so T_k does not grow either: it is followed down from T_(k-1), and
  // counted afresh where rounding makes it grow.
  std::vector<std::size_t> T(n + 1, 0);
  std::vector<std::size_t> largest_from(n + 2, 1);  // max{k : T_k = i}, then a running max
  bool falling = true;
  std::size_t prev = n;
  for (std::size_t k = 2; k <= n; ++k) {
    const std::size_t last = n - k + 1;
    const double kd = static_cast<double>(k), ck = c[k];
    std::size_t at = std::min(prev, last);
    if (at < last && kd * s[at] <= ck) {
      at = static_cast<std::size_t>(
          std::partition_point(s.begin() + at, s.begin() + last, [&](double v) { return kd * v <= ck; }) - s.begin());
    } else {
      while (at > 0 && !(kd * s[at - 1] <= ck)) --at;
    }
    if (at > prev) falling = false;
    T[k] = prev = at;
    largest_from[at] = std::max(largest_from[at], k);
  }

  // cap(i) = max{c_k : T_k < i <= n - k + 1}. With T_k falling in k, the k that qualify for a
  // rank i form one run k_min(i) .. n - i + 1, and both ends rise as i falls: a sliding-window
  // maximum. Should rounding have broken the fall of T_k, a segment tree over the ranks takes
  // the intervals instead.
  std::vector<double> cap(n + 2, -std::numeric_limits<double>::infinity());
  if (falling) {
    std::vector<std::size_t> window;  // k in the window, their c_k falling from front to back
    window.reserve(n);
    std::size_t front = 0, next_k = 2, low_k = 2;
    for (std::size_t i = n; i >= 1; --i) {
      // Sizes k <= n - i + 1 enter; those with T_k >= i leave (they do at the low end).
      for (; next_k <= n - i + 1; ++next_k) {
        while (window.size() > front && c[window.back()] <= c[next_k]) window.pop_back();
        window.push_back(next_k);
      }
      while (low_k < next_k && T[low_k] >= i) ++low_k;
      while (front < window.size() && window[front] < low_k) ++front;
      if (front < window.size()) cap[i] = c[window[front]];
    }
  } else {
    const std::size_t leaves = n + 2;
    std::vector<double> tree(2 * leaves, -std::numeric_limits<double>::infinity());
    for (std::size_t k = 2; k <= n; ++k)
      for (std::size_t lo = T[k] + 1 + leaves, hi = n - k + 2 + leaves; lo < hi; lo >>= 1, hi >>= 1) {
        if (lo & 1) tree[lo] = std::max(tree[lo], c[k]), ++lo;
        if (hi & 1) --hi, tree[hi] = std::max(tree[hi], c[k]);
      }
    // Every leaf's value is the largest over its ancestors (a parent's index is below its children's).
    for (std::size_t node = 2; node < 2 * leaves; ++node) tree[node] = std::max(tree[node], tree[node >> 1]);
    for (std::size_t i = 1; i <= n; ++i) cap[i] = tree[i + leaves];
  }
  std::size_t best = 1;  // size 1 always gives p_i (c_1 is infinite)
  for (std::size_t i = n; i >= 1; --i) {
    best = std::max(best, largest_from[i]);
    const double a = std::max(static_cast<double>(best) * P(i), cap[i]);
    out[i - 1] = std::max(a, D[n - i + 2]);
  }
  return out;
}

}  // namespace tvx::stats
