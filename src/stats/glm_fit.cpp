/*
 * Fits binary and multinomial logit models by maximum likelihood. Both fits check their input and
 * the rank of the design, then repeat steps that are halved while they worsen the likelihood,
 * until the relative change in deviance falls below the tolerance. The binary fit solves a
 * weighted least-squares problem per step and goes through the fit-reuse store; the multinomial
 * one takes Newton steps on an Eigen information matrix. Standard errors, Wald tests and the
 * likelihood-ratio figures are then derived at the final estimates.
 */
#include "stats/glm_fit.h"
#include "core/nan.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "stats/detail/checks.h"
#include "stats/distributions.h"
#include "stats/fit_reuse.h"

namespace tvx::stats {
namespace {

// log(1 + e^x) without overflow.
double softplus(double x) { return std::max(x, 0.0) + std::log1p(std::exp(-std::fabs(x))); }

void require_full_rank(const Design& d) {
  // Rank and aliasing depend on the columns alone, so a response of zeros is enough to find them.
  const std::vector<double> zeros(d.rows, 0.0);
  const LeastSquaresFit f = least_squares(d, zeros);
  if (f.rank < d.columns.size()) {
    std::string names;
    for (std::size_t j = 0; j < d.columns.size(); ++j)
      if (f.aliased[j]) names += (names.empty() ? "" : ", ") + d.labels[j];
    throw CollinearDesign("The design is singular: " + names + " depend(s) linearly on the other columns.");
  }
}

// With an intercept the null model fits the class shares; without one, equal shares.
double null_log_likelihood(const std::vector<double>& counts, double n, bool intercept) {
  double ll = 0;
  for (double c : counts) {
    // An empty class adds nothing; without the skip, 0 * log(0) would turn the sum into NaN.
    // Counts 3 and 7 give 3 log 0.3 + 7 log 0.7 = -6.11 with an intercept and 10 log 0.5 = -6.93
    // without.
    if (c <= 0) continue;
    ll += intercept ? c * std::log(c / n) : c * std::log(1.0 / static_cast<double>(counts.size()));
  }
  return ll;
}

}  // namespace

// Wald limits: alpha = 0.05 takes 1.96 standard errors to either side. An index out of range
// throws from at().
double LogitFit::ci_low(std::size_t i, double alpha) const { return coef.at(i) - norm_isf(alpha / 2) * se.at(i); }
double LogitFit::ci_high(std::size_t i, double alpha) const { return coef.at(i) + norm_isf(alpha / 2) * se.at(i); }

LogitFit logistic_regression(const Design& d, std::span<const double> y, const GlmControl& control) {
  const std::size_t n = d.rows, p = d.columns.size();
  detail::require_same_length("logistic_regression", "the design", n, "y", y.size());
  // NaN differs from both 0 and 1, so it is rejected here too.
  for (double v : y)
    if (v != 0.0 && v != 1.0)
      detail::raise_input_error("logistic_regression", "y must be coded 0 and 1, holds " + std::to_string(v));
  if (n == 0) throw StatsInputError("No observations to fit.");
  // The settings belong to the fingerprint because another tolerance or iteration limit can end at
  // other estimates.
  const double settings[] = {static_cast<double>(control.max_iterations), control.tolerance};
  const auto key = detail::fit_key(detail::kLogitFit, d, y, settings);
  // A hit may skip the rank check below, since an answer is stored only after its design has
  // passed it.
  if (key)
    if (const LogitFit* kept = detail::kept_fit<LogitFit>(*key)) return *kept;
  require_full_rank(d);

  const auto eta_of = [&](const std::vector<double>& beta) {
    std::vector<double> eta(n, 0.0);
    for (std::size_t j = 0; j < p; ++j)
      for (std::size_t i = 0; i < n; ++i) eta[i] += d.columns[j][i] * beta[j];
    return eta;
  };
  const auto deviance_of = [&](const std::vector<double>& eta) {
    double ll = 0;
    // Works from eta rather than from the probability, so extreme fits stay finite: y = 1 with eta
    // = 800 gives 800 - 800 = 0, not the log of a rounded probability.
    for (std::size_t i = 0; i < n; ++i) ll += y[i] * eta[i] - softplus(eta[i]);
    return -2.0 * ll;
  };
  // The probabilities are kept away from 0 and 1 by the same margin as R's binomial family, so
  // the weights of a separated data set stay positive.
  constexpr double eps = 2.220446049250313e-16;
  const auto mu_of = [&](double eta) { return std::clamp(1.0 / (1.0 + std::exp(-eta)), eps, 1.0 - eps); };

  LogitFit fit;
  fit.labels = d.labels;
  fit.n = n;
  std::vector<double> eta(n), beta(p, 0.0), beta_old;
  for (std::size_t i = 0; i < n; ++i) {
    // Starts from the data, not from coefficients: y = 1 gives mu0 = 0.75 and eta = log 3 = 1.10,
    // y = 0 gives 0.25 and -1.10. Both are finite, as the raw 0 and 1 would not be.
    const double mu0 = (y[i] + 0.5) / 2.0;
    eta[i] = std::log(mu0 / (1.0 - mu0));
  }
  double dev_old = NaN;
  bool first = true;
  LeastSquaresFit last;
  std::vector<double> w(n), z(n);
  for (int it = 1; it <= control.max_iterations; ++it) {
    fit.iterations = it;
    for (std::size_t i = 0; i < n; ++i) {
      const double mu = mu_of(eta[i]);
      w[i] = mu * (1.0 - mu);
      // The working response linearises the logit around the current eta. For y = 1 and eta =
      // 1.10, mu = 0.75 and w = 0.1875, so z = 1.10 + 0.25 / 0.1875 = 2.43.
      z[i] = eta[i] + (y[i] - mu) / w[i];
    }
    LeastSquaresFit wls = weighted_least_squares(d, z, w);
    if (wls.rank < p) break;  // the weights have degenerated: keep the last full estimate
    std::vector<double> cand = wls.coef;
    std::vector<double> cand_eta = eta_of(cand);
    double dev = deviance_of(cand_eta);
    // Step halving: a step that makes the deviance worse (or infinite) is shortened.
    for (int h = 0; !first && h < 30 && !(std::isfinite(dev) && dev <= dev_old * (1 + 1e-12) + 1e-12); ++h) {
      // Each pass halves the distance to the previous estimate: 1/2, 1/4, 1/8 of the step. The
      // first iteration is exempt because beta is still a placeholder of zeros and dev_old is NaN.
      for (std::size_t j = 0; j < p; ++j) cand[j] = 0.5 * (cand[j] + beta[j]);
      cand_eta = eta_of(cand);
      dev = deviance_of(cand_eta);
    }
    beta = std::move(cand);
    eta = std::move(cand_eta);
    // Kept for its covariance, the fallback when the design loses rank under the final weights.
    last = std::move(wls);
    // The 0.1 keeps the quotient meaningful when the deviance itself tends to 0, as it does for a
    // separated outcome.
    if (!first && std::fabs(dev - dev_old) / (std::fabs(dev) + 0.1) < control.tolerance) {
      fit.converged = true;
      dev_old = dev;
      break;
    }
    dev_old = dev;
    first = false;
  }
  // No weighted fit reached full rank, so there are neither estimates nor a covariance to report.
  if (first && !fit.converged && last.coef.empty()) throw CollinearDesign("The weighted design is singular.");

  // The covariance at the estimates: (X'WX)^-1 with the weights of the final fit.
  for (std::size_t i = 0; i < n; ++i) {
    // The loop's weights belong to the eta before the last step, so they are computed again from
    // the final one.
    const double mu = mu_of(eta[i]);
    w[i] = mu * (1.0 - mu);
  }
  // Only the unscaled covariance and the rank are read, and neither depends on the response, hence
  // the zeros.
  const LeastSquaresFit at = weighted_least_squares(d, std::vector<double>(n, 0.0), w);
  fit.coef = beta;
  fit.se.assign(p, NaN);
  fit.z.assign(p, NaN);
  fit.p.assign(p, NaN);
  for (std::size_t j = 0; j < p; ++j) {
    // The diagonal is used without a residual variance, because the binomial model has its
    // dispersion fixed at 1.
    const double v = at.rank == p ? at.cov_unscaled[j * p + j] : last.cov_unscaled[j * p + j];
    fit.se[j] = std::sqrt(v);
    fit.z[j] = beta[j] / fit.se[j];
    // Doubling the upper tail instead of using 1 - cdf keeps small p-values accurate.
    fit.p[j] = 2.0 * norm_sf(std::fabs(fit.z[j]));
  }
  double n1 = 0;
  for (double v : y) n1 += v;
  fit.log_likelihood = -0.5 * deviance_of(eta);
  fit.null_log_likelihood = null_log_likelihood({n1, static_cast<double>(n) - n1}, static_cast<double>(n), d.intercept);
  fit.df_model = static_cast<double>(p) - (d.intercept ? 1.0 : 0.0);
  fit.lr_statistic = 2.0 * (fit.log_likelihood - fit.null_log_likelihood);
  // A model of the intercept alone has no degrees of freedom to test, so its p stays NaN.
  fit.lr_p = fit.df_model > 0 ? chisq_sf(fit.lr_statistic, fit.df_model) : NaN;
  // With an intercept and an outcome of one class, the null log-likelihood is n log 1 = 0 and the
  // ratio is undefined.
  fit.pseudo_r2 = fit.null_log_likelihood != 0 ? 1.0 - fit.log_likelihood / fit.null_log_likelihood : NaN;
  fit.aic = -2.0 * fit.log_likelihood + 2.0 * static_cast<double>(p);
  fit.bic = -2.0 * fit.log_likelihood + std::log(static_cast<double>(n)) * static_cast<double>(p);
  // Stored whether or not it converged: the same inputs would end at the same place again.
  if (key) detail::keep_fit(*key, fit);
  return fit;
}

MultinomialFit multinomial_regression(const Design& d, std::span<const std::size_t> y, std::size_t categories,
                                      const GlmControl& control) {
  const std::size_t n = d.rows, p = d.columns.size();
  detail::require_same_length("multinomial_regression", "the design", n, "y", y.size());
  detail::require_at_least("multinomial_regression", "categories", categories, 2);
  for (std::size_t v : y) detail::require_code_below("multinomial_regression", "y", v, categories);
  if (n == 0) throw StatsInputError("No observations to fit.");
  require_full_rank(d);
  // Category 0 is the reference with its linear predictor fixed at 0, so only the others have
  // coefficients: 3 categories and 4 columns give q = 8.
  const std::size_t blocks = categories - 1, q = blocks * p;

  // Unit-mean-square columns keep the information matrix well scaled; undone at the end.
  std::vector<double> scale(p, 1.0);
  Eigen::MatrixXd x(n, p);
  for (std::size_t j = 0; j < p; ++j) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += d.columns[j][i] * d.columns[j][i];
    s = std::sqrt(s / static_cast<double>(n));
    // A column of zeros keeps scale 1, which avoids a division by 0.
    if (s > 0) scale[j] = s;
    for (std::size_t i = 0; i < n; ++i)
      x(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = d.columns[j][i] / scale[j];
  }
  std::vector<double> counts(categories, 0.0);
  for (std::size_t v : y) counts[v] += 1;

  // theta(b * p + j): column j of the block of category b + 1.
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(q));
  // Starts each intercept at its log odds against category 0, which takes column 0 to be the
  // intercept. Counts of 20 in category 0 and 10 in category 1 start that block at log 0.5 =
  // -0.69. A block with an empty class on either side starts at 0, as its log would be infinite.
  if (d.intercept && !d.columns.empty())
    for (std::size_t b = 0; b < blocks; ++b)
      if (counts[b + 1] > 0 && counts[0] > 0)
        theta(static_cast<Eigen::Index>(b * p)) = std::log(counts[b + 1] / counts[0]) * scale[0];

  Eigen::MatrixXd prob(n, categories);
  // Also fills prob as a side effect. The gradient and information() read prob, so the latest call
  // must have been at the point they are meant for.
  const auto log_likelihood = [&](const Eigen::VectorXd& th) {
    double ll = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<double> eta(categories, 0.0);
      for (std::size_t b = 0; b < blocks; ++b)
        eta[b + 1] = x.row(static_cast<Eigen::Index>(i))
                         .dot(th.segment(static_cast<Eigen::Index>(b * p), static_cast<Eigen::Index>(p)));
      // Subtracting the largest predictor keeps exp within range: predictors 0 and 1000 become
      // exp(-1000) + exp(0) = 1, where exp(1000) would overflow.
      const double m = *std::max_element(eta.begin(), eta.end());
      double s = 0;
      for (double e : eta) s += std::exp(e - m);
      const double lse = m + std::log(s);
      for (std::size_t c = 0; c < categories; ++c)
        prob(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(c)) = std::exp(eta[c] - lse);
      ll += eta[y[i]] - lse;
    }
    return ll;
  };
  const auto information = [&]() {
    Eigen::MatrixXd info = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(q), static_cast<Eigen::Index>(q));
    for (std::size_t i = 0; i < n; ++i) {
      const auto xi = x.row(static_cast<Eigen::Index>(i));
      const Eigen::MatrixXd xx = xi.transpose() * xi;
      for (std::size_t a = 0; a < blocks; ++a)
        for (std::size_t b = 0; b < blocks; ++b) {
          const double pa = prob(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(a + 1));
          const double pb = prob(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(b + 1));
          // The covariance of two category indicators: with pa = 0.5 the diagonal block gets 0.5 *
          // 0.5 = 0.25, and against pb = 0.3 the off-diagonal one gets -0.15.
          const double wgt = pa * ((a == b ? 1.0 : 0.0) - pb);
          info.block(static_cast<Eigen::Index>(a * p), static_cast<Eigen::Index>(b * p), static_cast<Eigen::Index>(p),
                     static_cast<Eigen::Index>(p)) += wgt * xx;
        }
    }
    return info;
  };

  MultinomialFit fit;
  fit.labels = d.labels;
  fit.categories = categories;
  fit.n = n;
  // Must run before the loop, since the first gradient reads the probabilities it fills.
  double ll = log_likelihood(theta);
  for (int it = 1; it <= control.max_iterations; ++it) {
    fit.iterations = it;
    Eigen::VectorXd grad = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(q));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t b = 0; b < blocks; ++b) {
        // Observed minus fitted: a row in category 1 with fitted probability 0.7 pushes block 0 by
        // 0.3 of its x. The gradient is zero when these balance in every column.
        const double r =
            (y[i] == b + 1 ? 1.0 : 0.0) - prob(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(b + 1));
        grad.segment(static_cast<Eigen::Index>(b * p), static_cast<Eigen::Index>(p)) +=
            r * x.row(static_cast<Eigen::Index>(i)).transpose();
      }
    const Eigen::LDLT<Eigen::MatrixXd> ldlt(information());
    // Leaving here or at the next check keeps the last accepted theta and leaves converged false.
    if (ldlt.info() != Eigen::Success) break;
    const Eigen::VectorXd step = ldlt.solve(grad);
    if (!step.allFinite()) break;
    Eigen::VectorXd cand = theta + step;
    double cand_ll = log_likelihood(cand);
    // The small slack stops rounding near the maximum from triggering halvings: at ll = -100 a
    // loss of up to about 1e-10 is accepted.
    for (int h = 0; h < 30 && !(std::isfinite(cand_ll) && cand_ll >= ll - 1e-12 * (std::fabs(ll) + 1)); ++h) {
      cand = 0.5 * (cand + theta);
      // Besides judging the shortened step, this refreshes prob, so the next gradient belongs to
      // the accepted theta.
      cand_ll = log_likelihood(cand);
    }
    const double dev_old = -2 * ll, dev = -2 * cand_ll;
    theta = cand;
    ll = cand_ll;
    if (std::fabs(dev - dev_old) / (std::fabs(dev) + 0.1) < control.tolerance) {
      fit.converged = true;
      break;
    }
  }
  ll = log_likelihood(theta);  // refreshes the probabilities at the estimates
  const Eigen::MatrixXd info = information();
  const Eigen::MatrixXd cov =
      info.ldlt().solve(Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(q), static_cast<Eigen::Index>(q)));
  fit.coef.assign(blocks, std::vector<double>(p, NaN));
  // Copies the NaN-filled shape, so every table has one row per block and one entry per column.
  fit.se = fit.z = fit.p = fit.coef;
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::size_t j = 0; j < p; ++j) {
      const auto k = static_cast<Eigen::Index>(b * p + j);
      // The fit used x / scale, and theta * (x / scale) = (theta / scale) * x, so coefficients and
      // standard errors are both divided by the scale. Their ratio z is unaffected.
      fit.coef[b][j] = theta(k) / scale[j];
      const double v = cov(k, k);
      // A near-singular information matrix can yield a negative or infinite variance; NaN then
      // carries on into z and p.
      fit.se[b][j] = v >= 0 && std::isfinite(v) ? std::sqrt(v) / scale[j] : NaN;
      fit.z[b][j] = fit.coef[b][j] / fit.se[b][j];
      fit.p[b][j] = 2.0 * norm_sf(std::fabs(fit.z[b][j]));
    }
  fit.log_likelihood = ll;
  fit.null_log_likelihood = null_log_likelihood(counts, static_cast<double>(n), d.intercept);
  // Each block has its own intercept, which the null model has too: 3 categories and 4 columns
  // with an intercept give 2 * 3 = 6.
  fit.df_model = static_cast<double>(blocks) * (static_cast<double>(p) - (d.intercept ? 1.0 : 0.0));
  fit.lr_statistic = 2.0 * (fit.log_likelihood - fit.null_log_likelihood);
  fit.lr_p = fit.df_model > 0 ? chisq_sf(fit.lr_statistic, fit.df_model) : NaN;
  fit.pseudo_r2 = fit.null_log_likelihood != 0 ? 1.0 - fit.log_likelihood / fit.null_log_likelihood : NaN;
  // The penalties count all q coefficients, intercepts included, unlike df_model.
  fit.aic = -2.0 * fit.log_likelihood + 2.0 * static_cast<double>(q);
  fit.bic = -2.0 * fit.log_likelihood + std::log(static_cast<double>(n)) * static_cast<double>(q);
  return fit;
}

}  // namespace tvx::stats
