// Saving and opening a project of 1,000,000 rows in 20 variables (descriptives and figures
// included) with 200 results, against writing the same columns as gzip-compressed CSV. The
// results are 20 analyses over the full columns, each stored ten times (200 records, each with
// its own tables and figure). A save of the project with five combined figures of its results
// counts the whole figures it copies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "analysis/parse_dataframe.h"
#include "analysis/project_state.h"
#include "core/gzip_file.h"
#include "figures/combined_plot.h"
#include "progress_replay.h"

namespace {

constexpr std::size_t kRows = 1000000;

std::filesystem::path scratch(const char* name) { return std::filesystem::temp_directory_path() / name; }

const tvx::ProjectState& state() {
  static const tvx::ProjectState s = [] {
    std::mt19937_64 gen(42);
    std::normal_distribution<double> normal(50.0, 10.0);
    tvx::Table t;
    for (int c = 0; c < 10; ++c) {
      std::vector<double> v(kRows);
      for (double& x : v) x = normal(gen);
      t.add_column("c" + std::to_string(c), tvx::Column::floats(std::move(v)));
    }
    for (int c = 0; c < 5; ++c) {
      std::vector<std::int64_t> v(kRows);
      for (auto& x : v) x = static_cast<std::int64_t>(gen() % 2);
      t.add_column("b" + std::to_string(c), tvx::Column::ints(std::move(v)));
    }
    for (int c = 0; c < 5; ++c) {
      std::vector<std::string> v(kRows);
      for (auto& x : v) x = "level " + std::to_string(gen() % (3 + c));
      t.add_column("k" + std::to_string(c), tvx::Column::texts(std::move(v)));
    }
    tvx::ProjectState s;
    s.variables = tvx::parse_dataframe(std::move(t)).variables;
    for (auto& v : s.variables) {
      v->generate_descriptives();
      v->draw_desc_plot(400, 0.75);
    }
    s.desc_vars = s.variables;
    for (int i = 0; i < 20; ++i) {
      auto r = std::make_shared<tvx::StatAnalysis>(s.variables[i % 10], s.variables[10 + i % 10]);
      r->compile(800, 0.6);
      for (int copy = 0; copy < 10; ++copy) s.qstats.push_back(std::make_shared<tvx::StatAnalysis>(*r));
    }
    s.gen_desc = s.gen_qstat = true;
    return s;
  }();
  return s;
}

void BM_ProjectSave(benchmark::State& st) {
  const auto& s = state();
  const auto path = scratch("tvx_bench_project.torvx");
  for (auto _ : st) tvx::save_project_file(path, s);
  st.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  st.counters["payload_MB"] = static_cast<double>(tvx::encode_project(s).size()) / 1e6;
}

void BM_ProjectLoad(benchmark::State& st) {
  const auto path = scratch("tvx_bench_project.torvx");
  tvx::save_project_file(path, state());
  tvx::ProjectLoadCounts counts;
  for (auto _ : st) benchmark::DoNotOptimize(tvx::load_project_file(path, tvx::PROJECT_MAX_PAYLOAD, {}, &counts));
  // What the check of the payload reckoned its decoding takes, against what it allows (twice the
  // payload, 64 MB and the variables' needs): a project is refused where the one passes the other.
  st.counters["payload_MB"] = static_cast<double>(counts.handed) / 1e6;
  st.counters["reckoned_MB"] = static_cast<double>(counts.reckoned) / 1e6;
  st.counters["allowed_MB"] = static_cast<double>(counts.allowed) / 1e6;
}

// A save's progress as the bar shows it (1000 steps, as the project job counts them): how long it
// stands before its first step and how far its time left strays from the truth.
void BM_ProjectSaveProgress(benchmark::State& st) {
  const auto& s = state();
  const auto path = scratch("tvx_bench_project.torvx");
  tvx_bench::StepClock::Replay r;
  for (auto _ : st) {
    tvx_bench::StepClock clock;
    double counted = 0;
    tvx::save_project_file(path, s, [&](double done) {
      const double now = std::min(999.0, std::floor(done * 1000));
      if (now > counted) clock.step(now - counted);
      counted = std::max(counted, now);
    });
    r = clock.replay(1000, clock.seconds());
  }
  st.counters["first_step_s"] = r.first_step_s;
  st.counters["worst_eta_ratio"] = r.worst_ratio;
}

// What a save takes on the interface thread before its worker starts: the copy it writes.
void BM_ProjectSnapshot(benchmark::State& st) {
  const auto& s = state();
  for (auto _ : st) benchmark::DoNotOptimize(tvx::project_snapshot(s));
}

// The project with five combined figures, each a grid of four of its results' figures.
const tvx::ProjectState& with_combined() {
  static const tvx::ProjectState s = [] {
    tvx::ProjectState out = state();
    for (int g = 0; g < 5; ++g) {
      std::vector<tvx::pcomb::SourceFigure> sources;
      for (int i = 0; i < 4; ++i) {
        const auto& r = out.qstats[static_cast<std::size_t>(10 * (4 * g + i) % 200)];
        tvx::pcomb::SourceFigure src;
        src.figure = *r->figure_document();
        src.key = "qstat|" + std::to_string(g) + "|" + std::to_string(i) + "#0";
        src.label = src.variables = "panel " + std::to_string(i);
        src.profile = tvx::pcomb::profile(src.figure);
        sources.push_back(std::move(src));
      }
      out.combined_plots.push_back(std::make_shared<tvx::pcomb::CombinedPlot>("grid", std::move(sources)));
    }
    return out;
  }();
  return s;
}

// A whole save as the program makes it: the snapshot on the interface thread, then the file.
// figures_held is what a save would copy if it copied the combined records, figure_copies what
// it copies.
void BM_ProjectSaveWithCombinedFigures(benchmark::State& st) {
  const auto& s = with_combined();
  const auto path = scratch("tvx_bench_project_combined.torvx");
  const std::size_t at = tvx::pcomb::figure_copies();
  for (auto _ : st) tvx::save_project_file(path, tvx::project_snapshot(s));
  std::filesystem::remove(path);
  std::size_t held = 0;
  for (const auto& p : s.combined_plots) held += 1 + p->sources().size();
  st.counters["figure_copies"] =
      static_cast<double>(tvx::pcomb::figure_copies() - at) / static_cast<double>(st.iterations());
  st.counters["figures_held"] = static_cast<double>(held);
}

// The parts of a save and an open on their own: where the time goes.
void BM_ProjectEncode(benchmark::State& st) {
  const auto& s = state();
  for (auto _ : st) benchmark::DoNotOptimize(tvx::encode_project(s));
}

void BM_ProjectCompress(benchmark::State& st) {
  const std::string payload = tvx::encode_project(state());
  for (auto _ : st) {
    std::size_t bytes = 0;
    tvx::GzipWriter w([&](std::string_view s) { bytes += s.size(); },
                      {.level = 1, .threads = static_cast<unsigned>(st.range(0)), .declared_size = payload.size()});
    w.write(payload);
    w.finish();
    st.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  }
}

void BM_ProjectInflate(benchmark::State& st) {
  const auto path = scratch("tvx_bench_project.torvx");
  tvx::save_project_file(path, state());
  for (auto _ : st) {
    std::ifstream in(path, std::ios::binary);
    benchmark::DoNotOptimize(tvx::read_project_payload(in, std::filesystem::file_size(path)));
  }
}

void BM_ProjectDecode(benchmark::State& st) {
  const std::string payload = tvx::encode_project(state());
  for (auto _ : st) benchmark::DoNotOptimize(tvx::decode_project(payload));
}

// The same 20 columns as CSV text, gzip-compressed at the same level, written the same way.
void BM_CsvGzipSave(benchmark::State& st) {
  const auto& s = state();
  const auto path = scratch("tvx_bench_project.csv.gz");
  for (auto _ : st) {
    std::string csv;
    csv.reserve(kRows * 200);
    for (std::size_t c = 0; c < s.variables.size(); ++c) csv += (c ? "," : "") + s.variables[c]->name;
    csv += '\n';
    char buf[64];
    for (std::size_t r = 0; r < kRows; ++r) {
      for (std::size_t c = 0; c < s.variables.size(); ++c) {
        if (c) csv += ',';
        const tvx::Column& col = *s.variables[c]->data();
        switch (col.kind()) {
          case tvx::ValueKind::Float:
            csv.append(buf, std::snprintf(buf, sizeof buf, "%.17g", col.float_data()[r]));
            break;
          case tvx::ValueKind::Int:
            csv.append(buf, std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(col.int_data()[r])));
            break;
          default: csv += std::get<std::string>(col.value(r)); break;
        }
      }
      csv += '\n';
    }
    tvx::write_file_atomically(path, tvx::gzip_compress(csv));
  }
  st.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjectSaveProgress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjectSnapshot)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjectSaveWithCombinedFigures)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjectEncode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjectCompress)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1)->Arg(4);
BENCHMARK(BM_ProjectInflate)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProjectDecode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvGzipSave)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
