#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <thread>

#include "render/bins.h"
#include "render/inspect.h"
#include "render/render.h"
#include "render_checks.h"

namespace tvx::render {
namespace {

using checks::axis;
using checks::pixel;
using nlohmann::json;

TEST(RenderTicks, LinearAxisFromZeroToOne) {
  const json fig = {{"data", {{{"type", "scatter"}, {"x", {0, 1}}, {"y", {0, 1}}}}},
                    {"layout", {{"xaxis", {{"range", {0, 1}}}}, {"yaxis", {{"range", {0, 1}}}}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_EQ(axis(s, "y").tick_texts, (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
  EXPECT_EQ(axis(s, "x").tick_texts, (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
}

TEST(RenderTicks, NumberFormatsOfLargeAndNegativeRanges) {
  struct Case {
    double lo, hi;
    std::vector<std::string> expect;
  };
  const std::vector<Case> cases = {
      {0, 5000, {"0", "1000", "2000", "3000", "4000", "5000"}},
      {0, 50000, {"0", "10k", "20k", "30k", "40k", "50k"}},
      {-2,
       2,
       {"\xE2\x88\x92"
        "2",
        "\xE2\x88\x92"
        "1",
        "0", "1", "2"}},
      {0, 3e6, {"0", "0.5M", "1M", "1.5M", "2M", "2.5M", "3M"}},
  };
  for (const auto& c : cases) {
    const json fig = {{"data", json::array()}, {"layout", {{"yaxis", {{"range", {c.lo, c.hi}}}}}}};
    EXPECT_EQ(axis(inspect(fig), "y").tick_texts, c.expect) << c.lo << ".." << c.hi;
  }
}

TEST(RenderTicks, LogAxisShowsDecades) {
  const json fig = {{"data", {{{"x", {1, 10, 100, 1000, 10000, 100000}}, {"y", {1, 2, 3, 4, 5, 6}}}}},
                    {"layout", {{"xaxis", {{"type", "log"}}}}}};
  const FigureSummary s = inspect(fig);
  const auto& x = axis(s, "x");
  EXPECT_EQ(x.type, "log");
  EXPECT_EQ(x.tick_texts, (std::vector<std::string>{"1", "10", "100", "1000", "10k", "100k"}));
  // Over fewer decades the 2 and 5 between them are labelled too.
  const json narrow = {{"data", {{{"x", {1, 10000}}, {"y", {1, 2}}}}},
                       {"layout", {{"xaxis", {{"type", "log"}, {"range", {0, 4}}}}}}};
  const auto t = axis(inspect(narrow), "x").tick_texts;
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 4), (std::vector<std::string>{"1", "2", "5", "10"}));
  EXPECT_EQ(t.back(), "10k");
}

TEST(RenderTicks, DateAxesByDayMonthAndYear) {
  json days = json::array(), months = json::array(), years = json::array();
  for (int d = 1; d <= 5; ++d) days.push_back("2024-03-0" + std::to_string(d));
  for (int m = 1; m <= 12; ++m) months.push_back("2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-01");
  for (int y = 2000; y <= 2020; ++y) years.push_back(std::to_string(y) + "-06-15");
  auto ticks = [](const json& xs) {
    json ys = json::array();
    for (std::size_t i = 0; i < xs.size(); ++i) ys.push_back(static_cast<int>(i));
    const json fig = {{"data", {{{"x", xs}, {"y", ys}, {"mode", "lines"}}}}};
    const FigureSummary s = inspect(fig);
    EXPECT_EQ(axis(s, "x").type, "date");
    return axis(s, "x").tick_texts;
  };
  EXPECT_EQ(ticks(days), (std::vector<std::string>{"Mar 1<br>2024", "Mar 2", "Mar 3", "Mar 4", "Mar 5"}));
  const auto m = ticks(months);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.front(), "Jan 2024");
  EXPECT_EQ(m[1], "Mar 2024");
  const auto y = ticks(years);
  EXPECT_EQ(y.front(), "2005");
  EXPECT_EQ(y.back(), "2020");
}

TEST(RenderTicks, TickValsTextsSuffixAndFormat) {
  const json fig = {{"data", {{{"x", {0, 1, 2}}, {"y", {0, 0.5, 1}}}}},
                    {"layout",
                     {{"xaxis", {{"tickvals", {0, 2}}, {"ticktext", {"low", "high"}}}},
                      {"yaxis", {{"tickformat", ".0%"}, {"range", {0, 1}}, {"dtick", 0.5}}}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_EQ(axis(s, "x").tick_texts, (std::vector<std::string>{"low", "high"}));
  EXPECT_EQ(axis(s, "y").tick_texts, (std::vector<std::string>{"0%", "50%", "100%"}));
}

TEST(RenderRanges, BarsIncludeZeroAndScatterPads) {
  const json bars = {{"data", {{{"type", "bar"}, {"x", {"A", "B", "C"}}, {"y", {1, 2, 3}}}}}};
  const FigureSummary b = inspect(bars);
  EXPECT_EQ(axis(b, "x").type, "category");
  EXPECT_NEAR(axis(b, "x").range0, -0.5, 1e-9);
  EXPECT_NEAR(axis(b, "x").range1, 2.5, 1e-9);
  EXPECT_NEAR(axis(b, "y").range0, 0, 1e-9);
  EXPECT_NEAR(axis(b, "y").range1, 3 / 0.95, 1e-6);  // 5 % padding above the highest bar
  const json lines = {{"data", {{{"x", {0, 10}}, {"y", {0, 10}}, {"mode", "lines"}}}}};
  const FigureSummary l = inspect(lines);
  EXPECT_NEAR(axis(l, "x").range0, 0, 1e-9);  // lines alone: no x padding
  EXPECT_LT(axis(l, "y").range0, -0.4);       // but y is padded
  const json rev = {{"data", {{{"x", {0, 10}}, {"y", {0, 10}}}}}, {"layout", {{"yaxis", {{"autorange", "reversed"}}}}}};
  EXPECT_GT(axis(inspect(rev), "y").range0, axis(inspect(rev), "y").range1);
}

TEST(RenderRanges, ZeroWidthRangeIsWidened) {
  const json fig = {{"data", {{{"x", {5, 5}}, {"y", {2, 2}}}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_LT(axis(s, "x").range0, 5);
  EXPECT_GT(axis(s, "x").range1, 5);
}

TEST(RenderRanges, CategoryOrderArray) {
  const json fig = {{"data", {{{"type", "bar"}, {"x", {"b", "a", "c"}}, {"y", {1, 2, 3}}}}},
                    {"layout", {{"xaxis", {{"categoryorder", "array"}, {"categoryarray", {"c", "b", "a"}}}}}}};
  EXPECT_EQ(axis(inspect(fig), "x").tick_texts, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(RenderHistogram, AutomaticBinsFollowPlotlysRule) {
  // Integer data: bins of 1 centred on the integers, as plotly.js shifts them.
  const json fig = {{"data", {{{"type", "histogram"}, {"x", {1, 2, 2, 3, 3, 3}}}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_NEAR(axis(s, "x").range0, 0.5, 1e-9);
  EXPECT_NEAR(axis(s, "x").range1, 3.5, 1e-9);
  EXPECT_NEAR(axis(s, "y").range1, 3 / 0.95, 1e-6);  // the tallest bin holds 3
  // Explicit bins and a density norm: 4 values in [0, 2) of width 2 -> 4 / (4 * 2) = 0.5.
  const json dens = {{"data",
                      {{{"type", "histogram"},
                        {"x", {0.5, 1, 1.5, 1.9}},
                        {"histnorm", "probability density"},
                        {"xbins", {{"start", 0}, {"end", 2}, {"size", 2}}}}}}};
  EXPECT_NEAR(axis(inspect(dens), "y").range1, 0.5 / 0.95, 1e-6);
}

std::vector<double> repeated(std::initializer_list<std::pair<double, int>> counts) {
  std::vector<double> out;
  for (auto [v, n] : counts) out.insert(out.end(), static_cast<std::size_t>(n), v);
  return out;
}

TEST(RenderHistogram, WholeNumbersGetWholeBinsBetweenHalfIntegers) {
  // The x range is the span of the bins (histogram bars have no gap), the y range the tallest
  // bin's count over 0.95; so the two together show the bin edges and the bin size.
  std::vector<double> days;
  for (int rep = 0; rep < 5; ++rep)
    for (int d = 1; d <= 31; ++d) days.push_back(d);
  struct Case {
    const char* what;
    std::vector<double> x;
    int nbinsx;
    double start, end, tallest;
  };
  const std::vector<Case> cases = {
      // Counts 0..3: the smallest step between values (1) bounds the size from below; bins of 1
      // centred on the values, not bins of 0.2 with every other one empty.
      {"counts", repeated({{0, 50}, {1, 70}, {2, 50}, {3, 30}}), 0, -0.5, 3.5, 70},
      // Days of the month: the spread asks for bins of 5, starting half a day down.
      {"days", days, 0, -0.5, 34.5, 25},
      // Asked for 4 bins, the size rounds up to a nice 10, still between half-days.
      {"days in 4 bins", days, 4, -0.5, 39.5, 50},
      // plotly.js sizes bins by the population spread: here 2 x 1.155 / 9^0.4 = 0.96 rounds up
      // to bins of 1 (the sample spread, 1.225, gives 1.02 and bins of 2).
      {"spread just below a step", {1, 2, 2, 3, 3, 3, 4, 4, 5}, 0, 0.5, 5.5, 3},
      // Data that are not whole numbers keep their edges on the nice steps.
      {"fractions", {0.13, 0.57, 1.21, 1.9, 2.45, 3.3}, 0, 0, 4, 4},
  };
  for (const auto& c : cases) {
    json trace = {{"type", "histogram"}, {"x", c.x}};
    if (c.nbinsx > 0) trace["nbinsx"] = c.nbinsx;
    const FigureSummary s = inspect(json{{"data", {trace}}});
    EXPECT_NEAR(axis(s, "x").range0, c.start, 1e-9) << c.what;
    EXPECT_NEAR(axis(s, "x").range1, c.end, 1e-9) << c.what;
    EXPECT_NEAR(axis(s, "y").range1, c.tallest / 0.95, 1e-6) << c.what;
  }
}

TEST(RenderHistogram, HistogramsShareOneBinSetUnlessOverlaidApart) {
  // Two groups of whole numbers on one axis. Pooled, 16 values from 1 to 30 (spread 10.4) get
  // bins of 10 from -0.5, and the first bin holds the nine values 1..3 of the first trace; alone,
  // the lower group gets bins of 1 from 0.5 and its tallest holds 4. As plotly.js does, grouped
  // and stacked histograms pool, overlaid ones pool only when they name one `bingroup`.
  auto fig = [](const std::string& barmode, const std::string& bingroup) {
    json a = {{"type", "histogram"}, {"x", repeated({{1, 3}, {2, 4}, {3, 2}})}, {"opacity", 0.4}};
    json b = {{"type", "histogram"}, {"x", repeated({{10, 2}, {20, 3}, {30, 2}})}, {"opacity", 0.4}};
    if (!bingroup.empty()) a["bingroup"] = b["bingroup"] = bingroup;
    return json{{"data", {a, b}}, {"layout", {{"barmode", barmode}}}};
  };
  struct Case {
    std::string barmode, bingroup;
    bool pooled;
  };
  for (const Case& c : std::vector<Case>{{"overlay", "", false}, {"overlay", "g", true}, {"stack", "", true}}) {
    const FigureSummary s = inspect(fig(c.barmode, c.bingroup));
    const std::string what = c.barmode + " " + c.bingroup;
    if (c.pooled) {
      EXPECT_NEAR(axis(s, "x").range0, -0.5, 1e-9) << what;
      EXPECT_NEAR(axis(s, "x").range1, 39.5, 1e-9) << what;
      EXPECT_NEAR(axis(s, "y").range1, 9 / 0.95, 1e-6) << what;
    } else {
      EXPECT_NEAR(axis(s, "x").range0, 0.5, 1e-9) << what;
      EXPECT_NEAR(axis(s, "y").range1, 4 / 0.95, 1e-6) << what;
    }
  }
}

// A value on a decimal edge: 0.1 * 3 is 0.30000000000000004 in doubles and 10.4 + 8 * 1.1 is
// 19.200000000000003, so edges computed as start + k * size lie a rounding step above the value
// that opens their bin, and a value on them was counted one bin low (mtcars' 19.2 mpg in
// [18.1, 19.2)). As plotly.js, a value reaches an edge within a billionth of a bin. The binary
// exact rows are controls; a value a thousandth of a bin below an edge stays below it; the last
// bin holds its upper edge.
struct EdgeCase {
  double start, size, value;
  int bin;  // -1: outside the ten bins
};
const std::vector<EdgeCase> EDGE_CASES = {
    {0, 0.1, 0.3, 3},   {0, 0.1, 0.6, 6},     {0, 0.1, 0.7, 7},      {10.4, 1.1, 19.2, 8}, {10.4, 1.1, 20.3, 9},
    {0, 0.25, 0.75, 3}, {0, 0.5, 1.5, 3},     {1, 2, 5, 2},          {0, 0.25, 0.7499, 2}, {0, 0.1, 0.2999, 2},
    {0, 0.1, 1.0, 9},   {0, 0.1, 1.0001, -1}, {0, 0.1, -0.0001, -1}, {0, 0.1, 0, 0},       {-1.1, 0.11, -0.44, 6},
};

TEST(RenderHistogram, ValuesOnDecimalEdgesCountInTheBinTheyOpen) {
  for (const EdgeCase& c : EDGE_CASES) {
    const std::string what =
        std::to_string(c.start) + " + k * " + std::to_string(c.size) + ": " + std::to_string(c.value);
    std::vector<double> edges;
    for (int k = 0; k <= 10; ++k) edges.push_back(c.start + c.size * k);
    // The shared rule, for uniform bins and for bins given by their edges alone.
    EXPECT_EQ(bin_of(c.value, BinEdges{edges, c.size}), c.bin) << what;
    EXPECT_EQ(bin_of(c.value, BinEdges{edges, NAN}), c.bin) << what;
    // The renderer's histogram: one value in ten bins, its count in bin `bin`, the one bar drawn
    // (as plotly.js, the empty bins around it are none); outside them, ten empty bins.
    const json fig = {{"data",
                       {{{"type", "histogram"},
                         {"x", {c.value}},
                         {"xbins", {{"start", c.start}, {"end", c.start + 10 * c.size}, {"size", c.size}}}}}}};
    const FigureSummary s = inspect(fig);
    const std::vector<double>& counts = s.traces.at(0).values;
    if (c.bin < 0) {
      ASSERT_EQ(counts.size(), 10u) << what;
      for (double n : counts) EXPECT_EQ(n, 0) << what;
    } else {
      ASSERT_EQ(counts.size(), 1u) << what;
      EXPECT_EQ(counts[0], 1) << what;
      EXPECT_NEAR(s.traces.at(0).positions.at(0), c.start + (c.bin + 0.5) * c.size, 1e-9 * c.size) << what;
    }
  }
}

// Bins given wider than the data (0 to 100 by 5 for values from 42 to 58): the empty bins at
// either end widened the axis to the whole given range. As plotly.js, the bars run from the first
// bin holding a value to the last, an empty bin between them kept, and the axis spans those bars.
TEST(RenderHistogram, EmptyBinsAtTheEndsOfGivenBinsAreNoBars) {
  for (const char* letter : {"x", "y"}) {
    const std::string l = letter, bins = l + "bins";
    const json fig = {
        {"data",
         {{{"type", "histogram"}, {l, {42, 44, 47, 58, 58}}, {bins, {{"start", 0}, {"end", 100}, {"size", 5}}}}}}};
    const FigureSummary s = inspect(fig);
    EXPECT_EQ(s.traces.at(0).positions, (std::vector<double>{42.5, 47.5, 52.5, 57.5})) << bins;
    EXPECT_EQ(s.traces.at(0).values, (std::vector<double>{2, 1, 0, 2})) << bins;
    EXPECT_NEAR(axis(s, l).range0, 40, 1e-9) << bins;
    EXPECT_NEAR(axis(s, l).range1, 60, 1e-9) << bins;
  }
}

// Stacked histograms with bins of their own (as the overlay of two Data Summary histograms writes
// them): on edges of their own they stood at positions apart, each a hairline of the smallest
// distance between them. As plotly.js shares a bin group's bins, the size and the grid come from
// the first trace that gives them and every trace's start moves down onto that grid, so the
// three samples of the second trace stack on the two of the first in the bin [0, 2).
TEST(RenderHistogram, StackedHistogramsCountOnTheFirstTracesBins) {
  const json fig = {
      {"data",
       {{{"type", "histogram"}, {"x", {1, 1, 3}}, {"xbins", {{"start", 0}, {"end", 10}, {"size", 2}}}},
        {{"type", "histogram"}, {"x", {1.2, 1.4, 1.6}}, {"xbins", {{"start", 1}, {"end", 5}, {"size", 0.5}}}}}},
      {"layout", {{"barmode", "stack"}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_NEAR(axis(s, "y").range1, 5 / 0.95, 1e-6);
  EXPECT_NEAR(axis(s, "x").range0, 0, 1e-9);
}

// As in plotly.js bins are shared within a subplot: a histogram on a second value axis (the
// combiner's second y axis) keeps bins of its own, and the first keeps its bins of 1.
TEST(RenderHistogram, ASecondValueAxisHasBinsOfItsOwn) {
  const json fig = {{"data",
                     {{{"type", "histogram"}, {"x", {1, 2, 2, 3}}},
                      {{"type", "histogram"}, {"x", {10, 20, 20, 30, 40}}, {"yaxis", "y2"}}}},
                    {"layout", {{"barmode", "stack"}, {"yaxis2", {{"overlaying", "y"}, {"side", "right"}}}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_NEAR(axis(s, "y").range1, 2 / 0.95, 1e-6);
}

TEST(RenderLegend, ShownForTwoTracesOrPieAndListsEntries) {
  const json one = {{"data", {{{"x", {1, 2}}, {"y", {1, 2}}, {"name", "only"}}}}};
  EXPECT_FALSE(inspect(one).legends.at(0).shown);
  const json two = {{"data",
                     {{{"x", {1, 2}}, {"y", {1, 2}}, {"name", "first"}},
                      {{"x", {1, 2}}, {"y", {2, 1}}, {"name", "second"}},
                      {{"x", {1, 2}}, {"y", {2, 2}}, {"name", "hidden"}, {"showlegend", false}}}}};
  const auto lg = inspect(two).legends.at(0);
  EXPECT_TRUE(lg.shown);
  EXPECT_EQ(lg.entries, (std::vector<std::string>{"first", "second"}));
  const json pie = {{"data", {{{"type", "pie"}, {"labels", {"x", "y", "z"}}, {"values", {1, 3, 2}}}}}};
  const auto pl = inspect(pie).legends.at(0);
  EXPECT_TRUE(pl.shown);
  EXPECT_EQ(pl.entries, (std::vector<std::string>{"y", "z", "x"}));  // sorted by value
  const json stacked = {{"data",
                         {{{"type", "bar"}, {"x", {1}}, {"y", {1}}, {"name", "a"}},
                          {{"type", "bar"}, {"x", {1}}, {"y", {1}}, {"name", "b"}}}},
                        {"layout", {{"barmode", "stack"}}}};
  EXPECT_EQ(inspect(stacked).legends.at(0).entries, (std::vector<std::string>{"b", "a"}));
}

// A grid gives each panel a legend of its own. Stacked bars read upwards in theirs, and a pie's
// legend beside them keeps its own order, as plotly.js orders each legend by its own traces (the
// pie's was reversed to c, b, a).
TEST(RenderLegend, OnlyTheLegendOfStackedBarsIsReversed) {
  const json fig = {{"data",
                     {{{"type", "bar"}, {"x", {1}}, {"y", {1}}, {"name", "first"}},
                      {{"type", "bar"}, {"x", {1}}, {"y", {2}}, {"name", "second"}},
                      {{"type", "pie"},
                       {"labels", {"a", "b", "c"}},
                       {"values", {3, 2, 1}},
                       {"legend", "legend2"},
                       {"domain", {{"x", {0.6, 1}}}}}}},
                    {"layout", {{"barmode", "stack"}, {"xaxis", {{"domain", {0, 0.4}}}}, {"legend2", {{"x", 0.5}}}}}};
  const FigureSummary s = inspect(fig);
  ASSERT_EQ(s.legends.size(), 2u);
  EXPECT_EQ(s.legends[0].entries, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(s.legends[1].entries, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RenderPixels, BarCentreHasItsColour) {
  const json fig = {
      {"data", {{{"type", "bar"}, {"x", {"A", "B"}}, {"y", {4, 2}}, {"marker", {{"color", "rgb(200, 30, 40)"}}}}}},
      {"layout", {{"width", 400}, {"height", 300}}}};
  const FigureSummary s = inspect(fig);
  const Pixels px = render_pixels(fig, 1);
  ASSERT_EQ(px.width, 400);
  ASSERT_EQ(px.height, 300);
  const double cx = s.to_pixel("x", 0), cy = s.to_pixel("y", 2);
  EXPECT_EQ(pixel(px, cx, cy), (std::array<int, 4>{200, 30, 40, 255}));
  // Above the shorter bar lies the plot background of the default template (#E5ECF6).
  EXPECT_EQ(pixel(px, s.to_pixel("x", 1) + 10, s.to_pixel("y", 3.5) + 4), (std::array<int, 4>{0xE5, 0xEC, 0xF6, 255}));
  // The scale factor multiplies the pixel size.
  const Pixels px2 = render_pixels(fig, 2);
  EXPECT_EQ(px2.width, 800);
  EXPECT_EQ(pixel(px2, cx * 2, cy * 2), (std::array<int, 4>{200, 30, 40, 255}));
}

TEST(RenderPixels, HeatmapCellsFollowTheScaleAndGapsStayEmpty) {
  const json fig = {{"data",
                     {{{"type", "heatmap"},
                       {"z", {{0, 1}, {nullptr, 0.5}}},
                       {"colorscale", {{0, "rgb(0,0,255)"}, {1, "rgb(255,0,0)"}}},
                       {"showscale", false}}}},
                    {"layout", {{"width", 300}, {"height", 300}, {"plot_bgcolor", "rgb(0,255,0)"}}}};
  const FigureSummary s = inspect(fig);
  const Pixels px = render_pixels(fig);
  EXPECT_EQ(pixel(px, s.to_pixel("x", 0), s.to_pixel("y", 0)), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(px, s.to_pixel("x", 1), s.to_pixel("y", 0)), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(px, s.to_pixel("x", 0) + 5, s.to_pixel("y", 1) + 5), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST(RenderFormats, SvgKeepsTextsAndParses) {
  const json fig = {{"data", {{{"type", "bar"}, {"x", {"Apples", "Pears"}}, {"y", {3, 4}}}}},
                    {"layout", {{"title", {{"text", "Fruit &amp; <b>counts</b>"}}}}}};
  const std::string svg = render_bytes(fig, Format::svg);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(svg.c_str()));
  std::vector<std::string> texts;
  for (auto node : doc.select_nodes("//text")) texts.emplace_back(node.node().child_value());
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has("Apples"));
  EXPECT_TRUE(has("Pears"));
  EXPECT_TRUE(has("Fruit & "));
  EXPECT_TRUE(has("counts"));
  EXPECT_EQ(std::string(doc.child("svg").attribute("width").value()), "700");
}

TEST(RenderFormats, FilesByExtensionAndMagicBytes) {
  const json fig = {{"data", {{{"x", {1, 2, 3}}, {"y", {3, 1, 2}}}}}};
  const auto dir = std::filesystem::temp_directory_path() / ("tvx_render_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    std::string name, magic;
    std::size_t offset;
  };
  const std::vector<Case> cases = {{"a.png", "\x89PNG", 0},       {"a.PDF", "%PDF", 0},  {"a.jpg", "\xFF\xD8\xFF", 0},
                                   {"a.jpeg", "\xFF\xD8\xFF", 0}, {"a.webp", "WEBP", 8}, {"a.svg", "<?xml", 0}};
  for (const auto& c : cases) {
    const auto path = (dir / c.name).string();
    const RenderInfo info = render_to_file(fig, path, 1);
    EXPECT_EQ(info.width, 700);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), c.offset + c.magic.size()) << c.name;
    EXPECT_EQ(bytes.substr(c.offset, c.magic.size()), c.magic) << c.name;
  }
  EXPECT_THROW(render_to_file(fig, (dir / "a.gif").string(), 1), FigureError);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.gif"));
  // A failed write says why: it once said only "cannot write".
  const std::pair<std::string, std::string> unwritable[] = {
      {(dir / "missing" / "a.png").string(), ": No such file or directory"},
  };
  for (const auto& [path, reason] : unwritable) {
    try {
      render_to_file(fig, path, 1);
      ADD_FAILURE() << path;
    } catch (const FigureError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write " + path + reason);
    }
  }
  // The PDF opens in poppler.
  if (std::system("command -v pdftoppm > /dev/null 2>&1") == 0) {
    const std::string cmd = "pdftoppm -png -r 36 '" + (dir / "a.PDF").string() + "' '" + (dir / "page").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    bool found = false;
    for (auto& e : std::filesystem::directory_iterator(dir))
      found = found || e.path().filename().string().rfind("page", 0) == 0;
    EXPECT_TRUE(found);
  }
  std::filesystem::remove_all(dir);
}

TEST(RenderFormats, PngBytesDecodeToTheRequestedSize) {
  const json fig = {{"data", json::array()}, {"layout", {{"width", 321}, {"height", 123}}}};
  const std::string png = render_png(fig, 1);
  ASSERT_GT(png.size(), 24u);
  auto be32 = [&](std::size_t o) {
    return (static_cast<unsigned char>(png[o]) << 24) | (static_cast<unsigned char>(png[o + 1]) << 16) |
           (static_cast<unsigned char>(png[o + 2]) << 8) | static_cast<unsigned char>(png[o + 3]);
  };
  EXPECT_EQ(be32(16), 321u);
  EXPECT_EQ(be32(20), 123u);
}

TEST(RenderConcurrency, ThreadsRenderTheSamePicture) {
  const json fig = {{"data",
                     {{{"x", {1, 2, 3}}, {"y", {3, 1, 2}}, {"name", "a"}},
                      {{"type", "bar"}, {"x", {1, 2}}, {"y", {1, 2}}, {"name", "b"}}}},
                    {"layout", {{"title", {{"text", "Threads"}}}}}};
  const Pixels ref = render_pixels(fig);
  std::vector<std::thread> threads;
  std::vector<int> same(4, 0);
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { same[t] = render_pixels(fig).rgba == ref.rgba ? 1 : 0; });
  for (auto& th : threads) th.join();
  EXPECT_EQ(same, (std::vector<int>{1, 1, 1, 1}));
}

TEST(RenderErrors, MessagesNameThePath) {
  struct Case {
    json fig;
    std::string start;
  };
  const std::vector<Case> cases = {
      {{{"data", {{{"x", {1}}, {"y", {1}}}, {{"type", "scatter"}}, {{"type", "foo"}}}}},
       "data[2].type: unknown trace type 'foo'"},
      {{{"data", json::array()}, {"layout", {{"xaxis", {{"range", "wide"}}}}}},
       "layout.xaxis.range: expected an array of 2 numbers"},
      {{{"data", {{{"x", {1}}, {"y", {1}}, {"marker", {{"color", "notacolour"}}}}}}},
       "data[0].marker.color: not a colour"},
      {{{"data", {{{"x", {1}}, {"y", {{1, 2}}}}}}}, "data[0].y[0]: expected a number"},
      {{{"data", {{{"x", {1}}, {"y", {1}}, {"mode", "dots"}}}}}, "data[0].mode: unknown mode part 'dots'"},
      {{{"data", json::array()}, {"layout", {{"width", 5}}}}, "layout.width:"},
      {{{"data", json::array()}, {"layout", {{"images", {{{"source", "http://example.com/a.png"}}}}}}},
       "layout.images[0].source: only PNG data URIs"},
      {{{"data", "none"}}, "data: expected an array"},
  };
  for (const auto& c : cases) {
    try {
      render_png(c.fig);
      ADD_FAILURE() << "no error for " << c.fig.dump();
    } catch (const FigureError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.start.size()), c.start) << e.what();
    }
  }
  // Absurd sizes are refused before any memory is taken.
  const json huge = {{"data", json::array()}, {"layout", {{"width", 15000}, {"height", 15000}}}};
  EXPECT_THROW(render_png(huge, 1), FigureError);
  EXPECT_THROW(render_png(json{{"data", json::array()}}, 0), FigureError);
}

TEST(RenderData, GapsAreSkippedNotFatal) {
  const json fig = {{"data", {{{"x", {1, 2, nullptr, 4}}, {"y", {1, nullptr, 3, "nan"}}}}}};
  const FigureSummary s = inspect(fig);
  // Only (1, 1) is a complete point: the range centres on it.
  EXPECT_LT(axis(s, "x").range0, 1);
  EXPECT_GT(axis(s, "x").range1, 1);
  EXPECT_LT(axis(s, "x").range1, 3);
  EXPECT_NO_THROW(render_png(fig));
}

}  // namespace
}  // namespace tvx::render
