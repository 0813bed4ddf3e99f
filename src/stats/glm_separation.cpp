#include "stats/glm_separation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace tvx::stats {
namespace {

// One comparison of a logit model: a category against the baseline. `side` per row: 1 the
// category, 0 the baseline, -1 another category; `extreme` per row: the fitted odds between the
// two are 0 or infinite as far as the fit can tell.
struct Comparison {
  std::vector<int> side;
  std::vector<bool> extreme;
};

bool indicator_column(const std::vector<double>& c) {
  return std::all_of(c.begin(), c.end(), [](double x) { return x == 0.0 || x == 1.0; });
}

bool all_extreme(const Comparison& cmp, const std::vector<std::size_t>& rows) {
  return !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](std::size_t i) { return cmp.extreme[i]; });
}

// Whether the values of `c` over the compared rows split the two sides at a threshold.
bool splits(const std::vector<double>& c, const Comparison& cmp) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[2] = {inf, inf}, hi[2] = {-inf, -inf};
  for (std::size_t i = 0; i < c.size(); ++i) {
    const int s = cmp.side[i];
    if (s < 0 || !std::isfinite(c[i])) continue;
    lo[s] = std::min(lo[s], c[i]);
    hi[s] = std::max(hi[s], c[i]);
  }
  if (lo[0] > hi[0] || lo[1] > hi[1]) return false;  // a side without rows
  return hi[0] <= lo[1] || hi[1] <= lo[0];
}

// The separated coefficients of one comparison; the separating terms are added to `terms`.
std::vector<bool> separated(const Design& d, const Comparison& cmp, std::set<int>& terms, bool& complete) {
  const std::size_t p = d.columns.size();
  std::vector<bool> out(p, false);
  std::ptrdiff_t intercept = -1;
  std::vector<int> term_ids;
  for (std::size_t j = 0; j < p; ++j) {
    if (d.term_of[j] < 0) intercept = static_cast<std::ptrdiff_t>(j);
    else if (std::find(term_ids.begin(), term_ids.end(), d.term_of[j]) == term_ids.end())
      term_ids.push_back(d.term_of[j]);
  }
  const auto mark_intercept = [&] {
    if (intercept >= 0) out[static_cast<std::size_t>(intercept)] = true;
  };
  std::set<int> found;
  for (const int t : term_ids) {
    std::vector<std::size_t> cols;
    for (std::size_t j = 0; j < p; ++j)
      if (d.term_of[j] == t) cols.push_back(j);
    const bool indicators =
        std::all_of(cols.begin(), cols.end(), [&](std::size_t j) { return indicator_column(d.columns[j]); });
    if (!indicators) {
      // A numeric predictor: one column for a main effect.
      for (std::size_t j : cols)
        if (splits(d.columns[j], cmp)) {
          out[j] = true;
          mark_intercept();
          found.insert(t);
        }
      continue;
    }
    std::vector<std::size_t> reference;
    for (std::size_t i = 0; i < d.rows; ++i)
      if (std::all_of(cols.begin(), cols.end(), [&](std::size_t j) { return d.columns[j][i] == 0.0; }))
        reference.push_back(i);
    if (all_extreme(cmp, reference)) {
      mark_intercept();
      for (std::size_t j : cols) out[j] = true;
      found.insert(t);
    }
    for (std::size_t j : cols) {
      std::vector<std::size_t> level;
      for (std::size_t i = 0; i < d.rows; ++i)
        if (d.columns[j][i] == 1.0) level.push_back(i);
      if (all_extreme(cmp, level)) {
        out[j] = true;
        found.insert(t);
      }
    }
  }
  // Every compared row fitted at 0 or 1: the likelihood has no maximum in any coefficient, as
  // any value of the others goes with a separating line.
  std::vector<std::size_t> compared;
  for (std::size_t i = 0; i < d.rows; ++i)
    if (cmp.side[i] >= 0) compared.push_back(i);
  if (all_extreme(cmp, compared)) {
    complete = true;
    std::fill(out.begin(), out.end(), true);
    if (found.empty()) found.insert(term_ids.begin(), term_ids.end());
  }
  terms.insert(found.begin(), found.end());
  return out;
}

double linear_predictor(const Design& d, const std::vector<double>& coef, std::size_t i) {
  double eta = 0;
  for (std::size_t j = 0; j < d.columns.size() && j < coef.size(); ++j)
    if (std::isfinite(coef[j])) eta += coef[j] * d.columns[j][i];
  return eta;
}

}  // namespace

Separation binary_separation(const Design& d, std::span<const double> y, const LogitFit& fit) {
  Comparison cmp;
  cmp.side.resize(d.rows);
  cmp.extreme.resize(d.rows);
  for (std::size_t i = 0; i < d.rows; ++i) {
    cmp.side[i] = i < y.size() && y[i] == 1.0 ? 1 : 0;
    const double eta = linear_predictor(d, fit.coef, i);
    // min(p, 1 - p) without cancellation: the smaller of the two is e^-|eta| / (1 + e^-|eta|).
    const double e = std::exp(-std::fabs(eta));
    cmp.extreme[i] = e / (1.0 + e) < kSeparatedProbability;
  }
  Separation s;
  std::set<int> terms;
  s.coefficient.push_back(separated(d, cmp, terms, s.complete));
  s.terms.assign(terms.begin(), terms.end());
  return s;
}

Separation multinomial_separation(const Design& d, std::span<const std::size_t> y, const MultinomialFit& fit) {
  const std::size_t blocks = fit.coef.size();
  // Every row's fitted log-probabilities, the baseline's first.
  std::vector<std::vector<double>> logp(d.rows, std::vector<double>(blocks + 1, 0.0));
  for (std::size_t i = 0; i < d.rows; ++i) {
    auto& l = logp[i];
    for (std::size_t b = 0; b < blocks; ++b) l[b + 1] = linear_predictor(d, fit.coef[b], i);
    const double top = *std::max_element(l.begin(), l.end());
    double sum = 0;
    for (double v : l) sum += std::exp(v - top);
    const double norm = top + std::log(sum);
    for (double& v : l) v -= norm;
  }
  const double cut = std::log(kSeparatedProbability);
  Separation s;
  std::set<int> terms;
  for (std::size_t b = 0; b < blocks; ++b) {
    Comparison cmp;
    cmp.side.resize(d.rows);
    cmp.extreme.resize(d.rows);
    for (std::size_t i = 0; i < d.rows; ++i) {
      const std::size_t c = i < y.size() ? y[i] : 0;
      cmp.side[i] = c == 0 ? 0 : c == b + 1 ? 1 : -1;
      cmp.extreme[i] = std::min(logp[i][0], logp[i][b + 1]) < cut;
    }
    s.coefficient.push_back(separated(d, cmp, terms, s.complete));
  }
  s.terms.assign(terms.begin(), terms.end());
  return s;
}

}  // namespace tvx::stats
