/*
 * Turns raw candidates into one dense matrix: a length check over all of them, then a pass over
 * the numeric ones and a pass over the categorical ones. Both passes append to the same list of
 * columns and extend the names and index maps in step with it, so a position means the same
 * feature in all of them. The matrix is filled last, once the number of columns is known.
 */
#include "stats/ml_encoding.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "stats/detail/checks.h"

namespace tvx::stats::ml {

double median_of_present(const std::vector<double>& values) {
  std::vector<double> v;
  v.reserve(values.size());
  for (double x : values)
    if (!std::isnan(x)) v.push_back(x);
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(v.begin(), v.end());
  // With 1, 2, 4, 10 this index is 2 and the result (2 + 4) / 2 = 3; with three values it is 1,
  // the middle one.
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2.0;
}

namespace {

std::vector<double> standardised(const std::vector<double>& raw) {
  const double med = median_of_present(raw);
  std::vector<double> x(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) x[i] = std::isnan(raw[i]) ? med : raw[i];
  // A NaN median, as from a column with no value present, would spread through the mean to every
  // row.
  if (x.empty() || std::isnan(med)) return std::vector<double>(raw.size(), 0.0);
  // A constant column stays exactly 0: its rounded mean would otherwise leave crumbs of 1e-17
  // that the division by a crumb of a standard deviation blows up to +-1.
  if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x.front(); }))
    return std::vector<double>(raw.size(), 0.0);
  long double sum = 0;
  for (double v : x) sum += v;
  const double mean = static_cast<double>(sum / static_cast<long double>(x.size()));
  long double ss = 0;
  for (double v : x) ss += static_cast<long double>(v - mean) * (v - mean);
  const double sd = std::sqrt(static_cast<double>(ss / static_cast<long double>(x.size())));
  // The deviation can still be 0 here: for values 0 and 1e-200 the squares vanish when narrowed to
  // double, and dividing would give infinities.
  for (double& v : x) v = sd > 0 ? (v - mean) / sd : 0.0;
  return x;
}

}  // namespace

Encoding encode_candidates(const std::vector<RawCandidate>& candidates) {
  std::size_t n = 0;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const std::size_t len = candidates[c].numeric ? candidates[c].values.size() : candidates[c].texts.size();
    if (c == 0) n = len;
    // The indicator loop below reads texts up to n, so it relies on this check.
    detail::require_same_length("encode_candidates", "the first candidate", n, "candidate '" + candidates[c].name + "'",
                                len);
  }
  Encoding e;
  e.features.resize(candidates.size());
  std::vector<std::vector<double>> cols;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    if (!candidates[c].numeric) continue;
    cols.push_back(standardised(candidates[c].values));
    e.names.push_back(candidates[c].name);
    e.candidate.push_back(c);
    e.features[c].push_back(cols.size() - 1);
  }
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const auto& cand = candidates[c];
    if (cand.numeric) continue;
    std::map<std::string, std::size_t> counts;  // sorted categories
    for (const auto& t : cand.texts)
      if (t) ++counts[*t];
    if (counts.empty()) continue;
    std::string mode = counts.begin()->first;
    std::size_t best = 0;
    for (const auto& [cat, k] : counts)
      if (k > best) best = k, mode = cat;  // strictly more: a tie keeps the first in sorted order
    for (const auto& [cat, k] : counts) {
      std::vector<double> col(n);
      // Texts a, none, b, b have mode b, giving column a = 1, 0, 0, 0 and column b = 0, 1, 1, 1:
      // each row has exactly one 1 among its candidate's columns.
      for (std::size_t i = 0; i < n; ++i) col[i] = (cand.texts[i] ? *cand.texts[i] : mode) == cat ? 1.0 : 0.0;
      cols.push_back(std::move(col));
      e.names.push_back(cand.name + "_" + cat);
      e.candidate.push_back(c);
      e.features[c].push_back(cols.size() - 1);
    }
  }
  e.X.resize(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(cols.size()));
  for (std::size_t j = 0; j < cols.size(); ++j)
    for (std::size_t i = 0; i < n; ++i) e.X(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = cols[j][i];
  return e;
}

}  // namespace tvx::stats::ml
