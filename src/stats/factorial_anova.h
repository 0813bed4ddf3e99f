#pragma once
// The analysis of variance of one outcome over several factors with every interaction among them
// (2^k - 1 terms): type II sums of squares of the full-factorial least-squares model. Engine code:
// the factors come as level texts, the names label the terms.
#include <cstddef>
#include <string>
#include <vector>

#include "stats/least_squares.h"

namespace tvx::stats {

struct FactorialAnova {
  std::vector<Factor> factors;  // each factor's levels in text order
  // By order (main effects, then the two-way interactions, ...), each order in the factors'
  // order: a, b, c, a:b, a:c, b:c, a:b:c.
  std::vector<Term> terms;
  std::vector<AnovaRow> table;  // one row per term, then "Residual"
  LeastSquaresFit fit;          // of the full model
};

// `factors[i][r]` is the level of factor i in row r; `names[i]` labels factor i. Throws
// StatsInputError when the lists differ in length, and, before building anything, when
// the layout's cells or the terms would need more than kMaxDesignColumns design columns.
FactorialAnova factorial_anova(const std::vector<std::vector<std::string>>& factors,
                               const std::vector<std::string>& names, const std::vector<double>& y);

}  // namespace tvx::stats
