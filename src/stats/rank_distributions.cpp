// Exact distributions by dynamic programming over the ranks. Probabilities (not counts) are
// carried, so sizes far beyond 2^53 combinations stay in range; each cell is a sum of positive
// terms, so there is no cancellation.
#include "stats/rank_distributions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "stats/detail/checks.h"

namespace tvx::stats {
namespace {

// Cumulative and point probabilities of one distribution on 0..max.
struct Table {
  double a = -1, b = -1;    // the sizes it was built for
  std::vector<double> pmf;  // P(X = x)
  std::vector<double> cdf;  // P(X <= x)
  std::vector<double> sf;   // P(X > x), summed from the top so small tails keep digits
};

void finish(Table& t) {
  const std::size_t n = t.pmf.size();
  t.cdf.assign(n, 0.0);
  t.sf.assign(n, 0.0);
  double acc = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    acc += t.pmf[i];
    t.cdf[i] = std::min(acc, 1.0);
  }
  acc = 0.0;
  for (std::size_t i = n; i-- > 0;) {
    t.sf[i] = std::min(acc, 1.0);
    acc += t.pmf[i];
  }
}

// Mann-Whitney: choose which m of the N = m + n pooled ranks belong to the first sample.
// Processing the ranks in order, putting the rank r into the first sample as its j-th member
// adds r - j (the second-sample values below it) to W. dp[j][w] holds the probability of each
// partial choice, weighted by the hypergeometric step probabilities so rows stay normalised.
const Table& wilcox_table(int m, int n) {
  thread_local Table memo;
  if (memo.a == m && memo.b == n) return memo;
  // The distribution is symmetric in (m, n): iterate over the smaller sample.
  const int small = std::min(m, n), large = std::max(m, n);
  const int max_w = small * large;
  // dp[j] is a distribution over w for "j of the small sample placed so far".
  std::vector<std::vector<double>> dp(small + 1, std::vector<double>(max_w + 1, 0.0));
  dp[0][0] = 1.0;
  const int total = small + large;
  for (int r = 1; r <= total; ++r) {
    // Before rank r, r - 1 ranks are placed, j of them in the small sample. Rank r joins the
    // small sample with probability (small - j) / (total - r + 1), else the large one.
    const double remaining = static_cast<double>(total - r + 1);
    for (int j = std::min(small, r); j >= 0; --j) {
      std::vector<double>& row = dp[j];
      const int row_top = std::min(max_w, j * large);
      // Stay in state j: rank r goes to the large sample.
      const int large_before = (r - 1) - j;
      const double p_large =
          (j <= r - 1 && large_before < large) ? static_cast<double>(large - large_before) / remaining : 0.0;
      for (int w = 0; w <= row_top; ++w) row[w] *= p_large;
      // Move from state j - 1: rank r is the j-th member of the small sample and lies above
      // the r - j values of the large sample placed so far.
      if (j >= 1 && r - j <= large) {
        const double p_small = static_cast<double>(small - (j - 1)) / remaining;
        const int shift = r - j;
        const std::vector<double>& prev = dp[j - 1];
        const int top = std::min(max_w - shift, (j - 1) * large);
        for (int w = 0; w <= top; ++w) row[w + shift] += p_small * prev[w];
      }
    }
  }
  Table t;
  t.a = m;
  t.b = n;
  t.pmf = std::move(dp[small]);
  finish(t);
  memo = std::move(t);
  return memo;
}

// Signed rank: each rank i enters V with probability 1/2, independently.
const Table& signrank_table(int n) {
  thread_local Table memo;
  if (memo.a == n) return memo;
  const int max_v = n * (n + 1) / 2;
  std::vector<double> p(max_v + 1, 0.0);
  p[0] = 1.0;
  int top = 0;
  for (int i = 1; i <= n; ++i) {
    top += i;
    for (int v = top; v >= i; --v) p[v] = 0.5 * (p[v] + p[v - i]);
    for (int v = std::min(i - 1, top); v >= 0; --v) p[v] *= 0.5;
  }
  Table t;
  t.a = n;
  t.pmf = std::move(p);
  finish(t);
  memo = std::move(t);
  return memo;
}

bool size_ok(double m) { return detail::check_count(m, 1.0) && m <= 100000.0; }

double lookup_cdf(const Table& t, double q) {
  if (std::isnan(q)) return detail::nan;
  const double x = std::floor(q + 1e-7);
  if (x < 0) return 0.0;
  if (x >= static_cast<double>(t.cdf.size() - 1)) return 1.0;
  return t.cdf[static_cast<std::size_t>(x)];
}

double lookup_sf(const Table& t, double q) {
  if (std::isnan(q)) return detail::nan;
  const double x = std::floor(q + 1e-7);
  if (x < 0) return 1.0;
  if (x >= static_cast<double>(t.sf.size() - 1)) return 0.0;
  return t.sf[static_cast<std::size_t>(x)];
}

double lookup_pmf(const Table& t, double x) {
  if (std::isnan(x)) return detail::nan;
  const double r = std::round(x);
  if (std::fabs(x - r) > 1e-7 || r < 0 || r >= static_cast<double>(t.pmf.size())) return 0.0;
  return t.pmf[static_cast<std::size_t>(r)];
}

double lookup_quantile(const Table& t, double p) {
  if (!detail::check_probability(p)) return detail::nan;
  // R's fuzz: accept cdf values a hair below p, so p = pwilcox(q) gives back q.
  const double target = p * (1.0 - 64.0 * 2.220446049250313e-16);
  auto it = std::lower_bound(t.cdf.begin(), t.cdf.end(), target);
  if (it == t.cdf.end()) return static_cast<double>(t.cdf.size() - 1);
  return static_cast<double>(it - t.cdf.begin());
}

}  // namespace

double dwilcox(double x, double m, double n) {
  if (!size_ok(m) || !size_ok(n)) return detail::nan;
  return lookup_pmf(wilcox_table(static_cast<int>(m), static_cast<int>(n)), x);
}
double pwilcox(double q, double m, double n) {
  if (!size_ok(m) || !size_ok(n)) return detail::nan;
  return lookup_cdf(wilcox_table(static_cast<int>(m), static_cast<int>(n)), q);
}
double pwilcox_sf(double q, double m, double n) {
  if (!size_ok(m) || !size_ok(n)) return detail::nan;
  return lookup_sf(wilcox_table(static_cast<int>(m), static_cast<int>(n)), q);
}
double qwilcox(double p, double m, double n) {
  if (!size_ok(m) || !size_ok(n)) return detail::nan;
  return lookup_quantile(wilcox_table(static_cast<int>(m), static_cast<int>(n)), p);
}

double dsignrank(double x, double n) {
  if (!size_ok(n)) return detail::nan;
  return lookup_pmf(signrank_table(static_cast<int>(n)), x);
}
double psignrank(double q, double n) {
  if (!size_ok(n)) return detail::nan;
  return lookup_cdf(signrank_table(static_cast<int>(n)), q);
}
double psignrank_sf(double q, double n) {
  if (!size_ok(n)) return detail::nan;
  return lookup_sf(signrank_table(static_cast<int>(n)), q);
}
double qsignrank(double p, double n) {
  if (!size_ok(n)) return detail::nan;
  return lookup_quantile(signrank_table(static_cast<int>(n)), p);
}

}  // namespace tvx::stats
