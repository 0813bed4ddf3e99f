/*
 * Flattens group statistics into rows of JSON cells whose meaning depends on their position alone.
 */
#include "figures/editor_sources.h"

#include <cmath>

#include "core/value.h"

namespace tvx::ped {
namespace {

// JSON has no NaN or infinity, so such a statistic becomes null and the columns after it keep
// their places.
FigureJson number(double x) { return std::isfinite(x) ? FigureJson(x) : FigureJson(nullptr); }

}  // namespace

std::vector<std::vector<FigureJson>> group_statistics_rows(const std::vector<GroupStat>& rows) {
  std::vector<std::vector<FigureJson>> out;
  for (const GroupStat& g : rows)
    out.push_back({g.group, g.n, number(g.mean), number(g.sd), number(g.se), number(g.lower), number(g.upper)});
  return out;
}

// The two keys are turned into text first, which shifts each statistic one column right of its
// one-factor place.
std::vector<std::vector<FigureJson>> group_statistics_rows(const std::vector<CellStat>& rows) {
  std::vector<std::vector<FigureJson>> out;
  for (const CellStat& c : rows)
    out.push_back({value_to_text(c.first), value_to_text(c.second), c.n, number(c.mean), number(c.sd), number(c.se),
                   number(c.lower), number(c.upper)});
  return out;
}

}  // namespace tvx::ped
