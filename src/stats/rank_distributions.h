#pragma once
// Exact null distributions of the two rank statistics, with R's conventions:
//  - the Mann-Whitney statistic W (R's wilcox.test W): the number of pairs (x_i, y_j) with
//    x_i > y_j, for samples of sizes m and n; support 0 .. m*n;
//  - the Wilcoxon signed-rank statistic V: the sum of the ranks of the positive differences
//    among n non-zero differences; support 0 .. n(n+1)/2.
// Non-integer q are taken as floor(q) in the cdfs (R rounds q up to an integer with a small
// fuzz first; see docs/en/methods.md). Sizes must be whole numbers >= 1, else NaN.
//
// Thread-safe: each thread keeps its own memo of the last distribution it computed, so
// repeated calls with the same sizes cost O(1) after the first.

namespace tvx::stats {

double dwilcox(double x, double m, double n);
double pwilcox(double q, double m, double n);     // P(W <= q)
double pwilcox_sf(double q, double m, double n);  // P(W > q)
double qwilcox(double p, double m, double n);     // smallest q with P(W <= q) >= p

double dsignrank(double x, double n);
double psignrank(double q, double n);     // P(V <= q)
double psignrank_sf(double q, double n);  // P(V > q)
double qsignrank(double p, double n);

}  // namespace tvx::stats
