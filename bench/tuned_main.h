#pragma once
// The main function of the benchmarks that run with the allocator set up as the programs set it
// up (freed memory kept for reuse, see core/allocator_tuning.h): TVX_BENCHMARK_MAIN() in place of
// BENCHMARK_MAIN().
#include <benchmark/benchmark.h>

#include "core/allocator_tuning.h"

#define TVX_BENCHMARK_MAIN()                                          \
  int main(int argc, char** argv) {                                   \
    tvx::tune_allocator();                                            \
    benchmark::Initialize(&argc, argv);                               \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    benchmark::RunSpecifiedBenchmarks();                              \
    benchmark::Shutdown();                                            \
    return 0;                                                         \
  }                                                                   \
  static_assert(true)
