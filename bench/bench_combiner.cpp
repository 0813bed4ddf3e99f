// The combiner on the fixture documents of tests/data/combiner, one thread: a six-source grid
// with one pictured panel and its preview, an overlay of four Kaplan-Meier figures, the grid's
// thumbnail and its HTML page, and a project save of ten such grids: its time on the interface
// thread and the whole figures it copies.
#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/project_state.h"
#include "figures/combined_plot.h"
#include "figures/figure_page.h"
#include "workspace/plot_combiner_model.h"

namespace {

using namespace tvx;

FigureJson fixture(const std::string& name) {
  std::ifstream in(std::string(TVX_SOURCE_DIR) + "/tests/data/combiner/" + name);
  if (!in) throw std::runtime_error(name + " not found");
  return FigureJson::parse(in);
}

std::vector<pcomb::SourceFigure> sources(const std::vector<std::string>& files) {
  std::vector<pcomb::SourceFigure> out;
  for (const auto& f : files) {
    pcomb::SourceFigure s;
    s.figure = fixture(f);
    s.variables = f.substr(0, f.size() - 5);
    s.label = s.variables;
    s.key = "qstat|T-Test|" + s.variables + "#0";
    s.profile = pcomb::profile(s.figure);
    out.push_back(std::move(s));
  }
  return out;
}

const std::vector<std::string> kGrid = {"scatter.json", "box.json", "histogram.json",
                                        "heatmap.json", "pie.json", "two_axes.json"};
const std::vector<std::string> kKaplanMeier = {"km_a.json", "km_b.json", "km_c.json", "km_d.json"};

// The first drawings of a process find and load its fonts, which a program pays once at start, not
// per figure: every case warms up before it is timed.
constexpr double kWarmUp = 2.0;

// As the build job does it: the preview is shown as pixels, never encoded.
void BM_GridOfSixWithPictureAndPreview(benchmark::State& state) {
  const auto srcs = sources(kGrid);
  for (auto _ : state) {
    pcomb::CombinedPlot plot("grid", srcs);
    const gui::Picture preview = gui::render_within(*plot.figure(), gui::PlotCombinerModel::PREVIEW_W,
                                                    gui::PlotCombinerModel::PREVIEW_H, gui::WithPng::no);
    benchmark::DoNotOptimize(preview.pixels.rgba.size());
  }
}
BENCHMARK(BM_GridOfSixWithPictureAndPreview)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);

void BM_OverlayOfFourKaplanMeier(benchmark::State& state) {
  const auto srcs = sources(kKaplanMeier);
  for (auto _ : state) {
    pcomb::CombinedPlot plot("overlay", srcs);
    benchmark::DoNotOptimize(plot.figure()->size());
  }
}
BENCHMARK(BM_OverlayOfFourKaplanMeier)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);

void BM_GridThumbnail(benchmark::State& state) {
  const pcomb::CombinedPlot plot("grid", sources(kGrid));
  for (auto _ : state) {
    const gui::Picture thumb =
        gui::render_within(*plot.figure(), gui::PlotCombinerModel::THUMB_W, gui::PlotCombinerModel::THUMB_H);
    benchmark::DoNotOptimize(thumb.png.size());
  }
}
BENCHMARK(BM_GridThumbnail)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);

void BM_GridHtmlPage(benchmark::State& state) {
  const pcomb::CombinedPlot plot("grid", sources(kGrid));
  std::ifstream js(
      std::string(TVX_SOURCE_DIR) + "/tools/plotly-reference/node_modules/plotly.js-dist-min/plotly.min.js",
      std::ios::binary);
  const std::string bundle((std::istreambuf_iterator<char>(js)), std::istreambuf_iterator<char>());
  if (bundle.empty()) state.SkipWithError("plotly.js is not installed (scripts/install-deps)");
  for (auto _ : state) {
    const std::string page = figure_page_html(*plot.figure(), bundle, "grid");
    benchmark::DoNotOptimize(page.size());
  }
}
BENCHMARK(BM_GridHtmlPage)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);

// A save's snapshot (taken on the interface thread) and its encoding (on a worker) of a project
// with ten saved grids of six: figures_held is what a save would copy if it copied the records,
// figure_copies what it copies.
void BM_SaveOfTenGrids(benchmark::State& state) {
  ProjectState project;
  const pcomb::CombinedPlot grid("grid", sources(kGrid));
  for (int i = 0; i < 10; ++i) project.combined_plots.push_back(std::make_shared<pcomb::CombinedPlot>(grid));
  const std::size_t at = pcomb::figure_copies();
  for (auto _ : state) {
    const ProjectState snapshot = project_snapshot(project);
    benchmark::DoNotOptimize(encode_project(snapshot).size());
  }
  const double saves = static_cast<double>(state.iterations());
  state.counters["figure_copies"] = static_cast<double>(pcomb::figure_copies() - at) / saves;
  state.counters["figures_held"] = static_cast<double>(10 * (1 + kGrid.size()));
}
BENCHMARK(BM_SaveOfTenGrids)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
