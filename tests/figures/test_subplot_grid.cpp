/*
 * Checks the domains and axis names a subplot grid computes, and what it writes into the figure it
 * is given. Building the grid already puts the axes into fig.layout(), and add_trace then appends
 * to fig.data() a trace bound to its cell. Rows and columns count from 1 with row 1 at the top,
 * while y domains grow upwards from 0.
 */
#include <gtest/gtest.h>

#include "figures/subplot_grid.h"

using namespace tvx;

// Domains as plotly's subplot helper computes them: make_subplots(rows=2, cols=2) gives x domains
// [0, 0.45] and [0.55, 1], y domains [0.575, 1] (top) and [0, 0.425] (bottom).
TEST(SubplotGrid, TwoByTwoDomainsAndNumbering) {
  Figure fig;
  SubplotGrid grid(fig, {.rows = 2, .cols = 2, .subplot_titles = {"A", "", "C"}});
  EXPECT_NEAR(grid.x_domain(1, 2).first, 0.55, 1e-12);
  EXPECT_NEAR(grid.x_domain(1, 1).second, 0.45, 1e-12);
  EXPECT_NEAR(grid.y_domain(1, 1).first, 0.575, 1e-12);
  EXPECT_NEAR(grid.y_domain(2, 1).second, 0.425, 1e-12);
  EXPECT_EQ(grid.xaxis_key(1, 1), "xaxis");
  // Cells number row by row, so (2,1) comes after (1,1) and (1,2); the first axis carries no
  // number.
  EXPECT_EQ(grid.xaxis_key(2, 1), "xaxis3");
  EXPECT_EQ(fig.layout()["yaxis4"]["anchor"], "x4");
  grid.add_trace({{"type", "scatter"}}, 2, 2);
  EXPECT_EQ(fig.data()[0]["xaxis"], "x4");
  EXPECT_EQ(fig.data()[0]["yaxis"], "y4");
  const auto& anns = fig.layout()["annotations"];
  ASSERT_EQ(anns.size(), 2u);  // the empty title is skipped
  EXPECT_EQ(anns[1]["text"], "C");
  // C belongs to cell (2,1): its title stands on the top edge of the bottom row's domain and
  // extends up into the gap.
  EXPECT_NEAR(anns[1]["y"].get<double>(), 0.425, 1e-12);
  EXPECT_EQ(anns[1]["yanchor"], "bottom");
}

TEST(SubplotGrid, MixedCellsSecondaryAndSharedAxes) {
  Figure fig;
  SubplotGrid grid(fig, {.rows = 2,
                         .cols = 2,
                         .specs = {CellKind::XY, CellKind::Domain, CellKind::XY, CellKind::Polar},
                         .secondary_y = {true, false, false, false},
                         .shared_xaxes = true});
  // Reading order: cell (1,1) takes pair 1 and secondary y 2; cell (2,1) takes pair 3.
  EXPECT_EQ(grid.yaxis_key(1, 1, true), "yaxis2");
  EXPECT_EQ(fig.layout()["yaxis2"]["overlaying"], "y");
  EXPECT_EQ(grid.xaxis_key(2, 1), "xaxis3");
  // With shared x axes the upper cell follows the bottom one of its column and hides its own tick
  // labels.
  EXPECT_EQ(fig.layout()["xaxis"]["matches"], "x3");
  EXPECT_EQ(fig.layout()["xaxis"]["showticklabels"], false);
  grid.add_trace({{"type", "pie"}}, 1, 2);
  grid.add_trace({{"type", "scatterpolar"}}, 2, 2);
  grid.add_trace({{"type", "scatter"}}, 1, 1, true);
  EXPECT_TRUE(fig.data()[0].contains("domain"));
  EXPECT_EQ(fig.data()[1]["subplot"], "polar");
  EXPECT_EQ(fig.data()[2]["yaxis"], "y2");
  // Cell (2,1) was not given a secondary y axis.
  EXPECT_THROW(grid.add_trace({{"type", "scatter"}}, 2, 1, true), std::invalid_argument);
  // A Domain cell has no x axis to name.
  EXPECT_THROW(grid.xaxis_key(1, 2), std::invalid_argument);
  EXPECT_THROW(grid.add_trace({}, 3, 1), std::out_of_range);
}

TEST(SubplotGrid, RelativeWidthsAndBadShapes) {
  Figure fig;
  SubplotGrid grid(fig, {.rows = 2,
                         .cols = 2,
                         .column_widths = {0.8, 0.2},
                         .row_heights = {0.2, 0.8},
                         .horizontal_spacing = 0.0,
                         .vertical_spacing = 0.0});
  EXPECT_NEAR(grid.x_domain(1, 1).second, 0.8, 1e-12);
  // Heights are listed from the top, so the first row's 0.2 spans 0.8 to 1.
  EXPECT_NEAR(grid.y_domain(1, 1).first, 0.8, 1e-12);
  Figure other;
  EXPECT_THROW(SubplotGrid(other, {.rows = 0}), std::invalid_argument);
  // One spec for two cells is refused.
  EXPECT_THROW(SubplotGrid(other, {.rows = 1, .cols = 2, .specs = {CellKind::XY}}), std::invalid_argument);
}
