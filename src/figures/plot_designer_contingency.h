#pragma once
// Builders of the figures drawn from a table of counts of two categorical variables. Like every
// figure builder they are free functions of the builder collection PLotDesigner: stateless, each
// returns the figure document with the kind it drew.
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure.h"
#include "figures/result_shapes.h"

namespace tvx::PLotDesigner {

// Row percentages of each column as stacked bars ("Stack Bar - (%)"). A row whose total is 0 has
// no percentages: its bars are gaps, never zero-height bars with "nan" texts.
FigurePair stack_bar_plot_percent(std::string_view v1_name, std::string_view v2_name,
                                  const ContingencyTable& contingency_table, int width, int height);
// The counts stacked ("Stack Bar"), columns added last first.
FigurePair stack_bar_plot_absolute(std::string_view v1_name, std::string_view v2_name,
                                   const ContingencyTable& contingency_table, int width, int height);
// The counts side by side ("Group Bar").
FigurePair group_bar_plot_absolute(std::string_view v1_name, std::string_view v2_name,
                                   const ContingencyTable& contingency_table, int width, int height);
// Counts as a heatmap with row percentages in the cells ("Contingency Heatmap").
FigurePair contingency_heatmap(std::string_view v1_name, std::string_view v2_name,
                               const ContingencyTable& contingency_table, int width, int height);
// Rectangles on a unit square, widths by row share, heights by column share within the row
// ("Mosaic Plot"). Throws std::invalid_argument "Contingency table is empty." when all counts are 0.
FigurePair mosaic_plot(std::string_view v1_name, std::string_view v2_name, const ContingencyTable& contingency_table,
                       int width, int height);

}  // namespace tvx::PLotDesigner

namespace tvx::PLotDesigner::detail {

// Python's round(x, digits): the nearest double to the correctly rounded decimal.
double round_to(double x, int digits);

// Greedy word wrap to lines of at most `width` characters (words longer than that are cut).
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

// "Categories of \n{name}", the name wrapped to 25 characters per line and escaped.
std::string categories_legend_title(std::string_view name);

// A categorical x axis whose labels stand in the given order: type "category", category order
// "array", and the labels (already escaped) as category array, tick values and tick texts.
FigureJson category_axis(const std::vector<std::string>& labels);

// A category axis restated whole (house title font, no grid, black line of width 2), optionally
// reversed so that the first label is at the top.
FigureJson plain_category_axis(std::string_view title, const std::vector<std::string>& labels, bool reversed);

// A number, or null where it is not finite (a gap for the renderer, never garbage).
FigureJson number_or_null(double v);

}  // namespace tvx::PLotDesigner::detail
