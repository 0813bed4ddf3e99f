#pragma once
// Agreement between raters: Cohen's kappa (plain and weighted) of a square count table, Fleiss'
// kappa of a subjects x categories count table, Kendall's W of a subjects x raters matrix, and the
// Wilson interval of a proportion that the percent-agreement figures use.
#include <cstddef>
#include <utility>
#include <vector>

namespace tvx::stats {

// The Wilson score interval of successes out of n at level 1 - alpha, clipped to [0, 1];
// (NaN, NaN) when n <= 0.
std::pair<double, double> wilson_interval(double successes, double n, double alpha = 0.05);

enum class KappaWeights { None, Linear, Quadratic };

struct CohenKappa {
  double kappa = 0;
  double se = 0;     // large-sample standard error (Fleiss, Cohen and Everitt 1969)
  double lower = 0;  // kappa -/+ z(0.975) se, clipped to [-1, 1]
  double upper = 0;
  double se0 = 0;       // standard error under H0 (kappa = 0)
  double z = 0;         // kappa / se0
  double p = 0;         // two-sided
  double observed = 0;  // weighted observed agreement
  double expected = 0;  // weighted chance agreement
};

// Cohen's kappa of a k x k table of counts (rows rater 1, columns rater 2). The weighted forms
// score the categories by their positions: agreement weights 1 - |i - j| / (k - 1) and
// 1 - (i - j)^2 / (k - 1)^2. Throws StatsInputError for a table that is not square or has
// no count; kappa is NaN when the chance agreement is 1.
CohenKappa cohen_kappa(const std::vector<std::vector<double>>& table, KappaWeights weights = KappaWeights::None);

struct FleissKappa {
  double kappa = 0;
  double se0 = 0;  // under H0 (Fleiss 1971); NaN when P_e >= 1
  double z = 0;
  double p = 0;
  double lower = 0, upper = 0;  // kappa -/+ z(0.975) se0
  double p_e = 0;
  std::vector<double> marginals;  // p_j
  std::size_t subjects = 0, raters = 0;
  bool ok = false;  // false: fewer than 2 subjects or raters
};

// counts[i][j]: raters who gave subject i category j. The number of raters is the first subject's
// total.
FleissKappa fleiss_kappa(const std::vector<std::vector<double>>& counts);

struct KendallW {
  double W = 0, chi2 = 0, df = 0, p = 0;
  std::size_t n = 0, m = 0;
  std::vector<std::vector<double>> ranks;  // n x m mid-ranks, 1 = lowest
  std::vector<double> rank_sums;
  bool ok = false;  // false: every rater constant (no spread to rank)
};

// Kendall's coefficient of concordance, with the tie correction, of columns[j][i] = rater j's
// rating of subject i (all columns of one length, no NaN).
KendallW kendall_w(const std::vector<std::vector<double>>& columns);

}  // namespace tvx::stats
