#include "stats/posthoc_tests.h"
#include "core/nan.h"

#include <algorithm>
#include <array>
#include <boost/math/quadrature/gauss.hpp>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "stats/descriptives.h"
#include "stats/detail/checks.h"
#include "stats/distributions.h"
#include "stats/p_adjust.h"
#include "stats/ranks.h"
#include "stats/root_finding.h"
#include "stats/tukey.h"
#include "stats/two_sample_tests.h"

namespace tvx::stats {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double kSqrt2 = 1.41421356237309504880;

PMatrix unit_matrix(std::size_t k) { return PMatrix(k, std::vector<double>(k, 1.0)); }

void put(PMatrix& m, std::size_t i, std::size_t j, double p) { m[i][j] = m[j][i] = p; }

double n_of(const std::vector<double>& g) { return static_cast<double>(g.size()); }

// The within-group mean square of all groups and its degrees of freedom.
std::pair<double, double> pooled_mse(const Samples& groups) {
  long double ss = 0.0L;
  double df = 0.0;
  for (const auto& g : groups) {
    if (g.empty()) continue;
    const double m = mean(g);
    for (double x : g) ss += static_cast<long double>(x - m) * (x - m);
    df += n_of(g) - 1.0;
  }
  return {df > 0 ? static_cast<double>(ss) / df : NaN, df};
}

// The ranks of all values pooled group after group, and each group's mean rank.
struct JointRanks {
  std::vector<double> ranks;
  std::vector<double> mean_rank;
  double n = 0;
};
JointRanks joint_ranks(const Samples& groups) {
  std::vector<double> all;
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  JointRanks r;
  r.ranks = average_ranks(all);
  r.n = static_cast<double>(all.size());
  std::size_t at = 0;
  for (const auto& g : groups) {
    double s = 0.0;
    for (std::size_t i = 0; i < g.size(); ++i) s += r.ranks[at + i];
    at += g.size();
    r.mean_rank.push_back(g.empty() ? NaN : s / n_of(g));
  }
  return r;
}

inline double upper_normal(double x) { return 0.5 * std::erfc(x / kSqrt2); }

}  // namespace

PMatrix scheffe_test(const Samples& groups) {
  const std::size_t k = groups.size();
  PMatrix out = unit_matrix(k);
  const auto [mse, df] = pooled_mse(groups);
  const double dk = static_cast<double>(k);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      if (groups[i].empty() || groups[j].empty() || !(df > 0)) {
        put(out, i, j, NaN);
        continue;
      }
      const double d = mean(groups[i]) - mean(groups[j]);
      const double denom = (dk - 1.0) * mse * (1.0 / n_of(groups[i]) + 1.0 / n_of(groups[j]));
      const double f = denom > 0 ? d * d / denom : (d == 0.0 ? NaN : Inf);
      put(out, i, j, std::isnan(f) ? NaN : f_sf(f, dk - 1.0, df));
    }
  return out;
}

PMatrix tamhane_t2(const Samples& groups) {
  const std::size_t k = groups.size();
  PMatrix out = unit_matrix(k);
  const std::size_t m = k * (k - 1) / 2;
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      const TTestResult t = welch_t_test(groups[i], groups[j]);
      const double raw = t.defined ? t.p : NaN;
      put(out, i, j, p_adjust(std::vector<double>{raw}, PAdjustMethod::Sidak, m)[0]);
    }
  return out;
}

std::vector<GamesHowellPair> games_howell(const Samples& groups) {
  const std::size_t k = groups.size();
  std::vector<GamesHowellPair> out;
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      GamesHowellPair r;
      r.first = i;
      r.second = j;
      const auto& a = groups[i];
      const auto& b = groups[j];
      if (a.size() < 2 || b.size() < 2) {
        r.diff = r.se = r.df = r.p = NaN;
        out.push_back(r);
        continue;
      }
      const double va = variance(a) / n_of(a), vb = variance(b) / n_of(b);
      r.diff = mean(a) - mean(b);
      r.se = std::sqrt(va + vb);
      r.df = (va + vb) * (va + vb) / (va * va / (n_of(a) - 1.0) + vb * vb / (n_of(b) - 1.0));
      if (r.se > 0) {
        r.p = ptukey_sf(kSqrt2 * std::fabs(r.diff / r.se), static_cast<double>(k), r.df);
      } else {
        r.p = NaN;
        r.df = NaN;
      }
      out.push_back(r);
    }
  return out;
}

PMatrix nemenyi_test(const Samples& groups) {
  const std::size_t k = groups.size();
  PMatrix out = unit_matrix(k);
  const DunnTest dunn = dunn_test(groups);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      const double z = dunn.z[i][j];
      put(out, i, j, std::isnan(z) ? NaN : ptukey_sf(kSqrt2 * std::fabs(z), static_cast<double>(k), Inf));
    }
  return out;
}

PMatrix dscf_test(const Samples& groups) {
  const std::size_t k = groups.size();
  PMatrix out = unit_matrix(k);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      const auto& a = groups[i];
      const auto& b = groups[j];
      if (a.empty() || b.empty()) {
        put(out, i, j, NaN);
        continue;
      }
      std::vector<double> both(a);
      both.insert(both.end(), b.begin(), b.end());
      const RankedSample r = ranked_sample(both);
      double rank_sum = 0.0;
      for (std::size_t t = 0; t < a.size(); ++t) rank_sum += r.ranks[t];
      const double na = n_of(a), nb = n_of(b), s = na + nb;
      const double u = rank_sum - na * (na + 1.0) / 2.0;
      const double var = na * nb * ((s * s * s - s) - r.tie_term) / (12.0 * s * (s - 1.0));
      const double w = var > 0 ? kSqrt2 * (u - na * nb / 2.0) / std::sqrt(var) : NaN;
      put(out, i, j, std::isnan(w) ? NaN : ptukey_sf(std::fabs(w), static_cast<double>(k), Inf));
    }
  return out;
}

PMatrix conover_iman(const Samples& groups) {
  const std::size_t k = groups.size();
  PMatrix out = unit_matrix(k);
  const JointRanks jr = joint_ranks(groups);
  const double N = jr.n, dk = static_cast<double>(k);
  double sum_sq = 0.0;
  for (double r : jr.ranks) sum_sq += r * r;
  const double s2 = N > 1 ? (sum_sq - N * (N + 1.0) * (N + 1.0) / 4.0) / (N - 1.0) : NaN;
  const double h = kruskal_wallis(groups).statistic;
  const double df = N - dk;
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      double p = NaN;
      if (df > 0 && !groups[i].empty() && !groups[j].empty() && std::isfinite(h)) {
        const double se2 = s2 * (N - 1.0 - h) / df * (1.0 / n_of(groups[i]) + 1.0 / n_of(groups[j]));
        const double d = std::fabs(jr.mean_rank[i] - jr.mean_rank[j]);
        if (se2 > 0) p = std::min(1.0, 2.0 * t_sf(d / std::sqrt(se2), df));
        else if (d > 0) p = 0.0;
      }
      put(out, i, j, p);
    }
  return out;
}

PMatrix friedman_posthoc(const std::vector<std::vector<double>>& table, FriedmanPosthoc method) {
  const std::size_t n = table.size();
  const std::size_t k = n ? table[0].size() : 0;
  PMatrix out = unit_matrix(k);
  if (n < 2 || k < 2) {
    for (std::size_t i = 0; i < k; ++i)
      for (std::size_t j = i + 1; j < k; ++j) put(out, i, j, NaN);
    return out;
  }
  std::vector<double> rank_sum(k, 0.0);
  double a1 = 0.0;
  for (const auto& block : table) {
    const std::vector<double> r = average_ranks(block);
    for (std::size_t j = 0; j < k; ++j) {
      rank_sum[j] += r[j];
      a1 += r[j] * r[j];
    }
  }
  const double dn = static_cast<double>(n), dk = static_cast<double>(k);
  const double se_mean = std::sqrt(dk * (dk + 1.0) / (6.0 * dn));
  double sum_r2 = 0.0;
  for (double r : rank_sum) sum_r2 += r * r;
  const double conover_df = (dn - 1.0) * (dk - 1.0);
  const double conover_se = std::sqrt(2.0 * (dn * a1 - sum_r2) / conover_df);

  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<double> p;
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      const double d = std::fabs(rank_sum[i] - rank_sum[j]);
      const double z = d / dn / se_mean;
      double v = NaN;
      switch (method) {
        case FriedmanPosthoc::Nemenyi: v = ptukey_sf(kSqrt2 * z, dk, Inf); break;
        case FriedmanPosthoc::Siegel: v = std::min(1.0, 2.0 * upper_normal(z)); break;
        case FriedmanPosthoc::Miller: v = chisq_sf(z * z, dk - 1.0); break;
        case FriedmanPosthoc::Conover:
          if (conover_se > 0) v = ptukey_sf(kSqrt2 * d / conover_se, dk, conover_df);
          else v = d > 0 ? 0.0 : NaN;
          break;
      }
      pairs.emplace_back(i, j);
      p.push_back(v);
    }
  if (method == FriedmanPosthoc::Siegel) p = p_adjust(p, PAdjustMethod::Holm);
  for (std::size_t r = 0; r < pairs.size(); ++r) put(out, pairs[r].first, pairs[r].second, p[r]);
  return out;
}

// ---- Dunnett ----

namespace {

using Gauss = boost::math::quadrature::gauss<double, 20>;

// A correlation weight l with its count and sqrt(1 - l^2).
struct LambdaTerm {
  double l, count, r;
};

// Distinct correlation weights with their counts: equal group sizes share one term.
std::vector<LambdaTerm> lambda_terms(const std::vector<double>& lambda) {
  std::map<double, double> counts;
  for (double l : lambda) counts[l] += 1.0;
  std::vector<LambdaTerm> out;
  for (const auto& [l, count] : counts) out.push_back({l, count, std::sqrt(std::max(0.0, 1.0 - l * l))});
  return out;
}

// P(max |X_i| > c | W = w) with X_i = l_i w + sqrt(1 - l_i^2) U_i, as -expm1(sum log1p(-q_i)).
double conditional_tail(double c, double w, const std::vector<LambdaTerm>& terms) {
  double log_all_in = 0.0;
  for (const auto& [l, count, r] : terms) {
    double q;
    if (r == 0.0) q = std::fabs(l * w) > c ? 1.0 : 0.0;
    else q = upper_normal((c - l * w) / r) + upper_normal((c + l * w) / r);
    if (q >= 1.0) return 1.0;
    log_all_in += count * std::log1p(-q);
  }
  return -std::expm1(log_all_in);
}

// The panels of the integral over w >= 0 and their 20-point Gauss-Legendre nodes, each with the
// weight 2 phi(w). They are the same for every c, so they are laid out once. The sum below visits
// the nodes in the order of Boost's gauss<double, 20>::integrate (node pairs +x, -x, then the
// panel's half-width), so each panel's sum is the one that function gives.
struct TailPanel {
  double scale;
  std::array<double, 20> w, phi2;  // pairs: avg + scale x_i, then avg - scale x_i
};

const std::vector<TailPanel>& tail_panels() {
  static const std::vector<TailPanel> panels = [] {
    static constexpr std::array<double, 11> breaks{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.5, 10.0, 12.5};
    const auto& x = Gauss::abscissa();
    std::vector<TailPanel> out;
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
      TailPanel p;
      const double avg = (breaks[i] + breaks[i + 1]) * 0.5;
      p.scale = (breaks[i + 1] - breaks[i]) * 0.5;
      for (std::size_t j = 0; j < x.size(); ++j) {
        p.w[2 * j] = avg + p.scale * x[j];
        p.w[2 * j + 1] = avg + p.scale * -x[j];
      }
      for (std::size_t j = 0; j < p.w.size(); ++j)
        p.phi2[j] = 0.79788456080286535588 * std::exp(-0.5 * p.w[j] * p.w[j]);
      out.push_back(p);
    }
    return out;
  }();
  return panels;
}

// The upper tail at a fixed denominator s: 2 Int_0^inf phi(w) P(max |X_i| > t s | w) dw.
double tail_at(double c, const std::vector<LambdaTerm>& terms) {
  const auto& weights = Gauss::weights();
  double sum = 0.0;
  for (const TailPanel& p : tail_panels()) {
    double part = 0.0;
    for (std::size_t j = 0; j < weights.size(); ++j) {
      const double fp = p.phi2[2 * j] * conditional_tail(c, p.w[2 * j], terms);
      const double fm = p.phi2[2 * j + 1] * conditional_tail(c, p.w[2 * j + 1], terms);
      part += (fp + fm) * weights[j];
    }
    sum += p.scale * part;
  }
  return std::min(1.0, sum);
}

// log of the density of u = log S for S = sqrt(chi-squared(df) / df), relative to its mode u = 0.
double log_density_u(double u, double df) { return df * u - 0.5 * df * std::expm1(2.0 * u); }

// log tail_at(c) on [lo, hi] drawn through its values at the Chebyshev points, by the barycentric
// formula. With many degrees of freedom S stays close to 1, so all the nodes of the integral over
// S ask for the tail on one narrow range of c, where its logarithm is mostly smooth: a few points
// there stand for the hundred-odd nodes. Empty where the drawing cannot be trusted: the tail 0 or 1
// at a point (the logarithm does not hold it), or the drawing off the tail itself at a few check
// points (a range too wide for the tail's bend, or a weight near 1, whose sharp step makes the
// tail itself rough in c).
class TailOnRange {
 public:
  static constexpr std::size_t kPoints = 16;
  // The largest miss at a check point, in log units: a relative error of the tail.
  static constexpr double kTrusted = 1e-13;

  static std::optional<TailOnRange> make(double lo, double hi, const std::vector<LambdaTerm>& terms) {
    TailOnRange r;
    r.mid_ = 0.5 * (lo + hi);
    r.half_ = 0.5 * (hi - lo);
    for (std::size_t k = 0; k < kPoints; ++k) {
      const double angle = std::numbers::pi * (static_cast<double>(k) + 0.5) / static_cast<double>(kPoints);
      r.x_[k] = std::cos(angle);
      r.weight_[k] = (k % 2 == 0 ? 1.0 : -1.0) * std::sin(angle);
      const double tail = tail_at(r.mid_ + r.half_ * r.x_[k], terms);
      if (!(tail > 0.0 && tail < 1.0)) return std::nullopt;
      r.log_tail_[k] = std::log(tail);
    }
    for (double x : {-0.99, -0.45, 0.45, 0.99}) {
      const double c = r.mid_ + r.half_ * x;
      const double tail = tail_at(c, terms);
      if (!(tail > 0.0 && tail < 1.0) || std::fabs(r.log_tail(c) - std::log(tail)) > kTrusted) return std::nullopt;
    }
    return r;
  }

  double log_tail(double c) const {
    const double x = (c - mid_) / half_;
    double num = 0.0, den = 0.0;
    for (std::size_t k = 0; k < kPoints; ++k) {
      const double d = x - x_[k];
      if (d == 0.0) return log_tail_[k];
      num += weight_[k] / d * log_tail_[k];
      den += weight_[k] / d;
    }
    return num / den;
  }

 private:
  double mid_ = 0.0, half_ = 0.0;
  std::array<double, kPoints> x_{}, weight_{}, log_tail_{};
};

// The widest range of u = log S (from its lowest to its highest node) drawn through TailOnRange;
// reached from about 2,000 degrees of freedom on.
constexpr double kNarrowLogS = 0.4;

}  // namespace

double dunnett_sf(double t, const std::vector<double>& lambda, double df) {
  if (std::isnan(t) || lambda.empty() || !(df > 0)) return NaN;
  if (t <= 0.0) return 1.0;
  if (std::isinf(t)) return 0.0;
  const auto terms = lambda_terms(lambda);
  if (std::isinf(df) || df > 1e7) return tail_at(t, terms);
  // The density of u = log S, normalised: exp(log 2 + (df/2) log(df/2) - lgamma(df/2)) at the mode
  // times exp(log_density_u). The range keeps everything above e^-70 of the mode.
  const double log_norm = std::log(2.0) + 0.5 * df * std::log(0.5 * df) - std::lgamma(0.5 * df) - 0.5 * df;
  const auto edge = [&](double dir) {
    double lo = 0.0, hi = dir;
    while (log_density_u(hi, df) > -70.0) hi *= 2.0;
    for (int i = 0; i < 60; ++i) {
      const double mid = 0.5 * (lo + hi);
      (log_density_u(mid, df) > -70.0 ? lo : hi) = mid;
    }
    return hi;
  };
  const double u_lo = edge(-1.0), u_hi = edge(1.0);
  std::optional<TailOnRange> narrow;
  if (u_hi - u_lo <= kNarrowLogS) narrow = TailOnRange::make(t * std::exp(u_lo), t * std::exp(u_hi), terms);
  const auto g = [&](double u) {
    const double c = t * std::exp(u);
    const double log_density = log_norm + log_density_u(u, df);
    if (narrow) return std::exp(log_density + narrow->log_tail(c));
    return std::exp(log_density) * tail_at(c, terms);
  };
  // Panels of at most one unit of u on each side of the mode: for few df the lower side reaches
  // far, and small S carries the small p through the step of the tail there.
  const auto side = [&](double a, double b) {
    const int panels = std::clamp(static_cast<int>(std::ceil(std::fabs(b - a))), 3, 48);
    double part = 0.0;
    for (int i = 0; i < panels; ++i)
      part += Gauss::integrate(g, a + (b - a) * i / panels, a + (b - a) * (i + 1) / panels);
    return part;
  };
  const double sum = side(u_lo, 0.0) + side(0.0, u_hi);
  return std::clamp(sum, 0.0, 1.0);
}

double dunnett_critical(double alpha, const std::vector<double>& lambda, double df) {
  if (!(alpha > 0.0 && alpha < 1.0) || lambda.empty() || !(df > 0)) return NaN;
  const double target = std::log(alpha);
  // Each value is a full two-level integral; the bracket's ends are asked for again by the root finder.
  std::array<std::pair<double, double>, 2> known{{{NaN, NaN}, {NaN, NaN}}};
  std::size_t next = 0;
  const auto f = [&](double t) {
    for (const auto& [at, value] : known)
      if (at == t) return value;
    const double value = std::log(dunnett_sf(t, lambda, df)) - target;
    known[next] = {t, value};
    next = 1 - next;
    return value;
  };
  // The critical value lies between a single comparison's (one |T| beyond it already has probability
  // alpha) and Sidak's for all of them (|T_i| positively dependent, so all within it has at least the
  // product of the marginal probabilities). It sits near Sidak's unless the correlations are high, so
  // the search starts on the last few percent below it.
  const double k = static_cast<double>(lambda.size());
  const double single = std::isinf(df) ? norm_isf(alpha / 2.0) : t_isf(alpha / 2.0, df);
  const double per = -std::expm1(std::log1p(-alpha) / k);
  const double sidak = std::isinf(df) ? norm_isf(per / 2.0) : t_isf(per / 2.0, df);
  double lo = single, hi = sidak;
  if (std::isfinite(single) && std::isfinite(sidak) && sidak > single && f(sidak) <= 0) {
    const double near = std::max(single, 0.95 * sidak);
    if (f(near) > 0) lo = near;
    else hi = near;
  } else {
    lo = 0.5 * norm_isf(alpha / 2.0);
    hi = std::max(2.0, 2.0 * lo);
    while (f(hi) > 0 && hi < 1e6) {
      lo = hi;
      hi *= 2.0;
    }
  }
  RootOptions o;
  o.x_tol = 1e-10;
  o.rel_tol = 1e-12;
  const RootResult r = brent_root(f, lo, hi, o);
  return r.converged ? r.root : NaN;
}

DunnettResult dunnett_test(const Samples& groups, std::size_t control, const std::vector<std::size_t>& compared,
                           double confidence) {
  if (control >= groups.size() || groups[control].empty())
    throw StatsInputError("The control group of Dunnett's test is empty.");
  DunnettResult out;
  std::tie(out.mse, out.df) = pooled_mse(groups);
  if (!(out.df > 0)) throw StatsInputError("Dunnett's test needs within-group degrees of freedom.");
  const double n0 = n_of(groups[control]);
  const double m0 = mean(groups[control]);
  std::vector<double> lambda;
  for (std::size_t g : compared) {
    if (g >= groups.size() || groups[g].empty() || g == control)
      throw StatsInputError("A compared group of Dunnett's test is empty or the control.");
    lambda.push_back(std::sqrt(n_of(groups[g]) / (n_of(groups[g]) + n0)));
  }
  out.critical = dunnett_critical(1.0 - confidence, lambda, out.df);
  for (std::size_t g : compared) {
    DunnettComparison c;
    c.group = g;
    c.diff = mean(groups[g]) - m0;
    c.se = std::sqrt(out.mse * (1.0 / n_of(groups[g]) + 1.0 / n0));
    c.t = c.se > 0 ? c.diff / c.se : (c.diff == 0 ? NaN : std::copysign(Inf, c.diff));
    c.p = dunnett_sf(std::fabs(c.t), lambda, out.df);
    c.lower = c.diff - out.critical * c.se;
    c.upper = c.diff + out.critical * c.se;
    out.comparisons.push_back(c);
  }
  return out;
}

}  // namespace tvx::stats
