#pragma once
// A grid of plotting areas in one figure, laid out as plotly's subplot helper does: equal cells
// with gaps, axis pairs numbered in reading order for "xy" cells, "polar", "polar2", ... for polar
// cells, traces of "domain" cells placed by their domain, titles as paper annotations.
#include <optional>
#include <string>
#include <vector>

#include "figures/figure.h"

namespace tvx {

enum class CellKind { XY, Domain, Polar, Empty };

struct SubplotOptions {
  int rows = 1;
  int cols = 1;
  std::vector<CellKind> specs{};               // rows * cols in reading order; empty = all XY
  std::vector<bool> secondary_y{};             // per cell; empty = none
  std::vector<double> column_widths{};         // relative; empty = equal
  std::vector<double> row_heights{};           // relative, top row first; empty = equal
  std::optional<double> horizontal_spacing{};  // default 0.2 / cols
  std::optional<double> vertical_spacing{};    // default 0.3 / rows
  bool shared_xaxes = false;                   // per column: match the bottom axis, inner tick labels hidden
  bool shared_yaxes = false;                   // per row: match the first column's axis
  std::vector<std::string> subplot_titles{};   // reading order; shorter lists leave cells untitled
};

class SubplotGrid {
 public:
  // Writes the axes, domains and titles into `fig`'s layout. Throws std::invalid_argument for a
  // grid without cells or specs of the wrong length.
  SubplotGrid(Figure& fig, SubplotOptions options);

  // Places a trace in cell (row, col), both counted from 1, row 1 at the top.
  void add_trace(FigureJson trace, int row, int col, bool secondary_y = false);

  // The layout keys of a cell's axes ("xaxis3", "yaxis3") and the trace references ("x3", "y3").
  std::string xaxis_key(int row, int col) const;
  std::string yaxis_key(int row, int col, bool secondary_y = false) const;
  // Merges `update` into the cell's x or y axis.
  void update_xaxis(int row, int col, const FigureJson& update);
  void update_yaxis(int row, int col, const FigureJson& update, bool secondary_y = false);

  // The cell's domain in paper coordinates.
  std::pair<double, double> x_domain(int row, int col) const;
  std::pair<double, double> y_domain(int row, int col) const;

 private:
  struct Cell {
    CellKind kind = CellKind::XY;
    int axis = 0;            // number of the x/y pair (1 = "xaxis"/"yaxis")
    int secondary_axis = 0;  // number of the secondary y axis, 0 = none
    int polar = 0;
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  };
  const Cell& cell(int row, int col) const;
  static std::string axis_name(const char* letter, int n);

  Figure& fig_;
  SubplotOptions opt_;
  std::vector<Cell> cells_;
};

}  // namespace tvx
