#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "figures/plot_designer_time.h"
#include "figures/plot_designer_variable.h"
#include "figures/plot_types.h"
#include "render/inspect.h"

using namespace tvx;
namespace PD = tvx::PLotDesigner;

namespace {

Column floats(std::vector<double> v) { return Column::floats(std::move(v)); }

Column one_to_twenty_and(double extra) {
  std::vector<double> v;
  for (int i = 1; i <= 20; ++i) v.push_back(i);
  v.push_back(extra);
  return floats(v);
}

Column dates(const std::vector<std::string>& iso) {
  std::vector<std::int64_t> days;
  for (const auto& s : iso) days.push_back(*figdata::as_date(s) / figdata::MICROS_PER_DAY);
  return Column::dates(days);
}

const FigureJson& layout(const FigurePair& p) { return p.figure["layout"]; }
std::string plot_designer_variable_title(const FigurePair& p) { return layout(p)["title"]["text"]; }

}  // namespace

TEST(DescHistogram, ExtremeOutlierIsLeftOutWithANote) {
  const auto p = PD::desc_histogram(one_to_twenty_and(1000), "x", 600, 400);
  EXPECT_EQ(p.kind, PlotTypes::DESC_HIST);
  ASSERT_EQ(p.figure["data"].size(), 1u);
  EXPECT_EQ(p.figure["data"][0]["name"], "Normal Data");
  EXPECT_EQ(p.figure["data"][0]["x"].size(), 20u);
  EXPECT_EQ(layout(p)["xaxis"]["range"], (FigureJson{-14.0, 36.0}));
  EXPECT_EQ(layout(p)["showlegend"], false);
  EXPECT_EQ(layout(p)["annotations"][0]["text"], "⚠ 1 extreme outlier(s) outside view<br>min=1 / max=1000");
  EXPECT_EQ(plot_designer_variable_title(p), "Histogram of x with Outliers");
  EXPECT_EQ(layout(p)["yaxis"]["title"]["text"], "Frequency");
  EXPECT_EQ(layout(p)["width"], 600);
}

TEST(DescHistogram, MildOutlierStacksOnTheContinuedGrid) {
  const auto p = PD::desc_histogram(one_to_twenty_and(40), "x", 600, 400);
  ASSERT_EQ(p.figure["data"].size(), 2u);
  const auto& normal = p.figure["data"][0]["xbins"];
  const auto& out = p.figure["data"][1];
  EXPECT_EQ(out["name"], "Outliers");
  EXPECT_EQ(out["marker"]["color"], "rgb(255, 127, 14)");
  // Whole numbers: bins of 1 centred on the values.
  EXPECT_DOUBLE_EQ(normal["start"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(normal["size"].get<double>(), 1);
  EXPECT_DOUBLE_EQ(out["xbins"]["start"].get<double>(), 0.5);
  // 20.5 + k >= 40 first at k = 20.
  EXPECT_DOUBLE_EQ(out["xbins"]["end"].get<double>(), 40.5);
  EXPECT_EQ(layout(p)["barmode"], "stack");
  EXPECT_EQ(plot_designer_variable_title(p), "Histogram of x with Outliers");

  // The same values shifted off the whole numbers keep a twentieth of the range.
  std::vector<double> shifted;
  for (int i = 1; i <= 20; ++i) shifted.push_back(i + 0.25);
  shifted.push_back(40.25);
  const auto q = PD::desc_histogram(floats(shifted), "x", 600, 400);
  EXPECT_DOUBLE_EQ(q.figure["data"][0]["xbins"]["start"].get<double>(), 1.25);
  EXPECT_DOUBLE_EQ(q.figure["data"][0]["xbins"]["size"].get<double>(), 0.95);
  // 20.25 + k * 0.95 >= 40.25 first at k = 22.
  EXPECT_NEAR(q.figure["data"][1]["xbins"]["end"].get<double>(), 20.25 + 22 * 0.95, 1e-9);
}

TEST(DescHistogram, WholeNumbersGetWholeBinsCentredOnTheValues) {
  struct Case {
    int first, last;
    double size, start, end;
  };
  // Days of a month: 30 / 20 rounds up to bins of 2, each holding two days (no comb of 2-1-2-1).
  // Counts 0..5: bins of 1, not of 0.25 with three of every four empty.
  for (const Case& c : {Case{1, 31, 2, 0.5, 31.5}, Case{0, 5, 1, -0.5, 5.5}, Case{0, 100, 5, -0.5, 100.5}}) {
    std::vector<double> v;
    for (int i = c.first; i <= c.last; ++i) v.push_back(i);
    const auto p = PD::desc_histogram(floats(v), "x", 600, 400);
    const auto& bins = p.figure["data"][0]["xbins"];
    EXPECT_DOUBLE_EQ(bins["size"].get<double>(), c.size) << c.first << ".." << c.last;
    EXPECT_DOUBLE_EQ(bins["start"].get<double>(), c.start) << c.first << ".." << c.last;
    EXPECT_DOUBLE_EQ(bins["end"].get<double>(), c.end) << c.first << ".." << c.last;
  }
}

TEST(DescHistogram, NoValuesGiveThePlaceholderAndOneValueItsBins) {
  EXPECT_EQ(PD::desc_histogram(Column::floats({}), "x", 600, 400).figure["layout"]["annotations"][0]["text"],
            "<b>x</b><br><br>Not enough data to plot<br>(0 values available)");
  const auto one = PD::desc_histogram(floats({5.5}), "x", 600, 400);
  EXPECT_EQ(one.figure["data"][0]["xbins"]["size"], 0.01);
  EXPECT_EQ(plot_designer_variable_title(one), "Histogram of x");
  const auto whole = PD::desc_histogram(floats({5}), "x", 600, 400);
  EXPECT_EQ(whole.figure["data"][0]["xbins"]["size"], 1.0);
  EXPECT_EQ(whole.figure["data"][0]["xbins"]["start"], 4.5);
}

// The counts the renderer draws for each trace of a figure (its bins' counts, bin by bin).
std::vector<std::vector<long>> drawn_counts(const FigurePair& p) {
  std::vector<std::vector<long>> out;
  for (const auto& t : render::inspect(nlohmann::json(p.figure)).traces) {
    std::vector<long> counts;
    for (double v : t.values) counts.push_back(std::lround(v));
    out.push_back(std::move(counts));
  }
  return out;
}

// mtcars' mpg (R's datasets::mtcars): the normal values run from 10.4 to 32.4 in 20 bins of 1.1,
// and 33.9 is an outlier over the upper fence 33.8625. Its two 19.2s lay on the edge
// 10.4 + 8 * 1.1 = 19.200000000000003 and were counted in [18.1, 19.2): 4 and 1 where the data
// hold 2 and 3.
TEST(DescHistogram, MtcarsMpgCountsAsR) {
  const std::vector<double> mpg = {21.0, 21.0, 22.8, 21.4, 18.7, 18.1, 14.3, 24.4, 22.8, 19.2, 17.8,
                                   16.4, 17.3, 15.2, 10.4, 10.4, 14.7, 32.4, 30.4, 33.9, 21.5, 15.5,
                                   15.2, 13.3, 19.2, 27.3, 26.0, 30.4, 15.8, 19.7, 15.0, 21.4};
  const auto p = PD::desc_histogram(floats(mpg), "mpg", 700, 450);
  const auto counts = drawn_counts(p);
  ASSERT_EQ(counts.size(), 2u);
  // x <- mtcars$mpg; n <- x[x >= 4.3625 & x <= 33.8625]
  // hist(n, breaks = 10.4 + 1.1 * (0:20), right = FALSE)$counts
  EXPECT_EQ(counts[0], (std::vector<long>{2, 0, 1, 2, 5, 1, 2, 2, 3, 2, 3, 2, 1, 0, 1, 1, 0, 0, 2, 1}));
  // The outlier's bins continue the grid to 34.6: hist(33.9, breaks = 10.4 + 1.1 * (0:22),
  // right = FALSE)$counts has its one count in the last bin, [33.5, 34.6]. As in plotly.js, the
  // empty bins before it are no bars: one bar stands at that bin's centre.
  EXPECT_EQ(counts[1], std::vector<long>{1});
  EXPECT_NEAR(render::inspect(nlohmann::json(p.figure)).traces.at(1).positions.at(0), 10.4 + 1.1 * 21.5, 1e-9);
}

// The frequency polygon counts over the rule of the histogram: values 0, 0.3, 0.6, 0.7 and 1 have
// no outliers and bins of 0.05 from 0 in both figures, and 0.3, 0.6 and 0.7 lie on decimal edges.
// which(hist(c(0, .3, .6, .7, 1), breaks = 0.05 * (0:20), right = FALSE)$counts > 0) - 1 gives
// the bins 0, 6, 12, 14 and 19.
TEST(DescAreaPlot, CountsAsTheHistogramOfTheSameVariable) {
  const Column c = floats({0, 0.3, 0.6, 0.7, 1});
  std::vector<long> expect(20, 0);
  for (int k : {0, 6, 12, 14, 19}) expect[static_cast<std::size_t>(k)] = 1;
  const auto area = PD::desc_area_plot(c, "x", 600, 400);
  ASSERT_EQ(area.figure["data"].size(), 1u);
  EXPECT_EQ(area.figure["data"][0]["y"], FigureJson(expect));
  const auto hist = drawn_counts(PD::desc_histogram(c, "x", 600, 400));
  ASSERT_EQ(hist.size(), 1u);
  EXPECT_EQ(hist[0], expect);
}

TEST(DescAreaPlot, EdgesOverNormalRangeAndOutliersContinueTheGrid) {
  const auto plain = PD::desc_area_plot(one_to_twenty_and(20), "x", 600, 400);
  EXPECT_EQ(plot_designer_variable_title(plain), "Frequency of x");
  ASSERT_EQ(plain.figure["data"].size(), 1u);
  EXPECT_EQ(plain.figure["data"][0]["x"].size(), 20u);  // 21 edges
  EXPECT_EQ(plain.figure["data"][0]["fill"], "tozeroy");

  const auto p = PD::desc_area_plot(one_to_twenty_and(40), "x", 600, 400);
  EXPECT_EQ(plot_designer_variable_title(p), "Frequency of x with Outliers");
  ASSERT_EQ(p.figure["data"].size(), 2u);
  const auto& out = p.figure["data"][1];
  EXPECT_EQ(out["name"], "Outliers");
  // 20 normal intervals plus 22 outward steps of 0.95 to pass 40.
  EXPECT_EQ(out["x"].size(), 42u);
  long total = 0;
  for (const auto& c : out["y"]) total += c.get<long>();
  EXPECT_EQ(total, 1);
  EXPECT_EQ(out["y"].back(), 1);
}

TEST(DescAreaPlot, EqualValuesAndFarOutliersStayBounded) {
  // All normal values equal with an outlier: a zero step, which must not loop.
  const auto equal = PD::desc_area_plot(floats({5, 5, 5, 5, 5, 5, 100}), "x", 600, 400);
  const auto& normal = equal.figure["data"][0];
  EXPECT_EQ(normal["y"][9].get<long>() + normal["y"][10].get<long>(), 6);
  EXPECT_LT(normal["x"].size(), 500u);
  // A far outlier: 1e11 steps of the normal bin width, drawn with at most a few hundred edges.
  const auto far = PD::desc_area_plot(one_to_twenty_and(1e12), "x", 600, 400);
  EXPECT_LT(far.figure["data"][1]["x"].size(), 500u);
  long total = 0;
  for (const auto& c : far.figure["data"][1]["y"]) total += c.get<long>();
  EXPECT_EQ(total, 1);
}

TEST(DescSimpleFigures, PlaceholdersBelowTheirMinimumCounts) {
  const struct {
    FigurePair (*build)(const Column&, std::string_view, int, int);
    std::vector<double> values;
    const char* kind;  // the kind when drawn, or "Histogram" for the placeholder
    const char* amount;
  } cases[] = {
      {PD::desc_violin, {1}, PlotTypes::DESC_HIST, "(1 value available)"},
      {PD::desc_violin, {1, 2}, PlotTypes::DESC_VIOLIN, nullptr},
      {PD::desc_ecdf, {3}, PlotTypes::DESC_HIST, "(1 value available)"},
      {PD::desc_ecdf, {1, 2}, PlotTypes::DESC_ECDF, nullptr},
      {PD::desc_strip, {}, PlotTypes::DESC_HIST, "(0 values available)"},
      {PD::desc_strip, {1}, PlotTypes::DESC_STRIP, nullptr},
  };
  for (const auto& c : cases) {
    const auto p = c.build(floats(c.values), "v", 500, 300);
    EXPECT_EQ(p.kind, c.kind);
    if (c.amount) {
      EXPECT_NE(p.figure["layout"]["annotations"][0]["text"].get<std::string>().find(c.amount), std::string::npos);
      EXPECT_TRUE(p.figure["data"].empty());
    } else {
      EXPECT_EQ(p.figure["data"].size(), 1u);
    }
  }
}

TEST(DescSimpleFigures, BoxViolinAndEcdfTexts) {
  const Column c = Column::floats({3, 1, 2, 4}, {0, 0, 0, 1});
  const auto box = PD::desc_boxplot(c, "w", 500, 300);
  EXPECT_EQ(box.figure["data"][0]["type"], "box");
  EXPECT_EQ(box.figure["data"][0]["y"].size(), 3u);
  EXPECT_EQ(plot_designer_variable_title(box), "w Boxplot");
  EXPECT_EQ(layout(box)["yaxis"]["title"]["text"], "Values");
  EXPECT_FALSE(layout(box)["xaxis"].contains("title") && layout(box)["xaxis"]["title"].contains("text"));

  const auto violin = PD::desc_violin(c, "w", 500, 300);
  EXPECT_EQ(violin.figure["data"][0]["box"]["visible"], true);
  EXPECT_EQ(violin.figure["data"][0]["meanline"]["visible"], true);
  EXPECT_EQ(plot_designer_variable_title(violin), "Violin Plot of w");
  EXPECT_EQ(layout(violin)["paper_bgcolor"], "white");

  const auto ecdf = PD::desc_ecdf(floats({4, 1, 3, 2}), "w", 500, 300);
  const auto& t = ecdf.figure["data"][0];
  EXPECT_EQ(t["x"], (FigureJson{1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(t["y"], (FigureJson{0.25, 0.5, 0.75, 1.0}));
  const auto& shapes = layout(ecdf)["shapes"];
  ASSERT_EQ(shapes.size(), 6u);
  EXPECT_DOUBLE_EQ(shapes[2]["x1"].get<double>(), 2.5);  // the median guide
  EXPECT_EQ(shapes[2]["line"]["color"], "rgba(255,0,0,0.6)");
  EXPECT_EQ(shapes[0]["line"]["dash"], "dot");
  EXPECT_EQ(layout(ecdf)["yaxis"]["range"], (FigureJson{-0.02, 1.05}));
  EXPECT_EQ(layout(ecdf)["yaxis"]["title"]["text"], "Cumulative Probability");
}

TEST(DescStrip, JitterIsTheSameOnEveryBuildAndAcrossThreads) {
  std::vector<double> v;
  for (int i = 0; i < 200; ++i) v.push_back(i % 17);
  const Column c = floats(v);
  const FigureJson first = PD::desc_strip(c, "s", 500, 300).figure;
  const auto& x = first["data"][0]["x"];
  for (const auto& j : x) {
    EXPECT_GE(j.get<double>(), -0.2);
    EXPECT_LT(j.get<double>(), 0.2);
  }
  EXPECT_NE(x[0], x[1]);
  EXPECT_EQ(PD::desc_strip(c, "s", 500, 300).figure, first);
  std::vector<FigureJson> out(4);
  std::vector<std::thread> threads;
  for (auto& o : out)
    threads.emplace_back([&o, &c] {
      for (int k = 0; k < 20; ++k) o = PD::desc_strip(c, "s", 500, 300).figure;
    });
  for (auto& t : threads) t.join();
  for (const auto& o : out) EXPECT_EQ(o, first);
  // Mean and one standard deviation either side.
  EXPECT_EQ(first["layout"]["shapes"].size(), 3u);
  EXPECT_EQ(first["layout"]["xaxis"]["visible"], false);
  // One value has no standard deviation: only the mean line, no NaN.
  EXPECT_EQ(PD::desc_strip(floats({2}), "s", 500, 300).figure["layout"]["shapes"].size(), 1u);
}

TEST(CategoryFigures, OrderColoursAndAxes) {
  const Column c = Column::ints({3, 1, 3, 2, 3, 1});
  const auto bar = PD::category_bar_plot(c, "c", 500, 300);
  EXPECT_EQ(bar.figure["data"][0]["x"], (FigureJson{"1", "2", "3"}));
  EXPECT_EQ(bar.figure["data"][0]["y"], (FigureJson{2, 1, 3}));
  EXPECT_EQ(bar.figure["data"][0]["marker"]["color"][2], "rgb(44, 160, 44)");
  EXPECT_EQ(layout(bar)["xaxis"]["categoryarray"], (FigureJson{"1", "2", "3"}));
  EXPECT_EQ(layout(bar)["xaxis"]["type"], "category");
  EXPECT_EQ(plot_designer_variable_title(bar), "Bar Plot of c");

  const auto pie = PD::category_pie_plot(c, "c", 500, 300);
  EXPECT_EQ(pie.kind, PlotTypes::CATEG_PIE);
  EXPECT_EQ(pie.figure["data"][0]["marker"]["colors"].size(), 3u);
  EXPECT_EQ(layout(pie)["uniformtext"]["minsize"], 12);
  EXPECT_EQ(plot_designer_variable_title(pie), "Pie Chart - c");

  const auto tree = PD::category_treemap_plot(c, "c", 500, 300);
  EXPECT_EQ(tree.figure["data"][0]["labels"], (FigureJson{"3", "1", "2"}));  // by count
  EXPECT_EQ(tree.figure["data"][0]["parents"], (FigureJson{"", "", ""}));
  EXPECT_EQ(layout(tree)["margin"]["t"], 80);

  const auto lolli = PD::category_lollipop_plot(c, "c", 500, 300);
  const auto& stems = layout(lolli)["shapes"];
  ASSERT_EQ(stems.size(), 3u);
  EXPECT_EQ(stems[1]["x0"], "2");
  EXPECT_EQ(stems[1]["y1"], 1);
  EXPECT_EQ(stems[1]["line"]["color"], "rgb(255, 127, 14)");
  EXPECT_EQ(layout(lolli)["yaxis"]["rangemode"], "tozero");
  EXPECT_EQ(layout(lolli)["xaxis"]["title"]["text"], "c");
}

TEST(CategoryFigures, MixedNumbersAndTextsOrderByText) {
  const Column c = Column::mixed({std::int64_t{10}, std::string("b"), std::int64_t{2}, std::string("a")});
  EXPECT_EQ(PD::category_bar_plot(c, "m", 500, 300).figure["data"][0]["x"], (FigureJson{"10", "2", "a", "b"}));
  EXPECT_EQ(PD::category_bar_plot(Column::ints({10, 2}), "m", 500, 300).figure["data"][0]["x"],
            (FigureJson{"2", "10"}));
}

TEST(CategoryFigures, EmptyColumnsGiveThePlaceholderWhereTheyHaveOne) {
  const Column none = Column::texts({"a"}, {1});
  EXPECT_EQ(PD::category_treemap_plot(none, "c", 500, 300).kind, PlotTypes::DESC_HIST);
  EXPECT_EQ(PD::category_lollipop_plot(none, "c", 500, 300).kind, PlotTypes::DESC_HIST);
  EXPECT_EQ(PD::category_bar_plot(none, "c", 500, 300).kind, PlotTypes::CATEG_BAR);
}

TEST(LabelBarPlot, TopTenOtherBarAndTheTextFigure) {
  auto labels = [](int u) {
    std::vector<std::string> v;
    for (int i = 0; i < u; ++i)
      for (int r = 0; r <= (i < 3 ? 3 - i : 0); ++r) v.push_back("L" + std::to_string(i));
    return Column::texts(v);
  };
  const auto hundred = PD::label_bar_plot(labels(100), "lab", 500, 300);
  ASSERT_EQ(hundred.figure["data"].size(), 1u);
  const auto& bars = hundred.figure["data"][0];
  ASSERT_EQ(bars["x"].size(), 11u);
  EXPECT_EQ(bars["x"][0], "L0");
  EXPECT_EQ(bars["y"][0], 4);
  EXPECT_EQ(bars["x"][10], "Other (90)");
  EXPECT_EQ(bars["marker"]["color"][10], "#aaaaaa");
  EXPECT_EQ(plot_designer_variable_title(hundred), "<b>lab</b><br><sup>Top 10 of 100 unique values</sup>");

  const auto many = PD::label_bar_plot(labels(101), "lab", 500, 300);
  EXPECT_TRUE(many.figure["data"].empty());
  EXPECT_EQ(many.kind, PlotTypes::LABEL_TOP_BAR);
  EXPECT_EQ(layout(many)["annotations"][0]["text"],
            "<b>101 unique values</b> — too many to plot.<br>Top 5: L0, L1, L2, L3, L4");

  const auto few = PD::label_bar_plot(labels(4), "lab", 500, 300);
  EXPECT_EQ(few.figure["data"][0]["x"].size(), 4u);
  EXPECT_EQ(plot_designer_variable_title(few), "<b>lab</b><br><sup>Top 4 of 4 unique values</sup>");
}

TEST(Escaping, NamesAndValuesFromDataAreEscaped) {
  const Column c = Column::texts({"<i>a</i>", "b&c"});
  const auto bar = PD::category_bar_plot(c, "<b>x&y", 500, 300);
  EXPECT_EQ(plot_designer_variable_title(bar), "Bar Plot of &lt;b&gt;x&amp;y");
  EXPECT_EQ(bar.figure["data"][0]["x"], (FigureJson{"&lt;i&gt;a&lt;/i&gt;", "b&amp;c"}));
  EXPECT_EQ(plot_designer_variable_title(PD::desc_histogram(floats({1, 2, 3}), "<b>x&y", 500, 300)),
            "Histogram of &lt;b&gt;x&amp;y");
  EXPECT_EQ(plot_designer_variable_title(PD::time_hist_plot(
                dates({"2024-01-01", "2024-01-02", "2024-01-05", "2024-01-06", "2024-01-11"}), "<b>x&y", 500, 300)),
            "Histogram of &lt;b&gt;x&amp;y with D-based Intervals");
}

TEST(DateBins, FrequencyFromTheSpreadOfGaps) {
  auto micros = [](std::initializer_list<const char*> iso) {
    std::vector<figdata::Micros> v;
    for (const char* s : iso) v.push_back(*figdata::as_date(std::string(s)));
    return v;
  };
  // Gaps 1, 2, 4 days: spread about 1.5 days.
  EXPECT_EQ(PD::date_bins(micros({"2024-01-01", "2024-01-02", "2024-01-04", "2024-01-08"})).freq, "D");
  // Evenly spaced dates have no spread in their gaps, but are never binned finer than their
  // spacing: one day apart, daily bins (not hourly ones, a comb of ones and zeros).
  EXPECT_EQ(PD::date_bins(micros({"2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04"})).freq, "D");
  // Gaps 1 h, 2 h: spread below a day.
  EXPECT_EQ(PD::date_bins(micros({"2024-01-01 00:00", "2024-01-01 01:00", "2024-01-01 03:00"})).freq, "h");
  // Gaps 10, 100 days: spread about 64 days.
  EXPECT_EQ(PD::date_bins(micros({"2024-01-01", "2024-01-11", "2024-04-20"})).freq, "ME");
  EXPECT_EQ(PD::date_bins(micros({"2000-01-01", "2000-01-02", "2010-01-01"})).freq, "YE");
  // Two dates: no spread, years; the year of both holds both.
  const auto two = PD::date_bins(micros({"2024-02-01", "2024-03-01"}));
  EXPECT_EQ(two.freq, "YE");
  ASSERT_EQ(two.edges.size(), 2u);
  EXPECT_EQ(figdata::iso_text(two.edges[0], true), "2024-01-01");
  EXPECT_EQ(figdata::iso_text(two.edges[1], true), "2025-01-01");
  EXPECT_EQ(two.counts(micros({"2024-02-01", "2024-03-01"})), (std::vector<long>{2}));
  // Months from the month of the earliest date to the one after the latest.
  const auto me = PD::date_bins(micros({"2024-01-15", "2024-01-25", "2024-06-10"}));
  EXPECT_EQ(me.freq, "ME");
  ASSERT_EQ(me.edges.size(), 7u);
  EXPECT_EQ(figdata::iso_text(me.edges[0], true), "2024-01-01");
  EXPECT_EQ(figdata::iso_text(me.edges[1], true), "2024-02-01");
  EXPECT_EQ(figdata::iso_text(me.edges[6], true), "2024-07-01");
}

TEST(DateBins, EvenlySpacedDatesOverLongSpansStayCoarse) {
  // Yearly dates have gaps of 365 and 366 days: a spread below one day, which asks for hourly
  // bins over a century; their spacing gives year ends instead.
  std::vector<figdata::Micros> v;
  for (int y = 1900; y < 2000; ++y) v.push_back(days_from_civil(y, 1, 1) * figdata::MICROS_PER_DAY);
  const auto bins = PD::date_bins(v);
  EXPECT_LE(bins.edges.size(), 10'001u);
  EXPECT_EQ(bins.freq, "YE");
  // Hourly readings over five years: their spacing allows hourly bins, which would be about
  // 44,000 edges; the bins fall back to the next coarser frequency within the limit.
  std::vector<figdata::Micros> hours;
  for (int h = 0; h < 5 * 365 * 24; h += 1 + (h % 3 == 0 ? 1 : 0))
    hours.push_back(static_cast<figdata::Micros>(h) * 3'600'000'000LL);
  const auto fine = PD::date_bins(hours);
  EXPECT_EQ(fine.freq, "D");
  EXPECT_LE(fine.edges.size(), 10'001u);
  // One repeated moment: the period around it, not edges at one point.
  const auto same = PD::date_bins({v[0], v[0]});
  EXPECT_LT(same.edges.front(), same.edges.back());
  EXPECT_EQ(same.counts({v[0], v[0]}), (std::vector<long>{2}));
}

// Forty days in a row were drawn in hourly bins: 937 edges, a comb of ones among zeros. Daily
// dates get a day per bin, each day counted once: the edges run a day past the last date, which
// on the last edge would share the interval below it (a spike of two).
TEST(TimeFigures, DailyDatesAreNeverBinnedByTheHour) {
  std::vector<std::int64_t> days;
  for (std::int64_t d = 0; d < 40; ++d) days.push_back(days_from_civil(2024, 3, 1) + d);
  const auto area = PD::time_area_plot(Column::dates(days), "day", 500, 300);
  EXPECT_EQ(plot_designer_variable_title(area), "Frequency of day with D-based Intervals");
  EXPECT_EQ(area.figure["data"][0]["y"], FigureJson(std::vector<long>(40, 1)));
  // Hourly readings that end between two steps: the last is counted, not left past the last edge.
  std::vector<figdata::Micros> hours;
  for (int h = 0; h < 10; ++h) hours.push_back(static_cast<figdata::Micros>(h) * 3'600'000'000LL);
  hours.push_back(hours.back() + 1'800'000'000LL);
  const auto bins = PD::date_bins(hours);
  EXPECT_EQ(bins.freq, "h");
  long total = 0;
  for (long n : bins.counts(hours)) total += n;
  EXPECT_EQ(total, 11);
}

// Every date is counted in every time figure: the periods run from the one holding the earliest
// date to the one holding the latest (month ends between the first and the last date drew 151
// visits from 13 January 2022 to 24 January 2023 as 134, January of both years without a bar).
TEST(TimeFigures, EveryDateIsCountedAtEveryFrequency) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> days;  // in column order
    const char* freq;
    const char* first_edge;
    const char* last_edge;
  };
  const std::int64_t jan13 = days_from_civil(2022, 1, 13);
  std::vector<std::int64_t> visits;  // 151 days from 13 January 2022 to 24 January 2023, unsorted
  for (int i = 0; i < 150; ++i) visits.push_back(jan13 + (i * 100) % 377);
  visits.push_back(jan13 + 376);
  std::vector<std::int64_t> years;  // 40 days from 4 July 2015 to 10 March 2023, unsorted
  const std::int64_t jul4 = days_from_civil(2015, 7, 4), mar10 = days_from_civil(2023, 3, 10);
  for (int i = 0; i < 39; ++i) years.push_back(jul4 + (i * 1009) % (mar10 - jul4));
  years.push_back(mar10);
  std::vector<std::int64_t> weeks;  // 20 Thursdays from 18 January 2024
  for (int i = 0; i < 20; ++i) weeks.push_back(days_from_civil(2024, 1, 18) + 7 * i);
  const std::vector<Case> cases = {
      {"visits by month", visits, "ME", "2022-01-01", "2023-02-01"},
      {"years", years, "YE", "2015-01-01", "2024-01-01"},
      {"weekly dates by month", weeks, "ME", "2024-01-01", "2024-06-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const long n = static_cast<long>(c.days.size());
    const Column d = Column::dates(c.days);
    std::vector<figdata::Micros> micros;
    for (auto day : c.days) micros.push_back(day * figdata::MICROS_PER_DAY);
    const PD::DateBins bins = PD::date_bins(micros);
    EXPECT_EQ(bins.freq, c.freq);
    EXPECT_EQ(figdata::iso_text(bins.edges.front(), true), c.first_edge);
    EXPECT_EQ(figdata::iso_text(bins.edges.back(), true), c.last_edge);
    const auto sum = [](const FigureJson& y) {
      long total = 0;
      for (const auto& v : y) total += v.get<long>();
      return total;
    };
    for (const auto& f : {PD::time_hist_plot(d, "d", 500, 300), PD::time_area_plot(d, "d", 500, 300),
                          PD::time_line_plot(d, "d", 500, 300)}) {
      EXPECT_EQ(sum(f.figure["data"][0]["y"]), n) << f.kind;
      EXPECT_EQ(f.figure["data"][0]["y"].size(), bins.edges.size() - 1) << f.kind;
    }
    // Split in three groups: counted on the common periods, by the builder or by the renderer's
    // bins of the grouped histogram (which the document gives, so that the HTML page bins alike).
    std::vector<std::string> g;
    for (std::size_t i = 0; i < c.days.size(); ++i) g.push_back(std::string(1, static_cast<char>('a' + i % 3)));
    const Column groups = Column::texts(g);
    for (const auto& f : {PD::time_area_plot_grouped(d, "d", groups, "g", 500, 300),
                          PD::time_line_plot_grouped(d, "d", groups, "g", 500, 300)}) {
      long total = 0;
      for (const auto& t : f.figure["data"]) total += sum(t["y"]);
      EXPECT_EQ(total, n) << f.kind;
    }
    const auto hist = PD::time_hist_plot_grouped(d, "d", groups, "g", 500, 300);
    long total = 0;
    for (const auto& t : render::inspect(nlohmann::json(hist.figure)).traces) {
      // Empty periods at either end of a group are no bars, as plotly.js draws them.
      EXPECT_LE(t.values.size(), bins.edges.size() - 1);
      for (double x : t.positions) {
        EXPECT_GT(x * 1000, static_cast<double>(bins.edges.front()));
        EXPECT_LT(x * 1000, static_cast<double>(bins.edges.back()));
      }
      for (double v : t.values) total += std::lround(v);
    }
    EXPECT_EQ(total, n);
  }
}

TEST(TimeFigures, TitlesKindsAndIsoDates) {
  // Gaps of 1, 3, 1 and 5 days: a spread of about 1.9 days, daily bins.
  const Column c = dates({"2024-01-01", "2024-01-02", "2024-01-05", "2024-01-06", "2024-01-11"});
  const auto hist = PD::time_hist_plot(c, "d", 500, 300);
  EXPECT_EQ(hist.kind, PlotTypes::TIME_HIST);
  EXPECT_EQ(plot_designer_variable_title(hist), "Histogram of d with D-based Intervals");
  EXPECT_EQ(hist.figure["data"][0]["x"][0], "2024-01-01 12:00:00");
  EXPECT_EQ(hist.figure["data"][0]["y"], (FigureJson{1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(plot_designer_variable_title(PD::time_area_plot(c, "d", 500, 300)),
            "Frequency of d with D-based Intervals");
  EXPECT_EQ(PD::time_area_plot(c, "d", 500, 300).kind, PlotTypes::TIME_AREA);
  const auto line = PD::time_line_plot(c, "d", 500, 300);
  EXPECT_EQ(plot_designer_variable_title(line), "Line Chart of d (D-bins)");
  EXPECT_EQ(line.figure["data"][0]["mode"], "lines+markers");
  // Texts that read as dates count; others are missing.
  const Column texts = Column::texts({"2024-01-01", "not a date", "2024-01-02 06:00:00", "2024-01-04"});
  const auto from_texts = PD::time_hist_plot(texts, "t", 500, 300);
  long total = 0;
  for (const auto& n : from_texts.figure["data"][0]["y"]) total += n.get<long>();
  EXPECT_EQ(total, 3);
  EXPECT_EQ(PD::time_hist_plot(Column::texts({"x"}), "t", 500, 300).kind, PlotTypes::DESC_HIST);
}

TEST(TimeFigures, BoxPerPeriodAndItsFallback) {
  const auto within = PD::time_box_period(dates({"2024-03-01", "2024-03-02", "2024-03-05"}), "d", 500, 300);
  EXPECT_EQ(within.kind, PlotTypes::TIME_HIST);
  const auto months =
      PD::time_box_period(dates({"2024-03-01", "2024-03-20", "2024-04-02", "2024-04-03"}), "d", 500, 300);
  EXPECT_EQ(months.kind, PlotTypes::TIME_BOX_PERIOD);
  ASSERT_EQ(months.figure["data"].size(), 2u);
  EXPECT_EQ(months.figure["data"][0]["name"], "2024-03");
  EXPECT_DOUBLE_EQ(months.figure["data"][0]["y"][0].get<double>(), static_cast<double>(days_from_civil(2024, 3, 1)));
  EXPECT_EQ(plot_designer_variable_title(months), "Box per Period – d");
  const auto years =
      PD::time_box_period(dates({"2020-01-01", "2021-06-01", "2021-07-01", "2023-01-01"}), "d", 500, 300);
  ASSERT_EQ(years.figure["data"].size(), 3u);
  EXPECT_EQ(years.figure["data"][2]["name"], "2023");
}

TEST(GroupedTimeFigures, CommonBinsColoursByGroupTextAndLabelMatching) {
  const Column d = dates({"2024-01-01", "2024-01-02", "2024-01-05", "2024-01-06", "2024-01-11"});
  // Groups are matched by row label: the group column lists the rows in another order.
  Column g = Column::texts({"b", "a", "b", "a", "c"}, {0, 0, 0, 0, 0});
  g.set_row_labels(std::make_shared<const Column>(Column::ints({4, 3, 2, 1, 0})));
  const auto area = PD::time_area_plot_grouped(d, "when", g, "grp", 500, 300);
  EXPECT_EQ(area.kind, PlotTypes::TIME_AREA);
  ASSERT_EQ(area.figure["data"].size(), 3u);
  const auto& a = area.figure["data"][0];
  EXPECT_EQ(a["name"], "a");
  // Rows 1 and 3 (labels 1 and 3) are "a": 2024-01-02 and 2024-01-06.
  EXPECT_EQ(a["y"], (FigureJson{0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(a["fillcolor"], "rgba(31, 119, 180, 0.25)");
  EXPECT_EQ(area.figure["data"][2]["line"]["color"], "rgb(44, 160, 44)");
  EXPECT_EQ(plot_designer_variable_title(area), "<b>when</b> by <b>grp</b> (D-bins)");
  EXPECT_EQ(layout(area)["legend"]["title"]["text"], "grp");

  const auto line = PD::time_line_plot_grouped(d, "when", g, "grp", 500, 300);
  EXPECT_EQ(plot_designer_variable_title(line), "when — Timeline by grp");
  const auto hist = PD::time_hist_plot_grouped(d, "when", g, "grp", 500, 300);
  EXPECT_EQ(layout(hist)["barmode"], "overlay");
  EXPECT_EQ(hist.figure["data"][0]["x"], (FigureJson{"2024-01-02", "2024-01-06"}));
  EXPECT_EQ(plot_designer_variable_title(hist), "when — Histogram by grp");
}

TEST(GroupedTimeFigures, BoxByPeriodStatisticsAndFallback) {
  const Column d = dates({"2024-01-01", "2024-01-11", "2024-01-21", "2024-02-15", "2024-03-01"});
  const Column g = Column::texts({"x", "x", "x", "y", "x"});
  const auto box = PD::time_box_period_grouped(d, "when", g, "grp", 500, 300);
  EXPECT_EQ(box.kind, PlotTypes::TIME_BOX_PERIOD);
  ASSERT_EQ(box.figure["data"].size(), 2u);
  const auto& x = box.figure["data"][0];
  EXPECT_EQ(x["x"], (FigureJson{"2024-01", "2024-02", "2024-03"}));
  const double jan1 = static_cast<double>(days_from_civil(2024, 1, 1));
  EXPECT_DOUBLE_EQ(x["median"][0].get<double>(), jan1 + 10);
  EXPECT_DOUBLE_EQ(x["q1"][0].get<double>(), jan1 + 5);
  EXPECT_DOUBLE_EQ(x["upperfence"][0].get<double>(), jan1 + 20);
  EXPECT_TRUE(x["median"][1].is_null());
  EXPECT_TRUE(box.figure["data"][1]["median"][0].is_null());
  EXPECT_EQ(layout(box)["boxmode"], "group");
  EXPECT_EQ(plot_designer_variable_title(box), "when — Box by Period × grp");
  const auto fallback = PD::time_box_period_grouped(dates({"2024-01-01", "2024-01-02"}), "when",
                                                    Column::texts({"x", "y"}), "grp", 500, 300);
  EXPECT_EQ(fallback.kind, PlotTypes::TIME_HIST);
  EXPECT_EQ(plot_designer_variable_title(fallback), "when — Histogram by grp");
}
