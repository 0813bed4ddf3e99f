/*
 * Checks the contingency table figures on tables small enough to work out by hand: percent and
 * count bars, the heatmap and the mosaic, plus the step that turns a Table into counts and the
 * named colour scales. Builders take labels and counts and return a figure with its kind, and the
 * tests read that figure's data and layout as JSON. Tables with a zero row or a zero total, and
 * labels with markup characters, get tests of their own. The last test runs these builders
 * together with the means and scatter ones and can write the results to disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/table.h"
#include "figures/color_scales.h"
#include "figures/house_style.h"
#include "figures/plot_designer_contingency.h"
#include "figures/plot_designer_means.h"
#include "figures/plot_designer_scatter.h"

using namespace tvx;
namespace PD = tvx::PLotDesigner;

namespace {

// Both rows sum to 40 of 80, so the row percentages are 25 and 75, then 50 and 50, and each row
// takes half the width of the mosaic.
ContingencyTable table_2x2() { return {{"r1", "r2"}, {"c1", "c2"}, {{10, 30}, {20, 20}}}; }

// True when no number anywhere in the document is NaN or infinite.
bool all_finite(const FigureJson& j) {
  // The check walks the values and not the dumped text, because the JSON library writes NaN as
  // null and the text would hide it. Integers, texts and nulls fall through to true.
  if (j.is_number_float()) return std::isfinite(j.get<double>());
  if (j.is_structured())
    for (const auto& v : j)
      if (!all_finite(v)) return false;
  return true;
}

}  // namespace

TEST(ContingencyFigures, PercentBarsAreRowPercentagesStacked) {
  const FigurePair p = PD::stack_bar_plot_percent("Smoker", "Sex", table_2x2(), 640, 400);
  EXPECT_EQ(p.kind, "Stack Bar - (%)");
  const auto& data = p.figure["data"];
  // There is one trace per column of the table, and its y holds one value per row: c1 is 10 / 40
  // and 20 / 40.
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]["type"], "bar");
  EXPECT_EQ(data[0]["name"], "c1");
  EXPECT_EQ(data[0]["y"], (FigureJson{25.0, 50.0}));
  EXPECT_EQ(data[1]["y"], (FigureJson{75.0, 50.0}));
  EXPECT_EQ(data[0]["text"], (FigureJson{25.0, 50.0}));
  EXPECT_EQ(data[0]["x"], (FigureJson{"r1", "r2"}));
  EXPECT_EQ(data[0]["marker"]["color"], series_color(0));
  EXPECT_EQ(data[1]["marker"]["color"], series_color(1));
  EXPECT_EQ(data[0]["textposition"], "auto");
  const auto& layout = p.figure["layout"];
  EXPECT_EQ(layout["barmode"], "stack");
  EXPECT_EQ(layout["title"]["text"], "Stacked Bar Plot");
  EXPECT_EQ(layout["xaxis"]["title"]["text"], "Categories of Smoker");
  EXPECT_EQ(layout["xaxis"]["type"], "category");
  // Listing the categories explicitly keeps the bars in the table's order.
  EXPECT_EQ(layout["xaxis"]["categoryorder"], "array");
  EXPECT_EQ(layout["xaxis"]["ticktext"], (FigureJson{"r1", "r2"}));
  EXPECT_EQ(layout["yaxis"]["title"]["text"], "Percent");
  EXPECT_EQ(layout["legend"]["title"]["text"], "Categories of \nSex");
  EXPECT_EQ(layout["width"], 640);
  EXPECT_EQ(layout["margin"]["b"], 80);
  EXPECT_EQ(layout["xaxis"]["linewidth"], 2);
}

TEST(ContingencyFigures, PercentTextsAreRoundedToTwoDecimals) {
  const ContingencyTable t{{"a"}, {"x", "y"}, {{1, 2}}};
  const FigurePair p = PD::stack_bar_plot_percent("A", "B", t, 300, 200);
  // Only the printed label is rounded. The bar itself keeps the full 33.333..., so a stack still
  // adds up to 100.
  EXPECT_EQ(p.figure["data"][0]["text"][0], 33.33);
  EXPECT_EQ(p.figure["data"][1]["text"][0], 66.67);
  EXPECT_NEAR(p.figure["data"][0]["y"][0].get<double>(), 100.0 / 3.0, 1e-12);
}

TEST(ContingencyFigures, EmptyRowGivesGapsNotNanBars) {
  // A square agreement table where one rater never used category "c": its row sums to zero.
  const ContingencyTable t{{"a", "c"}, {"a", "c"}, {{5, 1}, {0, 0}}};
  const FigurePair p = PD::stack_bar_plot_percent("R1", "R2", t, 300, 200);
  EXPECT_TRUE(all_finite(p.figure));
  for (const auto& trace : p.figure["data"]) {
    // The zero row has no percentage to show, so its bar is null with an empty label, while the
    // row beside it is drawn as usual.
    EXPECT_TRUE(trace["y"][1].is_null()) << trace.dump();
    EXPECT_EQ(trace["text"][1], "");
    EXPECT_TRUE(trace["y"][0].is_number());
  }
  // The filled row still gets its share: 5 / 6 is printed as 83.33.
  EXPECT_NE(p.figure.dump().find("83.33"), std::string::npos);
  // The heatmap counts a zero total as one: 0 % texts, no NaN.
  const FigurePair h = PD::contingency_heatmap("R1", "R2", t, 300, 200);
  EXPECT_EQ(h.figure["data"][0]["text"][1][0], "0<br>(0.0%)");
  EXPECT_TRUE(all_finite(h.figure));
}

TEST(ContingencyFigures, CountBarsAddColumnsLastFirstKeepingTheirColours) {
  // Three columns make the reversed order visible, since the middle one stays in place while the
  // outer two change ends.
  const ContingencyTable t{{"r1", "r2"}, {"c1", "c2", "c3"}, {{1, 2, 3}, {4, 5, 6}}};
  const struct {
    FigurePair p;
    const char* kind;
    const char* mode;
    const char* title;
  } cases[] = {{PD::stack_bar_plot_absolute("A", "B", t, 400, 300), "Stack Bar", "stack", "Stacked Bar Plot"},
               {PD::group_bar_plot_absolute("A", "B", t, 400, 300), "Group Bar", "group", "Group Bar Plot"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.p.kind, c.kind);
    const auto& data = c.p.figure["data"];
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0]["name"], "c3");
    // The colour follows the column's place in the table and not the trace's place in the figure.
    // c3 is added first but keeps colour 2, so a column looks the same here as in the percent
    // bars.
    EXPECT_EQ(data[0]["marker"]["color"], series_color(2));
    EXPECT_EQ(data[2]["name"], "c1");
    EXPECT_EQ(data[2]["marker"]["color"], series_color(0));
    EXPECT_EQ(data[0]["y"], (FigureJson{3.0, 6.0}));
    EXPECT_EQ(data[0]["text"], (FigureJson{3.0, 6.0}));
    EXPECT_EQ(c.p.figure["layout"]["barmode"], c.mode);
    EXPECT_EQ(c.p.figure["layout"]["title"]["text"], c.title);
    EXPECT_EQ(c.p.figure["layout"]["yaxis"]["title"]["text"], "Count");
  }
}

TEST(ContingencyFigures, LongLegendNamesWrapAtTwentyFiveCharacters) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz1234";  // 30 characters, one word
  const FigurePair p = PD::stack_bar_plot_percent("A", name, table_2x2(), 300, 200);
  // A word longer than the limit is cut after 25 characters, here after y, and the rest goes to
  // the next line.
  EXPECT_EQ(p.figure["layout"]["legend"]["title"]["text"], "Categories of \nabcdefghijklmnopqrstuvwxy\nz1234");
  // Text breaks at spaces, and a line may be exactly full: "blood pressure at rest in" has 25
  // characters.
  EXPECT_EQ(PD::detail::wrap_words("blood pressure at rest in the morning", 25),
            (std::vector<std::string>{"blood pressure at rest in", "the morning"}));
}

TEST(ContingencyFigures, HeatmapShowsCountsWithRowPercentages) {
  const FigurePair p = PD::contingency_heatmap("Smoker", "Sex", table_2x2(), 500, 400);
  EXPECT_EQ(p.kind, "Contingency Heatmap");
  const auto& tr = p.figure["data"][0];
  EXPECT_EQ(tr["type"], "heatmap");
  EXPECT_EQ(tr["text"], FigureJson::array({FigureJson::array({"10<br>(25.0%)", "30<br>(75.0%)"}),
                                           FigureJson::array({"20<br>(50.0%)", "20<br>(50.0%)"})}));
  // The cell colour comes from the raw count, while the percentage appears only in the text: 10 of
  // 40 in the first row is 25.0%.
  EXPECT_EQ(tr["z"], (FigureJson{{10.0, 30.0}, {20.0, 20.0}}));
  EXPECT_EQ(tr["x"], (FigureJson{"c1", "c2"}));
  EXPECT_EQ(tr["y"], (FigureJson{"r1", "r2"}));
  EXPECT_EQ(tr["texttemplate"], "%{text}");
  EXPECT_EQ(tr["colorscale"], color_scale("Blues"));
  EXPECT_EQ(tr["colorscale"][0][1], "#f7fbff");
  // The empty extra tag stops Plotly from adding its side box with the trace name to the hover
  // label.
  EXPECT_EQ(tr["hovertemplate"], "<b>Smoker</b>: %{y}<br><b>Sex</b>: %{x}<br>Count: %{z}<extra></extra>");
  const auto& layout = p.figure["layout"];
  EXPECT_EQ(layout["title"]["text"], "Contingency Heatmap: Smoker × Sex");
  EXPECT_EQ(layout["xaxis"]["title"]["text"], "Sex");
  EXPECT_EQ(layout["yaxis"]["title"]["text"], "Smoker");
  // Plotly puts the first heatmap row at the bottom, so the axis is reversed to show r1 on top as
  // in the table.
  EXPECT_EQ(layout["yaxis"]["autorange"], "reversed");
  EXPECT_EQ(layout["xaxis"]["type"], "category");
  EXPECT_EQ(layout["xaxis"]["showgrid"], false);
  EXPECT_EQ(layout["yaxis"]["showgrid"], false);
  EXPECT_EQ(layout["paper_bgcolor"], "white");
}

TEST(ContingencyFigures, MosaicColumnsFollowRowShares) {
  const FigurePair p = PD::mosaic_plot("Smoker", "Sex", table_2x2(), 500, 400);
  EXPECT_EQ(p.kind, "Mosaic Plot");
  const auto& shapes = p.figure["layout"]["shapes"];
  ASSERT_EQ(shapes.size(), 4u);
  // Row r1: width 40 / 80 = 0.5; its first cell 10 / 40 high, from the bottom.
  EXPECT_DOUBLE_EQ(shapes[0]["x0"].get<double>(), 0.01);
  // Each cell is drawn 0.01 inside its share on every side. Row r1 covers 0 to 0.5 and is drawn
  // from 0.01 to 0.49; its first cell ends at 0.25 - 0.01 = 0.24 and the next one starts at 0.26.
  EXPECT_DOUBLE_EQ(shapes[0]["x1"].get<double>(), 0.49);
  EXPECT_DOUBLE_EQ(shapes[0]["y1"].get<double>(), 0.24);
  EXPECT_DOUBLE_EQ(shapes[1]["y0"].get<double>(), 0.26);
  EXPECT_DOUBLE_EQ(shapes[2]["x0"].get<double>(), 0.51);
  EXPECT_EQ(shapes[1]["fillcolor"], series_color(1));
  EXPECT_EQ(shapes[0]["line"]["color"], "white");
  const auto& ann = p.figure["layout"]["annotations"];
  ASSERT_EQ(ann.size(), 6u);  // four cell labels and two row labels
  EXPECT_EQ(ann[0]["text"], "c1<br>10");
  EXPECT_EQ(ann[0]["font"]["color"], "white");
  // Annotations come row by row, the cell labels first and then the row's own label, so with two
  // columns index 2 is the label of r1. It is placed in paper units below the plot area.
  EXPECT_EQ(ann[2]["text"], "<b>r1</b>");
  EXPECT_EQ(ann[2]["yref"], "paper");
  EXPECT_DOUBLE_EQ(ann[2]["y"].get<double>(), -0.06);
  const auto& data = p.figure["data"];
  // The tiles are shapes, so the column names and the legend come from these traces, one per
  // column.
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[1]["name"], "c2");
  EXPECT_EQ(data[1]["marker"]["size"], 12);
  EXPECT_EQ(p.figure["layout"]["title"]["text"], "Mosaic Plot: Smoker × Sex");
  EXPECT_EQ(p.figure["layout"]["legend"]["title"]["text"], "Sex");
  EXPECT_EQ(p.figure["layout"]["margin"]["l"], 40);
  EXPECT_EQ(p.figure["layout"]["xaxis"]["visible"], false);
}

TEST(ContingencyFigures, MosaicLabelsOnlyCellsAboveTheThresholdAndSkipsEmptyCells) {
  // Row a: cell x has 1 / 40 = 0.025 of the height (no label); row b is 1 / 41 wide (no labels).
  const ContingencyTable t{{"a", "b"}, {"x", "y", "z"}, {{1, 39, 0}, {0, 1, 0}}};
  const FigurePair p = PD::mosaic_plot("A", "B", t, 400, 300);
  std::vector<std::string> texts;
  for (const auto& a : p.figure["layout"]["annotations"]) texts.push_back(a["text"]);
  // Row labels do not depend on the threshold: b is named although its tile is too narrow for a
  // cell label.
  EXPECT_EQ(texts, (std::vector<std::string>{"y<br>39", "<b>a</b>", "<b>b</b>"}));
  // Cells with a count of 0 draw nothing (no inside-out sliver).
  EXPECT_EQ(p.figure["layout"]["shapes"].size(), 3u);
  // The insets take 0.02 off each tile, and the thinnest shares here are just above that: the
  // column of row b keeps 1 / 41 - 0.02, about 0.004, and cell x of row a keeps 0.025 - 0.02 =
  // 0.005. A zero share would end up with its edges swapped.
  for (const auto& s : p.figure["layout"]["shapes"]) {
    EXPECT_LT(s["x0"].get<double>(), s["x1"].get<double>());
    EXPECT_LT(s["y0"].get<double>(), s["y1"].get<double>());
  }
}

TEST(ContingencyFigures, MosaicOfAnEmptyTableRaises) {
  // The table has labels but a total of zero, so there are no shares to give the columns their
  // widths.
  const ContingencyTable t{{"a"}, {"x", "y"}, {{0, 0}}};
  try {
    PD::mosaic_plot("A", "B", t, 400, 300);
    // Reached only when nothing was thrown. An exception of another type leaves the test body and
    // is reported by GoogleTest as a failure.
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Contingency table is empty.");
  }
}

TEST(ContingencyFigures, TextFromDataIsEscaped) {
  const ContingencyTable t{{"<i>r</i>"}, {"a&b", "c"}, {{1, 2}}};
  const FigurePair bars = PD::stack_bar_plot_percent("x<y", "p>q", t, 300, 200);
  EXPECT_EQ(bars.figure["data"][0]["name"], "a&amp;b");
  EXPECT_EQ(bars.figure["data"][0]["x"][0], "&lt;i&gt;r&lt;/i&gt;");
  // The axis text must be escaped in the same way as the bar's x value above, so that both name
  // the category alike.
  EXPECT_EQ(bars.figure["layout"]["xaxis"]["ticktext"][0], "&lt;i&gt;r&lt;/i&gt;");
  EXPECT_EQ(bars.figure["layout"]["xaxis"]["title"]["text"], "Categories of x&lt;y");
  EXPECT_EQ(bars.figure["layout"]["legend"]["title"]["text"], "Categories of \np&gt;q");
  const FigurePair heat = PD::contingency_heatmap("x<y", "p>q", t, 300, 200);
  EXPECT_EQ(heat.figure["layout"]["title"]["text"], "Contingency Heatmap: x&lt;y × p&gt;q");
  EXPECT_EQ(heat.figure["data"][0]["x"][0], "a&amp;b");
  const FigurePair mosaic = PD::mosaic_plot("x<y", "p>q", t, 300, 200);
  // Only the label from the data is escaped. The line break before the count is the builder's own
  // markup and has to survive.
  EXPECT_EQ(mosaic.figure["layout"]["annotations"][0]["text"], "a&amp;b<br>1");
  EXPECT_EQ(mosaic.figure["data"][0]["name"], "a&amp;b");
}

TEST(ContingencyFigures, ReadsACountTable) {
  Table table;
  table.add_column("no", Column::ints({3, 4}));
  table.add_column("yes", Column::floats({1.0, 0.0}, {0, 1}));
  table.set_row_labels(std::make_shared<const Column>(Column::texts({"f", "m"})));
  // The table is stored by column and the counts by row, so the first row takes 3 from "no" and 1
  // from "yes". Integer and float columns both end as doubles.
  const ContingencyTable t = contingency_from_table(table);
  EXPECT_EQ(t.row_labels, (std::vector<std::string>{"f", "m"}));
  EXPECT_EQ(t.column_labels, (std::vector<std::string>{"no", "yes"}));
  EXPECT_EQ(t.counts, (std::vector<std::vector<double>>{{3, 1}, {4, 0}}));
  Table bad;
  bad.add_column("x", Column::texts({"a"}));
  // A text column cannot be counted, so it is refused and not read as zeros.
  EXPECT_THROW(contingency_from_table(bad), std::invalid_argument);
}

TEST(ColorScales, NamedScalesAreColorBrewerStopsLowEndFirst) {
  const FigureJson blues = color_scale("Blues");
  ASSERT_EQ(blues.size(), 9u);
  EXPECT_EQ(blues[0], (FigureJson{0.0, "#f7fbff"}));
  EXPECT_EQ(blues[8], (FigureJson{1.0, "#08306b"}));
  // Stops are evenly spaced from 0 to 1: with nine of them, index 4 sits at 4 / 8 = 0.5.
  EXPECT_DOUBLE_EQ(blues[4][0].get<double>(), 0.5);
  const FigureJson rdbu = color_scale("RdBu");
  ASSERT_EQ(rdbu.size(), 11u);
  EXPECT_EQ(rdbu[0][1], "#67001f");
  // An odd number of stops gives the two-sided scales a true middle: index 5 of 11 is the pale
  // colour between the two ends.
  EXPECT_EQ(rdbu[5][1], "#f7f7f7");
  EXPECT_EQ(rdbu[10][1], "#053061");
  const FigureJson rdylbu = color_scale("RdYlBu");
  EXPECT_EQ(rdylbu[0][1], "#a50026");
  EXPECT_EQ(rdylbu[5][1], "#ffffbf");
  EXPECT_EQ(rdylbu[10][1], "#313695");
  // An unknown name throws, so a misspelt scale is noticed and not replaced by a default.
  EXPECT_THROW(color_scale("Viridis2"), std::invalid_argument);
}

// Writes one document per builder into the folder named by TVX_WRITE_GALLERY (for looking at
// them through the renderer); without the variable it only checks that each builder succeeds.
TEST(FigureGallery, EveryBuilderProducesADocument) {
  const ContingencyTable t{{"none", "light", "heavy"}, {"female", "male"}, {{30, 25}, {12, 20}, {5, 14}}};
  const std::vector<GroupStat> groups = {
      {"A", 12, 5.2, 1.1, 0.32, 4.5, 5.9}, {"B", 15, 6.8, 1.4, 0.36, 6.0, 7.6}, {"C", 9, 4.1, 0.9, 0.3, 3.4, 4.8}};
  std::vector<CellStat> cells;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 2; ++b) {
      // The product term makes the effect of the second factor depend on the first, so the
      // interaction lines are not parallel: the means are 3, 4, 5 for the first visit and 4.5, 6,
      // 7.5 for the second.
      const double m = 3.0 + a + 1.5 * b + 0.5 * a * b;
      // The site is a text and the visit an integer, so the builders meet both kinds of level
      // value.
      cells.push_back({Value(std::string(1, static_cast<char>('p' + a))), Value(std::int64_t(b + 1)), 10, m, 1.0, 0.3,
                       m - 0.6, m + 0.6});
    }
  // The two factors have different numbers of levels, two doses and one sex, so the grouped bars
  // cannot rely on equal groups.
  const std::vector<CellStat> factors = {
      {Value(std::string("dose")), Value(std::string("low")), 8, 2.0, 0.5, 0.2, 1.6, 2.4},
      {Value(std::string("dose")), Value(std::string("high")), 8, 3.1, 0.5, 0.2, 2.7, 3.5},
      {Value(std::string("sex")), Value(std::string("f")), 8, 2.4, 0.5, 0.2, 2.0, 2.8}};
  std::vector<double> xs, ys;
  // The sine stands in for noise and gives the same points on every run. The squared term bends
  // the trend, so a straight line leaves a pattern in the residuals.
  for (int i = 0; i < 80; ++i) {
    const double x = i * 0.125;
    xs.push_back(x);
    ys.push_back(1.0 + 0.6 * x + std::sin(i * 1.7) * 1.5 + 0.05 * x * x);
  }
  const Column x = Column::floats(xs), y = Column::floats(ys);
  // All figures are built before the environment variable is read, so a builder that throws fails
  // the test in ordinary runs too.
  const std::vector<std::pair<std::string, FigurePair>> figures = {
      {"stack_bar_plot_percent", PD::stack_bar_plot_percent("smoking", "sex", t, 640, 420)},
      {"stack_bar_plot_absolute", PD::stack_bar_plot_absolute("smoking", "sex", t, 640, 420)},
      {"group_bar_plot_absolute", PD::group_bar_plot_absolute("smoking", "sex", t, 640, 420)},
      {"contingency_heatmap", PD::contingency_heatmap("smoking", "sex", t, 640, 420)},
      {"mosaic_plot", PD::mosaic_plot("smoking", "sex", t, 640, 420)},
      {"mean_bar", PD::mean_bar("group", "score", groups, 640, 420)},
      {"mean_error_bars", PD::mean_error_bars("group", "score", groups, 640, 420)},
      {"mean_line", PD::mean_line("group", "score", groups, 640, 420)},
      {"group_bar_plot_means", PD::group_bar_plot_means("site", "visit", "score", cells, 640, 420)},
      {"mean_bar_groups", PD::mean_bar_groups({"dose", "sex"}, "score", factors, 640, 420)},
      {"two_way_interaction_plot", PD::two_way_interaction_plot("site", "visit", "score", cells, 640, 420)},
      {"two_way_means_heatmap", PD::two_way_means_heatmap("site", "visit", "score", cells, 640, 420)},
      {"scatter_plot_with_line", PD::scatter_plot_with_line(x, "dose", y, "response", 640, 420)},
      {"scatter_marginal", PD::scatter_marginal(x, "dose", y, "response", 640, 420)},
      {"scatter_hexbin", PD::scatter_hexbin(x, "dose", y, "response", 640, 420)},
      {"scatter_kde_contour", PD::scatter_kde_contour(x, "dose", y, "response", 640, 420)},
      {"scatter_residual", PD::scatter_residual(x, "dose", y, "response", 640, 420)},
  };
  for (const auto& [name, pair] : figures) {
    EXPECT_FALSE(pair.figure["data"].empty()) << name;
    EXPECT_EQ(pair.figure["layout"]["width"], 640) << name;
    EXPECT_TRUE(all_finite(pair.figure)) << name;
  }
  const char* folder = std::getenv("TVX_WRITE_GALLERY");
  // An unset and an empty variable both end the test here, after the checks and before anything
  // touches the disk.
  if (folder == nullptr || *folder == '\0') return;
  // Creates missing parent folders as well, accepts a folder that exists, and throws if it cannot
  // be made.
  std::filesystem::create_directories(folder);
  for (const auto& [name, pair] : figures) {
    std::ofstream out(std::filesystem::path(folder) / (name + ".json"));
    out << pair.figure.dump(1) << "\n";
    // Stops at the first file that cannot be written and names its builder.
    ASSERT_TRUE(out.good()) << name;
  }
}
