#pragma once
// The studentized range distribution: the range of `nmeans` independent standard normal values
// divided by an independent sqrt(chi-squared(df) / df); with nranges > 1, the largest of that
// many such ranges over a common denominator. Arguments in the order of R's ptukey/qtukey.
//
// nmeans >= 2, nranges >= 1, df > 0 (df = +infinity: the range of normals itself). Invalid
// arguments give NaN. Pure functions: thread-safe and deterministic.

namespace tvx::stats {

// P(Q <= q).
double ptukey(double q, double nmeans, double df, double nranges = 1.0);
// P(Q > q), computed directly (accurate for small Tukey p-values).
double ptukey_sf(double q, double nmeans, double df, double nranges = 1.0);
// The q with P(Q <= q) = p, to about 1e-11 relative.
double qtukey(double p, double nmeans, double df, double nranges = 1.0);

}  // namespace tvx::stats
