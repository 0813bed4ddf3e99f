#pragma once
// Effect sizes shared by the tests, kept in range so texts and power calculations can use them.
#include <span>

namespace tvx::stats {

// The largest size the standardised effects are held at; the texts say when one stands there.
inline constexpr double EFFECT_SIZE_LIMIT = 50.0;

// Finite values clipped to [-limit, limit]; NaN (an effect the data leave undefined) and
// +/-infinity (an unbounded one: groups that differ without varying within) are kept, for the
// texts to say so and the power to follow.
double clamp_effect_size(double value, double limit = EFFECT_SIZE_LIMIT);

// The pooled SD of two samples from their sizes and variances:
// sqrt(((n1 - 1) var1 + (n2 - 1) var2) / (n1 + n2 - 2)).
double pooled_sd(double n1, double var1, double n2, double var2);

// Cohen's d with the pooled SD, |mean a - mean b| / pooled SD, clamped. NaN with fewer than 2
// values in either sample or a NaN in the data; with a pooled SD at rounding level of the
// values' size about their centre, +infinity when the means differ beyond it and NaN when they
// do not.
double cohens_d_pooled(std::span<const double> a, std::span<const double> b);

// A paired design's mean change over the sd of the changes (the sign of `mean_change`), clamped;
// with an sd at rounding level of the paired values' size about their centre, +/-infinity when
// the mean change is beyond it and NaN when it is not (or either is NaN).
double paired_standardised_change(double mean_change, double sd_change, std::span<const double> before,
                                  std::span<const double> after);

// Cohen's f from an F statistic of k groups and N observations: sqrt(F (k-1) / (N-k)),
// clamped; 0 for an F of 0 or less, +infinity for an infinite F (no variation within the
// groups), NaN when a df is not positive or F is NaN.
double cohens_f_from_f_stat(double F, double k, double N);

}  // namespace tvx::stats
