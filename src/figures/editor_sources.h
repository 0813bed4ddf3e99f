#pragma once
// The plot editor's view of a combined figure as its figure holder: no group statistics, so error
// bars are never recomputed.
#include "figures/combined_plot.h"
#include "figures/figure_model.h"
#include "figures/result_shapes.h"

namespace tvx::ped {

class CombinedPlotSource : public FigureSource {
 public:
  explicit CombinedPlotSource(const pcomb::CombinedPlot& plot) : plot_(plot) {}
  const FigureJson* figure() const override { return plot_.figure().get(); }
  std::string kind() const override { return plot_.fig_type(); }

 private:
  const pcomb::CombinedPlot& plot_;
};

// Group statistics rows as the model reads them: one-factor rows of seven values (group, n, mean,
// sd, se, lower, upper), two-factor rows of eight (both keys first).
std::vector<std::vector<FigureJson>> group_statistics_rows(const std::vector<GroupStat>& rows);
std::vector<std::vector<FigureJson>> group_statistics_rows(const std::vector<CellStat>& rows);

}  // namespace tvx::ped
