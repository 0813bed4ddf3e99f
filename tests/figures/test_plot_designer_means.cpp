/*
 * Builds the mean, interval, interaction and heatmap figures from small hand-written summaries and
 * compares the resulting JSON with literal values. The PD functions get rows that already hold
 * means and interval bounds, so what is tested is ordering, gaps, rounding, labels and escaping
 * rather than statistics. The one-factor tests take GroupStat rows and the two-factor tests take
 * CellStat rows, largely from the two fixtures below. The fixtures return a new vector per call,
 * so a test may change its rows without affecting another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "figures/color_scales.h"
#include "figures/house_style.h"
#include "figures/plot_designer_means.h"

using namespace tvx;
namespace PD = tvx::PLotDesigner;

namespace {

std::vector<GroupStat> two_groups() {
  return {{"ctrl", 10, 4.256, 1.0, 0.316, 3.541, 4.971}, {"drug", 12, 6.5, 1.2, 0.346, 5.738, 7.262}};
}

// Takes a half width instead of two bounds, which makes the interval symmetric by construction:
// mean 3.0 and half 0.5 give 2.5 and 3.5. The constants 1.0 and 0.4 are filler that no expectation
// reads, while the default n of 5 does appear in the heatmap labels.
CellStat cell(Value a, Value b, double mean, double half, std::int64_t n = 5) {
  return {std::move(a), std::move(b), n, mean, 1.0, 0.4, mean - half, mean + half};
}

// The integer parameter matters for the labels: I(10) is shown as "10", whereas the level
// Value(10.0) in the NaN test is shown as "10.0".
Value I(std::int64_t v) { return Value(v); }
// A const char* converts implicitly to bool in C++, so the string is built first to leave no doubt
// that the level is a text.
Value S(const char* v) { return Value(std::string(v)); }

// Levels 2 and 10 of factor A, levels "x" and "y" of B; the cell (10, y) is missing.
std::vector<CellStat> design_with_gap() {
  // Level 10 is listed before 2, so the order 2, 10 expected of the grouped bars cannot come from
  // the order of the rows.
  return {cell(I(10), S("x"), 3.0, 0.5), cell(I(2), S("x"), 1.0, 0.25), cell(I(2), S("y"), 2.0, 0.5)};
}

}  // namespace

TEST(MeanFigures, MeanBarShowsMeansWithSymmetricIntervals) {
  const FigurePair p = PD::mean_bar("Treatment", "Score", two_groups(), 600, 400);
  EXPECT_EQ(p.kind, "Means Bar");
  const auto& tr = p.figure["data"][0];
  EXPECT_EQ(tr["type"], "bar");
  EXPECT_EQ(tr["name"], "Means with CIs");
  EXPECT_EQ(tr["x"], (FigureJson{"Treatment: ctrl", "Treatment: drug"}));
  EXPECT_EQ(tr["y"], (FigureJson{4.256, 6.5}));
  // The arm is a difference of two decimals, 4.971 - 4.256, which binary floating point does not
  // hold exactly; hence a tolerance here and exact comparison for the untouched means.
  EXPECT_NEAR(tr["error_y"]["array"][0].get<double>(), 0.715, 1e-12);
  EXPECT_NEAR(tr["error_y"]["array"][1].get<double>(), 0.762, 1e-12);
  // The printed labels are rounded to two decimals (4.256 becomes 4.26) while y keeps the full
  // value, so rounding never moves a bar.
  EXPECT_EQ(tr["text"], (FigureJson{4.26, 6.5}));
  EXPECT_EQ(tr["marker"]["color"], (FigureJson{series_color(0), series_color(1)}));
  const auto& layout = p.figure["layout"];
  EXPECT_EQ(layout["title"]["text"], "Bar Plot with Confidence Intervals");
  EXPECT_EQ(layout["xaxis"]["title"]["text"], "Categories of Treatment");
  EXPECT_EQ(layout["xaxis"]["categoryarray"], tr["x"]);
  EXPECT_EQ(layout["yaxis"]["title"]["text"], "Mean Score");
  EXPECT_EQ(layout["yaxis"]["showgrid"], true);
}

TEST(MeanFigures, BarColoursStopWhereTheSequenceEnds) {
  std::vector<GroupStat> many;
  // Twelve groups are meant to outnumber the colour sequence; the size check below can only hold
  // if default_colors() has no more than twelve entries.
  for (int i = 0; i < 12; ++i) many.push_back({"g" + std::to_string(i), 3, 1.0 * i, 1, 1, i - 1.0, i + 1.0});
  const FigurePair p = PD::mean_bar("G", "V", many, 600, 400);
  EXPECT_EQ(p.figure["data"][0]["marker"]["color"].size(), default_colors().size());
}

TEST(MeanFigures, ErrorBarAndLineFiguresUseTheirTraceRoles) {
  const FigurePair e = PD::mean_error_bars("T", "S", two_groups(), 600, 400);
  EXPECT_EQ(e.kind, "Means ErrorBar");
  // ASSERT ends the test here if the trace is absent, before data[0] is read past the end of the
  // array.
  ASSERT_EQ(e.figure["data"].size(), 1u);
  EXPECT_EQ(e.figure["data"][0]["mode"], "markers+text");
  EXPECT_EQ(e.figure["data"][0]["textposition"], "top center");
  EXPECT_EQ(e.figure["data"][0]["marker"]["size"], 10);
  EXPECT_EQ(e.figure["layout"]["title"]["text"], "Error Bar Plot");

  const FigurePair l = PD::mean_line("T", "S", two_groups(), 600, 400);
  EXPECT_EQ(l.kind, "Means Line");
  // The line figure splits the work over two traces: the first draws the connecting line and the
  // second carries the means with their intervals, so the interval is looked up at index 1.
  ASSERT_EQ(l.figure["data"].size(), 2u);
  EXPECT_EQ(l.figure["data"][0]["name"], "Means with CIs (line)");
  EXPECT_FALSE(l.figure["data"][0].contains("mode"));
  EXPECT_EQ(l.figure["data"][0]["line"]["width"], 2);
  EXPECT_EQ(l.figure["data"][1]["name"], "Means with CIs");
  // Both figures get the same groups, so their interval arms must agree exactly; the error bar
  // figure serves as the expected value.
  EXPECT_EQ(l.figure["data"][1]["error_y"]["array"], e.figure["data"][0]["error_y"]["array"]);
  EXPECT_EQ(l.figure["layout"]["title"]["text"], "Line Plot with Confidence Intervals");
}

TEST(MeanFigures, UndefinedIntervalsAreGapsNotNan) {
  // A group of one has no standard deviation and no interval.
  const std::vector<GroupStat> rows = {{"solo", 1, 3.0, NAN, NAN, NAN, NAN}, {"pair", 2, 4.0, 1, 0.7, 2.0, 6.0}};
  const FigurePair p = PD::mean_bar("G", "V", rows, 600, 400);
  // is_null() looks at the stored type. A NaN stored as a number would fail here, even though the
  // JSON library writes such a number as null when it serializes the figure.
  EXPECT_TRUE(p.figure["data"][0]["error_y"]["array"][0].is_null());
  EXPECT_EQ(p.figure["data"][0]["error_y"]["array"][1], 2.0);
  // Searches the whole serialized figure, labels included, so the text NaN would also be found
  // inside a string.
  EXPECT_EQ(p.figure.dump().find("NaN"), std::string::npos);
}

TEST(MeanFigures, GroupedBarsOrderLevelsByValueAndLeaveGaps) {
  const FigurePair p = PD::group_bar_plot_means("Dose", "Form", "Effect", design_with_gap(), 600, 400);
  EXPECT_EQ(p.kind, "Grouped Mean Bars");
  const auto& data = p.figure["data"];
  ASSERT_EQ(data.size(), 2u);
  // Traces are added last B level first; colours stay with the levels.
  EXPECT_EQ(data[0]["name"], "y");
  EXPECT_EQ(data[0]["marker"]["color"], series_color(1));
  EXPECT_EQ(data[1]["name"], "x");
  // By value 2 comes before 10; by text it would be the other way round, as the interaction plot
  // expects.
  EXPECT_EQ(data[1]["x"], (FigureJson{"2", "10"}));
  EXPECT_EQ(data[1]["y"], (FigureJson{1.0, 3.0}));
  // The arms must follow their means through the sort: the input lists 0.5 (level 10) first, the
  // figure 0.25 (level 2).
  EXPECT_EQ(data[1]["error_y"]["array"], (FigureJson{0.25, 0.5}));
  EXPECT_EQ(data[0]["y"][0], 2.0);
  // The missing cell (10, y) keeps its place as a null. Leaving it out would shorten y and shift
  // later values onto the wrong x category.
  EXPECT_TRUE(data[0]["y"][1].is_null());
  EXPECT_TRUE(data[0]["error_y"]["array"][1].is_null());
  const auto& layout = p.figure["layout"];
  EXPECT_EQ(layout["barmode"], "group");
  EXPECT_EQ(layout["title"]["text"], "Group Bar Plot for Effect (Means with CIs)");
  EXPECT_EQ(layout["xaxis"]["title"]["text"], "Categories of Dose");
  EXPECT_EQ(layout["xaxis"]["tickvals"], (FigureJson{"2", "10"}));
  EXPECT_EQ(layout["yaxis"]["title"]["text"], "Mean Effect");
  EXPECT_EQ(layout["legend"]["title"]["text"], "Categories of \nForm");
}

TEST(MeanFigures, InteractionPlotOrdersLevelsByTextAndBreaksAtMissingCells) {
  const FigurePair p = PD::two_way_interaction_plot("Dose", "Form", "Effect", design_with_gap(), 600, 400);
  EXPECT_EQ(p.kind, "Interaction Plot");
  const auto& data = p.figure["data"];
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]["name"], "Form: x");
  EXPECT_EQ(data[0]["mode"], "lines+markers");
  // As texts "10" sorts before "2", because the character 1 precedes 2. Here the traces also run
  // from the first B level to the last, the reverse of the grouped bars.
  EXPECT_EQ(data[0]["x"], (FigureJson{"10", "2"}));
  EXPECT_EQ(data[0]["y"], (FigureJson{3.0, 1.0}));
  EXPECT_EQ(data[1]["name"], "Form: y");
  // The gap is the same cell (10, y) as in the grouped bars, but text order puts level 10 at index
  // 0 instead of 1.
  EXPECT_TRUE(data[1]["y"][0].is_null());
  EXPECT_TRUE(data[1]["error_y"]["array"][0].is_null());
  EXPECT_EQ(data[1]["line"]["color"], series_color(1));
  EXPECT_EQ(data[1]["error_y"]["color"], series_color(1));
  EXPECT_EQ(data[0]["error_y"]["thickness"], 1.5);
  EXPECT_EQ(data[0]["error_y"]["width"], 6);
  EXPECT_EQ(data[0]["line"]["width"], 2.5);
  EXPECT_EQ(data[0]["marker"]["size"], 9);
  const auto& layout = p.figure["layout"];
  EXPECT_EQ(layout["title"]["text"], "Interaction Plot: Effect by Dose and Form");
  EXPECT_EQ(layout["xaxis"]["title"]["text"], "Dose");
  EXPECT_EQ(layout["xaxis"]["type"], "category");
  EXPECT_EQ(layout["xaxis"]["categoryarray"], (FigureJson{"10", "2"}));
  EXPECT_EQ(layout["yaxis"]["title"]["text"], "Mean Effect");
  EXPECT_EQ(layout["legend"]["title"]["text"], "Form");
}

TEST(MeanFigures, MeansHeatmapMarksMissingCells) {
  std::vector<CellStat> rows = design_with_gap();
  // Row 0 is the cell (10, x). A mean with more than three decimals shows the rounding, and n = 7
  // sets its label apart from the default 5.
  rows[0].mean = 3.14159;
  rows[0].n = 7;
  const FigurePair p = PD::two_way_means_heatmap("Dose", "Form", "Effect", rows, 600, 400);
  EXPECT_EQ(p.kind, "Means Heatmap");
  const auto& tr = p.figure["data"][0];
  EXPECT_EQ(tr["x"], (FigureJson{"10", "2"}));
  EXPECT_EQ(tr["y"], (FigureJson{"x", "y"}));
  // z is indexed by B level first and A level second: row 0 is level x across A levels 10 and 2.
  // The value 3.14159 is stored rounded to 3.142.
  EXPECT_EQ(tr["z"][0], (FigureJson{3.142, 1.0}));
  // The labels print three fixed decimals, so a mean of 1.0 reads "1.000" although z holds the
  // plain number.
  EXPECT_EQ(tr["text"][0], (FigureJson{"3.142<br>(n=7)", "1.000<br>(n=5)"}));
  EXPECT_TRUE(tr["z"][1][0].is_null());
  EXPECT_EQ(tr["text"][1][0], "N/A");
  EXPECT_EQ(tr["colorscale"], color_scale("RdYlBu"));
  EXPECT_EQ(tr["reversescale"], true);
  // The %{x}, %{y} and %{z:.4g} parts are placeholders that Plotly fills in on hover; only the
  // factor and outcome names are inserted when the figure is built.
  EXPECT_EQ(tr["hovertemplate"], "<b>Dose=%{x}, Form=%{y}</b><br>Mean Effect: %{z:.4g}<extra></extra>");
  const auto& layout = p.figure["layout"];
  EXPECT_EQ(layout["title"]["text"], "Means Heatmap: Effect by Dose × Form");
  EXPECT_EQ(layout["yaxis"]["autorange"], "reversed");
  EXPECT_EQ(layout["yaxis"]["title"]["text"], "Form");
  EXPECT_EQ(layout["xaxis"]["title"]["text"], "Dose");
}

TEST(MeanFigures, FactorLevelBarsLabelEachRow) {
  // In this figure the two values of a row are a factor name and one of its levels, not the levels
  // of two crossed factors, so each row becomes a bar of its own, such as "dose: high".
  const std::vector<CellStat> rows = {cell(S("dose"), S("high"), 3.0, 0.4), cell(S("sex"), S("f"), 2.0, 0.3)};
  const FigurePair p = PD::mean_bar_groups({"dose", "sex"}, "Weight", rows, 600, 400);
  EXPECT_EQ(p.kind, "Multi-Group Mean Bars");
  EXPECT_EQ(p.figure["data"][0]["x"], (FigureJson{"dose: high", "sex: f"}));
  EXPECT_NEAR(p.figure["data"][0]["error_y"]["array"][1].get<double>(), 0.3, 1e-12);
  EXPECT_EQ(p.figure["layout"]["xaxis"]["title"]["text"], "Categories of dose, sex");
  EXPECT_EQ(p.figure["layout"]["yaxis"]["title"]["text"], "Mean Weight");
  // With no rows the call still returns a figure holding one trace with empty data instead of
  // throwing.
  const FigurePair empty = PD::mean_bar_groups({"dose"}, "Weight", {}, 600, 400);
  ASSERT_EQ(empty.figure["data"].size(), 1u);
  EXPECT_TRUE(empty.figure["data"][0]["y"].empty());
}

TEST(MeanFigures, NamesAndLevelsFromDataAreEscaped) {
  const std::vector<GroupStat> rows = {{"<b>x</b>", 3, 1, 1, 1, 0, 2}};
  const FigurePair bar = PD::mean_bar("a&b", "c<d", rows, 600, 400);
  // The ampersand has to be replaced before the angle brackets, or the & of a fresh &lt; would be
  // escaped a second time.
  EXPECT_EQ(bar.figure["data"][0]["x"][0], "a&amp;b: &lt;b&gt;x&lt;/b&gt;");
  // The tick texts repeat the categories in the layout, so they need the same escaping as the x
  // values of the trace.
  EXPECT_EQ(bar.figure["layout"]["xaxis"]["ticktext"][0], "a&amp;b: &lt;b&gt;x&lt;/b&gt;");
  EXPECT_EQ(bar.figure["layout"]["yaxis"]["title"]["text"], "Mean c&lt;d");
  const std::vector<CellStat> cells = {cell(S("<a>"), S("b&c"), 1.0, 0.1)};
  const FigurePair inter = PD::two_way_interaction_plot("A<", "B>", "Y&", cells, 600, 400);
  EXPECT_EQ(inter.figure["data"][0]["name"], "B&gt;: b&amp;c");
  EXPECT_EQ(inter.figure["layout"]["title"]["text"], "Interaction Plot: Y&amp; by A&lt; and B&gt;");
  const FigurePair grouped = PD::group_bar_plot_means("A<", "B>", "Y&", cells, 600, 400);
  EXPECT_EQ(grouped.figure["data"][0]["name"], "b&amp;c");
  EXPECT_EQ(grouped.figure["data"][0]["x"][0], "&lt;a&gt;");
}

// A bootstrap interval of a median lies unevenly about it: each arm comes from its own bound.
TEST(MeanFigures, AsymmetricIntervalsDrawEachArmFromItsOwnBound) {
  // Median 5 with bounds 4.5 and 8 gives arms of 3 up and 0.5 down; median 2 with 0.5 and 2.25
  // gives 0.25 up and 1.5 down. These numbers are exact in binary, so the arms can be compared
  // without a tolerance.
  const std::vector<GroupStat> medians = {{"a", 9, 5.0, 1, 0.3, 4.5, 8.0}, {"b", 9, 2.0, 1, 0.3, 0.5, 2.25}};
  for (const FigurePair& p :
       {PD::mean_bar("G", "V", medians, 600, 400), PD::mean_error_bars("G", "V", medians, 600, 400),
        PD::mean_line("G", "V", medians, 600, 400)}) {
    SCOPED_TRACE(p.kind);
    // The interval sits on the last trace: the line figure puts its connecting line first.
    const auto& eb = p.figure["data"].back()["error_y"];
    EXPECT_EQ(eb["symmetric"], false);
    EXPECT_EQ(eb["array"], (FigureJson{3.0, 0.25}));
    EXPECT_EQ(eb["arrayminus"], (FigureJson{0.5, 1.5}));
  }
  // Scheirer-Ray-Hare cells: median 4 with interval [1, 4.5], median 10 with [9.5, 16].
  const std::vector<CellStat> cells = {{I(1), S("x"), 7, 4.0, 1, 0.4, 1.0, 4.5},
                                       {I(2), S("x"), 7, 10.0, 1, 0.4, 9.5, 16.0}};
  const FigurePair grouped = PD::group_bar_plot_means("A", "B", "Y", cells, 600, 400);
  const FigurePair inter = PD::two_way_interaction_plot("A", "B", "Y", cells, 600, 400);
  const FigurePair levels = PD::mean_bar_groups({"A"}, "Y", cells, 600, 400);
  // Pointers keep the figures from being copied into the loop's list. The cells have one B level,
  // x, so trace 0 holds both of them in each figure.
  for (const FigurePair* p : {&grouped, &inter, &levels}) {
    SCOPED_TRACE(p->kind);
    const auto& eb = p->figure["data"][0]["error_y"];
    EXPECT_EQ(eb["symmetric"], false);
    EXPECT_EQ(eb["array"], (FigureJson{0.5, 6.0}));
    EXPECT_EQ(eb["arrayminus"], (FigureJson{3.0, 0.5}));
  }
  EXPECT_EQ(inter.figure["data"][0]["error_y"]["width"], 6);
}

TEST(MeanFigures, MissingCellsAndUndefinedBoundsLeaveBothArmsEmpty) {
  std::vector<CellStat> rows = design_with_gap();
  // Only the lower bound is removed. The upper arm, 1.25 - 1.0 = 0.25, is still drawn, which shows
  // that one undefined bound does not discard the other.
  rows[1].lower = NAN;  // (2, x): upper arm only
  const FigurePair p = PD::group_bar_plot_means("Dose", "Form", "Effect", rows, 600, 400);
  const auto& x = p.figure["data"][1]["error_y"];  // level x, A levels 2 and 10
  EXPECT_EQ(x["array"], (FigureJson{0.25, 0.5}));
  EXPECT_TRUE(x["arrayminus"][0].is_null());
  EXPECT_EQ(x["arrayminus"][1], 0.5);
  const auto& y = p.figure["data"][0]["error_y"];  // level y has no cell at 10
  // Without a cell there is no mean to measure from, so both arms are null.
  EXPECT_TRUE(y["array"][1].is_null());
  EXPECT_TRUE(y["arrayminus"][1].is_null());
}

// A NaN level must neither swallow nor split the other levels when they are sorted by value.
TEST(MeanFigures, LevelsSortedByValueStayDistinctWithNanPresent) {
  // NaN compares false with every number, so a plain less-than would make it look equal to each of
  // them and break the ordering that std::sort requires.
  const Value nan(std::numeric_limits<double>::quiet_NaN());
  const std::vector<CellStat> rows = {cell(Value(10.0), S("x"), 3.0, 0.5), cell(nan, S("x"), 7.0, 0.5),
                                      cell(Value(2.0), S("x"), 1.0, 0.5),  cell(nan, S("y"), 8.0, 0.5),
                                      cell(Value(10.0), S("y"), 4.0, 0.5), cell(Value(1.0), S("y"), 5.0, 0.5)};
  const FigurePair p = PD::group_bar_plot_means("A", "B", "Y", rows, 600, 400);
  const auto& data = p.figure["data"];
  ASSERT_EQ(data.size(), 2u);
  // The six rows hold the A levels 10, NaN, 2, NaN, 10 and 1. Four remain because the two NaN rows
  // count as one level.
  ASSERT_EQ(data[1]["x"].size(), 4u);
  EXPECT_EQ(data[1]["x"][0], "1.0");
  EXPECT_EQ(data[1]["x"][1], "2.0");
  EXPECT_EQ(data[1]["x"][2], "10.0");
  EXPECT_EQ(data[1]["name"], "x");
  EXPECT_TRUE(data[1]["y"][0].is_null());
  EXPECT_EQ(data[1]["y"][1], 1.0);
  EXPECT_EQ(data[1]["y"][2], 3.0);
  EXPECT_EQ(data[1]["y"][3], 7.0);  // the NaN level, last
  // Level y has cells at 1, 10 and NaN but none at 2, which gives 5, null, 4 and 8 in the order 1,
  // 2, 10, NaN.
  EXPECT_EQ(data[0]["y"], (FigureJson{5.0, nullptr, 4.0, 8.0}));
}
