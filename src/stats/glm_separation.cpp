#include "stats/glm_separation.h"

#include <glpk.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "stats/detail/checks.h"
#include "stats/fit_reuse.h"

namespace tvx::stats {
namespace {

thread_local detail::SeparationWork t_separation_work;

// A row whose score along a direction is within this fraction of its size (the sum of its
// absolute values on the scaled design) lies on the separating plane.
constexpr double kOnPlane = 1e-7;
// A singular value of the design over the rows on the plane below this fraction of the largest
// spans a direction the coefficients can move in; a coordinate of such a direction below
// kMoves of its size does not move.
constexpr double kNullSingular = 1e-9;
constexpr double kMoves = 1e-6;
// Large data sets are checked on this many rows first, and at most this many rows that a
// direction puts on the wrong side are added before the program is solved again.
constexpr std::size_t kFirstRows = 2000;
constexpr std::size_t kAddedRows = 1000;

// The design centred and scaled column by column (the intercept left as it is), read in place.
struct ScaledDesign {
  const Design& d;
  std::vector<double> center, scale;

  explicit ScaledDesign(const Design& design) : d(design) {
    const std::size_t p = d.columns.size(), n = d.rows;
    center.assign(p, 0.0);
    scale.assign(p, 1.0);
    const bool intercept = std::any_of(d.term_of.begin(), d.term_of.end(), [](int t) { return t < 0; });
    for (std::size_t j = 0; j < p; ++j) {
      if (d.term_of[j] < 0 || n == 0) continue;
      const auto& c = d.columns[j];
      // Two passes: the mean, then the spread about it.
      const double mean = intercept ? std::accumulate(c.begin(), c.end(), 0.0) / static_cast<double>(n) : 0.0;
      double ss = 0;
      for (double v : c) ss += (v - mean) * (v - mean);
      const double s = std::sqrt(ss / static_cast<double>(n));
      if (s > 0 && std::isfinite(s)) {
        center[j] = mean;
        scale[j] = s;
      }
    }
  }
  std::size_t rows() const { return d.rows; }
  std::size_t cols() const { return d.columns.size(); }
  double at(std::size_t i, std::size_t j) const { return (d.columns[j][i] - center[j]) / scale[j]; }
};

// The constraints of the programs: one row per observation and category other than its own,
// asking that the own category score at least as high along the direction (in coefficient
// block b, category b + 1; the baseline scores 0). The binary model has one row per observation:
// x_i for outcome 1, -x_i for outcome 0.
class Cone {
 public:
  Cone(const ScaledDesign& x, std::span<const std::size_t> cls, std::size_t categories)
      : x_(x), cls_(cls), others_(categories - 1), size_(x.rows(), 0.0) {
    for (std::size_t i = 0; i < x.rows(); ++i)
      for (std::size_t j = 0; j < x.cols(); ++j) size_[i] += std::fabs(x.at(i, j));
  }
  std::size_t rows() const { return x_.rows() * others_; }
  std::size_t vars() const { return others_ * x_.cols(); }
  std::size_t blocks() const { return others_; }
  std::size_t cols() const { return x_.cols(); }
  double tolerance(std::size_t r) const { return kOnPlane * std::max(1.0, size_[r / others_]); }

  // The row's nonzero coefficients as (variable, value).
  void row(std::size_t r, std::vector<std::pair<std::size_t, double>>& out) const {
    out.clear();
    const std::size_t i = r / others_, p = x_.cols();
    const auto [own, other] = categories_of(r);
    for (std::size_t j = 0; j < p; ++j) {
      const double v = x_.at(i, j);
      if (own > 0) out.emplace_back((own - 1) * p + j, v);
      if (other > 0) out.emplace_back((other - 1) * p + j, -v);
    }
  }

  // Every row's score along the direction b.
  std::vector<double> scores(const std::vector<double>& b) const {
    const std::size_t n = x_.rows(), p = x_.cols();
    std::vector<std::vector<double>> eta(others_ + 1, std::vector<double>(n, 0.0));
    for (std::size_t blk = 0; blk < others_; ++blk)
      for (std::size_t j = 0; j < p; ++j) {
        const double w = b[blk * p + j];
        if (w == 0) continue;
        const auto& c = x_.d.columns[j];
        const double m = x_.center[j], s = x_.scale[j];
        auto& e = eta[blk + 1];
        for (std::size_t i = 0; i < n; ++i) e[i] += w * ((c[i] - m) / s);
      }
    std::vector<double> out(rows());
    for (std::size_t r = 0; r < out.size(); ++r) {
      const auto [own, other] = categories_of(r);
      out[r] = eta[own][r / others_] - eta[other][r / others_];
    }
    return out;
  }

 private:
  std::pair<std::size_t, std::size_t> categories_of(std::size_t r) const {
    const std::size_t own = cls_[r / others_], t = r % others_;
    return {own, t < own ? t : t + 1};
  }
  const ScaledDesign& x_;
  std::span<const std::size_t> cls_;
  std::size_t others_;
  std::vector<double> size_;
};

// One linear program over the cone: maximise c . b subject to the rows added so far being >= 0,
// each free coordinate of b in [-1, 1], the others 0.
class ConeProgram {
 public:
  ConeProgram(const Cone& cone, const std::vector<bool>& free) : cone_(cone), lp_(glp_create_prob()) {
    glp_set_obj_dir(lp_, GLP_MAX);
    const auto q = static_cast<int>(cone.vars());
    glp_add_cols(lp_, q);
    for (int j = 1; j <= q; ++j) {
      if (free[static_cast<std::size_t>(j - 1)]) glp_set_col_bnds(lp_, j, GLP_DB, -1.0, 1.0);
      else glp_set_col_bnds(lp_, j, GLP_FX, 0.0, 0.0);
    }
  }
  ConeProgram(const ConeProgram&) = delete;
  ConeProgram& operator=(const ConeProgram&) = delete;
  ~ConeProgram() { glp_delete_prob(lp_); }

  void add_rows(const std::vector<std::size_t>& rows) {
    if (rows.empty()) return;
    int at = glp_add_rows(lp_, static_cast<int>(rows.size()));
    std::vector<std::pair<std::size_t, double>> entries;
    std::vector<int> ind;
    std::vector<double> val;
    for (std::size_t r : rows) {
      cone_.row(r, entries);
      ind.assign(1, 0);  // GLPK's arrays count from 1
      val.assign(1, 0.0);
      for (const auto& [j, v] : entries)
        if (v != 0) {
          ind.push_back(static_cast<int>(j) + 1);
          val.push_back(v);
        }
      glp_set_row_bnds(lp_, at, GLP_LO, 0.0, 0.0);
      glp_set_mat_row(lp_, at, static_cast<int>(ind.size()) - 1, ind.data(), val.data());
      ++at;
    }
  }

  std::vector<double> solve(const std::vector<double>& c) {
    for (std::size_t j = 0; j < c.size(); ++j) glp_set_obj_coef(lp_, static_cast<int>(j) + 1, c[j]);
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.meth = GLP_DUALP;  // rows added to a solved program keep its basis dual feasible
    parm.tol_bnd = 1e-9;
    ++t_separation_work.simplex_calls;
    int ret = glp_simplex(lp_, &parm);
    if (ret != 0 || glp_get_status(lp_) != GLP_OPT) {
      // A basis that went bad: start again from a fresh one with the primal method.
      glp_adv_basis(lp_, 0);
      parm.meth = GLP_PRIMAL;
      ++t_separation_work.simplex_calls;
      ret = glp_simplex(lp_, &parm);
    }
    if (ret != 0 || glp_get_status(lp_) != GLP_OPT)
      throw std::runtime_error("The separation check's linear program could not be solved (GLPK code " +
                               std::to_string(ret) + ", status " + std::to_string(glp_get_status(lp_)) + ").");
    std::vector<double> b(c.size());
    for (std::size_t j = 0; j < b.size(); ++j) b[j] = glp_get_col_prim(lp_, static_cast<int>(j) + 1);
    return b;
  }

 private:
  const Cone& cone_;
  glp_prob* lp_;
};

// The rows that some direction over the free coordinates puts strictly on their own side: each
// program maximises the sum of the rows not yet found; a found direction that puts a row outside
// the program on the wrong side has that row added and is looked for again.
std::vector<bool> separated_rows(const Cone& cone, const std::vector<bool>& free) {
  const std::size_t m = cone.rows(), q = cone.vars();
  std::vector<bool> found(m, false), in_program(m, false);
  ConeProgram lp(cone, free);
  {
    std::vector<std::size_t> first;
    const std::size_t step = m <= kFirstRows ? 1 : m / kFirstRows;
    for (std::size_t r = 0; r < m; r += step) first.push_back(r), in_program[r] = true;
    lp.add_rows(first);
  }
  std::vector<std::pair<std::size_t, double>> entries;
  for (;;) {
    std::vector<double> c(q, 0.0);
    for (std::size_t r = 0; r < m; ++r) {
      if (found[r]) continue;
      cone.row(r, entries);
      for (const auto& [j, v] : entries) c[j] += v;
    }
    for (std::size_t j = 0; j < q; ++j)
      if (!free[j]) c[j] = 0;
    std::vector<double> s;
    for (;;) {
      s = cone.scores(lp.solve(c));
      std::vector<std::pair<double, std::size_t>> wrong;
      for (std::size_t r = 0; r < m; ++r)
        if (!in_program[r] && s[r] < -cone.tolerance(r)) wrong.emplace_back(s[r] / cone.tolerance(r), r);
      if (wrong.empty()) break;
      const std::size_t take = std::min(wrong.size(), kAddedRows);
      std::partial_sort(wrong.begin(), wrong.begin() + static_cast<std::ptrdiff_t>(take), wrong.end());
      std::vector<std::size_t> add;
      for (std::size_t k = 0; k < take; ++k) add.push_back(wrong[k].second), in_program[wrong[k].second] = true;
      lp.add_rows(add);
    }
    bool more = false;
    for (std::size_t r = 0; r < m; ++r)
      if (!found[r] && s[r] > cone.tolerance(r)) found[r] = more = true;
    if (!more) return found;
  }
}

// The coordinates that the directions keeping every unseparated row on the plane can move: the
// null space of those rows, found from their triangular factor (accumulated block by block) and
// its singular values, taken back to the unscaled coefficients.
std::vector<bool> moving_coordinates(const Cone& cone, const ScaledDesign& x, const std::vector<bool>& separated) {
  const auto q = static_cast<Eigen::Index>(cone.vars());
  Eigen::MatrixXd r_factor(0, q);
  std::vector<std::size_t> block;
  std::vector<std::pair<std::size_t, double>> entries;
  const auto fold_in = [&] {
    if (block.empty()) return;
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(r_factor.rows() + static_cast<Eigen::Index>(block.size()), q);
    m.topRows(r_factor.rows()) = r_factor;
    for (std::size_t k = 0; k < block.size(); ++k) {
      cone.row(block[k], entries);
      for (const auto& [j, v] : entries)
        m(r_factor.rows() + static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j)) += v;
    }
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(m);
    const Eigen::Index keep = std::min(m.rows(), q);
    r_factor = qr.matrixQR().topRows(keep).triangularView<Eigen::Upper>();
    block.clear();
  };
  for (std::size_t r = 0; r < cone.rows(); ++r) {
    if (separated[r]) continue;
    block.push_back(r);
    if (block.size() == 4096) fold_in();
  }
  fold_in();
  // Columns of `null`: a basis of the directions (scaled coordinates).
  Eigen::MatrixXd null;
  if (r_factor.rows() == 0) {
    null = Eigen::MatrixXd::Identity(q, q);
  } else {
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(r_factor, Eigen::ComputeFullV);
    const auto& sv = svd.singularValues();
    const double top = sv.size() ? sv(0) : 0.0;
    Eigen::Index rank = 0;
    while (rank < sv.size() && sv(rank) > kNullSingular * top) ++rank;
    null = svd.matrixV().rightCols(q - rank);
  }
  const std::size_t p = x.cols();
  std::vector<bool> moves(cone.vars(), false);
  for (Eigen::Index k = 0; k < null.cols(); ++k)
    for (std::size_t blk = 0; blk < cone.blocks(); ++blk) {
      double shift = 0, shift_size = 0;  // what the centring moves the intercept by
      for (std::size_t j = 0; j < p; ++j) {
        const double v = null(static_cast<Eigen::Index>(blk * p + j), k);
        shift += x.center[j] * v / x.scale[j];
        shift_size += std::fabs(x.center[j] / x.scale[j]);
      }
      for (std::size_t j = 0; j < p; ++j) {
        const double v = null(static_cast<Eigen::Index>(blk * p + j), k);
        const bool moved =
            x.d.term_of[j] < 0 ? std::fabs(v - shift) > kMoves * (1.0 + shift_size) : std::fabs(v) > kMoves;
        if (moved) moves[blk * p + j] = true;
      }
    }
  return moves;
}

std::size_t count(const std::vector<bool>& v) { return static_cast<std::size_t>(std::count(v.begin(), v.end(), true)); }

// The free coordinates of the intercept and of the listed terms, in every block.
std::vector<bool> free_for(const Cone& cone, const Design& d, const std::vector<int>& terms) {
  std::vector<bool> free(cone.vars(), false);
  for (std::size_t blk = 0; blk < cone.blocks(); ++blk)
    for (std::size_t j = 0; j < d.columns.size(); ++j)
      free[blk * d.columns.size() + j] =
          d.term_of[j] < 0 || std::find(terms.begin(), terms.end(), d.term_of[j]) != terms.end();
  return free;
}

// The fewest terms that separate the rows the whole design separates: each term that separates
// rows alone; when those do not account for all the rows, the terms of the rest that the
// separation cannot do without, tried from the last.
std::vector<int> separating_terms(const Cone& cone, const Design& d, const std::vector<bool>& moves,
                                  std::size_t separated) {
  std::vector<int> involved;
  for (std::size_t blk = 0; blk < cone.blocks(); ++blk)
    for (std::size_t j = 0; j < d.columns.size(); ++j) {
      const int t = d.term_of[j];
      if (t >= 0 && moves[blk * d.columns.size() + j] &&
          std::find(involved.begin(), involved.end(), t) == involved.end())
        involved.push_back(t);
    }
  std::sort(involved.begin(), involved.end());
  const auto separates = [&](const std::vector<int>& terms) {
    return count(separated_rows(cone, free_for(cone, d, terms)));
  };
  std::vector<int> alone;
  for (int t : involved)
    if (separates({t}) > 0) alone.push_back(t);
  if (!alone.empty() && separates(alone) == separated) return alone;
  std::vector<int> kept = involved;
  for (auto it = involved.rbegin(); it != involved.rend(); ++it) {
    if (std::find(alone.begin(), alone.end(), *it) != alone.end()) continue;
    std::vector<int> without;
    for (int t : kept)
      if (t != *it) without.push_back(t);
    if (separates(without) == separated) kept = std::move(without);
  }
  return kept;
}

// GLPK's environment of the calling thread, quiet while the check runs and freed after it.
struct GlpkSession {
  GlpkSession() { glp_term_out(GLP_OFF); }
  GlpkSession(const GlpkSession&) = delete;
  GlpkSession& operator=(const GlpkSession&) = delete;
  ~GlpkSession() { glp_free_env(); }
};

Separation check(const Design& d, std::span<const std::size_t> cls, std::size_t categories) {
  detail::require_same_length("multinomial_separation", "the design", d.rows, "y", cls.size());
  Separation out;
  const std::size_t p = d.columns.size();
  out.coefficient.assign(categories > 1 ? categories - 1 : 0, std::vector<bool>(p, false));
  if (d.rows == 0 || p == 0 || categories < 2) return out;
  ++t_separation_work.checks;
  const ScaledDesign x(d);
  const Cone cone(x, cls, categories);
  const GlpkSession session;
  const std::vector<bool> rows = separated_rows(cone, std::vector<bool>(cone.vars(), true));
  const std::size_t separated = count(rows);
  if (separated == 0) return out;
  const std::vector<bool> moves = moving_coordinates(cone, x, rows);
  for (std::size_t blk = 0; blk < cone.blocks(); ++blk)
    for (std::size_t j = 0; j < p; ++j) out.coefficient[blk][j] = moves[blk * p + j];
  out.complete = separated == cone.rows();
  out.terms = separating_terms(cone, d, moves, separated);
  // A verdict always names predictors: where the tolerances leave only the intercept moving, all
  // of them together separate the outcome.
  if (out.terms.empty())
    for (std::size_t t = 0; t < d.term_labels.size(); ++t) out.terms.push_back(static_cast<int>(t));
  return out;
}

}  // namespace

Separation binary_separation(const Design& d, std::span<const double> y) {
  detail::require_same_length("binary_separation", "the design", d.rows, "y", y.size());
  // A result and its figure's model fit ask about the same design and response: inside a
  // FitReuseScope the verdict is kept beside the fit, so the programs are solved once.
  const auto key = detail::fit_key(detail::kSeparationFit, d, y, {});
  if (key)
    if (const Separation* kept = detail::kept_fit<Separation>(*key)) return *kept;
  std::vector<std::size_t> cls;
  cls.reserve(y.size());
  for (double v : y) cls.push_back(v == 1.0 ? 1 : 0);
  Separation out = check(d, cls, 2);
  if (key) detail::keep_fit(*key, out);
  return out;
}

namespace detail {
SeparationWork separation_work() { return t_separation_work; }
}  // namespace detail

Separation multinomial_separation(const Design& d, std::span<const std::size_t> y, std::size_t categories) {
  for (std::size_t v : y) detail::require_code_below("multinomial_separation", "y", v, categories);
  return check(d, y, categories);
}

}  // namespace tvx::stats
