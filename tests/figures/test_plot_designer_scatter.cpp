/*
 * Checks the LOWESS smoother and the scatter figure builders by calling them and reading back the
 * numbers, names and colours in the JSON they return. Two tests load reference fits from JSON
 * files under TVX_TEST_DATA_DIR and compare within a tolerance; the others build small columns
 * whose pairs, fits and messages can be worked out by hand. Traces are looked up by their position
 * in the figure's data array, so reordering the traces in a builder breaks these tests even if the
 * picture looks the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "figures/color_scales.h"
#include "figures/house_style.h"
#include "figures/lowess.h"
#include "figures/plot_designer_scatter.h"

using namespace tvx;
namespace PD = tvx::PLotDesigner;

namespace {

FigureJson load_json(const std::string& name) {
  std::ifstream in(std::string(TVX_TEST_DATA_DIR) + "/figures/" + name);
  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a function
  // that returns a value. The file name is reported here before the parse of an unopened stream
  // fails.
  EXPECT_TRUE(in.good()) << name;
  return FigureJson::parse(in);
}

std::vector<double> plot_designer_scatter_doubles(const FigureJson& j) { return j.get<std::vector<double>>(); }

// The tolerance is relative for large values and absolute below 1: with rel = 1e-6 a wanted 200
// may be off by 2e-4, while a wanted 0.01 may be off by 1e-6. Without the floor of 1, a wanted
// value of zero would have to match exactly.
void plot_designer_scatter_expect_close(const std::vector<double>& got, const std::vector<double>& want, double rel,
                                        const std::string& what) {
  // A length mismatch must stop here, since the loop indexes want by got's size. ASSERT leaves
  // this helper only; the calling test carries on with its next check.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], rel * std::max(1.0, std::fabs(want[i]))) << what << " at " << i;
}

Column numbers(std::vector<double> v) { return Column::floats(std::move(v)); }

// n points on a noisy line.
std::pair<Column, Column> line_data(int n) {
  std::vector<double> x, y;
  for (int i = 0; i < n; ++i) {
    x.push_back(i);
    // The offset cycles through -0.3, 0 and 0.3, so y starts 1.7, 2.5, 3.3, 3.2. The data is the
    // same on each run, and it takes a fourth point to leave the straight line of the first three.
    y.push_back(2.0 + 0.5 * i + ((i % 3) - 1) * 0.3);
  }
  return {numbers(x), numbers(y)};
}

// Returns the message of the exception f throws, or an empty string if it throws nothing, so one
// string comparison covers both outcomes. Exceptions not derived from std::exception pass through
// to GoogleTest.
std::string plot_designer_scatter_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Lowess, MatchesRsLowess) {
  const FigureJson ref = load_json("lowess_reference.json");
  // Guards the loop below, which would pass without checking anything if the reference list were
  // empty.
  ASSERT_GE(ref["cases"].size(), 5u);
  for (const auto& c : ref["cases"]) {
    const auto r = detail::lowess(plot_designer_scatter_doubles(c["x"]), plot_designer_scatter_doubles(c["y"]),
                                  c["frac"].get<double>(), c["iter"].get<int>());
    // The label carries the R call stored with the case, so a failing case can be run again in R.
    const std::string what = c["name"].get<std::string>() + " (" + c["r_call"].get<std::string>() + ")";
    // The x values must agree almost to rounding, while the smoothed y values, which go through
    // the iterated local fits, are allowed 1e-6.
    plot_designer_scatter_expect_close(r.x, plot_designer_scatter_doubles(c["fit_x"]), 1e-12, what + " x");
    plot_designer_scatter_expect_close(r.y, plot_designer_scatter_doubles(c["fit_y"]), 1e-6, what + " y");
  }
}

TEST(Lowess, EdgeCasesAndBadInput) {
  const auto one = detail::lowess({2.0}, {5.0}, 0.6);
  EXPECT_EQ(one.y, std::vector<double>{5.0});
  // All x equal: every local fit is the (robust) mean; nothing divides by zero.
  const auto same = detail::lowess({1, 1, 1, 1}, {1, 2, 3, 4}, 0.6);
  for (double v : same.y) EXPECT_TRUE(std::isfinite(v));
  // Empty input, x and y of unequal length, and a span of zero are all rejected with the same
  // exception type.
  EXPECT_THROW(detail::lowess({}, {}, 0.6), std::invalid_argument);
  EXPECT_THROW(detail::lowess({1, 2}, {1}, 0.6), std::invalid_argument);
  EXPECT_THROW(detail::lowess({1, 2}, {1, 2}, 0.0), std::invalid_argument);
}

TEST(ScatterFigures, TrendLineAndBandMatchR) {
  const FigureJson ref = load_json("trend_band_reference.json");
  const FigurePair p =
      PD::scatter_plot_with_line(numbers(plot_designer_scatter_doubles(ref["x"])), "dose",
                                 numbers(plot_designer_scatter_doubles(ref["y"])), "response", 640, 480);
  EXPECT_EQ(p.kind, "ScatterPlot + Trendline");
  const auto& data = p.figure["data"];
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0]["name"], "Data points");
  EXPECT_EQ(data[0]["mode"], "markers");
  EXPECT_EQ(data[0]["marker"]["color"], series_color(0));
  EXPECT_EQ(data[1]["name"], "Trend line");
  EXPECT_EQ(data[1]["line"]["color"], "rgba(255, 0, 0, 1)");
  // The grid is compared before the fit, because fitted values can only be compared when both
  // sides evaluate the line at the same x.
  plot_designer_scatter_expect_close(plot_designer_scatter_doubles(data[1]["x"]),
                                     plot_designer_scatter_doubles(ref["grid"]), 1e-12, "grid");
  plot_designer_scatter_expect_close(plot_designer_scatter_doubles(data[1]["y"]),
                                     plot_designer_scatter_doubles(ref["fit"]), 1e-9, "fit");
  const auto& band = data[2];
  EXPECT_EQ(band["name"], "Confidence interval");
  EXPECT_EQ(band["fill"], "toself");
  EXPECT_EQ(band["fillcolor"], "rgba(255, 0, 0, 0.2)");
  EXPECT_EQ(band["line"]["color"], "rgba(255,255,255,0)");
  EXPECT_EQ(band["showlegend"], true);
  std::vector<double> upper = plot_designer_scatter_doubles(ref["upr"]),
                      lower = plot_designer_scatter_doubles(ref["lwr"]);
  // The band is one closed polygon: the upper limit in grid order, then the lower limit backwards.
  // Limits of {5, 6} above and {1, 2} below would give y = {5, 6, 2, 1}. With the lower half in
  // forward order the outline would cross itself.
  std::vector<double> want_y = upper;
  want_y.insert(want_y.end(), lower.rbegin(), lower.rend());
  plot_designer_scatter_expect_close(plot_designer_scatter_doubles(band["y"]), want_y, 1e-9, "band");
  std::vector<double> want_x = plot_designer_scatter_doubles(ref["grid"]);
  want_x.insert(want_x.end(), want_x.rbegin(), want_x.rend());
  plot_designer_scatter_expect_close(plot_designer_scatter_doubles(band["x"]), want_x, 1e-12, "band x");
  EXPECT_EQ(p.figure["layout"]["title"]["text"], "Scatter Plot of dose vs. response");
  EXPECT_EQ(p.figure["layout"]["xaxis"]["title"]["text"], "dose");
  EXPECT_EQ(p.figure["layout"]["yaxis"]["title"]["text"], "response");
}

TEST(ScatterFigures, OnlyCompletePairsAreUsed) {
  // x misses row 1, y misses row 3: points, line and band all come from rows 0, 2, 4, 5.
  const Column x = Column::floats({1, 99, 3, 4, 5, 6}, {0, 1, 0, 0, 0, 0});
  const Column y = Column::floats({2, 4, 6, 1000, 10, 12.5}, {0, 0, 0, 1, 0, 0});
  const FigurePair p = PD::scatter_plot_with_line(x, "x", y, "y", 400, 300);
  EXPECT_EQ(p.figure["data"][0]["x"], (FigureJson{1.0, 3.0, 5.0, 6.0}));
  EXPECT_EQ(p.figure["data"][0]["y"], (FigureJson{2.0, 6.0, 10.0, 12.5}));
  // The line has its first point at the smallest kept x and its point 99 at the largest. Had row 1
  // been kept, the line would have run on to x = 99 instead of ending at 6.
  EXPECT_DOUBLE_EQ(p.figure["data"][1]["x"][0].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(p.figure["data"][1]["x"][99].get<double>(), 6.0);
  // The fitted line through these four points stays far from the dropped value 1000.
  EXPECT_LT(p.figure["data"][1]["y"][99].get<double>(), 14.0);
}

TEST(ScatterFigures, PairsAreMatchedOnRowLabels) {
  Column x = Column::floats({1, 2, 3});
  x.set_row_labels(std::make_shared<const Column>(Column::ints({10, 11, 12})));
  Column y = Column::floats({30, 10, 20});
  y.set_row_labels(std::make_shared<const Column>(Column::ints({12, 10, 13})));
  // Labels 10 and 12 occur in both columns, giving (1, 10) and (3, 30) in the order of x; label 11
  // exists only in x and 13 only in y, so both are dropped. Matching by position would have paired
  // 1 with 30.
  const PD::detail::Pairs p = PD::detail::complete_pairs(x, y);
  EXPECT_EQ(p.x, (std::vector<double>{1, 3}));
  EXPECT_EQ(p.y, (std::vector<double>{10, 30}));
  EXPECT_THROW(PD::detail::complete_pairs(Column::texts({"a"}), y), std::invalid_argument);
}

TEST(ScatterFigures, TooFewPairsGiveTheirMessages) {
  using Builder = FigurePair (*)(const Column&, std::string_view, const Column&, std::string_view, int, int);
  // The four builders share one signature, so a function pointer lets a single loop test each at
  // its own limit.
  const struct {
    Builder build;
    int minimum;
    const char* message;
  } cases[] = {{PD::scatter_marginal, 3, "Not enough data for marginal scatter plot (N < 3)."},
               {PD::scatter_residual, 4, "Not enough data for residual plot (N < 4)."},
               {PD::scatter_hexbin, 5, "Not enough data for density heatmap (N < 5)."},
               {PD::scatter_kde_contour, 5, "Not enough data for KDE contour (N < 5)."}};
  // Each builder is tried one point below its minimum and exactly at it, for example 2 and 3
  // points for the marginal plot. An off-by-one in either direction therefore fails.
  for (const auto& c : cases) {
    const auto below = line_data(c.minimum - 1);
    EXPECT_EQ(plot_designer_scatter_error_of([&] { c.build(below.first, "x", below.second, "y", 400, 300); }),
              c.message);
    const auto enough = line_data(c.minimum);
    EXPECT_EQ(plot_designer_scatter_error_of([&] { c.build(enough.first, "x", enough.second, "y", 400, 300); }), "")
        << c.message;
  }
  // Two rows with both entries missing: the columns are not empty, yet no complete pair remains.
  const Column none = Column::floats({1, 2}, {1, 1});
  EXPECT_EQ(plot_designer_scatter_error_of([&] { PD::scatter_plot_with_line(none, "x", none, "y", 400, 300); }),
            "No complete pairs of values to plot.");
  // x without spread: the points alone, no line drawn from NaN.
  const FigurePair flat = PD::scatter_plot_with_line(numbers({3, 3, 3}), "x", numbers({1, 2, 4}), "y", 400, 300);
  ASSERT_EQ(flat.figure["data"].size(), 1u);
  EXPECT_EQ(flat.figure["data"][0]["name"], "Data points");
  EXPECT_EQ(flat.figure["layout"]["title"]["text"], "Scatter Plot of x vs. y");
  // Unlike the plain scatter, the residual plot cannot fall back to bare points, since without a
  // fitted line there are no residuals. The test asks that it throws and leaves the wording open.
  EXPECT_NE(plot_designer_scatter_error_of([&] {
              PD::scatter_residual(numbers({3, 3, 3, 3}), "x", numbers({1, 2, 4, 5}), "y", 400, 300);
            }),
            "");
  // Two pairs: a line but no band (no residual degrees of freedom), and nothing non-finite.
  const auto two = line_data(2);
  const FigurePair p = PD::scatter_plot_with_line(two.first, "x", two.second, "y", 400, 300);
  ASSERT_EQ(p.figure["data"].size(), 2u);
  EXPECT_EQ(p.figure["data"][1]["name"], "Trend line");
}

TEST(ScatterFigures, MarginalFigureHasThreePanels) {
  const auto [x, y] = line_data(20);
  // The name contains a less-than sign so that the titles below show it escaped as HTML, while the
  // plain name y stays as it is.
  const FigurePair p = PD::scatter_marginal(x, "x<1", y, "y", 600, 500);
  EXPECT_EQ(p.kind, "Scatter + Marginals");
  const auto& data = p.figure["data"];
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data[0]["name"], "Data");
  EXPECT_EQ(data[0]["showlegend"], false);
  EXPECT_EQ(data[0]["marker"]["opacity"], 0.6);
  EXPECT_EQ(data[1]["name"], "Trend");
  EXPECT_EQ(data[1]["line"]["color"], "rgba(255,0,0,0.8)");
  EXPECT_EQ(data[2]["type"], "histogram");
  EXPECT_TRUE(data[2].contains("x"));
  EXPECT_EQ(data[3]["type"], "histogram");
  EXPECT_TRUE(data[3].contains("y"));
  // With y alone, Plotly draws the histogram's bars horizontally, which lets them line up with the
  // main panel's y axis.
  EXPECT_FALSE(data[3].contains("x"));
  EXPECT_EQ(data[3]["marker"]["color"], series_color(1));
  // The scatter and the y histogram share the main panel's y axis; the x histogram its x axis.
  const auto& layout = p.figure["layout"];
  // Turns a trace's axis reference into the layout key: "x" becomes "xaxis" and "x2" becomes
  // "xaxis2". Dropping the first letter leaves the number, or nothing for the first axis.
  auto axis_of = [](const FigureJson& trace, const char* letter) {
    return std::string(letter) + "axis" + trace[std::string(letter) + "axis"].get<std::string>().substr(1);
  };
  // In Plotly, matches ties one axis's range to another's, so zooming the main panel moves the
  // histograms with it.
  EXPECT_EQ(layout[axis_of(data[2], "x")]["matches"], data[0]["xaxis"]);
  EXPECT_EQ(layout[axis_of(data[3], "y")]["matches"], data[0]["yaxis"]);
  // The x histogram counts along its own y axis; on the main one, the counts would be mixed with
  // the data's y values.
  EXPECT_NE(data[0]["yaxis"], data[2]["yaxis"]);
  EXPECT_EQ(layout["title"]["text"], "Scatter + Marginals: x&lt;1 vs y");
  EXPECT_EQ(layout["bargap"], 0.05);
  EXPECT_EQ(layout["margin"]["r"], 20);
  const std::string main_x = "xaxis" + data[0]["xaxis"].get<std::string>().substr(1);
  const std::string main_y = "yaxis" + data[0]["yaxis"].get<std::string>().substr(1);
  EXPECT_EQ(layout[main_x]["title"]["text"], "x&lt;1");
  EXPECT_EQ(layout[main_y]["title"]["text"], "y");
  EXPECT_EQ(layout[main_y]["showgrid"], true);
  // The main panel is the large one: 0.8 of the width, 0.8 of the height.
  const double wx = layout[main_x]["domain"][1].get<double>() - layout[main_x]["domain"][0].get<double>();
  const double wy = layout[main_y]["domain"][1].get<double>() - layout[main_y]["domain"][0].get<double>();
  // Domains are fractions of the plot from 0 to 1. The bound is looser than the nominal 0.8, so
  // the gap between panels may change without failing the test.
  EXPECT_GT(wx, 0.6);
  EXPECT_GT(wy, 0.6);
}

TEST(ScatterFigures, DensityFiguresBinThePairs) {
  const auto [x, y] = line_data(30);
  const FigurePair h = PD::scatter_hexbin(x, "a&b", y, "c", 500, 400);
  EXPECT_EQ(h.kind, "Hexbin Density");
  // Although the kind says hexbin, the trace is a two-dimensional histogram, which has rectangular
  // bins.
  EXPECT_EQ(h.figure["data"][0]["type"], "histogram2d");
  EXPECT_EQ(h.figure["data"][0]["nbinsx"], 30);
  EXPECT_EQ(h.figure["data"][0]["colorscale"], color_scale("Blues"));
  // The column name is escaped, but the line breaks and the %{...} fields must stay raw for Plotly
  // to interpret them. The empty extra tag hides the trace name box.
  EXPECT_EQ(h.figure["data"][0]["hovertemplate"], "a&amp;b: %{x:.4g}<br>c: %{y:.4g}<br>Count: %{z}<extra></extra>");
  EXPECT_EQ(h.figure["data"][1]["name"], "Trend");
  EXPECT_EQ(h.figure["layout"]["title"]["text"], "Hexbin Density: a&amp;b vs c");

  const FigurePair k = PD::scatter_kde_contour(x, "a", y, "c", 500, 400);
  EXPECT_EQ(k.kind, "2D KDE Contour");
  // The order is density, points, trend; Plotly draws later traces of this kind over earlier ones,
  // so the half-transparent points stay visible on the filled contours.
  ASSERT_EQ(k.figure["data"].size(), 3u);
  EXPECT_EQ(k.figure["data"][0]["type"], "histogram2dcontour");
  EXPECT_EQ(k.figure["data"][0]["contours"]["coloring"], "fill");
  EXPECT_EQ(k.figure["data"][1]["marker"]["color"], "rgba(0,43,76,0.35)");
  EXPECT_EQ(k.figure["data"][1]["showlegend"], false);
  EXPECT_EQ(k.figure["data"][2]["name"], "Trend");
  EXPECT_EQ(k.figure["layout"]["title"]["text"], "2D KDE Contour: a vs c");
}

TEST(ScatterFigures, ResidualFigureSmoothsTheResiduals) {
  const auto [x, y] = line_data(25);
  const FigurePair p = PD::scatter_residual(x, "dose", y, "resp", 600, 400);
  EXPECT_EQ(p.kind, "Residual Plot");
  const auto& data = p.figure["data"];
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]["name"], "Residuals");
  // Fitted values and residuals are taken from the figure itself, so the smooth checked below is
  // tied to the points actually drawn.
  const std::vector<double> fitted = plot_designer_scatter_doubles(data[0]["x"]),
                            res = plot_designer_scatter_doubles(data[0]["y"]);
  double sum = 0;
  for (double r : res) sum += r;
  EXPECT_NEAR(sum, 0.0, 1e-9);  // least-squares residuals sum to zero
  EXPECT_EQ(data[1]["name"], "LOWESS");
  const auto smooth = detail::lowess(fitted, res, 0.6);
  // Exact equality holds because the same function runs on the same numbers in the same order with
  // span 0.6. A different span in the builder shows up here.
  EXPECT_EQ(plot_designer_scatter_doubles(data[1]["y"]), smooth.y);
  EXPECT_EQ(data[1]["line"]["color"], "rgba(0,130,60,0.8)");
  const auto& layout = p.figure["layout"];
  // The title puts the response first, as an R formula does, although the builder takes x before
  // y.
  EXPECT_EQ(layout["title"]["text"], "Residuals vs Fitted — resp ~ dose");
  EXPECT_EQ(layout["xaxis"]["title"]["text"], "Fitted Values");
  EXPECT_EQ(layout["yaxis"]["title"]["text"], "Residuals");
  EXPECT_EQ(layout["legend"]["x"], 0.02);
  // The single shape is the dashed reference line at residual zero.
  ASSERT_EQ(layout["shapes"].size(), 1u);
  EXPECT_EQ(layout["shapes"][0]["y0"], 0.0);
  EXPECT_EQ(layout["shapes"][0]["line"]["dash"], "dash");
}
