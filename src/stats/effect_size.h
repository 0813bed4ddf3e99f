#pragma once
// Effect sizes shared by the tests, kept finite so texts and power calculations can use them.
#include <span>

namespace tvx::stats {

// NaN -> 0; +/-infinity -> +/-limit; otherwise clipped to [-limit, limit].
double clamp_effect_size(double value, double limit = 50.0);

// Cohen's d with the pooled SD, |mean a - mean b| / pooled SD, clamped. 0 with fewer than 2
// values in either sample or a pooled SD that is 0 or not finite (a NaN in the data).
double cohens_d_pooled(std::span<const double> a, std::span<const double> b);

// Cohen's f from an F statistic of k groups and N observations: sqrt(F (k-1) / (N-k)),
// clamped; 0 when a df is not positive or F is not a finite positive number.
double cohens_f_from_f_stat(double F, double k, double N);

}  // namespace tvx::stats
