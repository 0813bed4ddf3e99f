#pragma once
// The outlines of a contour level over a grid of z values, as plotly.js draws them: a point lies
// above the level only where z exceeds it (a value equal to the level is below), z varies linearly
// along the grid lines between values, and a cell whose diagonal corners alone lie above (a
// saddle) joins them when the level is at or below the mean of its four corners and keeps them
// apart otherwise. Points are in grid units: (column, row) of z, fractional between values.
#include <vector>

namespace tvx::render::detail {

struct GridPoint {
  double c = 0, r = 0;
};
using GridLine = std::vector<GridPoint>;

struct LevelLines {
  // Closed lines inside the grid, the region above the level on their left (rows counted
  // upwards), the first point not repeated at the end.
  std::vector<GridLine> loops;
  // Lines from the grid's border to its border, the region above the level on their left.
  std::vector<GridLine> edge_paths;
  // Without edge paths the border lies wholly on one side of the level: above it or not.
  bool border_above = false;
};

// z as rows of equal length, every value finite (see fill_gaps); at least 2 x 2 values.
LevelLines trace_level(const std::vector<std::vector<double>>& z, double level);

// Gaps (non-finite values) filled from their finite neighbours, as plotly.js interpolates over
// a contour's missing values; false when no value is finite.
bool fill_gaps(std::vector<std::vector<double>>& z);

// Drops points that crowd together (runs closer than a fifth of the mean spacing times
// `smoothing`, in grid units) for one in their middle; an open line keeps its end points.
void thin_points(GridLine& line, bool closed, double smoothing);

// The outlines of the region above the level, each closed and counter-clockwise in grid units
// around the region: the loops, and the edge paths joined along the border (counter-clockwise,
// through its corners); the whole border when it lies above the level without edge paths. Each
// joined outline lists its points in order, the pieces of `edge_paths` it holds in `pieces`.
struct Outline {
  std::vector<GridLine> pieces;                     // edge paths, or one loop
  std::vector<std::vector<GridPoint>> border_runs;  // border_runs[i]: the corners after pieces[i]
  bool loop = false;
};
std::vector<Outline> level_outlines(const LevelLines& lines, int rows, int cols);

}  // namespace tvx::render::detail
