#pragma once
// The normality verdict of a continuous variable: a vote of four criteria.
#include <span>
#include <vector>

#include "stats/anderson_darling.h"
#include "stats/shapiro_wilk.h"

namespace tvx::stats {

struct NormalityVote {
  ShapiroWilkResult shapiro;
  AndersonDarlingResult anderson;
  double skewness = 0.0;      // g1
  double kurtosis = 0.0;      // g2, excess
  bool shapiro_yes = false;   // p > 0.05; a test that cannot run votes no
  bool anderson_yes = false;  // A^2 < critical value at 5 %; a failure votes no
  bool skewness_yes = false;  // -1.5 < g1 < 1.5; NaN votes no
  bool kurtosis_yes = false;  // -1.5 < g2 < 1.5; NaN votes no
  int yes_votes = 0;
  bool normal = false;  // at least 3 of the 4
};

// The vote from the four criteria already computed (a pure function of them).
NormalityVote decide_normality(const ShapiroWilkResult& shapiro, const AndersonDarlingResult& anderson, double skewness,
                               double kurtosis);

// Runs the four criteria on values sorted ascending (no NaN).
NormalityVote normality_vote_sorted(std::span<const double> sorted);
// Any order; NaN values are dropped.
NormalityVote normality_vote(std::vector<double> values);
// True when the vote says normal.
bool is_normally_distributed(std::vector<double> values);

}  // namespace tvx::stats
