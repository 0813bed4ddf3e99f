#pragma once
// The analysis of covariance of one grouping factor and one numeric covariate: the type II table
// of the main-effects model, the test of equal slopes (the group-by-covariate term of the model
// with their interaction), the adjusted means at the covariate's mean and the Bonferroni
// contrasts between them. The group enters by treatment coding against its first level in text
// order. Engine code: labels are the caller's, no texts.
#include <cstddef>
#include <string>
#include <vector>

#include "stats/least_squares.h"

namespace tvx::stats {

struct AncovaResult {
  std::string group_label;      // the group's term (its design columns are "label[T.level]")
  Factor factor;                // the group's levels in text order (the first the reference)
  Design design;                // Intercept, the group's indicators, the covariate
  LeastSquaresFit fit;          // of the main-effects model
  std::vector<AnovaRow> table;  // type II: group, covariate, "Residual"
  // p of the group-by-covariate term; 1 when the data leave that term no degrees of freedom.
  double interaction_p = 1.0;
  double covariate_mean = 0.0;
  std::vector<double> adjusted_means;  // per level of `factor`, at the covariate's mean
};

// `group_label` and `covariate_label` name the terms of the table and the design's columns.
// Throws StatsInputError when the three lists differ in length.
AncovaResult ancova(const std::vector<std::string>& groups, const std::vector<double>& y,
                    const std::vector<double>& covariate, const std::string& group_label,
                    const std::string& covariate_label);

// The difference of the adjusted means of levels `first` and `second` (first minus second).
struct AncovaContrast {
  std::size_t first = 0, second = 0;
  Contrast c;
  double p = 0.0;                   // Bonferroni-adjusted over all pairs
  double lower = 0.0, upper = 0.0;  // t interval at alpha / pairs, on the whole residual df
};
// Every pair of levels once, in level order.
std::vector<AncovaContrast> ancova_contrasts(const AncovaResult& r, double alpha = 0.05);

}  // namespace tvx::stats
