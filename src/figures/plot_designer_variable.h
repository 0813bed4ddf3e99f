#pragma once
// Figure builders of one variable: distributions of a continuous variable and counts of a
// categorical or label variable.
//
// PLotDesigner is the collection of the program's figure builders. Each builder is a stateless
// function: it takes the data, the names shown on the figure and the pixel size, and returns a new
// document with the kind it drew (a PlotTypes value; the placeholder for too little data is a
// "Histogram"). Builders of other figure families add their functions to the same namespace in
// their own headers.
#include <string_view>

#include "core/column.h"
#include "figures/figure.h"

namespace tvx::PLotDesigner {

// Histogram with the IQR outliers stacked on the same bin grid, or left out with a note when they
// lie so far out that the normal values would shrink to a sliver. Kind "Histogram".
FigurePair desc_histogram(const Column& data, std::string_view name, int width, int height);
// Frequency polygon of the normal values and of the outliers over one bin grid. Kind "Area Plot".
FigurePair desc_area_plot(const Column& data, std::string_view name, int width, int height);
FigurePair desc_boxplot(const Column& data, std::string_view name, int width, int height);
// Placeholder below 2 values.
FigurePair desc_violin(const Column& data, std::string_view name, int width, int height);
// Placeholder below 2 values.
FigurePair desc_ecdf(const Column& data, std::string_view name, int width, int height);
// Placeholder without values. The jitter is seeded 42 on every build.
FigurePair desc_strip(const Column& data, std::string_view name, int width, int height);

FigurePair category_bar_plot(const Column& data, std::string_view name, int width, int height);
FigurePair category_pie_plot(const Column& data, std::string_view name, int width, int height);
// Placeholder without values.
FigurePair category_treemap_plot(const Column& data, std::string_view name, int width, int height);
// Placeholder without values.
FigurePair category_lollipop_plot(const Column& data, std::string_view name, int width, int height);
// The top_n most frequent values and a bar of all others; more than 100 distinct values give a
// text figure instead of bars.
FigurePair label_bar_plot(const Column& data, std::string_view name, int width, int height, int top_n = 10);

}  // namespace tvx::PLotDesigner
