#pragma once
// Tukey's honestly significant differences of a one-way layout (Tukey-Kramer for unequal group
// sizes): every pair of groups compared on the pooled within-group variance, p from the
// studentized range of k means on the within-group degrees of freedom, with simultaneous
// intervals of the mean differences. R's TukeyHSD(aov(y ~ g)) gives the same numbers.
#include <cstddef>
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

// Throws std::invalid_argument with fewer than two groups, an empty group, or no within-group
// degrees of freedom. Groups hold no NaN.
TukeyHsd tukey_hsd(const Samples& groups, double family_level = 0.95);

}  // namespace tvx::stats
