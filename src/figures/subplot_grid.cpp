/*
 * Works out the rectangles of a grid of plotting areas, writes the matching axes, polar areas and
 * titles into the figure's layout, and later directs traces and axis updates to them. The
 * constructor does the layout work once and keeps each cell's rectangle and axis numbers. The
 * later calls look a cell up by its row and column, counted from 1, and derive layout keys and
 * trace references from those numbers. The figure is held by reference, so it must outlive the
 * grid.
 */
#include "figures/subplot_grid.h"

#include <numeric>
#include <stdexcept>

namespace tvx {

namespace {

// Splits [0, 1] into n parts with n - 1 gaps, part sizes proportional to `weights`.
std::vector<std::pair<double, double>> spans(int n, double gap, std::vector<double> weights) {
  if (weights.empty()) weights.assign(static_cast<std::size_t>(n), 1.0);
  if (weights.size() != static_cast<std::size_t>(n))
    throw std::invalid_argument("SubplotGrid: one width or height per column or row expected");
  const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
  // The gaps come off first and the parts share what is left: two equal parts with a gap of 0.1
  // share 0.9, giving [0, 0.45] and [0.55, 1].
  const double usable = 1.0 - gap * (n - 1);
  std::vector<std::pair<double, double>> out;
  double pos = 0;
  for (double w : weights) {
    // Dividing by the total makes only the ratios count: weights 1 and 3 split the usable length
    // into a quarter and three quarters, just as 10 and 30 would.
    const double len = usable * w / total;
    out.emplace_back(pos, pos + len);
    pos += len + gap;
  }
  return out;
}

// Number 1 is left out, as plotly expects: "x", then "x2", "x3". A 0 gives the bare letter as
// well, so callers must rule out "none" first.
std::string ref_name(const char* letter, int n) {
  return n <= 1 ? std::string(letter) : std::string(letter) + std::to_string(n);
}

}  // namespace

// The layout key has its number after "axis" ("xaxis2"), while traces, anchors and matches use the
// short form of ref_name ("x2"). Both must be built from the same number to mean the same axis.
std::string SubplotGrid::axis_name(const char* letter, int n) {
  return std::string(letter) + "axis" + (n <= 1 ? std::string() : std::to_string(n));
}

// The length checks, those inside spans() included, come before the first write to the layout, so
// a grid refused by them leaves the figure as it was.
SubplotGrid::SubplotGrid(Figure& fig, SubplotOptions options) : fig_(fig), opt_(std::move(options)) {
  const int rows = opt_.rows, cols = opt_.cols;
  if (rows < 1 || cols < 1) throw std::invalid_argument("SubplotGrid: a grid needs at least one cell");
  const auto n = static_cast<std::size_t>(rows * cols);
  if (!opt_.specs.empty() && opt_.specs.size() != n)
    throw std::invalid_argument("SubplotGrid: one spec per cell expected");
  if (!opt_.secondary_y.empty() && opt_.secondary_y.size() != n)
    throw std::invalid_argument("SubplotGrid: one secondary-y flag per cell expected");
  // A gap is a fraction of the whole paper width, not of a cell: two columns get 0.1 by default,
  // four get 0.05. With one column the value has no effect, as there is no gap.
  const double hgap = opt_.horizontal_spacing.value_or(0.2 / cols);
  const double vgap = opt_.vertical_spacing.value_or(0.3 / rows);
  const auto xs = spans(cols, hgap, opt_.column_widths);
  // Row 1 is at the top: lay the rows out from the top down.
  auto ys = spans(rows, vgap, opt_.row_heights);
  // Paper coordinates grow upwards, so each span is mirrored. Two equal rows with the default gap
  // of 0.15 start as [0, 0.425] and [0.575, 1]; the first becomes [0.575, 1], the top. The ends
  // are swapped to keep the smaller one first.
  for (auto& [a, b] : ys) {
    const double top = 1.0 - a, bottom = 1.0 - b;
    a = bottom;
    b = top;
  }

  cells_.resize(n);
  // Main pairs and secondary y axes draw on one counter. If the first of two XY cells has a
  // secondary axis, the numbers run x/y, y2, then x3/y3, and there is no x2. Polar areas are
  // counted apart.
  int next_axis = 1, next_polar = 1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r * cols + c);
      Cell& cell = cells_[i];
      cell.kind = opt_.specs.empty() ? CellKind::XY : opt_.specs[i];
      cell.x0 = xs[static_cast<std::size_t>(c)].first;
      cell.x1 = xs[static_cast<std::size_t>(c)].second;
      cell.y0 = ys[static_cast<std::size_t>(r)].first;
      cell.y1 = ys[static_cast<std::size_t>(r)].second;
      auto& layout = fig_.layout();
      // Domain and Empty cells pass through without a layout entry. A Domain cell's rectangle is
      // written into its traces by add_trace instead.
      if (cell.kind == CellKind::XY) {
        cell.axis = next_axis++;
        layout[axis_name("x", cell.axis)] = {{"domain", {cell.x0, cell.x1}}, {"anchor", ref_name("y", cell.axis)}};
        layout[axis_name("y", cell.axis)] = {{"domain", {cell.y0, cell.y1}}, {"anchor", ref_name("x", cell.axis)}};
        if (!opt_.secondary_y.empty() && opt_.secondary_y[i]) {
          cell.secondary_axis = next_axis++;
          layout[axis_name("y", cell.secondary_axis)] = {
              {"anchor", ref_name("x", cell.axis)}, {"overlaying", ref_name("y", cell.axis)}, {"side", "right"}};
        }
      } else if (cell.kind == CellKind::Polar) {
        cell.polar = next_polar++;
        layout[ref_name("polar", cell.polar)] = {{"domain", {{"x", {cell.x0, cell.x1}}, {"y", {cell.y0, cell.y1}}}}};
      }
    }
  }

  // Shared axes: every x axis of a column matches the bottom one; every y axis of a row the first.
  auto& layout = fig_.layout();
  // Sharing needs a second pass, because the bottom row's axis numbers are given out last.
  if (opt_.shared_xaxes) {
    for (int c = 0; c < cols; ++c) {
      const Cell& bottom = cells_[static_cast<std::size_t>((rows - 1) * cols + c)];
      // A column whose bottom cell has no axes stays unshared, even when several XY cells stand
      // above it.
      if (bottom.kind != CellKind::XY) continue;
      for (int r = 0; r < rows - 1; ++r) {
        const Cell& cl = cells_[static_cast<std::size_t>(r * cols + c)];
        if (cl.kind != CellKind::XY) continue;
        layout[axis_name("x", cl.axis)]["matches"] = ref_name("x", bottom.axis);
        layout[axis_name("x", cl.axis)]["showticklabels"] = false;
      }
    }
  }
  if (opt_.shared_yaxes) {
    for (int r = 0; r < rows; ++r) {
      const Cell& first = cells_[static_cast<std::size_t>(r * cols)];
      if (first.kind != CellKind::XY) continue;
      for (int c = 1; c < cols; ++c) {
        const Cell& cl = cells_[static_cast<std::size_t>(r * cols + c)];
        if (cl.kind != CellKind::XY) continue;
        // Only the main y axis is tied to the first column; a secondary y axis keeps its own range
        // and labels.
        layout[axis_name("y", cl.axis)]["matches"] = ref_name("y", first.axis);
        layout[axis_name("y", cl.axis)]["showticklabels"] = false;
      }
    }
  }

  // Titles go by cell index, Empty cells included, so an unused cell in the middle needs an empty
  // text to keep the later titles in place. Surplus titles are ignored.
  for (std::size_t i = 0; i < opt_.subplot_titles.size() && i < n; ++i) {
    if (opt_.subplot_titles[i].empty()) continue;
    const Cell& cl = cells_[i];
    // The text is centred on the cell and stands on its upper edge, so it takes room from the gap
    // above, or from the figure's margin for the top row.
    fig_.add_annotation({{"text", opt_.subplot_titles[i]},
                         {"xref", "paper"},
                         {"yref", "paper"},
                         {"x", (cl.x0 + cl.x1) / 2},
                         {"y", cl.y1},
                         {"xanchor", "center"},
                         {"yanchor", "bottom"},
                         {"showarrow", false},
                         {"font", {{"size", 16}}}});
  }
}

// Counting from 1 turns into the index from 0 here alone: with three columns, row 2, column 1 is
// index 3. The other lookups by row and column rely on its range check.
const SubplotGrid::Cell& SubplotGrid::cell(int row, int col) const {
  if (row < 1 || row > opt_.rows || col < 1 || col > opt_.cols)
    throw std::out_of_range("SubplotGrid: no cell at row " + std::to_string(row) + ", column " + std::to_string(col));
  return cells_[static_cast<std::size_t>((row - 1) * opt_.cols + (col - 1))];
}

void SubplotGrid::add_trace(FigureJson trace, int row, int col, bool secondary_y) {
  const Cell& cl = cell(row, col);
  switch (cl.kind) {
    case CellKind::XY:
      // This must come before the reference is built: a missing secondary axis is 0, which
      // ref_name would turn into plain "y", the axis of another cell or none at all.
      if (secondary_y && !cl.secondary_axis)
        throw std::invalid_argument("SubplotGrid: the cell has no secondary y axis");
      trace["xaxis"] = ref_name("x", cl.axis);
      trace["yaxis"] = ref_name("y", secondary_y ? cl.secondary_axis : cl.axis);
      break;
    case CellKind::Domain: trace["domain"] = {{"x", {cl.x0, cl.x1}}, {"y", {cl.y0, cl.y1}}}; break;
    case CellKind::Polar: trace["subplot"] = ref_name("polar", cl.polar); break;
    case CellKind::Empty: throw std::invalid_argument("SubplotGrid: the cell is empty");
  }
  fig_.add_trace(std::move(trace));
}

std::string SubplotGrid::xaxis_key(int row, int col) const {
  const Cell& cl = cell(row, col);
  if (cl.kind != CellKind::XY) throw std::invalid_argument("SubplotGrid: the cell has no axes");
  return axis_name("x", cl.axis);
}

std::string SubplotGrid::yaxis_key(int row, int col, bool secondary_y) const {
  const Cell& cl = cell(row, col);
  if (cl.kind != CellKind::XY) throw std::invalid_argument("SubplotGrid: the cell has no axes");
  if (secondary_y && !cl.secondary_axis) throw std::invalid_argument("SubplotGrid: the cell has no secondary y axis");
  return axis_name("y", secondary_y ? cl.secondary_axis : cl.axis);
}

void SubplotGrid::update_xaxis(int row, int col, const FigureJson& update) {
  // xaxis_key throws for a cell without axes before the layout is indexed, so a wrong cell does
  // not leave a stray entry behind.
  deep_merge(fig_.layout()[xaxis_key(row, col)], update);
}

void SubplotGrid::update_yaxis(int row, int col, const FigureJson& update, bool secondary_y) {
  deep_merge(fig_.layout()[yaxis_key(row, col, secondary_y)], update);
}

std::pair<double, double> SubplotGrid::x_domain(int row, int col) const {
  const Cell& cl = cell(row, col);
  return {cl.x0, cl.x1};
}

std::pair<double, double> SubplotGrid::y_domain(int row, int col) const {
  const Cell& cl = cell(row, col);
  return {cl.y0, cl.y1};
}

}  // namespace tvx
