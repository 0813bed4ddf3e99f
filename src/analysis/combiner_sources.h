#pragma once
// The figure holders of the three source lists as the combiner's picker sees them, and the
// copies of their figures a rebuild takes on the Tk thread.
#include <memory>
#include <vector>

#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "figures/combined_plot.h"
#include "figures/plot_combiner.h"

namespace tvx {

// The views keep their holder alive; the figure is read when the row asks for it.
pcomb::HolderView holder_view(const StatvarPtr& var);
pcomb::HolderView holder_view(const std::shared_ptr<StatAnalysis>& result);
std::vector<pcomb::HolderView> holder_views(const StatvarList& vars);
std::vector<pcomb::HolderView> holder_views(const std::vector<std::shared_ptr<StatAnalysis>>& results);

// Row key -> a copy of the row's current figure and its kind, for the rows that have a figure.
pcomb::RebuildLookup rebuild_lookup(const std::vector<pcomb::Row>& rows);

}  // namespace tvx
