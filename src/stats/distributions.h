#pragma once
// Continuous and discrete distributions used by the tests and the power calculations.
//
// Every function returns NaN for arguments outside its domain (a negative degree of freedom,
// a probability outside [0, 1], NaN input) instead of raising, and infinity on overflow.
// Upper tails (`*_sf`, "survival function") are computed directly, not as 1 - cdf, so small
// p-values keep their relative accuracy. `*_isf(p)` is the quantile of the upper tail:
// the x with sf(x) = p.
//
// The studentized range and the exact rank-test null distributions live in tukey.h and
// rank_distributions.h.

namespace tvx::stats {

// Standard normal.
double norm_pdf(double x);
double norm_cdf(double x);
double norm_sf(double x);
double norm_quantile(double p);
double norm_isf(double p);
// log of the standard normal cdf, accurate far into the lower tail.
double norm_logcdf(double x);

// Student t with real degrees of freedom (df = +infinity gives the normal).
double t_pdf(double x, double df);
double t_cdf(double x, double df);
double t_sf(double x, double df);
double t_quantile(double p, double df);
double t_isf(double p, double df);

// Fisher F with df1 numerator and df2 denominator degrees of freedom.
double f_cdf(double x, double df1, double df2);
double f_sf(double x, double df1, double df2);
double f_quantile(double p, double df1, double df2);
double f_isf(double p, double df1, double df2);

// Chi-squared.
double chisq_cdf(double x, double df);
double chisq_sf(double x, double df);
double chisq_quantile(double p, double df);
double chisq_isf(double p, double df);

// Non-central t (R's pt with ncp): P(T <= x) and P(T > x).
double nct_cdf(double x, double df, double ncp);
double nct_sf(double x, double df, double ncp);

// Non-central F (R's pf with ncp).
double ncf_cdf(double x, double df1, double df2, double ncp);
double ncf_sf(double x, double df1, double df2, double ncp);

// Non-central chi-squared (R's pchisq with ncp).
double ncchisq_cdf(double x, double df, double ncp);
double ncchisq_sf(double x, double df, double ncp);

// Binomial with n trials and success probability p. k is a count; a k that is not a whole
// number is treated as floor(k) by the cdf and sf, as R's pbinom does, and gives 0 in the pmf.
double binom_pmf(double k, double n, double p);
double binom_cdf(double k, double n, double p);
// P(X > k).
double binom_sf(double k, double n, double p);
// The smallest k with cdf(k) >= q (R's qbinom).
double binom_quantile(double q, double n, double p);

}  // namespace tvx::stats
