#pragma once
// Power and sample size of the tests' power blocks: six calculators, the guarded helpers the
// tests call, the three-step wording, and the correlation power by Fisher's z.
// All are two-sided and never throw; failures give NaN (power and additional n).
#include <limits>
#include <string>

namespace tvx::stats {

enum class PowerAnalysis {
  TwoSampleT,       // independent two-sample t; effect = Cohen's d
  OneSampleT,       // one-sample or paired t; effect = d (dz)
  AnovaF,           // one-way ANOVA F; effect = Cohen's f
  FTest,            // F test with given numerator (effect) and denominator df; effect = f
  ChiSquareGof,     // chi-squared goodness of fit; effect = Cohen's w
  TwoSampleNormal,  // two-sample z test (e.g. of proportions, Cohen's h)
};

struct PowerParams {
  // TwoSampleT, TwoSampleNormal: size of the first group; OneSampleT: n; AnovaF and
  // ChiSquareGof: the total N. Unused by FTest.
  double nobs = std::numeric_limits<double>::quiet_NaN();
  double ratio = 1.0;  // two-sample: size of the second group / size of the first
  double alpha = 0.05;
  double k_groups = 2.0;                                       // AnovaF
  double n_bins = 2.0;                                         // ChiSquareGof: df = n_bins - 1
  double df_num = std::numeric_limits<double>::quiet_NaN();    // FTest: u, the effect's df
  double df_denom = std::numeric_limits<double>::quiet_NaN();  // FTest: v
};

// The power of the calculator at the given effect and parameters (the raw formula; NaN on
// invalid parameters). Formulas in docs/en/methods.md; each agrees with R's pwr package.
double power_of(PowerAnalysis analysis, double effect, const PowerParams& params);

// Solves for the open sample-size parameter (nobs, or df_denom for FTest) that reaches
// `target` power; NaN when no bracket or no convergence. The result is continuous (not rounded).
double solve_sample_size(PowerAnalysis analysis, double effect, const PowerParams& params, double target);

// Achieved power with the guards of the tests: |effect|, and 1e-6 for an effect that is 0 or
// not finite; NaN (logged at debug level) on failure.
double solve_power(PowerAnalysis analysis, double effect, const PowerParams& params);

// Additional observations needed for `target` power: |effect| floored at 0.01 (also for an
// infinite effect); solves the sample size; returns max(0, needed - current_n). NaN when no
// sample size reaches the target: an effect of exactly 0 (or NaN), or a solve that fails.
// For the two-sample calculators `needed` is the total over both groups
// (nobs1 (1 + ratio)), so current_n is the current total. For FTest it is the denominator df
// (callers pass current_n 0).
double n_for_power(PowerAnalysis analysis, double effect, double current_n, double alpha = 0.05, double target = 0.8,
                   PowerParams params = {});

// "weak" below 0.5 (and for NaN), "medium" below 0.8, else "strong", read from the power as
// printed with two decimals (0.799 is "0.80" and strong).
std::string power_class(double power);

// Two-sided Fisher z power for H0: rho = 0; NaN for n <= 3 or NaN n.
double correlation_power(double r, double n, double alpha = 0.05);
// ceil(((z(1 - alpha/2) + z(target)) / atanh(r'))^2 + 3) with r' = min(|r|, 0.999999);
// +infinity when r' is 0.
double correlation_n_for_power(double r, double alpha = 0.05, double target = 0.8);

}  // namespace tvx::stats
