// Descriptive statistics. Sums are compensated and the variance is the corrected two-pass
// form  (sum d^2 - (sum d)^2 / n) / (n - 1)  with d = x - mean, where the mean itself is
// refined by a second pass; this reaches full double accuracy on data with a large offset
// (NIST StRD NumAcc4: 10^7 + 0.2 +/- 0.1).
#include "stats/descriptives.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "stats/detail/anderson_darling_known.h"
#include "stats/detail/checks.h"
#include "stats/detail/radix_order.h"
#include "stats/detail/summation.h"
#include "stats/detail/value_order.h"
#include "stats/distributions.h"

namespace tvx::stats {
namespace {

struct CentralSums {
  double mean = detail::nan;
  double sum_d = 0.0;  // sum of deviations (rounding residue of the mean)
  double sum_d2 = 0.0;
};

CentralSums central_sums(std::span<const double> x) {
  CentralSums c;
  const std::size_t n = x.size();
  if (n == 0) return c;
  const double an = static_cast<double>(n);
  detail::CompensatedSum s;
  for (double v : x) s.add(v);
  double m = s.value() / an;
  detail::CompensatedSum d;
  for (double v : x) d.add(v - m);
  m += d.value() / an;
  detail::CompensatedSum d1, d2;
  for (double v : x) {
    const double dv = v - m;
    d1.add(dv);
    d2.add(dv * dv);
  }
  c.mean = m;
  c.sum_d = d1.value();
  c.sum_d2 = d2.value();
  return c;
}

// m2, m3, m4: central moments with divisor n.
struct Moments {
  double m2 = detail::nan, m3 = detail::nan, m4 = detail::nan;
};

// About the mean m of x (as mean() gives it).
Moments moments_about(std::span<const double> x, double m) {
  Moments out;
  const std::size_t n = x.size();
  if (n == 0) return out;
  detail::CompensatedSum s2, s3, s4;
  for (double v : x) {
    const double d = v - m;
    const double d2 = d * d;
    s2.add(d2);
    s3.add(d2 * d);
    s4.add(d2 * d2);
  }
  const double an = static_cast<double>(n);
  out.m2 = s2.value() / an;
  out.m3 = s3.value() / an;
  out.m4 = s4.value() / an;
  return out;
}

std::vector<double> numeric_values(const Column& column) {
  if (column.kind() == ValueKind::Float && !column.has_nulls()) {
    std::vector<double> v = column.float_data();
    std::erase_if(v, [](double d) { return std::isnan(d); });
    return v;
  }
  if (!column.is_numeric_kind() && column.kind() != ValueKind::Mixed) return {};
  return column.valid_doubles();
}

double percent(std::size_t count, std::size_t of) {
  return of == 0 ? detail::nan : static_cast<double>(count) * 100.0 / static_cast<double>(of);
}

}  // namespace

double mean(std::span<const double> x) { return central_sums(x).mean; }

double mean_difference(std::span<const double> a, std::span<const double> b) {
  if (a.empty() || b.empty()) return detail::nan;
  // x - c is exact for every x within a factor of two of c, so the means below see only the
  // digits in which the values differ.
  const double c = a.front();
  std::vector<double> shifted(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) shifted[i] = a[i] - c;
  const double mean_a = mean(shifted);
  shifted.resize(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) shifted[i] = b[i] - c;
  return mean_a - mean(shifted);
}

namespace {
// The sample variance of n values from their central sums; NaN for n < 2.
double variance_of(const CentralSums& c, std::size_t n) {
  if (n < 2) return detail::nan;
  const double an = static_cast<double>(n);
  const double v = (c.sum_d2 - c.sum_d * c.sum_d / an) / (an - 1.0);
  return v < 0.0 ? 0.0 : v;
}
}  // namespace

double variance(std::span<const double> x) {
  if (x.size() < 2) return detail::nan;
  return variance_of(central_sums(x), x.size());
}

double standard_deviation(std::span<const double> x) { return std::sqrt(variance(x)); }

double standard_error(std::span<const double> x) {
  return standard_deviation(x) / std::sqrt(static_cast<double>(x.size()));
}

namespace {

// R type 7: h = (n - 1) p; the quantile lies between the order statistics lo and hi around h.
struct QuantilePlace {
  std::size_t lo = 0, hi = 0;
  double f = 0.0;  // how far from lo towards hi
};

QuantilePlace quantile_place(std::size_t n, double p) {
  const double h = static_cast<double>(n - 1) * p;
  const double lo_d = std::floor(h);
  const std::size_t lo = static_cast<std::size_t>(lo_d);
  return {lo, std::min(lo + 1, n - 1), h - lo_d};
}

// Written as R writes it ((1 - f) * lo + f * hi, and lo itself when the two are equal).
double interpolate(double lo, double hi, double f) {
  if (f == 0.0 || hi == lo) return lo;
  return (1.0 - f) * lo + f * hi;
}

}  // namespace

double quantile_sorted(std::span<const double> sorted, double p) {
  const std::size_t n = sorted.size();
  if (n == 0 || !(p >= 0.0 && p <= 1.0)) return detail::nan;
  const QuantilePlace q = quantile_place(n, p);
  return interpolate(sorted[q.lo], sorted[q.hi], q.f);
}

double quantile(std::vector<double> x, double p) {
  std::erase_if(x, [](double v) { return std::isnan(v); });
  detail::sort_ascending(x);
  return quantile_sorted(x, p);
}

double median(std::vector<double> x) { return quantile(std::move(x), 0.5); }

double skewness(std::span<const double> x) {
  const Moments m = moments_about(x, mean(x));
  return m.m3 / std::pow(m.m2, 1.5);
}

double kurtosis(std::span<const double> x) {
  const Moments m = moments_about(x, mean(x));
  return m.m4 / (m.m2 * m.m2) - 3.0;
}

std::vector<double> modes(std::span<const double> x) {
  std::vector<double> s(x.begin(), x.end());
  std::sort(s.begin(), s.end());
  return modes_sorted(s);
}

std::vector<double> modes_sorted(std::span<const double> s) {
  // Two passes: the longest run first, then every value with a run that long, so the list is
  // allocated once even when every value is a mode.
  std::size_t best = 0, count = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] == s[i]) ++j;
    const std::size_t run = j - i;
    if (run > best) {
      best = run;
      count = 1;
    } else if (run == best) {
      ++count;
    }
    i = j;
  }
  std::vector<double> out;
  out.reserve(count);
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] == s[i]) ++j;
    if (j - i == best) out.push_back(s[i]);
    i = j;
  }
  return out;
}

MeanInterval mean_ci(std::span<const double> x, double confidence) {
  if (x.size() < 2 || !detail::check_open_probability(confidence)) return {detail::nan, detail::nan};
  return mean_summary(x, confidence).ci;
}

MeanSummary mean_summary(std::span<const double> x, double confidence) {
  const std::size_t n = x.size();
  const CentralSums c = central_sums(x);
  const double an = static_cast<double>(n);
  MeanSummary s;
  s.mean = c.mean;
  s.sd = std::sqrt(variance_of(c, n));
  s.se = s.sd / std::sqrt(an);
  s.ci = {detail::nan, detail::nan};
  if (n >= 2 && detail::check_open_probability(confidence)) {
    const double t = t_quantile(0.5 + 0.5 * confidence, static_cast<double>(n - 1));
    s.ci = {s.mean - t * s.se, s.mean + t * s.se};
  }
  return s;
}

CellCounts cell_counts(const Column& column) {
  CellCounts c;
  c.N = column.count_valid();
  c.missing = column.size() - c.N;
  return c;
}

namespace {

// How many distinct values a float column holds, kept with the column (Column::memo). Counted
// from the values in ascending order, where equal values lie side by side (-0.0 beside 0.0,
// which compare equal, as distinct_count tells them apart), in one pass: a hash set of a
// million distinct doubles took 0.65 s, seven times the descriptives that sort them anyway.
struct FloatDistinctCount {
  std::size_t n = 0;
};

std::size_t distinct_in_ascending(const std::vector<double>& x) {
  std::size_t n = x.empty() ? 0 : 1;
  for (std::size_t i = 1; i < x.size(); ++i) n += x[i] != x[i - 1];
  return n;
}

// `ascending`: the column's non-missing values (numeric_values), sorted.
void keep_float_distinct_count(const Column& column, const std::vector<double>& ascending) {
  column.memo().get<FloatDistinctCount>(
      [&] { return std::make_shared<const FloatDistinctCount>(FloatDistinctCount{distinct_in_ascending(ascending)}); });
}

std::size_t float_distinct_count(const Column& column) {
  return column.memo()
      .get<FloatDistinctCount>([&] {
        std::vector<double> x = numeric_values(column);
        detail::sort_ascending(x);
        return std::make_shared<const FloatDistinctCount>(FloatDistinctCount{distinct_in_ascending(x)});
      })
      ->n;
}

}  // namespace

ContinuousDescriptives continuous_descriptives(const Column& column, std::optional<bool> normality_override) {
  ContinuousDescriptives d;
  const CellCounts counts = cell_counts(column);
  d.N = counts.N;
  d.missing = counts.missing;
  std::vector<double> x = numeric_values(column);
  detail::sort_ascending(x);
  const std::size_t n = x.size();
  const double an = static_cast<double>(n);
  // The listing of a variable counts its distinct values after its descriptives.
  if (column.kind() == ValueKind::Float) keep_float_distinct_count(column, x);

  const CentralSums c = central_sums(x);
  d.mean = c.mean;
  d.variance = n < 2 ? detail::nan : std::max(0.0, (c.sum_d2 - c.sum_d * c.sum_d / an) / (an - 1.0));
  d.STD = std::sqrt(d.variance);
  d.se = d.STD / std::sqrt(an);
  d.median = quantile_sorted(x, 0.5);
  d.q25 = quantile_sorted(x, 0.25);
  d.q75 = quantile_sorted(x, 0.75);
  d.IQR = d.q75 - d.q25;
  d.min = n ? x.front() : detail::nan;
  d.max = n ? x.back() : detail::nan;
  if (n >= 2) {
    const double t = t_quantile(0.975, an - 1.0);
    d.ci_lower = d.mean - t * d.se;
    d.ci_upper = d.mean + t * d.se;
  } else {
    d.ci_lower = d.ci_upper = detail::nan;
  }
  // The mean, SD and sorted values are computed once and shared by the moments and the
  // normality criteria.
  const Moments m = moments_about(x, d.mean);
  d.skewness = m.m3 / std::pow(m.m2, 1.5);
  d.kurtosis = m.m4 / (m.m2 * m.m2) - 3.0;
  if (normality_override) {
    d.normal_distribution = *normality_override;
  } else {
    d.vote = decide_normality(shapiro_wilk_sorted(x), detail::anderson_darling_sorted(x, d.mean, d.STD), d.skewness,
                              d.kurtosis);
    d.vote_run = true;
    d.normal_distribution = d.vote.normal;
  }
  // Last: when every value occurs once the modes are the sorted values themselves, handed over
  // instead of copied.
  d.modes = std::adjacent_find(x.begin(), x.end()) == x.end() ? std::move(x) : modes_sorted(x);
  return d;
}

ContinuousDescriptives continuous_location(const Column& column) {
  ContinuousDescriptives d;
  const CellCounts counts = cell_counts(column);
  d.N = counts.N;
  d.missing = counts.missing;
  std::vector<double> x = numeric_values(column);
  const std::size_t n = x.size();
  const double an = static_cast<double>(n);
  // Plain sums in two passes, the mean corrected by the residue of its deviations: within about
  // n times the rounding of the compensated sums the description keeps, in a third of the time.
  double sum = 0.0;
  for (double v : x) sum += v;
  double m = n ? sum / an : detail::nan, sum_d = 0.0, sum_d2 = 0.0;
  for (double v : x) {
    sum_d += v - m;
    sum_d2 += (v - m) * (v - m);
  }
  if (n) m += sum_d / an;
  d.mean = m;
  d.variance = n < 2 ? detail::nan : std::max(0.0, (sum_d2 - sum_d * sum_d / an) / (an - 1.0));
  d.STD = std::sqrt(d.variance);
  d.se = d.STD / std::sqrt(an);
  if (n == 0) {
    d.median = d.q25 = d.q75 = d.IQR = d.min = d.max = detail::nan;
    return d;
  }
  // The order statistics the quartiles lie between, selected in ascending order: each selection
  // leaves only larger values after its place, so the next one looks there alone.
  const double ps[] = {0.25, 0.5, 0.75};
  std::vector<std::size_t> places{0, n - 1};
  for (double p : ps) {
    const QuantilePlace q = quantile_place(n, p);
    places.push_back(q.lo);
    places.push_back(q.hi);
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  auto from = x.begin();
  for (std::size_t k : places) {
    const auto at = x.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(from, at, x.end());
    from = at + 1;
  }
  const auto quartile = [&](double p) {
    const QuantilePlace q = quantile_place(n, p);
    return interpolate(x[q.lo], x[q.hi], q.f);
  };
  d.q25 = quartile(0.25);
  d.median = quartile(0.5);
  d.q75 = quartile(0.75);
  d.IQR = d.q75 - d.q25;
  d.min = x.front();
  d.max = x.back();
  return d;
}

namespace {

// Hash and equality of cells as compare_values orders them: ints, floats and booleans by their
// number (so 1, 1.0 and true are one key, and -0.0 is 0), texts by their bytes, dates by time.
double number_key(double x) { return x == 0.0 ? 0.0 : x; }

struct CellHash {
  std::size_t operator()(const Value& v) const {
    switch (v.index()) {
      case 1: return std::hash<double>{}(static_cast<double>(std::get<1>(v)));
      case 2: return std::hash<double>{}(number_key(std::get<2>(v)));
      case 3: return std::hash<double>{}(std::get<3>(v) ? 1.0 : 0.0);
      case 4: return std::hash<std::string>{}(std::get<4>(v));
      case 5: return std::hash<std::int64_t>{}(std::get<5>(v).days) * 31 + 5;
      case 6: return std::hash<std::int64_t>{}(std::get<6>(v).micros) * 31 + 6;
      default: return 0;
    }
  }
};

struct CellEqual {
  bool operator()(const Value& a, const Value& b) const { return detail::compare_values(a, b) == 0; }
};

template <class Key, class Hash, class Equal, class KeyOf, class Visit>
void walk_keys(const Column& column, KeyOf key_of, Visit& visit) {
  std::unordered_map<Key, std::size_t, Hash, Equal> index;  // key -> position of first appearance
  for (std::size_t i = 0, e = column.size(); i < e; ++i) {
    if (column.is_na(i)) continue;
    const auto [it, inserted] = index.try_emplace(key_of(i), index.size());
    if (!visit(i, it->second, inserted)) return;
  }
}

// Visits the non-missing cells in row order with the position of their value among the distinct
// values seen so far (new values take the next position); a false from `visit` stops the walk.
// This is what tells two cells apart for every count of distinct values. A column of one kind is
// keyed by its stored numbers or texts, without building a value per cell.
template <class Visit>
void walk_distinct(const Column& column, Visit visit) {
  switch (column.kind()) {
    case ValueKind::Float: {
      const auto& x = column.float_data();
      walk_keys<double, std::hash<double>, std::equal_to<>>(
          column, [&](std::size_t i) { return number_key(x[i]); }, visit);
      return;
    }
    case ValueKind::Int:
    case ValueKind::Date:
    case ValueKind::DateTime: {
      const auto& x = column.int_data();
      walk_keys<std::int64_t, std::hash<std::int64_t>, std::equal_to<>>(
          column, [&](std::size_t i) { return x[i]; }, visit);
      return;
    }
    case ValueKind::Bool: {
      const auto& x = column.bool_data();
      walk_keys<int, std::hash<int>, std::equal_to<>>(
          column, [&](std::size_t i) { return x[i] ? 1 : 0; }, visit);
      return;
    }
    case ValueKind::Text: {
      const auto& x = column.text_data();
      walk_keys<std::string_view, std::hash<std::string_view>, std::equal_to<>>(
          column, [&](std::size_t i) { return std::string_view(x[i]); }, visit);
      return;
    }
    case ValueKind::Mixed:
      walk_keys<Value, CellHash, CellEqual>(
          column, [&](std::size_t i) { return column.value(i); }, visit);
      return;
  }
}

}  // namespace

std::size_t distinct_count(const Column& column, std::size_t stop_at) {
  std::size_t n = 0;
  if (stop_at == 0) return 0;
  // A whole count of a float column from its sorted values; a count that stops early walks the
  // cells in row order, which ends after a few of them.
  if (column.kind() == ValueKind::Float && stop_at == SIZE_MAX) return float_distinct_count(column);
  walk_distinct(column, [&](std::size_t, std::size_t, bool is_new) { return !(is_new && ++n >= stop_at); });
  return n;
}

std::vector<CategoryCount> frequency_table(const Column& column, FrequencyOrder order) {
  std::vector<CategoryCount> out;
  walk_distinct(column, [&](std::size_t row, std::size_t at, bool is_new) {
    if (is_new) out.push_back({column.value(row), 0});
    ++out[at].count;
    return true;
  });
  if (order == FrequencyOrder::DescendingCount) {
    std::stable_sort(out.begin(), out.end(), [](const CategoryCount& a, const CategoryCount& b) {
      if (a.count != b.count) return a.count > b.count;
      return detail::compare_values(a.value, b.value) < 0;
    });
  }
  return out;
}

CategoricalDescriptives categorical_descriptives(const Column& column) {
  return categorical_descriptives(column, frequency_table(column, FrequencyOrder::FirstAppearance));
}

CategoricalDescriptives categorical_descriptives(const Column& column, std::vector<CategoryCount> frequencies) {
  CategoricalDescriptives d;
  const CellCounts counts = cell_counts(column);
  d.N = counts.N;
  d.missing = counts.missing;
  d.frequencies = std::move(frequencies);
  d.nr_categ = d.frequencies.size();
  for (const CategoryCount& c : d.frequencies) d.categories.push_back(c.value);
  // The top category as frequency_table ranks them (most cells first, ties by value), from the
  // table already counted rather than by a second walk over the cells.
  const auto ranks_before = [](const CategoryCount& a, const CategoryCount& b) {
    if (a.count != b.count) return a.count > b.count;
    return detail::compare_values(a.value, b.value) < 0;
  };
  const auto top = std::min_element(d.frequencies.begin(), d.frequencies.end(), ranks_before);
  if (top != d.frequencies.end()) {
    d.top_categ = top->value;
    d.top_categ_c = top->count;
  }
  d.top_categ_p = percent(d.top_categ_c, column.size());
  d.top_categ_fp = percent(d.top_categ_c, d.N);
  return d;
}

BinaryDescriptives binary_descriptives(const Column& column) {
  BinaryDescriptives d;
  const CellCounts counts = cell_counts(column);
  d.N = counts.N;
  d.missing = counts.missing;
  const std::vector<CategoryCount> ranked = frequency_table(column, FrequencyOrder::DescendingCount);
  if (!ranked.empty()) {
    d.c1 = ranked[0].value;
    d.c1c = ranked[0].count;
    d.c1p = percent(d.c1c, column.size());
    d.c1fp = percent(d.c1c, d.N);
  }
  if (ranked.size() >= 2) {
    d.has_c2 = true;
    d.c2 = ranked[1].value;
    d.c2c = ranked[1].count;
    d.c2p = percent(d.c2c, column.size());
    d.c2fp = percent(d.c2c, d.N);
  }
  return d;
}

DatetimeDescriptives datetime_descriptives(const Column& column) {
  DatetimeDescriptives d;
  const CellCounts counts = cell_counts(column);
  d.N = counts.N;
  d.missing = counts.missing;
  for (std::size_t i = 0, e = column.size(); i < e; ++i) {
    if (column.is_na(i)) continue;
    Value v = column.value(i);
    if (v.index() != 5 && v.index() != 6) continue;  // only dates take part
    if (is_missing_value(d.min) || detail::compare_values(v, d.min) < 0) d.min = v;
    if (is_missing_value(d.max) || detail::compare_values(v, d.max) > 0) d.max = v;
  }
  return d;
}

}  // namespace tvx::stats
