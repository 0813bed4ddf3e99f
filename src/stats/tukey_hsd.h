#pragma once
// Tukey's honestly significant differences of a one-way layout (Tukey-Kramer for unequal group
// sizes): every pair of groups compared on the pooled within-group variance, p from the
// studentized range of k means on the within-group degrees of freedom, with simultaneous
// intervals of the mean differences. R's TukeyHSD(aov(y ~ g)) gives the same numbers.
#include <cstddef>
#include <string>
#include <vector>

#include "stats/k_group_tests.h"

namespace tvx::stats {

struct TukeyPair {
  std::size_t first = 0, second = 0;  // group indices, first < second
  double diff = 0;                    // mean of `second` minus mean of `first`
  double lower = 0, upper = 0;        // simultaneous interval at the family level
  double p = 0;                       // adjusted p
};

struct TukeyHsd {
  std::vector<TukeyPair> pairs;  // (0,1), (0,2), ..., (1,2), ...: R's order
  double df = 0;                 // within-group degrees of freedom
  double mse = 0;                // within-group mean square
};

// Throws StatsInputError with fewer than two groups, an empty group, or no within-group
// degrees of freedom. Groups hold no NaN.
TukeyHsd tukey_hsd(const Samples& groups, double family_level = 0.95);

// The same comparisons of given level means with their counts, on an error mean square `mse` of
// `df` degrees of freedom from a fitted model: what R's TukeyHSD(aov(y ~ A * B), which = "A")
// does with the means of model.tables(fit, "means"), the level counts and the model's residual
// mean square. Throws StatsInputError with fewer than two levels, a count below 1 or
// no degrees of freedom.
TukeyHsd tukey_hsd_of_means(const std::vector<double>& means, const std::vector<double>& counts, double mse, double df,
                            double family_level = 0.95);

// A main effect of a two-factor design compared on the fitted model y ~ A + B + A:B, as R's
// TukeyHSD(aov(y ~ A * B), which = "A") (`second` false) or which = "B" (`second` true) gives
// it: the model's residual mean square and degrees of freedom, and as means those of
// model.tables(fit, "means"), which for the first factor are its level means and for the second
// the grand mean plus the average, over the level's rows, of what the second factor adds to the
// fit of the first (its level means in a balanced design). `levels` receives the factor's levels
// in byte order. Throws StatsInputError as tukey_hsd_of_means, and when the lengths differ.
TukeyHsd two_way_tukey_hsd(const std::vector<std::string>& a, const std::vector<std::string>& b,
                           const std::vector<double>& y, bool second, std::vector<std::string>& levels,
                           double family_level = 0.95);

}  // namespace tvx::stats
