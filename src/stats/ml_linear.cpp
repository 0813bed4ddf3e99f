#include "stats/ml_linear.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/log.h"
#include "core/stop_point.h"
#include "stats/detail/checks.h"

namespace tvx::stats::ml {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kCdTolerance = 1e-8;  // largest coefficient step (in units of the column's scale)
constexpr int kInnerPasses = 100000;   // coordinate-descent passes of one least-squares problem
constexpr double kMinWeight = 1e-5;    // Newton weights p(1 - p) are kept at least this

double soft(double z, double g) { return z > g ? z - g : (z < -g ? z + g : 0.0); }

void check_finite(const VectorXd& w, double b, const char* what) {
  if (!std::isfinite(b) || !w.allFinite()) throw std::runtime_error(std::string(what) + ": the fit diverged");
}

// Coordinate descent on (1 / 2n) sum v_i (z_i - b - x_i w)^2 + penalty, from (w, b). Returns the
// passes used; `converged` is false at the cap.
//
// The passes work on the weighted Gram matrix G = X'VX rather than on the residual: a coordinate's
// gradient x_j'V r is kept for every j and moves by a column of G when a coefficient moves, so a
// pass costs m^2 instead of n m. The indicators of one categorical candidate sum to 1, which leaves
// a nearly flat direction along which the passes crawl; on the Gram matrix the many passes that
// takes are cheap. The gradients are recomputed from G at the start of each pass, so the
// increments of one pass never pile up into drift. Above kGramLimit columns the m^2 matrix would
// cost more than it saves, and the passes run on the residual.
constexpr Index kGramLimit = 1500;

int weighted_cd_residual(const MatrixXd& X, const VectorXd& z, const VectorXd& v, Penalty p, VectorXd& w, double& b,
                         int max_passes, bool& converged) {
  const Index n = X.rows(), m = X.cols();
  const double nd = static_cast<double>(n);
  const double l1 = nd * p.lambda * p.l1_ratio, l2 = nd * p.lambda * (1.0 - p.l1_ratio);
  VectorXd xx(m);
  for (Index j = 0; j < m; ++j) xx(j) = X.col(j).cwiseAbs2().dot(v);
  const double vsum = v.sum();
  VectorXd r = z - X * w - VectorXd::Constant(n, b);
  converged = false;
  int pass = 0;
  while (pass < max_passes) {
    stop_point();
    ++pass;
    double biggest = 0;
    for (Index j = 0; j < m; ++j) {
      if (xx(j) <= 0) {
        if (w(j) != 0) r += X.col(j) * w(j), w(j) = 0;
        continue;
      }
      const double old = w(j);
      const double g = X.col(j).cwiseProduct(v).dot(r) + xx(j) * old;
      const double nw = soft(g, l1) / (xx(j) + l2);
      if (nw != old) {
        r -= X.col(j) * (nw - old);
        w(j) = nw;
        biggest = std::max(biggest, std::abs(nw - old) * std::sqrt(xx(j) / vsum));
      }
    }
    if (vsum > 0) {
      const double db = r.dot(v) / vsum;
      if (db != 0) {
        r.array() -= db;
        b += db;
        biggest = std::max(biggest, std::abs(db));
      }
    }
    if (biggest < kCdTolerance) {
      converged = true;
      break;
    }
  }
  return pass;
}

int weighted_cd(const MatrixXd& X, const VectorXd& z, const VectorXd& v, Penalty p, VectorXd& w, double& b,
                int max_passes, bool& converged) {
  const Index n = X.rows(), m = X.cols();
  if (m > kGramLimit) return weighted_cd_residual(X, z, v, p, w, b, max_passes, converged);
  const double nd = static_cast<double>(n);
  const double l1 = nd * p.lambda * p.l1_ratio, l2 = nd * p.lambda * (1.0 - p.l1_ratio);
  const MatrixXd VX = v.asDiagonal() * X;
  MatrixXd G(m, m);
  G.triangularView<Eigen::Lower>() = X.transpose() * VX;
  G.triangularView<Eigen::StrictlyUpper>() = G.transpose().triangularView<Eigen::StrictlyUpper>();
  const VectorXd s = VX.colwise().sum().transpose();  // x_j'v
  const VectorXd c = VX.transpose() * z;              // x_j'Vz
  const double vsum = v.sum(), zsum = v.dot(z);
  const VectorXd xx = G.diagonal();
  VectorXd q(m);  // x_j'V r, r = z - Xw - b
  converged = false;
  int pass = 0;
  while (pass < max_passes) {
    stop_point();
    ++pass;
    q.noalias() = c - G * w - b * s;
    double biggest = 0;
    for (Index j = 0; j < m; ++j) {
      if (xx(j) <= 0) {
        if (w(j) != 0) q += G.col(j) * w(j), w(j) = 0;
        continue;
      }
      const double old = w(j);
      const double g = q(j) + xx(j) * old;
      const double nw = soft(g, l1) / (xx(j) + l2);
      if (nw != old) {
        q -= G.col(j) * (nw - old);
        w(j) = nw;
        biggest = std::max(biggest, std::abs(nw - old) * std::sqrt(xx(j) / vsum));
      }
    }
    if (vsum > 0) {
      const double db = (zsum - s.dot(w) - b * vsum) / vsum;
      if (db != 0) {
        b += db;
        biggest = std::max(biggest, std::abs(db));
      }
    }
    if (biggest < kCdTolerance) {
      converged = true;
      break;
    }
  }
  return pass;
}

// The same problem under a pure L2 penalty, solved exactly: the weighted ridge normal equations
// of the weighted-centred data. Coordinate descent crawls along the nearly flat direction that
// the indicators of one categorical candidate share (they sum to 1) when lambda is small; the
// closed form has no such direction.
void weighted_ridge(const MatrixXd& X, const VectorXd& z, const VectorXd& v, double lambda, VectorXd& w, double& b) {
  const Index n = X.rows();
  const double vsum = v.sum();
  const Eigen::RowVectorXd xm = (v.transpose() * X) / vsum;
  const double zm = v.dot(z) / vsum;
  const MatrixXd Xc = X.rowwise() - xm;
  const MatrixXd XtV = Xc.transpose() * v.asDiagonal();
  MatrixXd A = XtV * Xc;
  A.diagonal().array() += static_cast<double>(n) * lambda;
  w = A.ldlt().solve(XtV * (z.array() - zm).matrix());
  b = zm - xm.dot(w);
}

// The Newton step's least-squares problem, by the closed form under a pure L2 penalty, else by
// coordinate descent.
void newton_subproblem(const MatrixXd& X, const VectorXd& z, const VectorXd& v, Penalty p, VectorXd& w, double& b) {
  if (p.l1_ratio == 0.0 && p.lambda > 0) {
    weighted_ridge(X, z, v, p.lambda, w, b);
    return;
  }
  bool converged = true;
  weighted_cd(X, z, v, p, w, b, kInnerPasses, converged);
}

double penalty_value(const VectorXd& w, Penalty p) {
  return p.lambda * (p.l1_ratio * w.cwiseAbs().sum() + 0.5 * (1.0 - p.l1_ratio) * w.squaredNorm());
}

double log1pexp(double t) { return t > 0 ? t + std::log1p(std::exp(-t)) : std::log1p(std::exp(t)); }

// (1 / n) sum of the binary log-loss of y (0/1) at eta.
double binary_loss(const VectorXd& eta, const VectorXd& y) {
  double s = 0;
  for (Index i = 0; i < eta.size(); ++i) s += log1pexp(eta(i)) - y(i) * eta(i);
  return s / static_cast<double>(eta.size());
}

double sigmoid(double t) { return t >= 0 ? 1.0 / (1.0 + std::exp(-t)) : std::exp(t) / (1.0 + std::exp(t)); }

struct BinaryResult {
  VectorXd w;
  double b = 0;
  int iterations = 0;
  bool converged = true;
};

// Binary penalised logistic regression by Newton steps on y in {0, 1}.
BinaryResult fit_binary(const MatrixXd& X, const VectorXd& y, Penalty p, int max_iter) {
  const Index n = X.rows();
  BinaryResult out;
  out.w = VectorXd::Zero(X.cols());
  const double ybar = std::clamp(y.mean(), 1e-10, 1 - 1e-10);
  out.b = std::log(ybar / (1 - ybar));
  auto objective = [&](const VectorXd& w, double b) {
    return binary_loss(X * w + VectorXd::Constant(n, b), y) + penalty_value(w, p);
  };
  double obj = objective(out.w, out.b);
  out.converged = false;
  for (int it = 0; it < max_iter; ++it) {
    stop_point();
    out.iterations = it + 1;
    const VectorXd eta = X * out.w + VectorXd::Constant(n, out.b);
    VectorXd v(n), z(n);
    for (Index i = 0; i < n; ++i) {
      const double pr = sigmoid(eta(i));
      const double h = std::max(pr * (1 - pr), kMinWeight);
      v(i) = h;
      z(i) = eta(i) + (y(i) - pr) / h;
    }
    VectorXd w = out.w;
    double b = out.b;
    newton_subproblem(X, z, v, p, w, b);
    // Step halving keeps every step downhill.
    double nobj = objective(w, b);
    for (int h = 0; h < 40 && !(nobj <= obj + 1e-15 * std::abs(obj)); ++h) {
      w = 0.5 * (w + out.w);
      b = 0.5 * (b + out.b);
      nobj = objective(w, b);
    }
    const double step = std::max((w - out.w).cwiseAbs().maxCoeff(), std::abs(b - out.b));
    out.w = w;
    out.b = b;
    const double change = std::abs(obj - nobj);
    obj = nobj;
    check_finite(out.w, out.b, "logistic regression");
    if (step < 1e-11 || change <= 1e-16 * std::max(1.0, std::abs(obj))) {
      out.converged = true;
      break;
    }
  }
  return out;
}

void note_cap(const char* what, int iterations, bool converged) {
  if (!converged)
    module_log<"stats.ml">()->debug("{}: iteration cap {} reached; the fit is used as it stands", what, iterations);
}

}  // namespace

VectorXd LinearFit::predict(const MatrixXd& X) const { return (X * w).array() + b; }

LinearFit elastic_net(const MatrixXd& X, const VectorXd& y, Penalty p, int max_iter) {
  detail::require_at_least("elastic_net", "the number of rows of X", static_cast<std::size_t>(X.rows()), 1);
  LinearFit f;
  f.w = VectorXd::Zero(X.cols());
  f.b = y.mean();
  const VectorXd v = VectorXd::Ones(X.rows());
  f.iterations = weighted_cd(X, y, v, p, f.w, f.b, max_iter, f.converged);
  note_cap("elastic net", f.iterations, f.converged);
  check_finite(f.w, f.b, "elastic net");
  return f;
}

LinearFit ridge(const MatrixXd& X, const VectorXd& y, double alpha) {
  detail::require_at_least("ridge", "the number of rows of X", static_cast<std::size_t>(X.rows()), 1);
  const Eigen::RowVectorXd xm = X.colwise().mean();
  const double ym = y.mean();
  const MatrixXd Xc = X.rowwise() - xm;
  const VectorXd yc = y.array() - ym;
  MatrixXd A = Xc.transpose() * Xc;
  A.diagonal().array() += alpha;
  LinearFit f;
  f.w = A.ldlt().solve(Xc.transpose() * yc);
  f.b = ym - xm.dot(f.w);
  check_finite(f.w, f.b, "ridge regression");
  return f;
}

LogisticFit logistic_regression(const MatrixXd& X, const std::vector<int>& classes, int n_classes, Penalty p,
                                MultiClass mode, int max_iter) {
  detail::require_at_least("logistic_regression", "n_classes", static_cast<std::size_t>(std::max(n_classes, 0)), 2);
  detail::require_at_least("logistic_regression", "the number of rows of X", static_cast<std::size_t>(X.rows()), 1);
  const Index n = X.rows(), m = X.cols();
  LogisticFit f;
  f.classes = n_classes;
  f.mode = mode;
  auto indicator = [&](int k) {
    VectorXd y(n);
    for (Index i = 0; i < n; ++i) y(i) = classes[static_cast<std::size_t>(i)] == k ? 1.0 : 0.0;
    return y;
  };
  if (n_classes == 2 || mode == MultiClass::OneVsRest) {
    const int rows = n_classes == 2 ? 1 : n_classes;
    f.coef.resize(rows, m);
    f.intercept.resize(rows);
    for (int r = 0; r < rows; ++r) {
      const BinaryResult b = fit_binary(X, indicator(n_classes == 2 ? 1 : r), p, max_iter);
      f.coef.row(r) = b.w.transpose();
      f.intercept(r) = b.b;
      f.iterations = std::max(f.iterations, b.iterations);
      f.converged = f.converged && b.converged;
    }
    note_cap("logistic regression", f.iterations, f.converged);
    return f;
  }
  // Multinomial: each sweep updates the classes in turn by a Newton step of their own block.
  MatrixXd Y(n, n_classes);
  for (int k = 0; k < n_classes; ++k) Y.col(k) = indicator(k);
  f.coef = MatrixXd::Zero(n_classes, m);
  f.intercept = VectorXd::Zero(n_classes);
  for (int k = 0; k < n_classes; ++k) f.intercept(k) = std::log(std::max(Y.col(k).mean(), 1e-10));
  auto etas = [&](const MatrixXd& W, const VectorXd& b0) {
    MatrixXd E = X * W.transpose();
    E.rowwise() += b0.transpose();
    return E;
  };
  auto objective = [&](const MatrixXd& W, const VectorXd& b0) {
    const MatrixXd E = etas(W, b0);
    double s = 0;
    for (Index i = 0; i < n; ++i) {
      const double mx = E.row(i).maxCoeff();
      const double lse = mx + std::log((E.row(i).array() - mx).exp().sum());
      s += lse - E(i, classes[static_cast<std::size_t>(i)]);
    }
    double pen = 0;
    for (int k = 0; k < n_classes; ++k) pen += penalty_value(W.row(k).transpose(), p);
    return s / static_cast<double>(n) + pen;
  };
  double obj = objective(f.coef, f.intercept);
  f.converged = false;
  for (int it = 0; it < max_iter; ++it) {
    stop_point();
    f.iterations = it + 1;
    double step = 0;
    for (int k = 0; k < n_classes; ++k) {
      const MatrixXd E = etas(f.coef, f.intercept);
      VectorXd v(n), z(n);
      for (Index i = 0; i < n; ++i) {
        const double mx = E.row(i).maxCoeff();
        const double pk = std::exp(E(i, k) - mx) / (E.row(i).array() - mx).exp().sum();
        const double h = std::max(pk * (1 - pk), kMinWeight);
        v(i) = h;
        z(i) = E(i, k) + (Y(i, k) - pk) / h;
      }
      VectorXd w = f.coef.row(k).transpose();
      double b = f.intercept(k);
      const VectorXd w0 = w;
      const double b0 = b;
      newton_subproblem(X, z, v, p, w, b);
      MatrixXd W = f.coef;
      VectorXd B = f.intercept;
      W.row(k) = w.transpose();
      B(k) = b;
      double nobj = objective(W, B);
      for (int h = 0; h < 40 && !(nobj <= obj + 1e-15 * std::abs(obj)); ++h) {
        w = 0.5 * (w + w0);
        b = 0.5 * (b + b0);
        W.row(k) = w.transpose();
        B(k) = b;
        nobj = objective(W, B);
      }
      step = std::max({step, (w - w0).cwiseAbs().maxCoeff(), std::abs(b - b0)});
      f.coef = W;
      f.intercept = B;
      obj = nobj;
      check_finite(w, b, "multinomial logistic regression");
    }
    if (step < 1e-11) {
      f.converged = true;
      break;
    }
  }
  // The intercepts are defined up to a common shift: centred.
  f.intercept.array() -= f.intercept.mean();
  note_cap("multinomial logistic regression", f.iterations, f.converged);
  return f;
}

MatrixXd LogisticFit::predict_proba(const MatrixXd& X) const {
  const Index n = X.rows();
  MatrixXd P(n, classes);
  MatrixXd E = X * coef.transpose();
  E.rowwise() += intercept.transpose();
  for (Index i = 0; i < n; ++i) {
    if (coef.rows() == 1) {
      const double p1 = sigmoid(E(i, 0));
      P(i, 0) = 1 - p1;
      P(i, 1) = p1;
    } else if (mode == MultiClass::OneVsRest) {
      double s = 0;
      for (int k = 0; k < classes; ++k) s += (P(i, k) = sigmoid(E(i, k)));
      if (s > 0) P.row(i) /= s;
    } else {
      const double mx = E.row(i).maxCoeff();
      P.row(i) = (E.row(i).array() - mx).exp();
      P.row(i) /= P.row(i).sum();
    }
  }
  return P;
}

std::vector<int> LogisticFit::predict(const MatrixXd& X) const {
  const MatrixXd P = predict_proba(X);
  std::vector<int> out(static_cast<std::size_t>(P.rows()));
  for (Index i = 0; i < P.rows(); ++i) {
    Index best = 0;
    for (Index k = 1; k < P.cols(); ++k)
      if (P(i, k) > P(i, best)) best = k;
    out[static_cast<std::size_t>(i)] = static_cast<int>(best);
  }
  return out;
}

VectorXd LogisticFit::mean_abs_coef() const { return coef.cwiseAbs().colwise().mean().transpose(); }
VectorXd LogisticFit::mean_coef() const { return coef.colwise().mean().transpose(); }

}  // namespace tvx::stats::ml
