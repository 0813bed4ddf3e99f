// Rendering times per figure, PNG encoding included, at 900x600 or smaller.
#include <benchmark/benchmark.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "render/render.h"

namespace {

using nlohmann::json;

// Builds chart figures as JSON in the form Plotly uses, a data array of traces beside a layout,
// and times turning each into a PNG. A benchmark function hands one builder's figure to run, whose
// loop holds only the render and the reading of its size. The figure is an argument of run, so it
// is complete before timing starts. The random builders seed their own generator with a constant,
// so repeated calls get the same points and their times can be compared.
json scatter_10k() {
  std::mt19937 rng(1);
  std::normal_distribution<double> n(0, 1);
  json x = json::array(), y = json::array();
  for (int i = 0; i < 10000; ++i) {
    // Half of a goes into y, so the cloud is tilted, with a correlation near 0.45 (0.5 / sqrt(0.25
    // + 1)).
    const double a = n(rng);
    x.push_back(a);
    y.push_back(a * 0.5 + n(rng));
  }
  return {
      {"data",
       {{{"type", "scatter"}, {"mode", "markers"}, {"x", x}, {"y", y}, {"marker", {{"size", 4}, {"opacity", 0.6}}}}}},
      {"layout", {{"width", 900}, {"height", 600}, {"title", {{"text", "10,000 points"}}}}}};
}

json boxes() {
  std::mt19937 rng(2);
  json data = json::array();
  for (int b = 0; b < 5; ++b) {
    // Centre and spread both grow with b, from mean 10 and deviation 1 to mean 14 and deviation
    // 2.2.
    std::normal_distribution<double> n(10 + b, 1 + b * 0.3);
    json y = json::array();
    for (int i = 0; i < 200; ++i) y.push_back(n(rng));
    data.push_back({{"type", "box"}, {"y", y}, {"name", "Group " + std::to_string(b + 1)}, {"boxpoints", "outliers"}});
  }
  return {{"data", data}, {"layout", {{"width", 900}, {"height", 600}}}};
}

json heatmap() {
  json z = json::array(), text = json::array();
  for (int r = 0; r < 30; ++r) {
    json row = json::array(), trow = json::array();
    for (int c = 0; c < 30; ++c) {
      // The product stays within -1 and 1, so the longest label has five characters ("-1.00") and
      // fits buf.
      const double v = std::sin(r * 0.3) * std::cos(c * 0.2);
      row.push_back(v);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%.2f", v);
      trow.push_back(buf);
    }
    // z and text grow in step, since a cell's label is looked up at the same row and column.
    z.push_back(row);
    text.push_back(trow);
  }
  return {
      {"data", {{{"type", "heatmap"}, {"z", z}, {"text", text}, {"texttemplate", "%{text}"}, {"colorscale", "RdBu"}}}},
      {"layout", {{"width", 900}, {"height", 600}}}};
}

json bars() {
  return {{"data",
           {{{"type", "bar"},
             {"x", {"A", "B", "C", "D", "E"}},
             {"y", {3, 5, 2, 6, 4}},
             {"name", "one"},
             {"text", {3, 5, 2, 6, 4}},
             {"textposition", "outside"}},
            {{"type", "bar"}, {"x", {"A", "B", "C", "D", "E"}}, {"y", {2, 4, 3, 1, 5}}, {"name", "two"}}}},
          {"layout", {{"width", 700}, {"height", 450}, {"title", {{"text", "Bars"}}}}}};
}

json date_log() {
  json x = json::array(), y = json::array();
  for (int d = 0; d < 365; ++d) {
    char buf[16];
    // Month stays within 1 to 12 and day within 1 to 28, so each string is a real date: d = 364
    // gives 364 / 31 + 1 = 12 and 364 % 28 + 1 = 1, hence 2024-12-01.
    std::snprintf(buf, sizeof buf, "2024-%02d-%02d", d / 31 + 1, d % 28 + 1);
    x.push_back(buf);
    // Values run from 1 to about 4,365 (10 to the power 3.64), above zero as the log axis needs.
    y.push_back(std::pow(10, d / 100.0));
  }
  return {{"data", {{{"type", "scatter"}, {"mode", "lines"}, {"x", x}, {"y", y}}}},
          {"layout", {{"width", 700}, {"height", 450}, {"yaxis", {{"type", "log"}}}}}};
}

json contour_5k() {
  std::mt19937 rng(3);
  std::normal_distribution<double> n(0, 1);
  json x = json::array(), y = json::array();
  for (int i = 0; i < 5000; ++i) {
    const double a = n(rng);
    x.push_back(a);
    y.push_back(a * 0.6 + n(rng));
  }
  // The trace carries raw points, not counts, so binning them is part of the timed render.
  return {{"data", {{{"type", "histogram2dcontour"}, {"x", x}, {"y", y}, {"colorscale", "Blues"}}}},
          {"layout", {{"width", 700}, {"height", 450}}}};
}

json splom_4x1000() {
  std::mt19937 rng(4);
  std::normal_distribution<double> n(0, 1);
  json dims = json::array();
  for (int d = 0; d < 4; ++d) {
    json v = json::array();
    // Adding d moves the variable's centre, from 0 for v1 to 3 for v4, so the axis ranges differ.
    for (int i = 0; i < 1000; ++i) v.push_back(n(rng) + d);
    dims.push_back({{"label", "v" + std::to_string(d + 1)}, {"values", v}});
  }
  return {{"data", {{{"type", "splom"}, {"dimensions", dims}, {"showupperhalf", false}, {"marker", {{"size", 3}}}}}},
          {"layout", {{"width", 700}, {"height", 600}}}};
}

// Thirty long category labels under the default template's automargin: the labels turn, and
// the bottom and left margins grow to hold them and the axis titles (target: under 20 ms).
json long_labels_30() {
  json x = json::array(), y = json::array();
  for (int i = 0; i < 30; ++i) {
    x.push_back("Category with a rather long name " + std::to_string(i + 1));
    // 7 and 11 share no factor, so heights pass through all of 1 to 11 before repeating (1, 8, 4,
    // ...) and no bar has zero height.
    y.push_back(1 + (i * 7) % 11);
  }
  return {{"data", {{{"type", "bar"}, {"x", x}, {"y", y}}}},
          {"layout",
           {{"width", 900},
            {"height", 600},
            {"xaxis", {{"title", {{"text", "Category"}}}}},
            {"yaxis", {{"title", {{"text", "Count"}}}}}}}};
}

void run(benchmark::State& state, const json& fig) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string png = tvx::render::render_png(fig, 1);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_kB"] = static_cast<double>(bytes) / 1000;
}

void BM_Scatter10k(benchmark::State& s) { run(s, scatter_10k()); }
void BM_FiveBoxes(benchmark::State& s) { run(s, boxes()); }
void BM_Heatmap30x30(benchmark::State& s) { run(s, heatmap()); }
void BM_Bars(benchmark::State& s) { run(s, bars()); }
void BM_DateLog(benchmark::State& s) { run(s, date_log()); }
void BM_Contour5k(benchmark::State& s) { run(s, contour_5k()); }
void BM_Splom4x1000(benchmark::State& s) { run(s, splom_4x1000()); }
void BM_LongLabels30(benchmark::State& s) { run(s, long_labels_30()); }

}  // namespace

// Five repetitions are run and only their summary (mean, median, deviation) is printed, so a
// disturbed run shows up as spread.
BENCHMARK(BM_Scatter10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FiveBoxes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Heatmap30x30)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Bars)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DateLog)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Contour5k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Splom4x1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LongLabels30)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
