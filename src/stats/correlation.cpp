#include "stats/correlation.h"
#include "core/nan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <Eigen/Dense>

#include "stats/aligned_rows.h"
#include "stats/detail/summation.h"
#include "stats/detail/value_order.h"
#include "stats/distributions.h"
#include "stats/ranks.h"

namespace tvx::stats {
namespace {

double mean_of(std::span<const double> x) {
  detail::CompensatedSum s;
  for (double v : x) s.add(v);
  return s.value() / static_cast<double>(x.size());
}

bool all_equal(std::span<const double> x) {
  return std::all_of(x.begin(), x.end(), [&](double v) { return v == x.front(); });
}

double parse_number(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b < e && text[b] == '+') ++b;
  if (b == e) return NaN;
  double v = NaN;
  const char* first = text.data() + b;
  const char* last = text.data() + e;
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec != std::errc() || end != last) return NaN;
  return v;
}

double numeric_value(const Value& v) {
  if (is_na(v)) return NaN;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  if (const auto* s = std::get_if<std::string>(&v)) return parse_number(*s);
  if (const auto* d = std::get_if<Date>(&v)) return static_cast<double>(d->days);
  if (const auto* t = std::get_if<DateTime>(&v)) return static_cast<double>(t->micros);
  return NaN;
}

}  // namespace

double pearson_r(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size() || x.size() < 2) return NaN;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return NaN;
  // A constant sample has no correlation. Its centred values are not reliably zero (the mean of
  // n copies of 0.1 is not exactly 0.1), so it is recognised before any arithmetic.
  if (all_equal(x) || all_equal(y)) return NaN;
  // Two passes: centring first keeps the cross products free of the cancellation that the
  // one-pass sum-of-products formula suffers for data far from zero.
  const double mx = mean_of(x), my = mean_of(y);
  detail::CompensatedSum sxx, syy, sxy;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double dx = x[i] - mx, dy = y[i] - my;
    sxx.add(dx * dx);
    syy.add(dy * dy);
    sxy.add(dx * dy);
  }
  double den = std::sqrt(sxx.value() * syy.value());
  if (!std::isfinite(den)) den = std::sqrt(sxx.value()) * std::sqrt(syy.value());  // overflow
  if (!(den > 0.0)) return NaN;
  const double r = sxy.value() / den;
  // Exactly collinear data land within a few ulps of +-1 after rounding; they are +-1, so that
  // their test gives p = 0 rather than a p from a t of 1e8.
  if (1.0 - std::fabs(r) <= 4.0 * std::numeric_limits<double>::epsilon()) return std::copysign(1.0, r);
  return std::clamp(r, -1.0, 1.0);
}

CorrelationTest correlation_t_test(double r, double df) {
  CorrelationTest out;
  out.r = r;
  out.df = df;
  if (std::isnan(r) || !(df > 0.0)) return out;
  if (std::fabs(r) >= 1.0) {
    out.t = std::copysign(std::numeric_limits<double>::infinity(), r);
    out.p = 0.0;
    return out;
  }
  // (1 - r)(1 + r) rather than 1 - r^2: exact where r is close to +-1.
  out.t = r * std::sqrt(df / ((1.0 - r) * (1.0 + r)));
  out.p = std::min(1.0, 2.0 * t_sf(std::fabs(out.t), df));
  return out;
}

CorrelationTest pearson_test(std::span<const double> x, std::span<const double> y) {
  CorrelationTest out = correlation_t_test(pearson_r(x, y), static_cast<double>(x.size()) - 2.0);
  out.n = x.size();
  return out;
}

CorrelationTest spearman_test(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) return {};
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::isnan(x[i]) || std::isnan(y[i])) return CorrelationTest{.n = x.size()};
  const std::vector<double> rx = average_ranks(x), ry = average_ranks(y);
  return pearson_test(rx, ry);
}

std::vector<double> ols_residuals(std::span<const double> y, const std::vector<std::vector<double>>& covariates) {
  const auto n = static_cast<Eigen::Index>(y.size());
  const auto k = static_cast<Eigen::Index>(covariates.size());
  for (const auto& c : covariates)
    if (c.size() != y.size())
      throw StatsInputError("ols_residuals: a covariate has " + std::to_string(c.size()) + " values, the outcome " +
                            std::to_string(y.size()) + ".");
  if (n == 0) return {};
  // A constant y is fitted exactly by the intercept.
  if (all_equal(y)) return std::vector<double>(y.size(), 0.0);
  // Everything is centred first: the intercept absorbs the means anyway, and centring keeps a
  // large offset (dates as microsecond counts, say) from making the design ill-conditioned and
  // from setting the scale of the rounding noise below.
  Eigen::MatrixXd X(n, k + 1);
  X.col(0).setOnes();
  for (Eigen::Index j = 0; j < k; ++j) {
    const auto& c = covariates[static_cast<std::size_t>(j)];
    const double m = mean_of(c);
    for (Eigen::Index i = 0; i < n; ++i) X(i, j + 1) = c[static_cast<std::size_t>(i)] - m;
  }
  const double my = mean_of(y);
  Eigen::VectorXd yc(n);
  for (Eigen::Index i = 0; i < n; ++i) yc(i) = y[static_cast<std::size_t>(i)] - my;
  // Column-pivoting QR finds the numerical rank; the coefficients of the columns beyond it are
  // set to zero, which leaves the residuals the projection onto the design's column space.
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(X);
  const Eigen::VectorXd beta = qr.solve(yc);
  const Eigen::VectorXd res = yc - X * beta;
  // What a fit leaves of a y inside the column space is rounding noise of the order of
  // eps * ||y - mean|| times a modest factor; 1e-10 of it keeps well clear of that noise and of
  // any real remainder.
  std::vector<double> out(res.data(), res.data() + n);
  if (!(res.norm() > 1e-10 * yc.norm())) std::fill(out.begin(), out.end(), 0.0);
  return out;
}

CorrelationTest partial_correlation(std::span<const double> x, std::span<const double> y,
                                    const std::vector<std::vector<double>>& covariates) {
  const std::vector<double> rx = ols_residuals(x, covariates);
  const std::vector<double> ry = ols_residuals(y, covariates);
  const double df = static_cast<double>(x.size()) - 2.0 - static_cast<double>(covariates.size());
  CorrelationTest out = correlation_t_test(pearson_r(rx, ry), df);
  out.n = x.size();
  return out;
}

double numeric_cell(const Column& c, std::size_t i) {
  if (c.is_na(i)) return NaN;
  switch (c.kind()) {
    case ValueKind::Int:
    case ValueKind::Float:
    case ValueKind::Bool:
    case ValueKind::Date:
    case ValueKind::DateTime: return c.as_double(i);
    default: return numeric_value(c.value(i));
  }
}

std::vector<std::vector<double>> complete_rows(const std::vector<const Column*>& columns) {
  const std::size_t m = columns.size();
  std::vector<std::vector<double>> out(m);
  if (m == 0) return out;
  for (const Column* c : columns)
    if (c == nullptr) throw StatsInputError("complete_rows: a column is missing.");

  // table[r][j]: the value of column j at joined row r.
  std::vector<std::vector<double>> table;
  const bool positional =
      std::all_of(columns.begin(), columns.end(), [&](const Column* c) { return same_row_labels(*columns[0], *c); });
  if (positional) {
    // Column by column: a row is kept when no column has NaN there.
    const std::size_t n = columns[0]->size();
    std::vector<std::uint8_t> keep(n, 1);
    std::vector<std::vector<double>> cells(m, std::vector<double>(n));
    for (std::size_t j = 0; j < m; ++j)
      for (std::size_t r = 0; r < n; ++r) {
        cells[j][r] = numeric_cell(*columns[j], r);
        if (std::isnan(cells[j][r])) keep[r] = 0;
      }
    const std::size_t kept = static_cast<std::size_t>(std::count(keep.begin(), keep.end(), std::uint8_t{1}));
    for (std::size_t j = 0; j < m; ++j) {
      if (kept == n) {
        out[j] = std::move(cells[j]);
        continue;
      }
      out[j].reserve(kept);
      for (std::size_t r = 0; r < n; ++r)
        if (keep[r]) out[j].push_back(cells[j][r]);
    }
    return out;
  } else {
    std::map<Value, std::size_t, detail::ValueLess> row_of;  // label -> joined row
    for (const Column* c : columns) {
      std::set<Value, detail::ValueLess> seen;
      for (std::size_t i = 0; i < c->size(); ++i) {
        const Value label = c->row_label(i);
        if (!seen.insert(label).second)
          throw StatsInputError("The row labels of '" + c->name() + "' are not unique; the columns cannot be aligned.");
        if (row_of.emplace(label, table.size()).second) table.emplace_back(m, NaN);
      }
    }
    for (std::size_t j = 0; j < m; ++j)
      for (std::size_t i = 0; i < columns[j]->size(); ++i)
        table[row_of.at(columns[j]->row_label(i))][j] = numeric_cell(*columns[j], i);
  }
  for (const auto& row : table) {
    if (std::any_of(row.begin(), row.end(), [](double v) { return std::isnan(v); })) continue;
    for (std::size_t j = 0; j < m; ++j) out[j].push_back(row[j]);
  }
  return out;
}

}  // namespace tvx::stats
