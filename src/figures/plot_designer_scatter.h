#pragma once
// Builders of the figures of two continuous variables: scatter with trend line and confidence
// band, marginal histograms, binned density, density contour and the residuals of a straight-line
// fit. Free functions of the builder collection PLotDesigner; each returns the figure document
// with the kind it drew. All of them use the complete pairs only: rows where both columns have a
// value, matched on the row labels.
#include <string_view>
#include <vector>

#include "core/column.h"
#include "figures/figure.h"

namespace tvx::PLotDesigner {

// Points, least-squares line and the 95 % band of the fitted mean ("ScatterPlot + Trendline").
// Throws std::invalid_argument when there is no complete pair. When x does not vary (one pair,
// or all x equal) only the points are drawn; with exactly 2 pairs the band has no degrees of
// freedom and is left out.
FigurePair scatter_plot_with_line(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name,
                                  int width, int height);
// Scatter with the trend and histograms of x above and of y to the right ("Scatter + Marginals").
// Fewer than 3 pairs: "Not enough data for marginal scatter plot (N < 3).".
FigurePair scatter_marginal(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name,
                            int width, int height);
// A 30 x 30 two-dimensional histogram with the trend ("Hexbin Density").
// Fewer than 5 pairs: "Not enough data for density heatmap (N < 5).".
FigurePair scatter_hexbin(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name, int width,
                          int height);
// Filled density contours of the binned pairs, the points and the trend ("2D KDE Contour").
// Fewer than 5 pairs: "Not enough data for KDE contour (N < 5).".
FigurePair scatter_kde_contour(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name,
                               int width, int height);
// Residuals of the least-squares line against the fitted values, a zero line and a LOWESS curve
// (fraction 0.6) through them ("Residual Plot"). Fewer than 4 pairs:
// "Not enough data for residual plot (N < 4).". If the smoother fails the curve is left out.
FigurePair scatter_residual(const Column& x, std::string_view x_name, const Column& y, std::string_view y_name,
                            int width, int height);

}  // namespace tvx::PLotDesigner

namespace tvx::PLotDesigner::detail {

struct Pairs {
  std::vector<double> x, y;
};
// The complete pairs of two numeric columns, matched on row labels (positions when both columns
// have the same labels). Throws std::invalid_argument for a column that is not numeric.
Pairs complete_pairs(const Column& x, const Column& y);

struct LineFit {
  double intercept = 0, slope = 0;
  double residual_sd = 0;  // NaN with fewer than 3 points
  double x_mean = 0, sxx = 0;
  std::size_t n = 0;
};
// Least squares of y on x with an intercept; slope NaN when x does not vary.
LineFit fit_line(const std::vector<double>& x, const std::vector<double>& y);

// n evenly spaced values from lo to hi, both included.
std::vector<double> linspace(double lo, double hi, std::size_t n);

}  // namespace tvx::PLotDesigner::detail
