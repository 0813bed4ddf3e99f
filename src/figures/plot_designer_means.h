#pragma once
// Builders of the figures drawn from group statistics rows: the means of one grouping variable,
// of the cells of two factors, and of the levels of several factors. Free functions of the builder
// collection PLotDesigner; each returns the figure document with the kind it drew.
//
// Error bars reach from the centre to each bound of its interval (upper - centre above, centre -
// lower below), so the asymmetric interval of a median is drawn as it is. A centre or bound that
// is not finite (a group of one) is written as a gap.
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure.h"
#include "figures/result_shapes.h"

namespace tvx::PLotDesigner {

// One bar per group with its interval ("Means Bar").
FigurePair mean_bar(std::string_view v1_name, std::string_view v2_name, const std::vector<GroupStat>& group_statistics,
                    int width, int height);
// Markers with intervals ("Means ErrorBar").
FigurePair mean_error_bars(std::string_view v1_name, std::string_view v2_name,
                           const std::vector<GroupStat>& group_statistics, int width, int height);
// A line through the means plus the markers with intervals ("Means Line").
FigurePair mean_line(std::string_view v1_name, std::string_view v2_name, const std::vector<GroupStat>& group_statistics,
                     int width, int height);
// Bars of the cell means grouped by factor A, one series per level of B ("Grouped Mean Bars").
// Levels are sorted by value (2 before 10).
FigurePair group_bar_plot_means(std::string_view v1_name, std::string_view v2_name, std::string_view v3_name,
                                const std::vector<CellStat>& group_statistics, int width, int height);
// One bar per (factor, level) row ("Multi-Group Mean Bars").
FigurePair mean_bar_groups(const std::vector<std::string>& v1_name_array, std::string_view v2_name,
                           const std::vector<CellStat>& group_statistics, int width, int height);
// Lines of the cell means across the levels of A, one per level of B ("Interaction Plot").
// Levels are sorted by their texts ("10" before "2"). v2_name and v3_name are the factors,
// v1_name the outcome.
FigurePair two_way_interaction_plot(std::string_view v2_name, std::string_view v3_name, std::string_view v1_name,
                                    const std::vector<CellStat>& group_statistics, int width, int height);
// The cell means as a heatmap, A across, B down ("Means Heatmap"); a missing cell reads "N/A".
FigurePair two_way_means_heatmap(std::string_view v2_name, std::string_view v3_name, std::string_view v1_name,
                                 const std::vector<CellStat>& group_statistics, int width, int height);

}  // namespace tvx::PLotDesigner
