// Studentized range distribution by numerical integration.
//
// For k means, the range R of k standard normals has
//   P(R <= w) = k * Int phi(x) [Phi(x) - Phi(x - w)]^(k-1) dx,
// and its complement is integrated directly as
//   P(R > w)  = k * Int phi(x) (Phi(x)^(k-1) - [Phi(x) - Phi(x - w)]^(k-1)) dx,
// written as -Phi(x)^(k-1) expm1((k-1) log1p(-Phi(x-w)/Phi(x))) so no cancellation occurs.
// The studentized version averages over the density of s = sqrt(chi2_df / df):
//   P(Q <= q) = Int g(s) P(R <= q s)^c ds   (c = number of ranges).
// The outer integral uses Gauss-Legendre quadrature over fixed break points, over ln s below 10
// df (where the density of s is not smooth at 0); the inner one is
// tabulated once per number of means (RangeTable below). Results are deterministic, and the
// tables are shared between threads read-only.
#include "stats/tukey.h"

#include <algorithm>
#include <array>
#include <boost/math/quadrature/gauss.hpp>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "stats/detail/checks.h"
#include "stats/distributions.h"
#include "stats/root_finding.h"

namespace tvx::stats {
namespace {

constexpr double inv_sqrt2 = 0.70710678118654752440;
constexpr double inv_sqrt_2pi = 0.39894228040143267794;

inline double phi(double x) { return inv_sqrt_2pi * std::exp(-0.5 * x * x); }
inline double Phi(double x) { return 0.5 * std::erfc(-x * inv_sqrt2); }

// Fixed 30-point Gauss-Legendre on each panel: the panels are chosen so each holds one smooth
// piece of the integrand, where this rule is accurate to about 1e-12, at a fixed cost.
template <class F>
double integrate(F f, double a, double b) {
  if (!(b > a)) return 0.0;
  return boost::math::quadrature::gauss<double, 30>::integrate(f, a, b);
}

// Inner integral over x; `upper` selects P(R > w) instead of P(R <= w).
double range_prob(double w, double k, bool upper) {
  if (w <= 0.0) return upper ? 1.0 : 0.0;
  if (std::isinf(w)) return upper ? 0.0 : 1.0;
  const double km1 = k - 1.0;
  auto lower_integrand = [&](double x) {
    // Phi(x) - Phi(x - w), taken in the tail where both are small to keep digits.
    const double d = (x - w > 0.0) ? (Phi(w - x) - Phi(-x)) : (Phi(x) - Phi(x - w));
    if (d <= 0.0) return 0.0;
    return phi(x) * std::exp(km1 * std::log(d));
  };
  auto upper_integrand = [&](double x) {
    const double a = Phi(x);
    if (a <= 0.0) return 0.0;
    const double r = Phi(x - w) / a;
    return -phi(x) * std::exp(km1 * std::log(a)) * std::expm1(km1 * std::log1p(-r));
  };
  // The integrand lives where phi(x) does (|x| < 9 leaves < 1e-18 out); break at 0 and at w/2,
  // where the upper-tail integrand peaks for large w.
  std::array<double, 5> pts{-9.0, 0.0, 0.5 * w, w, 9.0 + w};
  if (pts[2] > pts[3]) pts[2] = pts[3];
  double total = 0.0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    total += upper ? integrate(upper_integrand, pts[i], pts[i + 1]) : integrate(lower_integrand, pts[i], pts[i + 1]);
  }
  const double v = k * total;
  return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The range distribution of k normals tabulated once per k, so that the studentized integral,
// which needs it at some 400 points per call, costs interpolation instead of an inner integral
// each (a table of 50 groups' 1,225 pairs went from seconds to tens of milliseconds).
//
// Both tails are integrated by the trapezoidal rule on one lattice x_j = j h, the values of w on
// the same lattice w_m = m h, so Phi(x_j - w_m) is a table lookup. The integrands are smooth and
// decay like Gaussians at both ends, where the trapezoidal rule converges geometrically: its
// error is about exp(-2 pi^2 sigma^2 / h^2) for a peak of width sigma, below 1e-16 of the
// integral for h <= 0.6 sigma; the narrowest peak (the k-th power near w = 0) is about
// 1 / sqrt(k) wide. Against Gauss-Legendre on panels of width 1/8, the tabulated tails agree to
// 5e-13 relative for 2 to 300 means wherever they exceed 1e-30.
//
// Kept: log P(R > w) at w_m up to where it underflows, and for the lower tail, where it is
// below 1/2, log P(R <= w) - (k - 1) log w, which is analytic in w down to w = 0 (its value
// there is known in closed form), so small lower tails keep their digits. Between lattice
// points, 14-point barycentric interpolation.
class RangeTable {
 public:
  static constexpr int kPoints = 14;

  explicit RangeTable(double k);
  double k() const { return k_; }
  // P(R > w) or P(R <= w), each accurate in its own tail.
  double upper(double w) const {
    if (w <= 0.0) return 1.0;
    if (w >= w_top_) return 0.0;
    return std::exp(interpolate(log_upper_, w));
  }
  double log_lower(double w) const {
    if (w <= 0.0) return -detail::inf;
    if (w < w_lower_) return interpolate(lower_core_, w) + (k_ - 1.0) * std::log(w);
    return std::log1p(-upper(w));
  }

 private:
  double interpolate(const std::vector<double>& v, double w) const;

  double k_, h_;
  double w_top_ = 0.0, w_lower_ = 0.0;
  std::vector<double> log_upper_, lower_core_;
  std::array<double, kPoints> weights_{};
};

RangeTable::RangeTable(double k) : k_(k), h_(std::min(1.0 / 16.0, 0.6 / std::sqrt(k))) {
  const double km1 = k - 1.0, h = h_;
  // log P(R > w) falls like -w^2 / 4: it underflows before w = 56 for any k the table serves.
  const double w_max = 56.0;
  const int j_lo = static_cast<int>(std::floor(-9.0 / h));
  const int j_hi = static_cast<int>(std::ceil((9.0 + w_max) / h));
  const int m_max = static_cast<int>(std::ceil(w_max / h));
  const int base = j_lo - m_max;  // lattice index of P[0]: x_j - w_m reaches down to it
  const int n = j_hi - base + 1;
  std::vector<double> P(n), Q(n), log_p(n), log_q(n);
  for (int i = 0; i < n; ++i) {
    const double x = (base + i) * h;
    P[i] = Phi(x);
    Q[i] = Phi(-x);
    log_p[i] = std::log(P[i]);
    log_q[i] = std::log(Q[i]);
  }
  const auto at = [&](int j) { return j - base; };
  const auto log_phi = [&](int j) {
    const double x = j * h;
    return -0.5 * x * x + std::log(inv_sqrt_2pi);
  };
  const double log_km1 = std::log(km1);
  // Terms more than e^-46 (1e-20) below the largest bound of a sum are left out; beyond
  // w / 2 +- 10 every term is smaller still (phi there is below the tail it would add to).
  constexpr double kDrop = 46.0;
  std::vector<double> bound;
  const auto window = [&](int m, int& first, int& last) {
    const double w = m * h;
    first = std::max(j_lo, static_cast<int>(std::floor((0.5 * w - 10.0) / h)));
    last = std::min(j_hi, static_cast<int>(std::ceil(std::min(9.0 + w, 0.5 * w + 10.0) / h)));
    if (last < first) last = first;
    bound.assign(static_cast<std::size_t>(last - first + 1), 0.0);
  };

  // Upper tail: k phi(x) Phi(x)^(k-1) (1 - (1 - r)^(k-1)), r = Phi(x - w) / Phi(x), bounded
  // by k phi(x) Phi(x)^(k-1) min(1, (k - 1) r).
  log_upper_.push_back(0.0);
  for (int m = 1; m <= m_max; ++m) {
    int first = 0, last = 0;
    window(m, first, last);
    double top = -detail::inf;
    for (int j = first; j <= last; ++j) {
      const double b = log_phi(j) + km1 * log_p[at(j)] + std::min(0.0, log_km1 + log_p[at(j - m)] - log_p[at(j)]);
      bound[j - first] = b;
      top = std::max(top, b);
    }
    double sum = 0.0;
    for (int j = first; j <= last; ++j) {
      if (bound[j - first] < top - kDrop) continue;
      const double r = P[at(j - m)] / P[at(j)];
      sum -= std::exp(log_phi(j) + km1 * log_p[at(j)]) * std::expm1(km1 * std::log1p(-r));
    }
    const double tail = k * h * sum;
    if (!(tail > 1e-300)) break;
    log_upper_.push_back(std::log(std::min(tail, 1.0)));
  }
  w_top_ = static_cast<double>(log_upper_.size() - 1) * h;

  // Lower tail where it is below 1/2, and a few points past that for the interpolation:
  // k phi(x) (Phi(x) - Phi(x - w))^(k-1), the difference taken in the tail where both are small.
  int m_lower = 1;
  while (m_lower + 1 < static_cast<int>(log_upper_.size()) && log_upper_[m_lower] > std::log(0.5)) ++m_lower;
  m_lower = std::min(static_cast<int>(log_upper_.size()) - 1, m_lower + kPoints);
  // At w = 0: P(R <= w) / w^(k-1) -> k Int phi(x)^k dx = sqrt(k) (2 pi)^(-(k-1)/2).
  lower_core_.push_back(0.5 * std::log(k) - 0.5 * km1 * std::log(2.0 * M_PI));
  for (int m = 1; m <= m_lower; ++m) {
    int first = 0, last = 0;
    window(m, first, last);
    double top = -detail::inf;
    for (int j = first; j <= last; ++j) {
      const double b = log_phi(j) + km1 * std::min(log_p[at(j)], log_q[at(j - m)]);
      bound[j - first] = b;
      top = std::max(top, b);
    }
    double sum = 0.0;
    for (int j = first; j <= last; ++j) {
      if (bound[j - first] < top - kDrop) continue;
      const double d = j - m > 0 ? Q[at(j - m)] - Q[at(j)] : P[at(j)] - P[at(j - m)];
      if (d > 0.0) sum += std::exp(log_phi(j) + km1 * std::log(d));
    }
    lower_core_.push_back(std::log(k * h * sum) - km1 * std::log(m * h));
  }
  w_lower_ = static_cast<double>(m_lower - kPoints) * h;

  // Barycentric weights of equally spaced points: (-1)^i C(n - 1, i).
  double c = 1.0;
  for (int i = 0; i < kPoints; ++i) {
    weights_[i] = (i % 2 != 0) ? -c : c;
    c = c * (kPoints - 1 - i) / (i + 1);
  }
}

double RangeTable::interpolate(const std::vector<double>& v, double w) const {
  const double x = w / h_;
  const int last_start = static_cast<int>(v.size()) - kPoints;
  const int start = std::clamp(static_cast<int>(std::floor(x)) - kPoints / 2 + 1, 0, last_start);
  double num = 0.0, den = 0.0;
  for (int i = 0; i < kPoints; ++i) {
    const double d = x - (start + i);
    if (d == 0.0) return v[start + i];
    const double c = weights_[i] / d;
    num += c * v[start + i];
    den += c;
  }
  return num / den;
}

// Above this many means the lattice grows fine and the table costs more than it saves; those
// calls integrate directly.
constexpr double kMaxTabulatedMeans = 200.0;

// The tables of the means counts asked for recently. A table is a few thousand values; a post-hoc
// table asks for one count, a benchmark or a session for a few.
std::shared_ptr<const RangeTable> range_table(double k) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const RangeTable>> recent;
  constexpr std::size_t kKept = 8;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& t : recent)
      if (t->k() == k) return t;
  }
  auto made = std::make_shared<const RangeTable>(k);
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& t : recent)
    if (t->k() == k) return t;
  if (recent.size() == kKept) recent.erase(recent.begin());
  recent.push_back(made);
  return made;
}

// The probability for c ranges from that of one: P(all c ranges <= w) = P(R <= w)^c.
double ranges_prob(double w, double k, double c, bool upper, const RangeTable* table) {
  if (!table) {
    if (c == 1.0) return range_prob(w, k, upper);
    const double sf1 = range_prob(w, k, true);
    const double log_cdf_c = c * std::log1p(-sf1);
    return upper ? -std::expm1(log_cdf_c) : std::exp(log_cdf_c);
  }
  if (c == 1.0 && upper) return table->upper(w);
  const double log_cdf_c = c * table->log_lower(w);
  return upper ? -std::expm1(log_cdf_c) : std::exp(log_cdf_c);
}

bool usable(double nmeans, double df, double nranges) {
  return nmeans >= 2.0 && std::isfinite(nmeans) && nranges >= 1.0 && std::isfinite(nranges) && df > 0.0 &&
         !std::isnan(df);
}

// Values of the range where its distribution turns: outer break points at q s = w.
constexpr std::array<double, 8> kRangeBreaks{0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0};

// Below this many degrees of freedom the outer integral runs over ln s (breaks_over_log_s).
constexpr double kLogScaleDf = 10.0;

// The quantiles of s = sqrt(chi2_df / df) at 1e-9, 0.02, 0.5, 0.98, 1 - 1e-9 and 1 - 1e-18 for
// df >= kLogScaleDf: the outer panels' break points. The Wilson-Hilferty cube root
// (chi2 / df)^(1/3) ~ N(1 - a, a), a = 2 / (9 df), places them within a few percent, which is all
// a break point needs (each panel is integrated to full accuracy wherever its ends fall); it costs
// a power where the inverse incomplete gamma costs microseconds, and a Games-Howell table asks for
// a new df every pair. From 10 df on, 1 - a + z sqrt(a) > 0 for every z used.
constexpr std::array<double, 6> kSQuantileProbs{1e-9, 0.02, 0.5, 0.98, 1.0 - 1e-9, 1.0 - 1e-18};

std::array<double, 6> s_quantiles(double df) {
  static const std::array<double, 6> z = [] {
    const auto& probs = kSQuantileProbs;
    std::array<double, 6> out{};
    for (int i = 0; i < 6; ++i) out[i] = probs[i] < 0.5 ? -norm_isf(probs[i]) : norm_isf(1.0 - probs[i]);
    return out;
  }();
  std::array<double, 6> out{};
  const double a = 2.0 / (9.0 * df);
  for (int i = 0; i < 6; ++i) out[i] = std::pow(1.0 - a + z[i] * std::sqrt(a), 1.5);
  return out;
}

// The outer break points over s, for many degrees of freedom: at quantiles of s, so each panel
// holds a smooth, well-scaled piece of its density, and where q s crosses the bulk of the range
// distribution (w = 0.5 .. 8), so a steep rise of P(R <= q s) for large q falls on panel edges;
// zero to the far upper tail.
std::vector<double> breaks_over_s(double q, double df) {
  std::vector<double> pts{0.0};
  for (double s : s_quantiles(df)) pts.push_back(s);
  const double top = pts.back();
  for (double w : kRangeBreaks)
    if (w / q < top) pts.push_back(w / q);
  std::sort(pts.begin(), pts.end());
  return pts;
}

// Below kLogScaleDf the outer integral is taken over t = ln s: the density of s, proportional to
// s^(df - 1) exp(-df s^2 / 2), is infinite at s = 0 below 1 df and not smooth there below 2,
// which Gauss-Legendre over s cannot follow (2e-6 relative at 1 df, 1e-7 at q = 900 and 3.5 df);
// over t it becomes exp(df t - df e^(2t) / 2), smooth at every df. Break points at quantiles of
// s and where q s crosses the bulk of the range distribution, as over s. Left of q s = 1/2 the
// integrand is a sum of exponentials in t: e^(df t) for the upper tail (P(R > q s) -> 1) and
// e^((df + k - 1) t) for the lower (P(R <= q s) ~ (q s)^(k-1)), each with faster terms from the
// powers of q s, up to about e^((df + k + 1) t) where they matter. There the panels start at
// 25 / (df + k + 1) and double leftwards, up to 25 / lambda for the slowest rate lambda, until
// e^-50 of the slowest term is left out: 30-point Gauss-Legendre holds an exponential to 1e-16
// over a panel of 25 / rate, and a faster term has fallen away before the panels outgrow it.
std::vector<double> breaks_over_log_s(double q, double k, double df, bool upper) {
  std::vector<double> pts;
  for (double p : {0.02, 0.5, 0.98}) pts.push_back(0.5 * std::log(chisq_quantile(p, df) / df));
  for (double p : {1e-9, 1e-18}) pts.push_back(0.5 * std::log(chisq_isf(p, df) / df));
  const double top = pts.back();
  for (double w : kRangeBreaks)
    if (std::log(w / q) < top) pts.push_back(std::log(w / q));
  const double slowest = upper ? df : df + k - 1.0;
  const double end = *std::min_element(pts.begin(), pts.end()) - 50.0 / slowest;
  double t = std::min(std::log(kRangeBreaks.front() / q), top);
  for (double step = 25.0 / (df + k + 1.0); t > end; step = std::min(2.0 * step, 25.0 / slowest)) {
    t -= step;
    pts.push_back(t);
  }
  std::sort(pts.begin(), pts.end());
  return pts;
}

double studentized(double q, double k, double df, double c, bool upper) {
  if (std::isnan(q) || !usable(k, df, c)) return detail::nan;
  if (q <= 0.0) return upper ? 1.0 : 0.0;
  if (std::isinf(q)) return upper ? 0.0 : 1.0;
  const std::shared_ptr<const RangeTable> table = k <= kMaxTabulatedMeans ? range_table(k) : nullptr;
  if (std::isinf(df)) return ranges_prob(q, k, c, upper, table.get());

  const double half = 0.5 * df;
  const double log_norm = std::log(2.0) + half * std::log(half) - std::lgamma(half);
  // The density of s times the range's tail at q s, given ln s and s.
  const auto term = [&](double log_s, double s) {
    const double g = std::exp(log_norm + (df - 1.0) * log_s - half * s * s);
    return g == 0.0 ? 0.0 : g * ranges_prob(q * s, k, c, upper, table.get());
  };
  double total = 0.0;
  if (df < kLogScaleDf) {
    // ds = s dt: the density gains a factor s.
    const auto over_t = [&](double t) {
      const double s = std::exp(t);
      return s * term(t, s);
    };
    const std::vector<double> pts = breaks_over_log_s(q, k, df, upper);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) total += integrate(over_t, pts[i], pts[i + 1]);
  } else {
    const auto over_s = [&](double s) { return s <= 0.0 ? 0.0 : term(std::log(s), s); };
    const std::vector<double> pts = breaks_over_s(q, df);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) total += integrate(over_s, pts[i], pts[i + 1]);
  }
  return total < 0.0 ? 0.0 : (total > 1.0 ? 1.0 : total);
}

}  // namespace

double ptukey(double q, double nmeans, double df, double nranges) {
  // The smaller tail is integrated directly and the other taken as its complement, so the
  // two functions agree exactly and each keeps the digits of the tail that matters.
  const double sf = studentized(q, nmeans, df, nranges, true);
  if (std::isnan(sf) || sf > 0.5) return studentized(q, nmeans, df, nranges, false);
  return 1.0 - sf;
}

double ptukey_sf(double q, double nmeans, double df, double nranges) {
  const double sf = studentized(q, nmeans, df, nranges, true);
  if (std::isnan(sf) || sf <= 0.5) return sf;
  return 1.0 - studentized(q, nmeans, df, nranges, false);
}

double qtukey(double p, double nmeans, double df, double nranges) {
  if (!detail::check_probability(p) || !usable(nmeans, df, nranges)) return detail::nan;
  if (p == 0.0) return 0.0;
  if (p == 1.0) return detail::inf;
  // Solve on whichever tail is smaller, so p near 1 keeps its digits.
  const bool upper = p > 0.5;
  const double target = upper ? 1.0 - p : p;
  auto f = [&](double q) {
    return upper ? target - ptukey_sf(q, nmeans, df, nranges) : ptukey(q, nmeans, df, nranges) - target;
  };
  double hi = 4.0;
  if (!expand_bracket_up(f, 0.0, hi, 1e6, 2.0)) return detail::nan;
  const double lo = hi > 4.0 ? hi / 2.0 : 0.0;
  RootOptions opt;
  opt.x_tol = 1e-13;
  opt.rel_tol = 1e-13;
  const RootResult r = brent_root(f, lo, hi, opt);
  return r.converged ? r.root : detail::nan;
}

}  // namespace tvx::stats
