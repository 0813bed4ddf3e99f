// The studentized range's upper tail, one call at a time, as a Games-Howell table asks for it:
// 5 means, a new fractional df every call, q spread over the p-values a table meets. Three bands
// of df: below 2 (a pair with a group of two values), 2 to 10 and 10 to 200. The range table of
// 5 means is built before the timing starts.
#include <benchmark/benchmark.h>

#include <vector>

#include "stats/tukey.h"
#include "tuned_main.h"

namespace {

void BM_PtukeySf(benchmark::State& state, double df_lo, double df_hi) {
  std::vector<double> dfs, qs;
  for (int i = 0; i < 100; ++i) {
    dfs.push_back(df_lo + (df_hi - df_lo) * (i + 0.5) / 100.0);
    qs.push_back(0.5 + 0.13 * i);
  }
  benchmark::DoNotOptimize(tvx::stats::ptukey_sf(3.0, 5, 20));
  for (auto _ : state)
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(tvx::stats::ptukey_sf(qs[i], 5, dfs[i]));
  state.SetItemsProcessed(state.iterations() * 100);
}

const bool registered = [] {
  benchmark::RegisterBenchmark("BM_PtukeySf/df_0.5_2", BM_PtukeySf, 0.5, 2.0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_PtukeySf/df_2_10", BM_PtukeySf, 2.0, 10.0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_PtukeySf/df_10_200", BM_PtukeySf, 10.0, 200.0)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace

TVX_BENCHMARK_MAIN();
