// The .docx writer: building and saving a statistics report of 100 results, and a descriptives
// report of 50 variables, with real pictures (blank figures rendered once) but no rendering cost
// in the loop, so the numbers measure the writer and the zip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "render/render.h"
#include "report/file_exporter.h"

namespace {

namespace fs = std::filesystem;
using namespace tvx;

// The function-local static is rendered on the first call only; later calls return the same bytes,
// so any number of pictures costs one render.
const std::string& sample_png() {
  static const std::string png = render::render_png(
      nlohmann::json{{"data", nlohmann::json::array()}, {"layout", {{"width", 800}, {"height", 480}}}}, 2.0);
  return png;
}

// Stands in for the renderer: it ignores the figure and the scale and writes the same PNG to any
// path. The temporary stream closes at the end of the statement, so the picture is complete on
// disk when this returns.
void copy_writer(const FigureJson&, const std::string& path, double) {
  std::ofstream(path, std::ios::binary) << sample_png();
}

// The process id keeps concurrent runs apart. Both benchmarks of one process get the same folder,
// and each removes it at its end, so they must not overlap.
fs::path bench_dir() {
  const fs::path d = fs::temp_directory_path() / ("tvx_bench_docx_" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

void BM_StatisticsReport100(benchmark::State& state) {
  const fs::path dir = bench_dir();
  std::vector<std::shared_ptr<StatAnalysis>> stats;
  for (int i = 0; i < 100; ++i) {
    auto v1 = std::make_shared<Statvar>("a" + std::to_string(i), Column::floats({1, 2, 3}));
    auto v2 = std::make_shared<Statvar>("b", Column::floats({1, 2, 3}));
    auto s = std::make_shared<StatAnalysis>(v1, v2);
    s->v1 = Slot(v1);
    s->v2 = Slot(v2);
    s->test = std::string(StatAnalysis::TEST_ANOVA);
    s->result_text = "F = 4.2\np = 0.01";
    s->report_text = "A report text.";
    s->figure = FigureJson::object();
    tvx::Table t;
    // Five columns of 20 rows, all holding the square roots of 0 to 19 (0 to about 4.36), so most
    // cells are long fractions. Over 100 results that makes 2,000 table rows.
    std::vector<double> x(20);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = std::sqrt(double(k));
    for (const char* c : {"Mean Diff.", "Std Err", "Lower CI", "Upper CI", "P-Value"})
      t.add_column(c, Column::floats(x));
    s->pairwise_table = PairwiseTable(t);
    stats.push_back(std::move(s));
  }
  report::FileExporter ex("docx", (dir / "temp").string());
  ex.set_picture_writer(copy_writer);
  for (auto _ : state) {
    const auto r = ex.export_statistics_to_docx(stats, nullptr, (dir / "stats").string(), 100);
    if (!r.ok) state.SkipWithError(r.status.c_str());
    // Deleted inside the timed loop, so the removal counts in the result and reports don't pile up
    // between iterations.
    for (const auto& f : r.files) fs::remove(f);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StatisticsReport100)->Unit(benchmark::kMillisecond);

void BM_DescriptivesReport50(benchmark::State& state) {
  const fs::path dir = bench_dir();
  std::vector<report::DescriptiveEntry> entries(50);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].entry_name = "var" + std::to_string(i);
    // Twelve labels for each of 50 entries give 600 label and value pairs in a report.
    for (int k = 0; k < 12; ++k) entries[i].stats_labels.emplace_back("Label " + std::to_string(k), "1.234");
    entries[i].desc_figure = std::make_shared<const FigureJson>(FigureJson::object());
  }
  report::FileExporter ex("docx", (dir / "temp").string());
  ex.set_picture_writer(copy_writer);
  const std::string out = (dir / "desc.docx").string();
  for (auto _ : state) {
    const auto r = ex.export_descriptive_data(entries, nullptr, out);
    if (!r.ok) state.SkipWithError(r.status.c_str());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_DescriptivesReport50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
