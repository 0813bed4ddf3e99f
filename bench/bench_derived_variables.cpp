// The derived variables of the special set-up frames at scale, one thread: continuous variables of
// 100,000 rows with 1 % of each removed as outliers (so every variable is aligned on the table's
// row labels), melted into long form; the pairs of the paired-columns frame; the spans of three
// date variables in each unit. The counters of `BM_PairsOfTwenty` report the memory that the
// 190 pair variables of 20 such variables hold.
#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"
#include "tuned_main.h"
#include "workspace/derived_variables.h"
#include "workspace/setup_panel.h"

namespace {

constexpr std::size_t kRows = 100000;

// `count` continuous variables; in each, 1 % of the rows (a different set per variable) hold an
// extreme value that the outlier removal takes out.
tvx::gui::VarList make_trimmed(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> normal(50.0, 10.0);
  std::uniform_int_distribution<std::size_t> row(0, kRows - 1);
  tvx::gui::VarList out;
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<double> v(kRows);
    for (auto& x : v) x = normal(gen);
    for (std::size_t k = 0; k < kRows / 100; ++k) v[row(gen)] = 1e6;
    auto var = std::make_shared<tvx::Statvar>("c" + std::to_string(i), tvx::Column::floats(std::move(v)));
    var->change_type(tvx::Statvar::TYPE_CONTINUOUS);
    var->generate_descriptives();
    var->delete_outliers();
    out.push_back(std::move(var));
  }
  return out;
}

const tvx::gui::VarList& ten() {
  static const tvx::gui::VarList vars = make_trimmed(10, 20261216);
  return vars;
}

std::vector<std::string> names_of(const tvx::gui::VarList& vars) {
  std::vector<std::string> out;
  for (const auto& v : vars) out.push_back(v->name);
  return out;
}

// The heap bytes in use and the resident memory of the process.
struct Held {
  double heap = 0, rss = 0;
};
Held held() {
  Held h;
#if defined(__GLIBC__)
  const struct mallinfo2 m = mallinfo2();
  h.heap = static_cast<double>(m.uordblks + m.hblkhd);
#endif
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    long pages = 0, resident = 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) == 2)
      h.rss = static_cast<double>(resident) * sysconf(_SC_PAGESIZE);
    std::fclose(f);
  }
  return h;
}

void BM_MeltWideRepeated(benchmark::State& state) {
  ten();  // the fixture is built before the clock runs
  for (auto _ : state) {
    auto m = tvx::gui::melt_wide_repeated(ten(), nullptr);
    benchmark::DoNotOptimize(m.value);
  }
}
BENCHMARK(BM_MeltWideRepeated)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the batch's worker adds before a wide-format run: the descriptives of the melted values,
// conditions and subjects.
void BM_MeltedDescriptives(benchmark::State& state) {
  ten();
  for (auto _ : state) {
    state.PauseTiming();
    auto m = tvx::gui::melt_wide_repeated(ten(), nullptr);
    state.ResumeTiming();
    tvx::gui::describe_derived({m.value, m.condition, m.subject});
    benchmark::DoNotOptimize(m.value->descriptives().size());
  }
}
BENCHMARK(BM_MeltedDescriptives)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The paired-columns frame as the panel opens it: 10 variables, "(m=45)", the pair variables and
// their condition code built with the panel.
void BM_PairedColumnsFrame(benchmark::State& state) {
  const auto names = names_of(ten());
  for (auto _ : state) {
    const tvx::gui::SetupPanel panel(tvx::StatAnalysis::TEST_WILCOXON, ten(), names);
    benchmark::DoNotOptimize(panel.paired_columns().pairs.size());
  }
}
BENCHMARK(BM_PairedColumnsFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Once, as the window does it the first time: run it in a fresh process each time
// (`--benchmark_filter=PairedColumnsFrame/iterations`), so the memory it fills is new to the process.
BENCHMARK(BM_PairedColumnsFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

// The frame opened and every pair's values read, as the 45 analyses of its first run read them.
void BM_PairedColumnsRead(benchmark::State& state) {
  const auto names = names_of(ten());
  for (auto _ : state) {
    const tvx::gui::SetupPanel panel(tvx::StatAnalysis::TEST_WILCOXON, ten(), names);
    std::size_t n = 0;
    for (const auto& p : panel.paired_columns().pairs) n += p->data()->size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PairedColumnsRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The 190 pairs of 20 variables, once: their time, and the memory they hold when built (heap bytes
// in use and resident memory, grown from before the build) and once every pair's values were read.
void BM_PairsOfTwenty(benchmark::State& state) {
  static const tvx::gui::VarList twenty = make_trimmed(20, 7);  // built before the clock runs
  const auto names = names_of(twenty);
  constexpr double kMB = 1024.0 * 1024.0;
  for (auto _ : state) {
    const Held before = held();
    const tvx::gui::SetupPanel panel(tvx::StatAnalysis::TEST_WILCOXON, twenty, names);
    const auto& p = panel.paired_columns();
    state.PauseTiming();
    const Held built = held();
    std::size_t n = 0;
    for (const auto& v : p.pairs) n += v->data()->size();
    benchmark::DoNotOptimize(n);
    const Held read = held();
    state.counters["pairs"] = static_cast<double>(p.pairs.size());
    state.counters["heap_MB"] = (built.heap - before.heap) / kMB;
    state.counters["rss_MB"] = (built.rss - before.rss) / kMB;
    state.counters["heap_read_MB"] = (read.heap - before.heap) / kMB;
    state.counters["rss_read_MB"] = (read.rss - before.rss) / kMB;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PairsOfTwenty)->Unit(benchmark::kMillisecond)->Iterations(1);

std::shared_ptr<tvx::Statvar> dates(const std::string& name, std::int64_t offset, std::uint64_t seed, bool gaps) {
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<std::int64_t> day(0, 800);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::int64_t> d(kRows);
  std::vector<std::uint8_t> miss(kRows, 0);
  for (std::size_t i = 0; i < kRows; ++i) {
    d[i] = 18000 + offset + day(gen);
    if (gaps && u(gen) < 0.3) miss[i] = 1;
  }
  auto v = std::make_shared<tvx::Statvar>();
  v->name = name;
  v->type = std::string(tvx::Statvar::TYPE_DATETIME);
  v->set_data(std::make_shared<const tvx::Column>(tvx::Column::dates(std::move(d), std::move(miss))));
  return v;
}

void BM_ThreeDates(benchmark::State& state) {
  static const auto s = dates("S", 0, 1, false), e = dates("E", 400, 2, true), x = dates("X", 900, 3, false);
  const auto unit = static_cast<tvx::gui::SpanUnit>(state.range(0));
  for (auto _ : state) {
    auto t = tvx::gui::three_dates(*s, *e, *x, unit);
    benchmark::DoNotOptimize(t.time);
  }
  state.SetLabel(std::string(tvx::gui::span_unit_name(unit)));
}
BENCHMARK(BM_ThreeDates)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

TVX_BENCHMARK_MAIN();
