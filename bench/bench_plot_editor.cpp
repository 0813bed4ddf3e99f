// The plot editor without its window, one thread, on a figure of 75 series groups (a line with a
// confidence band each) and 100,000 points: a structural commit (undo snapshot and every layer
// derived again, then the Series tab's row models built again, 60 of the 75 groups), an undo (the
// snapshot restored and the layers derived again), and a plot-type switch of a variable of 100,000
// rows (the holder draws the new kind, the editor takes it). And the history of 40 edits of each
// kind the editor offers, of four series of a million points in all, and of 40 plot-type
// switches: what the history holds against the document, and the copies undo and redo make.
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "analysis/statvar.h"
#include "figures/editor_presets.h"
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

// A figure of four series of 250,000 points each (about 32 MB), for the history of each kind of
// edit the editor offers.
FigureJson four_series() {
  constexpr std::size_t kPoints = 250000;
  FigureJson data = FigureJson::array();
  for (std::size_t s = 0; s < 4; ++s) {
    std::vector<double> xs(kPoints), ys(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
      xs[i] = static_cast<double>(i) / 1000.0;
      ys[i] = static_cast<double>((i * 7919 + s * 131) % 100003) / 1000.0;
    }
    data.push_back({{"type", "scatter"},
                    {"mode", s == 0 ? "markers+text" : "markers"},
                    {"name", "series " + std::to_string(s)},
                    {"text", std::vector<std::string>(s == 0 ? 1000 : 0, "label")},
                    {"marker", {{"color", "#1f77b4"}}},
                    {"x", xs},
                    {"y", ys}});
  }
  return {
      {"data", data},
      {"layout", {{"title", {{"text", "Four series"}}}, {"font", {{"size", 12}}}, {"width", 800}, {"height", 500}}}};
}

using Edit = void (*)(ped::EditorCore&, int);
struct EditKind {
  const char* name;
  Edit edit;
  bool structural;
};
const EditKind kEdits[] = {
    {"title", [](ped::EditorCore& c, int i) { c.model().set_title("Edit " + std::to_string(i)); }, false},
    {"series_colour",
     [](ped::EditorCore& c, int i) { c.model().set_series_color(i % 4, i % 2 ? "#ff7f0e" : "#2ca02c"); }, false},
    {"series_name", [](ped::EditorCore& c, int i) { c.model().set_series_name(0, "n" + std::to_string(i)); }, false},
    {"series_shown", [](ped::EditorCore& c, int i) { c.model().set_series_visible(1, i % 2 == 0); }, false},
    {"series_moved", [](ped::EditorCore& c, int i) { c.model().move_series(i % 2 ? 0 : 1, i % 2 ? 1 : -1); }, true},
    {"palette",
     [](ped::EditorCore& c, int i) {
       c.model().apply_palette(i % 2 ? std::vector<std::string>{"#000000", "#444444"}
                                     : std::vector<std::string>{"#d62728", "#9467bd"});
     },
     false},
    {"data_labels", [](ped::EditorCore& c, int i) { c.model().set_data_labels_visible(i % 2 == 0); }, true},
    {"fonts_scaled", [](ped::EditorCore& c, int i) { c.model().scale_fonts(i % 2 ? 1.5 : 1.0 / 1.5); }, true},
    {"preset",
     [](ped::EditorCore& c, int i) {
       const auto& keys = ped::preset_keys();
       ped::apply_preset(c.model(), keys[static_cast<std::size_t>(i) % keys.size()]);
     },
     true},
    {"axis_range",
     [](ped::EditorCore& c, int i) {
       c.model().axis("yaxis")["range"] = FigureJson::array({0, 100 + i});
     },
     false},
    {"shape_added",
     [](ped::EditorCore& c, int i) {
       c.model().layout()["shapes"].push_back({{"type", "line"}, {"y0", i}, {"y1", i}});
     },
     true},
    {"reset",
     [](ped::EditorCore& c, int i) {
       if (i % 2) c.reset();
       else c.model().set_title("Edit " + std::to_string(i));
     },
     false},
};

// 40 edits of one kind of a figure of a million points through the editor, each committed;
// history_MB is what the undo history holds after them, document_MB the document, and
// copies_per_undo and copies_per_redo the whole documents the editor copied for each step back
// and forth over the whole history.
void BM_EditHistory(benchmark::State& state) {
  const EditKind& kind = kEdits[state.range(0)];
  state.SetLabel(kind.name);
  auto v = holder_of(four_series());
  double history_mb = 0, document_mb = 0, per_undo = 0, per_redo = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ped::EditorCore core(ped::EditorHolder::of(*v));
    state.ResumeTiming();
    for (int i = 0; i < 40; ++i) {
      kind.edit(core, i);
      core.commit(kind.structural);
    }
    state.PauseTiming();
    history_mb = static_cast<double>(core.history_bytes()) / 1e6;
    document_mb = static_cast<double>(ped::json_bytes(core.document())) / 1e6;
    if (core.history_bytes() > 2 * ped::json_bytes(core.document())) state.SkipWithError("history above its bound");
    const std::size_t before = core.document_copies();
    std::size_t undos = 0, redos = 0;
    while (core.undo()) ++undos;
    const std::size_t after_undo = core.document_copies();
    while (core.redo()) ++redos;
    per_undo = undos ? static_cast<double>(after_undo - before) / static_cast<double>(undos) : 0;
    per_redo = redos ? static_cast<double>(core.document_copies() - after_undo) / static_cast<double>(redos) : 0;
    state.ResumeTiming();
  }
  state.counters["history_MB"] = history_mb;
  state.counters["document_MB"] = document_mb;
  state.counters["copies_per_undo"] = per_undo;
  state.counters["copies_per_redo"] = per_redo;
}
BENCHMARK(BM_EditHistory)->DenseRange(0, std::size(kEdits) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);

// 40 switches between two plot types of a variable of 500,000 values (a box plot of every value
// and an area plot of a few kilobytes).
void BM_PlotTypeSwitchHistory(benchmark::State& state) {
  auto v = std::make_shared<Statvar>();
  v->name = "value";
  v->type = "continuous";
  std::vector<double> xs(500000);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<double>((i * 7919) % 1000) / 10.0;
  v->set_data(std::make_shared<const Column>(Column::floats(xs)));
  v->draw_desc_plot(500, 1.6);
  const auto kinds = variable_plot_kinds("continuous");
  double history_mb = 0, document_mb = 0;
  for (auto _ : state) {
    ped::EditorCore core(ped::EditorHolder::of(*v));
    for (int i = 0; i < 40; ++i) core.change_plot_type(std::string(kinds[i % 2 ? 1 : 2]));
    history_mb = static_cast<double>(core.history_bytes()) / 1e6;
    document_mb = static_cast<double>(ped::json_bytes(core.document())) / 1e6;
    // One step is kept whatever it holds (the way back to the larger figure).
    if (core.undo_depth() > 1 && core.history_bytes() > core.history_budget())
      state.SkipWithError("history above its bound");
  }
  state.counters["history_MB"] = history_mb;
  state.counters["document_MB"] = document_mb;
}
BENCHMARK(BM_PlotTypeSwitchHistory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
