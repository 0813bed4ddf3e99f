#include "stats/sphericity.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "stats/distributions.h"

namespace tvx::stats {

namespace {

// The sums of squares and products of the subjects' condition contrasts about their means, on
// orthonormal Helmert contrasts: contrast j compares the first j + 1 conditions with condition
// j + 1. Mauchly's W and both epsilons depend only on the eigenvalues of this matrix, which are the
// same for every orthonormal basis of the contrasts.
Eigen::MatrixXd contrast_error_sscp(const std::vector<std::vector<double>>& table) {
  const std::size_t n = table.size(), k = table.front().size(), p = k - 1;
  Eigen::MatrixXd z(n, p);
  for (std::size_t i = 0; i < n; ++i) {
    // Contrasts ignore a subject's level: taken about the subject's first value, data with many
    // leading constant digits keep their accuracy. `prefix` sums the first j + 1 of them.
    const std::vector<double>& row = table[i];
    long double prefix = 0.0L;
    for (std::size_t j = 0; j < p; ++j) {
      prefix += static_cast<long double>(row[j] - row[0]);
      const long double m = static_cast<long double>(j + 1);
      const long double s = prefix - m * static_cast<long double>(row[j + 1] - row[0]);
      z(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = static_cast<double>(s / std::sqrt(m * (m + 1)));
    }
  }
  const Eigen::RowVectorXd mean = z.colwise().mean();
  z.rowwise() -= mean;
  return z.transpose() * z;
}

// Mauchly's p by the chi-squared approximation with its second-order term, computed as car's
// summary of Anova.mlm and R's mauchly.test compute it: the term carries 3 k (the number of
// conditions) where Anderson's formula has 3 p (the number of contrasts), which moves the p by
// about 0.1 % on five conditions and not at all on three. `log_w` is ln W, `p` the number of
// contrasts, `k` the number of conditions and `n` the error degrees of freedom.
double mauchly_p(double log_w, double p, double k, double n) {
  const double rho = 1.0 - (2.0 * p * p + p + 2.0) / (6.0 * p * n);
  const double w2 = (p + 2.0) * (p - 1.0) * (p - 2.0) * (2.0 * p * p * p + 6.0 * p * p + 3.0 * k + 2.0) /
                    (288.0 * (n * p * rho) * (n * p * rho));
  const double z = -n * rho * log_w;
  const double f = p * (p + 1.0) / 2.0 - 1.0;
  const double pr1 = chisq_sf(z, f);
  const double pr2 = chisq_sf(z, f + 4.0);
  // The correction can carry the approximation past 1 on very few subjects.
  return std::clamp(pr1 + w2 * (pr2 - pr1), 0.0, 1.0);
}

// The condition's F test on its degrees of freedom times epsilon. Epsilon lies between 1 / (k - 1)
// and 1; it is kept there against rounding, so no corrected numerator df falls below one.
SphericityCorrection epsilon_corrected_test(const RepeatedAnova& anova, double epsilon) {
  SphericityCorrection c;
  c.epsilon = std::clamp(epsilon, 1.0 / anova.df_num, 1.0);
  c.df_num = c.epsilon * anova.df_num;
  c.df_den = c.epsilon * anova.df_den;
  c.p = std::isnan(anova.f) ? NaN : f_sf(anova.f, c.df_num, c.df_den);
  return c;
}

}  // namespace

Sphericity sphericity(const std::vector<std::vector<double>>& table, const RepeatedAnova& anova) {
  Sphericity s;
  const std::size_t k = table.empty() ? 0 : table.front().size();
  if (k < 3) return s;
  // The repeated-measures ANOVA has judged its error at rounding level already: no error is no
  // spread of the changes to test, whatever the count of subjects.
  s.check = Sphericity::Check::subjects_alike;
  if (anova.ss_error == 0.0) return s;
  s.check = Sphericity::Check::too_few_subjects;
  const std::size_t n = table.size();
  const double p = static_cast<double>(k - 1);
  const double error_df = static_cast<double>(n) - 1.0;
  if (error_df < p) return s;
  s.check = Sphericity::Check::dependent;

  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(contrast_error_sscp(table), Eigen::EigenvaluesOnly);
  if (eig.info() != Eigen::Success) return s;
  const Eigen::VectorXd& lambda = eig.eigenvalues();  // ascending
  const double largest = lambda(lambda.size() - 1);
  // A rank below the number of contrasts leaves W at 0 and the epsilons without meaning. The bound
  // is relative to the largest eigenvalue, so the verdict does not depend on the unit of the data.
  if (!(largest > 0.0) || !(lambda(0) > std::sqrt(std::numeric_limits<double>::epsilon()) * largest)) return s;
  s.check = Sphericity::Check::tested;

  double sum = 0.0, sum_sq = 0.0, sum_log = 0.0;
  for (Eigen::Index i = 0; i < lambda.size(); ++i) {
    sum += lambda(i);
    sum_sq += lambda(i) * lambda(i);
    sum_log += std::log(lambda(i));
  }
  // W = det / (trace / p)^p, in logarithms so that many contrasts neither overflow nor underflow.
  const double log_w = std::min(0.0, sum_log - p * std::log(sum / p));
  s.mauchly_w = std::exp(log_w);
  s.mauchly_p = mauchly_p(log_w, p, static_cast<double>(k), error_df);

  const double gg = sum * sum / (p * sum_sq);
  s.greenhouse_geisser = epsilon_corrected_test(anova, gg);
  // Huynh and Feldt's estimate from the Greenhouse-Geisser one (Lecoutre's form with the error df
  // of a design without between-subject factors); its denominator vanishes only where epsilon is 1.
  const double gge = s.greenhouse_geisser.epsilon;
  const double denominator = p * (error_df - p * gge);
  s.huynh_feldt_estimate =
      denominator > 0.0 ? ((error_df + 1.0) * p * gge - 2.0) / denominator : std::numeric_limits<double>::infinity();
  s.huynh_feldt = epsilon_corrected_test(anova, s.huynh_feldt_estimate);
  return s;
}

}  // namespace tvx::stats
