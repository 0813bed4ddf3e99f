#include "stats/k_group_tests.h"
#include "core/nan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/descriptives.h"
#include "stats/detail/rounding_level.h"
#include "stats/distributions.h"
#include "stats/ranks.h"

namespace tvx::stats {
namespace {

using ld = long double;

// A sum of squared deviations of `count` values, set to 0 when it is at rounding level of the
// values' size about their centre (each deviation within a few units in the last place of it):
// values that do not vary, whose rounding noise would otherwise divide into an F of 10^38.
ld without_rounding_noise(ld ss, std::size_t count, const detail::ValueRange& range) {
  return detail::spread_at_rounding_level(ss, count, static_cast<ld>(range.centred_size()), 16) ? 0.0L : ss;
}

detail::ValueRange range_of(const std::vector<std::vector<double>>& rows) {
  detail::ValueRange range;
  for (const auto& r : rows) range.add(r);
  return range;
}

// Values pooled over the groups, group after group.
std::vector<double> pooled(const Samples& groups) {
  std::vector<double> all;
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}

}  // namespace

OneWayAnova one_way_anova(const Samples& groups) {
  OneWayAnova a;
  const std::size_t k = groups.size();
  // Every value is taken relative to a data value: its own group's first value c_g for the
  // within sums, and c_0 (the first value of the first group) for the group means. x - c_g is
  // exact for the close values that make ANOVA ill-conditioned, so the sums below only ever
  // see the small deviations, never the leading constant digits.
  const double c0 = [&] {
    for (const auto& g : groups)
      if (!g.empty()) return g.front();
    return 0.0;
  }();
  std::vector<ld> mean_dev(k, 0.0L);  // group mean - c0
  ld ss_within = 0.0L, total_dev = 0.0L;
  for (std::size_t g = 0; g < k; ++g) {
    const auto& x = groups[g];
    if (x.empty()) continue;
    const double cg = x.front();
    ld s = 0.0L;
    for (double v : x) s += static_cast<ld>(v - cg);
    const ld shift = s / static_cast<ld>(x.size());  // group mean - c_g
    for (double v : x) {
      const ld d = static_cast<ld>(v - cg) - shift;
      ss_within += d * d;
    }
    mean_dev[g] = (static_cast<ld>(cg) - static_cast<ld>(c0)) + shift;
    total_dev += mean_dev[g] * static_cast<ld>(x.size());
    a.n += x.size();
  }
  if (a.n == 0) {
    a.ss_between = a.ss_within = a.f = a.p = a.r_squared = a.residual_sd = NaN;
    return a;
  }
  const ld grand_dev = total_dev / static_cast<ld>(a.n);
  ld ss_between = 0.0L;
  for (std::size_t g = 0; g < k; ++g) {
    const ld d = mean_dev[g] - grand_dev;
    ss_between += d * d * static_cast<ld>(groups[g].size());
  }
  ss_within = without_rounding_noise(ss_within, a.n, range_of(groups));
  a.ss_between = static_cast<double>(ss_between);
  a.ss_within = static_cast<double>(ss_within);
  a.df_between = static_cast<double>(k) - 1.0;
  a.df_within = static_cast<double>(a.n) - static_cast<double>(k);
  const ld total = ss_between + ss_within;
  a.r_squared = total > 0 ? static_cast<double>(ss_between / total) : NaN;
  if (a.df_between <= 0 || a.df_within <= 0) {
    a.ms_between = a.df_between > 0 ? static_cast<double>(ss_between / a.df_between) : NaN;
    a.ms_within = a.f = a.p = a.residual_sd = NaN;
    return a;
  }
  const ld msb = ss_between / static_cast<ld>(a.df_between);
  const ld msw = ss_within / static_cast<ld>(a.df_within);
  a.ms_between = static_cast<double>(msb);
  a.ms_within = static_cast<double>(msw);
  a.residual_sd = static_cast<double>(std::sqrt(msw));
  // 0/0 (no variation at all) stays NaN; a positive between SS over no within SS is +inf.
  a.f = msw > 0 ? static_cast<double>(msb / msw) : (msb > 0 ? std::numeric_limits<double>::infinity() : NaN);
  a.p = std::isnan(a.f) ? NaN : f_sf(a.f, a.df_between, a.df_within);
  return a;
}

FTestResult levene_median(const Samples& groups) {
  Samples dev;
  dev.reserve(groups.size());
  for (const auto& g : groups) {
    const double m = median(g);
    std::vector<double> z;
    z.reserve(g.size());
    for (double v : g) z.push_back(std::fabs(v - m));
    dev.push_back(std::move(z));
  }
  const OneWayAnova a = one_way_anova(dev);
  return {a.f, a.df_between, a.df_within, a.p};
}

RepeatedAnova repeated_measures_anova(const std::vector<std::vector<double>>& table) {
  RepeatedAnova r;
  r.subjects = table.size();
  r.conditions = table.empty() ? 0 : table.front().size();
  const std::size_t n = r.subjects, k = r.conditions;
  r.df_num = static_cast<double>(k) - 1.0;
  r.df_den = (static_cast<double>(k) - 1.0) * (static_cast<double>(n) - 1.0);
  if (n == 0 || k == 0) {
    r.ss_condition = r.ss_subject = r.ss_error = r.f = r.p = NaN;
    r.ms_condition = r.ms_error = NaN;
    return r;
  }
  // Each subject is taken about its own first value, in long double: x - x_i0 is exact for the
  // close values of one subject, so the condition and error sums see only the changes within
  // subjects, never the subjects' spread (days of epoch milliseconds) or the common digits. The
  // subjects' own levels are taken relative to the first cell.
  const double c = table[0][0];
  std::vector<ld> level(n, 0.0L), effect(k, 0.0L);                   // subject mean - c; condition mean - subject mean
  std::vector<std::vector<ld>> change(n, std::vector<ld>(k, 0.0L));  // cell - subject mean
  for (std::size_t i = 0; i < n; ++i) {
    const double first = table[i][0];
    ld shift = 0.0L;
    for (std::size_t j = 0; j < k; ++j) shift += static_cast<ld>(table[i][j] - first);
    shift /= static_cast<ld>(k);
    for (std::size_t j = 0; j < k; ++j) {
      change[i][j] = static_cast<ld>(table[i][j] - first) - shift;
      effect[j] += change[i][j];
    }
    level[i] = (static_cast<ld>(first) - static_cast<ld>(c)) + shift;
  }
  ld mean_effect = 0.0L, grand = 0.0L;
  for (auto& v : effect) mean_effect += v /= static_cast<ld>(n);
  mean_effect /= static_cast<ld>(k);
  for (const ld v : level) grand += v;
  grand /= static_cast<ld>(n);
  ld ss_c = 0.0L, ss_s = 0.0L, ss_e = 0.0L;
  for (std::size_t j = 0; j < k; ++j) ss_c += (effect[j] - mean_effect) * (effect[j] - mean_effect);
  ss_c *= static_cast<ld>(n);
  for (std::size_t i = 0; i < n; ++i) ss_s += (level[i] - grand) * (level[i] - grand);
  ss_s *= static_cast<ld>(k);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < k; ++j) {
      const ld e = change[i][j] - (effect[j] - mean_effect);
      ss_e += e * e;
    }
  ss_e = without_rounding_noise(ss_e, n * k, range_of(table));
  r.ss_condition = static_cast<double>(ss_c);
  r.ss_subject = static_cast<double>(ss_s);
  r.ss_error = static_cast<double>(ss_e);
  if (r.df_num <= 0 || r.df_den <= 0) {
    r.ms_condition = r.df_num > 0 ? r.ss_condition / r.df_num : NaN;
    r.ms_error = r.f = r.p = NaN;
    return r;
  }
  const ld msc = ss_c / static_cast<ld>(r.df_num);
  const ld mse = ss_e / static_cast<ld>(r.df_den);
  r.ms_condition = static_cast<double>(msc);
  r.ms_error = static_cast<double>(mse);
  r.f = mse > 0 ? static_cast<double>(msc / mse) : (msc > 0 ? std::numeric_limits<double>::infinity() : NaN);
  r.p = std::isnan(r.f) ? NaN : f_sf(r.f, r.df_num, r.df_den);
  return r;
}

ChiSquareTest kruskal_wallis(const Samples& groups) {
  const std::vector<double> all = pooled(groups);
  if (all.size() < 2 || groups.size() < 2) return kruskal_wallis(groups, RankedSample{});
  return kruskal_wallis(groups, ranked_sample(all));
}

ChiSquareTest kruskal_wallis(const Samples& groups, const RankedSample& ranked) {
  ChiSquareTest t;
  const std::vector<double>& ranks = ranked.ranks;
  const double N = static_cast<double>(ranks.size());
  t.df = static_cast<double>(groups.size()) - 1.0;
  if (ranks.size() < 2 || t.df <= 0) {
    t.statistic = t.p = NaN;
    return t;
  }
  // 12 / (N (N + 1)) * sum n_g (mean rank_g - (N + 1) / 2)^2: the centred form, which has no
  // cancellation between two large terms.
  const double centre = (N + 1.0) / 2.0;
  double h = 0.0;
  std::size_t at = 0;
  for (const auto& g : groups) {
    if (g.empty()) continue;
    double s = 0.0;
    for (std::size_t i = 0; i < g.size(); ++i) s += ranks[at + i];
    at += g.size();
    const double d = s / static_cast<double>(g.size()) - centre;
    h += static_cast<double>(g.size()) * d * d;
  }
  h *= 12.0 / (N * (N + 1.0));
  const double ties = 1.0 - ranked.tie_term / (N * N * N - N);
  t.statistic = ties > 0 ? h / ties : NaN;
  t.p = std::isnan(t.statistic) ? NaN : chisq_sf(t.statistic, t.df);
  return t;
}

ChiSquareTest friedman(const std::vector<std::vector<double>>& table) {
  ChiSquareTest t;
  const std::size_t n = table.size();
  const std::size_t k = n ? table.front().size() : 0;
  t.df = static_cast<double>(k) - 1.0;
  if (n == 0 || k < 2) {
    t.statistic = t.p = NaN;
    return t;
  }
  std::vector<double> col(k, 0.0);
  double ties = 0.0;
  for (const auto& block : table) {
    const RankedSample r = ranked_sample(block);
    for (std::size_t j = 0; j < k; ++j) col[j] += r.ranks[j];
    ties += r.tie_term;
  }
  const double dn = static_cast<double>(n), dk = static_cast<double>(k);
  double s = 0.0;
  for (double c : col) s += (c - dn * (dk + 1.0) / 2.0) * (c - dn * (dk + 1.0) / 2.0);
  const double denom = dn * dk * (dk + 1.0) - ties / (dk - 1.0);
  t.statistic = denom > 0 ? 12.0 * s / denom : NaN;
  t.p = std::isnan(t.statistic) ? NaN : chisq_sf(t.statistic, t.df);
  return t;
}

DunnTest dunn_test(const Samples& groups) {
  const std::vector<double> all = pooled(groups);
  if (groups.size() < 2 || all.size() < 2) return dunn_test(groups, RankedSample{});
  return dunn_test(groups, ranked_sample(all));
}

DunnTest dunn_test(const Samples& groups, const RankedSample& ranked) {
  const std::size_t k = groups.size();
  DunnTest d;
  d.z.assign(k, std::vector<double>(k, 0.0));
  d.p.assign(k, std::vector<double>(k, 1.0));
  d.p_adjusted.assign(k, std::vector<double>(k, 1.0));
  const std::vector<double>& ranks = ranked.ranks;
  const double N = static_cast<double>(ranks.size());
  if (k < 2 || ranks.size() < 2) return d;
  std::vector<double> mean_rank(k, NaN);
  std::size_t at = 0;
  for (std::size_t g = 0; g < k; ++g) {
    double s = 0.0;
    for (std::size_t i = 0; i < groups[g].size(); ++i) s += ranks[at + i];
    at += groups[g].size();
    if (!groups[g].empty()) mean_rank[g] = s / static_cast<double>(groups[g].size());
  }
  // Variance of a rank under the null with the tie correction.
  const double var = N * (N + 1.0) / 12.0 - ranked.tie_term / (12.0 * (N - 1.0));
  const double m = static_cast<double>(k * (k - 1) / 2);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j) {
      const double se =
          std::sqrt(var * (1.0 / static_cast<double>(groups[i].size()) + 1.0 / static_cast<double>(groups[j].size())));
      const double z = se > 0 ? (mean_rank[i] - mean_rank[j]) / se : NaN;
      const double p = std::isnan(z) ? NaN : std::min(1.0, 2.0 * norm_sf(std::fabs(z)));
      d.z[i][j] = z;
      d.z[j][i] = -z;
      d.p[i][j] = d.p[j][i] = p;
      d.p_adjusted[i][j] = d.p_adjusted[j][i] = std::isnan(p) ? NaN : std::min(1.0, p * m);
    }
  return d;
}

}  // namespace tvx::stats
