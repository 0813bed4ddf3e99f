#pragma once
// Figure builders of one continuous variable split by the values of a grouping variable (members
// of the PLotDesigner builder collection, see plot_designer_variable.h).
//
// Every builder takes the group column and its name, then the value column and its name, and the
// pixel size. Rows are matched by row label; a row whose group is missing belongs to no group.
// Builders that cannot draw throw std::invalid_argument with the message the user is shown.
#include <string>
#include <string_view>
#include <vector>

#include "core/column.h"
#include "figures/figure.h"

namespace tvx::PLotDesigner {

// Groups ascending by value, labelled "{group name}: {group}"; a figure without traces when there
// are no groups.
FigurePair multi_boxplot(const Column& group, std::string_view group_name, const Column& values,
                         std::string_view value_name, int width, int height);
// Groups in order of first appearance.
FigurePair multi_violin(const Column& group, std::string_view group_name, const Column& values,
                        std::string_view value_name, int width, int height);
FigurePair multi_hist_plot(const Column& group, std::string_view group_name, const Column& values,
                           std::string_view value_name, int width, int height);
// Density histograms on one bin grid, a Gaussian kernel density curve per group (Scott's
// bandwidth) and a rug of the values on an axis of its own below. Throws without any value.
FigurePair multi_dist_plot(const Column& group, std::string_view group_name, const Column& values,
                           std::string_view value_name, int width, int height);

// These order the groups by their text and throw without any group.
FigurePair mean_box_jitter(const Column& group, std::string_view group_name, const Column& values,
                           std::string_view value_name, int width, int height);
FigurePair mean_violin_jitter(const Column& group, std::string_view group_name, const Column& values,
                              std::string_view value_name, int width, int height);
// One panel per group; jitter seeded 42 on every build.
FigurePair raincloud(const Column& group, std::string_view group_name, const Column& values,
                     std::string_view value_name, int width, int height);
// Jitter seeded 42 on every build.
FigurePair multi_strip(const Column& group, std::string_view group_name, const Column& values,
                       std::string_view value_name, int width, int height);
FigurePair multi_ecdf(const Column& group, std::string_view group_name, const Column& values,
                      std::string_view value_name, int width, int height);

// Repeated measurements in long format: the k-th row of each condition is subject k.
FigurePair spaghetti_plot(const Column& condition, std::string_view condition_name, const Column& values,
                          std::string_view value_name, int width, int height);

// Figures of a grouping variable against several outcomes. Rows are matched by label and a row
// with any missing entry (or a non-numeric outcome) is left out; each throws
// std::invalid_argument below 2 complete rows.
FigurePair manova_radar(const Column& group, std::string_view group_name, const std::vector<Column>& outcomes,
                        const std::vector<std::string>& outcome_names, int width, int height);
FigurePair manova_parallel_coords(const Column& group, std::string_view group_name, const std::vector<Column>& outcomes,
                                  const std::vector<std::string>& outcome_names, int width, int height);
FigurePair manova_splom(const Column& group, std::string_view group_name, const std::vector<Column>& outcomes,
                        const std::vector<std::string>& outcome_names, int width, int height);

}  // namespace tvx::PLotDesigner
