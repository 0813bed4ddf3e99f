// The plot editor's model, one thread: a figure of 75 series groups (a line with a confidence band
// each) and 100,000 points. refresh derives every layer again; a commit takes a deep copy of the
// document (an undo snapshot); the memory of the editor's 40 snapshots is reported; a preview goes
// from request to pixels (copy, validation, layout at 800 x 500, drawing).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "figures/figure_model.h"
#include "figures/preview_renderer.h"

#include "editor_big_figure.h"

namespace {

using namespace tvx;

using bench::big_figure;
using bench::kGroups;

FigureJson typical_figure() {
  std::ifstream in(std::string(TVX_SOURCE_DIR) + "/tests/render/gallery/mean_bar.json");
  if (!in) throw std::runtime_error("mean_bar.json not found");
  return FigureJson::parse(in);
}

void BM_Refresh(benchmark::State& state) {
  ped::FigureModel m(big_figure());
  if (m.series.size() != kGroups) state.SkipWithError("unexpected grouping");
  for (auto _ : state) {
    m.refresh();
    benchmark::DoNotOptimize(m.series.data());
  }
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_CommitCopy(benchmark::State& state) {
  const ped::FigureModel m(big_figure());
  for (auto _ : state) {
    FigureJson snapshot = m.fig();
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_CommitCopy)->Unit(benchmark::kMillisecond);

void BM_FortySnapshotsMemory(benchmark::State& state) {
  const ped::FigureModel m(big_figure());
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    std::vector<FigureJson> snapshots;
    for (int i = 0; i < 40; ++i) snapshots.push_back(m.fig());
    const std::size_t after = mallinfo2().uordblks;
    state.counters["MB_40_snapshots"] = static_cast<double>(after - before) / 1e6;
    state.counters["MB_one_snapshot"] = static_cast<double>(after - before) / 40e6;
  }
}
BENCHMARK(BM_FortySnapshotsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void preview(benchmark::State& state, const FigureJson& fig) {
  for (auto _ : state) {
    ped::PreviewJob job{std::make_shared<const FigureJson>(fig), 800, 500, "fit"};  // the editor's copy
    const ped::PreviewOutcome out = ped::render_preview(job);
    if (!out.ok) state.SkipWithError(out.error.c_str());
    benchmark::DoNotOptimize(out.pixels.rgba.data());
  }
}

void BM_PreviewTypical(benchmark::State& state) { preview(state, typical_figure()); }
BENCHMARK(BM_PreviewTypical)->Unit(benchmark::kMillisecond);

void BM_PreviewManyGroups(benchmark::State& state) { preview(state, big_figure()); }
BENCHMARK(BM_PreviewManyGroups)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
