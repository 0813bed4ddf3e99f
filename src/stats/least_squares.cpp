#include "stats/least_squares.h"
#include "core/nan.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "core/run_indexed.h"
#include "stats/detail/checks.h"
#include "stats/detail/rounding_level.h"
#include "stats/distributions.h"
#include "stats/fit_reuse.h"

namespace tvx::stats {
namespace {

using Real = long double;  // the triangularisation runs in extended precision
using MatrixR = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
using VectorR = Eigen::Matrix<Real, Eigen::Dynamic, 1>;
// Rows per block when the scaled design is formed again after the triangularisation. Above 2,000
// rows a block meets the product's column blocking as the whole design does.
constexpr std::size_t kDesignBlockRows = 4096;
// In an exact fit, how many rounding-level standard errors a coefficient must stand from zero
// for its t to be infinite.
constexpr double kExactFitClearance = 1000;
// Units in the last place of the responses' centred size within which residuals are rounding.
constexpr double kResidualUlps = 64;

// The calling thread's grant (FitThreads).
thread_local unsigned t_fit_threads = 1;
thread_local std::size_t t_fit_threaded_from = 0;
// The threads for a step of `work` element operations.
int fit_threads_for(std::size_t work) { return work >= t_fit_threaded_from ? static_cast<int>(t_fit_threads) : 1; }

// The columns that make up one term: products over its predictors of one column each (the
// values of a numeric predictor, or one indicator of a factor).
struct Piece {
  std::string label;
  std::vector<double> values;
};

std::vector<Piece> pieces_of(const Predictor& p, std::size_t rows) {
  std::vector<Piece> out;
  if (!p.factor) {
    out.push_back({p.name, p.values});
    return out;
  }
  const Factor& f = *p.factor;
  for (std::size_t l = 0; l < f.levels.size(); ++l) {
    if (l == f.reference) continue;
    Piece piece{p.name + "[T." + f.levels[l] + "]", std::vector<double>(rows, 0.0)};
    for (std::size_t i = 0; i < rows; ++i) piece.values[i] = f.codes[i] == l ? 1.0 : 0.0;
    out.push_back(std::move(piece));
  }
  return out;
}

std::size_t rows_of(const Predictor& p) { return p.factor ? p.factor->codes.size() : p.values.size(); }

}  // namespace

Factor factor_of(const std::vector<std::string>& values) {
  Factor f;
  f.levels = values;
  std::sort(f.levels.begin(), f.levels.end());
  f.levels.erase(std::unique(f.levels.begin(), f.levels.end()), f.levels.end());
  f.codes.reserve(values.size());
  for (const auto& v : values)
    f.codes.push_back(
        static_cast<std::size_t>(std::lower_bound(f.levels.begin(), f.levels.end(), v) - f.levels.begin()));
  return f;
}

std::vector<Term> main_effects(std::size_t predictor_count) {
  std::vector<Term> t;
  for (std::size_t i = 0; i < predictor_count; ++i) t.push_back(Term{{i}});
  return t;
}

Design build_design(const std::vector<Predictor>& predictors, const std::vector<Term>& terms, bool intercept) {
  Design d;
  d.intercept = intercept;
  d.rows = predictors.empty() ? 0 : rows_of(predictors.front());
  for (const auto& p : predictors)
    detail::require_same_length("build_design", "the first predictor", d.rows, "predictor '" + p.name + "'",
                                rows_of(p));
  // Count the columns first so that a design too large is refused before it is built.
  std::size_t count = intercept ? 1 : 0;
  for (const auto& term : terms) {
    std::size_t c = 1;
    for (std::size_t k : term.predictors) {
      const Predictor& p = predictors.at(k);
      const std::size_t m = p.factor ? (p.factor->levels.empty() ? 0 : p.factor->levels.size() - 1) : 1;
      c *= m;
      if (c > kMaxDesignColumns) break;
    }
    count += c;
    if (count > kMaxDesignColumns)
      throw StatsInputError("The model would need more than " + std::to_string(kMaxDesignColumns) +
                            " columns; use fewer factors or factors with fewer levels.");
  }
  if (intercept) {
    d.labels.push_back("Intercept");
    d.columns.emplace_back(d.rows, 1.0);
    d.term_of.push_back(-1);
  }
  for (std::size_t t = 0; t < terms.size(); ++t) {
    std::vector<Piece> acc{{"", std::vector<double>(d.rows, 1.0)}};
    std::string term_label;
    for (std::size_t k : terms[t].predictors) {
      const Predictor& p = predictors.at(k);
      term_label += (term_label.empty() ? "" : ":") + p.name;
      std::vector<Piece> next;
      for (const auto& a : acc)
        for (const auto& b : pieces_of(p, d.rows)) {
          Piece c{a.label.empty() ? b.label : a.label + ":" + b.label, a.values};
          for (std::size_t i = 0; i < d.rows; ++i) c.values[i] *= b.values[i];
          next.push_back(std::move(c));
        }
      acc = std::move(next);
    }
    d.term_labels.push_back(term_label);
    for (auto& piece : acc) {
      d.labels.push_back(std::move(piece.label));
      d.columns.push_back(std::move(piece.values));
      d.term_of.push_back(static_cast<int>(t));
    }
  }
  return d;
}

Design select_terms(const Design& d, const std::vector<int>& terms) {
  Design out;
  out.intercept = d.intercept;
  out.rows = d.rows;
  out.term_labels = d.term_labels;
  for (std::size_t j = 0; j < d.columns.size(); ++j) {
    const int t = d.term_of[j];
    if (t < 0 || std::find(terms.begin(), terms.end(), t) != terms.end()) {
      out.labels.push_back(d.labels[j]);
      out.columns.push_back(d.columns[j]);
      out.term_of.push_back(t);
    }
  }
  return out;
}

namespace {

LeastSquaresFit fit_impl(const Design& d, std::span<const double> y, const double* w, double tolerance) {
  const std::size_t n = d.rows, p = d.columns.size();
  detail::require_same_length("least_squares", "the design", n, "y", y.size());
  LeastSquaresFit fit;
  fit.labels = d.labels;
  fit.n = n;
  fit.intercept = d.intercept;
  fit.coef.assign(p, NaN);
  fit.se.assign(p, NaN);
  fit.t.assign(p, NaN);
  fit.p.assign(p, NaN);
  fit.aliased.assign(p, true);
  fit.cov_unscaled.assign(p * p, NaN);

  VectorR sw(n);
  for (std::size_t i = 0; i < n; ++i) sw(i) = w ? std::sqrt(static_cast<Real>(w[i])) : Real(1);
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(y[i])) throw StatsInputError("The response holds a value that is not finite.");

  // With an intercept, the response and every other column are fitted about their (weighted)
  // means: the span of the design is the same, and values with a large common part (timestamps,
  // an offset) keep the digits in which they differ, through the fit and in its rounding, which
  // is then judged against the size of the centred values. The intercept is recovered after.
  const bool centred =
      d.intercept && p > 0 && std::all_of(d.columns[0].begin(), d.columns[0].end(), [](double v) { return v == 1.0; });
  const bool every_y_equal = std::adjacent_find(y.begin(), y.end(), std::not_equal_to<>()) == y.end();
  const auto weighted_mean = [&](std::span<const double> v) {
    Real sum = 0, sum_w = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Real wi = sw(i) * sw(i);
      sum += wi * static_cast<Real>(v[i]);
      sum_w += wi;
    }
    return sum / sum_w;
  };
  std::vector<Real> centre(p, 0);
  Real y_centre = 0;
  if (centred && n > 0) {
    for (std::size_t j = 1; j < p; ++j) centre[j] = weighted_mean(d.columns[j]);
    // Responses that are all one value are taken about it, so that nothing remains to fit.
    y_centre = every_y_equal ? static_cast<Real>(y[0]) : weighted_mean(y);
  }

  // Weighted, unit-length columns. The scale is undone on the coefficients at the end.
  MatrixR a(n, p);
  std::vector<Real> scale(p, 1);
  std::vector<char> finite(p, 1);
  run_indexed(p, fit_threads_for(n * p), [&](std::size_t j, std::size_t) {
    Real s = 0;
    for (std::size_t i = 0; i < n; ++i) {
      a(i, j) = sw(i) * (static_cast<Real>(d.columns[j][i]) - centre[j]);
      s += a(i, j) * a(i, j);
    }
    s = std::sqrt(s);
    if (s > 0 && std::isfinite(static_cast<double>(s))) {
      scale[j] = s;
      a.col(j) /= s;
    }
    finite[j] = std::isfinite(static_cast<double>(s));
  });
  if (std::find(finite.begin(), finite.end(), 0) != finite.end())
    throw StatsInputError("The design holds a value that is not finite.");
  VectorR b(n);
  for (std::size_t i = 0; i < n; ++i) b(i) = sw(i) * (static_cast<Real>(y[i]) - y_centre);
  const VectorR b0 = b;

  // Householder triangularisation taking the columns in order; a column whose remaining part is
  // below the tolerance (relative to its unit length) is set aside. A kept column's reflector
  // (length n - k, its tau folded in: H = I - v v') takes the place of the column's part below
  // the diagonal, which the triangle no longer needs, and its diagonal entry is kept aside: the
  // fit holds one copy of the design, not three.
  std::vector<std::size_t> kept;
  std::vector<Real> diagonal;
  for (std::size_t j = 0; j < p; ++j) {
    const std::size_t k = kept.size();
    if (k >= n) break;
    const Real norm = a.col(j).tail(n - k).norm();
    if (!(norm > static_cast<Real>(tolerance))) continue;
    VectorR v = a.col(j).tail(n - k);
    const Real alpha = v(0) >= 0 ? -norm : norm;
    v(0) -= alpha;
    const Real vn = v.norm();
    if (vn > 0) v /= vn;
    v *= std::sqrt(Real(2));
    // The columns from j on and the response, each reflected whole by one thread.
    const std::size_t targets = p - j + 1;
    run_indexed(targets, fit_threads_for((n - k) * targets), [&](std::size_t t, std::size_t) {
      if (t + 1 < targets) {
        const std::size_t c = j + t;
        const Real dot = v.dot(a.col(c).tail(n - k));
        a.col(c).tail(n - k) -= dot * v;
      } else {
        const Real dot = v.dot(b.tail(n - k));
        b.tail(n - k) -= dot * v;
      }
    });
    diagonal.push_back(a(k, j));
    a.col(j).tail(n - k) = v;
    kept.push_back(j);
  }
  const std::size_t r = kept.size();
  fit.rank = r;
  MatrixR rr = MatrixR::Zero(r, r);
  for (std::size_t c = 0; c < r; ++c) {
    for (std::size_t i = 0; i < c; ++i) rr(i, c) = a(i, kept[c]);
    rr(c, c) = diagonal[c];
  }
  const auto tri = rr.triangularView<Eigen::Upper>();
  VectorR coef = r ? VectorR(tri.solve(b.head(r))) : VectorR();
  const auto reflector = [&](std::size_t k) { return a.col(kept[k]).tail(n - k); };

  // The scaled design's kept columns times x (taken from x0 when given). The columns are formed
  // again from the design, block by block of rows; each row's sum comes out as one product over
  // the whole scaled design would give it. The last block takes the rest with it, so that no block
  // is short.
  const std::size_t blocks = n < 2 * kDesignBlockRows ? 1 : n / kDesignBlockRows;
  const int block_threads = fit_threads_for(n * r);
  std::vector<MatrixR> block_of(run_indexed_workers(blocks, block_threads));
  const auto design_times = [&](const VectorR& x, const VectorR* from) {
    VectorR out(n);
    run_indexed(blocks, block_threads, [&](std::size_t bi, std::size_t worker) {
      const std::size_t i0 = bi * kDesignBlockRows;
      const std::size_t m = bi + 1 == blocks ? n - i0 : kDesignBlockRows;
      MatrixR& block = block_of[worker];
      block.resize(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(r));
      for (std::size_t c = 0; c < r; ++c) {
        const std::size_t j = kept[c];
        for (std::size_t i = 0; i < m; ++i)
          block(i, c) = sw(i0 + i) * (static_cast<Real>(d.columns[j][i0 + i]) - centre[j]) / scale[j];
      }
      if (from) out.segment(i0, m) = from->segment(i0, m) - block * x;
      else out.segment(i0, m) = block * x;
    });
    return out;
  };

  // Refinement: the residual of the scaled system in extended precision, solved again.
  for (int round = 0; round < 2 && r > 0; ++round) {
    VectorR res = design_times(coef, &b0);
    for (std::size_t k = 0; k < r; ++k) {
      const Real dot = reflector(k).dot(res.tail(n - k));
      res.tail(n - k) -= dot * reflector(k);
    }
    coef += tri.solve(res.head(r));
  }

  // Residuals, sums of squares, fitted values (on the unweighted scale).
  const VectorR fitted_w = r ? design_times(coef, nullptr) : VectorR(VectorR::Zero(n));
  fit.fitted.resize(n);
  fit.residuals.resize(n);
  Real rss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Real e = b0(i) - fitted_w(i);
    rss += e * e;
    fit.fitted[i] = static_cast<double>(fitted_w(i) / sw(i) + y_centre);
    fit.residuals[i] = static_cast<double>(e / sw(i));
  }
  Real tss = 0;
  if (d.intercept) {
    Real sum_w = 0, mean = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Real wi = w ? static_cast<Real>(w[i]) : Real(1);
      sum_w += wi;
      mean += wi * static_cast<Real>(y[i]);
    }
    mean /= sum_w;
    for (std::size_t i = 0; i < n; ++i) {
      const Real wi = w ? static_cast<Real>(w[i]) : Real(1);
      const Real e = static_cast<Real>(y[i]) - mean;
      tss += wi * e * e;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) tss += b0(i) * b0(i);
  }
  // A residual sum of squares at rounding level of the responses' size (about their mean with an
  // intercept, about 0 without) is zero: the model fits every response exactly. Its noise would
  // otherwise make an F, a t and a p (a negative F, a slope "p = 0.87"). The responses do not
  // vary only when they are all one value (all 0 without an intercept).
  Real size = 0;
  for (std::size_t i = 0; i < n; ++i) size = std::max(size, std::fabs(b0(i)));
  const Real floor =
      static_cast<Real>(n) * detail::rounding_level(kResidualUlps, size) * detail::rounding_level(kResidualUlps, size);
  if (detail::spread_at_rounding_level(rss, n, size, kResidualUlps)) {
    rss = 0;
    fit.exact_fit = true;
  }
  if (d.intercept ? every_y_equal : std::all_of(y.begin(), y.end(), [](double v) { return v == 0.0; })) {
    tss = 0;
    fit.no_variation = true;
  }
  fit.rss = static_cast<double>(rss);
  fit.tss = static_cast<double>(tss);
  fit.df_resid = static_cast<double>(n) - static_cast<double>(r);
  const bool has_intercept_column = d.intercept && !kept.empty() && kept.front() == 0;
  fit.df_model = static_cast<double>(r) - (has_intercept_column ? 1.0 : 0.0);

  // (R'R)^-1 on the scaled columns, unscaled; on centred columns, the intercept and its
  // covariances are those of the uncentred design: intercept - sum of centre_j * coef_j.
  MatrixR rinv = r ? MatrixR(tri.solve(MatrixR::Identity(r, r))) : MatrixR();
  MatrixR cov = r ? MatrixR(rinv * rinv.transpose()) : MatrixR();
  VectorR coef_u(r);
  for (std::size_t c = 0; c < r; ++c) {
    coef_u(c) = coef(c) / scale[kept[c]];
    for (std::size_t e = 0; e < r; ++e) cov(c, e) /= scale[kept[c]] * scale[kept[e]];
  }
  if (centred && r > 0 && kept.front() == 0) {
    VectorR g(r);
    for (std::size_t c = 0; c < r; ++c) g(c) = c == 0 ? Real(1) : -centre[kept[c]];
    coef_u(0) += y_centre + g.tail(r - 1).dot(coef_u.tail(r - 1));
    const VectorR cg = cov * g;
    const Real var0 = g.dot(cg);
    cov.row(0) = cg.transpose();
    cov.col(0) = cg;
    cov(0, 0) = var0;
  }
  for (std::size_t c = 0; c < r; ++c) {
    const std::size_t j = kept[c];
    fit.aliased[j] = false;
    fit.coef[j] = static_cast<double>(coef_u(c));
    for (std::size_t e = 0; e < r; ++e) fit.cov_unscaled[j * p + kept[e]] = static_cast<double>(cov(c, e));
  }
  if (fit.no_variation) {
    // Responses that do not vary are their one value, exactly: the intercept, and no slope. The
    // rounding noise of the solve would otherwise show as slopes of -0.0000.
    for (std::size_t c = 0; c < r; ++c) fit.coef[kept[c]] = 0.0;
    if (has_intercept_column) fit.coef[0] = y[0];
  }
  if (fit.df_resid > 0) {
    const Real s2 = rss / static_cast<Real>(fit.df_resid);
    fit.sigma = static_cast<double>(std::sqrt(s2));
    for (std::size_t c = 0; c < r; ++c) {
      const std::size_t j = kept[c];
      const Real se = std::sqrt(s2 * cov(c, c));
      fit.se[j] = static_cast<double>(se);
      if (fit.exact_fit) {
        // No residual spread. A coefficient far above the standard error that residuals at
        // rounding level would give it is told from zero for certain: t is infinite and p 0, as
        // the model's F. One within reach of that noise has no t and no p, and one within the
        // noise itself is 0 (it would otherwise print as -0.0000).
        const Real se_at_rounding = std::sqrt(floor / static_cast<Real>(fit.df_resid) * cov(c, c));
        if (std::fabs(static_cast<Real>(fit.coef[j])) <= se_at_rounding) fit.coef[j] = 0.0;
        if (fit.no_variation || !(std::fabs(static_cast<Real>(fit.coef[j])) > kExactFitClearance * se_at_rounding))
          continue;
        fit.t[j] = fit.coef[j] > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        fit.p[j] = 0.0;
        continue;
      }
      fit.t[j] = fit.coef[j] / fit.se[j];
      fit.p[j] = 2.0 * t_sf(std::fabs(fit.t[j]), fit.df_resid);
    }
  }
  if (tss > 0) {
    // With an intercept the residuals cannot exceed the variation about the mean; rounding can
    // make them, which would print a negative R-squared.
    fit.r_squared = static_cast<double>(has_intercept_column ? std::max(Real(0), 1 - rss / tss) : 1 - rss / tss);
    const double df_int = has_intercept_column ? 1.0 : 0.0;
    if (fit.df_resid > 0)
      fit.adj_r_squared = 1.0 - (1.0 - fit.r_squared) * (static_cast<double>(n) - df_int) / fit.df_resid;
  }
  if (fit.df_model > 0 && fit.df_resid > 0 && fit.exact_fit) {
    // The model explains every bit of a variation that is there: F is infinite, as the one-way
    // ANOVA of groups that do not vary within has it; with no variation there is nothing to test.
    if (!fit.no_variation) {
      fit.f = std::numeric_limits<double>::infinity();
      fit.f_p = 0.0;
    }
  } else if (fit.df_model > 0 && fit.df_resid > 0) {
    const Real mss = tss - rss;
    fit.f = static_cast<double>((mss / static_cast<Real>(fit.df_model)) / (rss / static_cast<Real>(fit.df_resid)));
    fit.f_p = f_sf(fit.f, fit.df_model, fit.df_resid);
  }
  return fit;
}

}  // namespace

FitThreads::FitThreads(unsigned threads, std::size_t threaded_from)
    : previous_(t_fit_threads), previous_from_(t_fit_threaded_from) {
  t_fit_threads = std::max(threads, 1u);
  t_fit_threaded_from = threaded_from;
}

FitThreads::~FitThreads() {
  t_fit_threads = previous_;
  t_fit_threaded_from = previous_from_;
}

unsigned FitThreads::granted() { return t_fit_threads; }

LeastSquaresFit least_squares(const Design& d, std::span<const double> y, double tolerance) {
  const double settings[] = {tolerance};
  const auto key = detail::fit_key(detail::kLinearFit, d, y, settings);
  if (key)
    if (const LeastSquaresFit* kept = detail::kept_fit<LeastSquaresFit>(*key)) return *kept;
  LeastSquaresFit fit = fit_impl(d, y, nullptr, tolerance);
  if (key) detail::keep_fit(*key, fit);
  return fit;
}

LeastSquaresFit weighted_least_squares(const Design& d, std::span<const double> y, std::span<const double> w,
                                       double tolerance) {
  detail::require_same_length("weighted_least_squares", "the design", d.rows, "w", w.size());
  for (double x : w)
    if (!(x > 0) || !std::isfinite(x)) throw StatsInputError("Regression weights must be positive.");
  return fit_impl(d, y, w.data(), tolerance);
}

double LeastSquaresFit::ci_low(std::size_t i, double alpha) const {
  return coef.at(i) - t_isf(alpha / 2, df_resid) * se.at(i);
}
double LeastSquaresFit::ci_high(std::size_t i, double alpha) const {
  return coef.at(i) + t_isf(alpha / 2, df_resid) * se.at(i);
}

Contrast contrast(const LeastSquaresFit& fit, std::span<const double> c) {
  const std::size_t p = fit.coef.size();
  detail::require_same_length("contrast", "the coefficients", p, "c", c.size());
  Contrast out;
  long double est = 0, var = 0;
  for (std::size_t i = 0; i < p; ++i) {
    if (c[i] == 0) continue;
    if (fit.aliased[i]) return out;
    est += static_cast<long double>(c[i]) * fit.coef[i];
    for (std::size_t j = 0; j < p; ++j)
      if (c[j] != 0) var += static_cast<long double>(c[i]) * c[j] * fit.cov_unscaled[i * p + j];
  }
  out.estimate = static_cast<double>(est);
  out.df = fit.df_resid;
  if (fit.df_resid > 0 && std::isfinite(fit.sigma)) {
    out.se = fit.sigma * std::sqrt(static_cast<double>(std::max<long double>(var, 0)));
    out.t = out.estimate / out.se;
    out.p = 2.0 * t_sf(std::fabs(out.t), out.df);
  }
  return out;
}

std::vector<AnovaRow> type2_anova(const Design& d, const std::vector<Term>& terms, std::span<const double> y) {
  const auto contains = [&](std::size_t big, std::size_t small) {
    if (big == small) return false;
    for (std::size_t k : terms[small].predictors)
      if (std::find(terms[big].predictors.begin(), terms[big].predictors.end(), k) == terms[big].predictors.end())
        return false;
    return true;
  };
  std::vector<int> all;
  for (std::size_t t = 0; t < terms.size(); ++t) all.push_back(static_cast<int>(t));
  const LeastSquaresFit full = least_squares(d, y);
  const double ms_resid = full.df_resid > 0 ? full.rss / full.df_resid : NaN;
  std::vector<AnovaRow> rows;
  for (std::size_t t = 0; t < terms.size(); ++t) {
    std::vector<int> with, without;
    for (std::size_t u = 0; u < terms.size(); ++u) {
      if (contains(u, t)) continue;
      with.push_back(static_cast<int>(u));
      if (u != t) without.push_back(static_cast<int>(u));
    }
    const LeastSquaresFit a = least_squares(select_terms(d, with), y);
    const LeastSquaresFit b = least_squares(select_terms(d, without), y);
    AnovaRow row;
    row.term = d.term_labels.at(t);
    row.df = static_cast<double>(a.rank) - static_cast<double>(b.rank);
    row.ss = std::max(0.0, b.rss - a.rss);
    row.ms = row.df > 0 ? row.ss / row.df : NaN;
    if (row.df > 0 && ms_resid > 0) {
      row.f = row.ms / ms_resid;
      row.p = f_sf(row.f, row.df, full.df_resid);
    } else if (row.df > 0 && ms_resid == 0 && row.ss > 0) {
      // An exact fit that this term is needed for: its F is infinite.
      row.f = std::numeric_limits<double>::infinity();
      row.p = 0.0;
    }
    rows.push_back(row);
  }
  AnovaRow res;
  res.term = "Residual";
  res.df = full.df_resid;
  res.ss = full.rss;
  res.ms = ms_resid;
  rows.push_back(res);
  return rows;
}

}  // namespace tvx::stats

namespace tvx::stats {

std::vector<double> quick_vif(const std::vector<std::vector<double>>& columns) {
  const std::size_t k = columns.size();
  if (k < 2) return {};
  auto variance = [](const std::vector<double>& v) {
    long double m = 0;
    for (double x : v) m += x;
    m /= static_cast<long double>(v.size());
    long double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return static_cast<double>(s / static_cast<long double>(v.size()));
  };
  std::vector<double> out(k, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t c = 0; c < k; ++c) {
    const double var = columns[c].empty() ? 0.0 : variance(columns[c]);
    if (!(var > 0)) continue;
    std::vector<Predictor> others;
    for (std::size_t j = 0; j < k; ++j)
      if (j != c) others.push_back(Predictor{"x" + std::to_string(j), columns[j], std::nullopt});
    const Design d = build_design(others, main_effects(others.size()));
    const LeastSquaresFit fit = least_squares(d, columns[c]);
    const double r2 = 1.0 - variance(fit.residuals) / var;
    out[c] = 1.0 / std::max(1e-6, 1.0 - r2);
  }
  return out;
}

}  // namespace tvx::stats
