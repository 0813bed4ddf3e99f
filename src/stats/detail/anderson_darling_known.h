#pragma once
// The Anderson-Darling statistic for callers that have the sample's mean and SD already (the
// descriptives compute them once for every statistic that needs them).
#include <span>

#include "stats/anderson_darling.h"

namespace tvx::stats::detail {

// As anderson_darling_sorted, with the mean and SD (divisor n - 1) as mean() and
// standard_deviation() give them.
AndersonDarlingResult anderson_darling_sorted(std::span<const double> sorted, double mean, double sd);

}  // namespace tvx::stats::detail
