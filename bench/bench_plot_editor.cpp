// The plot editor without its window, one thread, on a figure of 75 series groups (a line with a
// confidence band each) and 100,000 points: a structural commit (undo snapshot and every layer
// derived again, then the Series tab's row models built again, 60 of the 75 groups), an undo (the
// snapshot restored and the layers derived again), and a plot-type switch of a variable of 100,000
// rows (the holder draws the new kind, the editor takes it). And the history of 40 edits of a
// scatter of a million points: each edit is compared with the document before it (the arrays
// of points found equal, not copied), and the history holds what the edits changed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/statvar.h"
#include "workspace/document_patch.h"
#include "workspace/editor_core.h"
#include "workspace/plot_editor_series_tab_model.h"

#include "editor_big_figure.h"

namespace {

using namespace tvx;

using bench::big_figure;
using bench::kGroups;

std::shared_ptr<Statvar> holder_of(FigureJson fig) {
  auto v = std::make_shared<Statvar>();
  v->name = "many";
  v->type = "continuous";
  v->set_figure(std::make_shared<const FigureJson>(std::move(fig)), "Line");
  return v;
}

void BM_StructuralCommit(benchmark::State& state) {
  auto v = holder_of(big_figure());
  ped::EditorCore core(ped::EditorHolder::of(*v));
  if (core.model().series.size() != kGroups) state.SkipWithError("unexpected grouping");
  if (ped::series_tab_view(core.model()).rows.size() != ped::SERIES_MAX_ROWS) state.SkipWithError("unexpected rows");
  int i = 0;
  for (auto _ : state) {
    core.model().set_title("T" + std::to_string(++i));
    core.commit(true);
    // What the Series tab shows after a structural commit: its rows made again from the model.
    const ped::SeriesTabView rows = ped::series_tab_view(core.model());
    benchmark::DoNotOptimize(rows.rows.data());
  }
}
BENCHMARK(BM_StructuralCommit)->Unit(benchmark::kMillisecond);

void BM_Undo(benchmark::State& state) {
  auto v = holder_of(big_figure());
  ped::EditorCore core(ped::EditorHolder::of(*v));
  for (auto _ : state) {
    state.PauseTiming();
    core.model().set_title("changed");
    core.commit();
    state.ResumeTiming();
    core.undo();
    benchmark::DoNotOptimize(core.model().series.data());
  }
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond);

void BM_PlotTypeSwitch(benchmark::State& state) {
  auto v = std::make_shared<Statvar>();
  v->name = "value";
  v->type = "continuous";
  std::vector<double> xs(100000);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<double>((i * 7919) % 1000) / 10.0;
  v->set_data(std::make_shared<const Column>(Column::floats(xs)));
  v->draw_desc_plot(500, 1.6);
  ped::EditorCore core(ped::EditorHolder::of(*v));
  const auto kinds = variable_plot_kinds("continuous");
  std::size_t k = 1;
  for (auto _ : state) {
    core.change_plot_type(std::string(kinds[k]));
    k = k == 1 ? 2 : 1;
    benchmark::DoNotOptimize(core.model().fig().size());
  }
}
BENCHMARK(BM_PlotTypeSwitch)->Unit(benchmark::kMillisecond);

// 40 edits (title, series colour, axis range, a shape added) of a scatter of 1,000,000 points,
// each committed; history_MB is what the undo history holds after them, document_MB the document.
void BM_EditHistory(benchmark::State& state) {
  constexpr std::size_t kPoints = 1000000;
  std::vector<double> xs(kPoints), ys(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i) {
    xs[i] = static_cast<double>(i) / 1000.0;
    ys[i] = static_cast<double>((i * 7919) % 100003) / 1000.0;
  }
  FigureJson fig = {{"data", {{{"type", "scatter"}, {"mode", "markers"}, {"name", "points"}, {"x", xs}, {"y", ys}}}},
                    {"layout", {{"title", {{"text", "A million points"}}}, {"width", 800}, {"height", 500}}}};
  auto v = holder_of(std::move(fig));
  double history_mb = 0, document_mb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ped::EditorCore core(ped::EditorHolder::of(*v));
    state.ResumeTiming();
    for (int i = 0; i < 40; ++i) {
      switch (i % 4) {
        case 0: core.model().set_title("Edit " + std::to_string(i)); break;
        case 1: core.model().set_series_color(0, i % 8 == 1 ? "#1f77b4" : "#ff7f0e"); break;
        case 2: core.model().axis("yaxis")["range"] = FigureJson::array({0, 100 + i}); break;
        default: core.model().layout()["shapes"].push_back({{"type", "line"}, {"y0", i}, {"y1", i}}); break;
      }
      core.commit();
    }
    state.PauseTiming();
    history_mb = static_cast<double>(core.history_bytes()) / 1e6;
    document_mb = static_cast<double>(ped::json_bytes(core.document())) / 1e6;
    if (core.history_bytes() > 2 * ped::json_bytes(core.document())) state.SkipWithError("history above its bound");
    state.ResumeTiming();
  }
  state.counters["history_MB"] = history_mb;
  state.counters["document_MB"] = document_mb;
}
BENCHMARK(BM_EditHistory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
