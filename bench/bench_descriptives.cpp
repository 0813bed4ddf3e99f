// Descriptives and the normality verdict of one variable of 1,000,000 values, and of 20 such
// variables spread over a pool of worker threads; beside them the cost of sorting the values
// once, the floor any quantile-based summary pays. Target: one variable within 2x one sort.
// The driver's listing of a variable (its descriptives, then its count of distinct values) on
// a million distinct values, and that count alone on a column no descriptives have read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "core/column.h"
#include "stats/descriptives.h"
#include "tuned_main.h"

namespace {

constexpr std::size_t kValues = 1000000;

const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 gen(42);
    std::normal_distribution<double> nd(50.0, 10.0);
    std::vector<double> x(kValues);
    for (double& d : x) d = nd(gen);
    return x;
  }();
  return v;
}

void BM_SortOnce(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> x = values();
    std::sort(x.begin(), x.end());
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_SortOnce)->Unit(benchmark::kMillisecond);

void BM_DescriptivesOneVariable(benchmark::State& state) {
  const tvx::Column column = tvx::Column::floats(values());
  for (auto _ : state) {
    auto d = tvx::stats::continuous_descriptives(column);
    benchmark::DoNotOptimize(d.normal_distribution);
  }
}
BENCHMARK(BM_DescriptivesOneVariable)->Unit(benchmark::kMillisecond);

void BM_DescriptivesTwentyVariablesPool(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  std::vector<tvx::Column> columns;
  for (int i = 0; i < 20; ++i) {
    std::vector<double> x = values();
    for (double& d : x) d += i;
    columns.push_back(tvx::Column::floats(std::move(x)));
  }
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        for (int i; (i = next.fetch_add(1)) < 20;) {
          auto d = tvx::stats::continuous_descriptives(columns[i]);
          benchmark::DoNotOptimize(d.normal_distribution);
        }
      });
    for (auto& th : pool) th.join();
  }
}
BENCHMARK(BM_DescriptivesTwentyVariablesPool)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh column per round: a copy keeps nothing its original's readers worked out.
void BM_VariableListing(benchmark::State& state) {
  const tvx::Column base = tvx::Column::floats(values());
  for (auto _ : state) {
    state.PauseTiming();
    const tvx::Column column = base;
    state.ResumeTiming();
    auto d = tvx::stats::continuous_descriptives(column);
    benchmark::DoNotOptimize(d.normal_distribution);
    benchmark::DoNotOptimize(tvx::stats::distinct_count(column));
  }
}
BENCHMARK(BM_VariableListing)->Unit(benchmark::kMillisecond);

void BM_DistinctCountAlone(benchmark::State& state) {
  const tvx::Column base = tvx::Column::floats(values());
  for (auto _ : state) {
    state.PauseTiming();
    const tvx::Column column = base;
    state.ResumeTiming();
    benchmark::DoNotOptimize(tvx::stats::distinct_count(column));
  }
}
BENCHMARK(BM_DistinctCountAlone)->Unit(benchmark::kMillisecond);

}  // namespace

TVX_BENCHMARK_MAIN();
