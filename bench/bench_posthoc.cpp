// The post-hoc procedures on 100,000 rows in 10 groups (one thread): every independent procedure
// with its intervals, Dunnett's test of 20 groups, Tukey and Games-Howell over 50 groups of 40
// (1,225 pairs, set beside R's TukeyHSD on the same data in bench/README.md), and the assessment
// of a result, first and repeated.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/posthoc.h"
#include "analysis/posthoc_compute.h"
#include "analysis/stat_analysis.h"
#include "tuned_main.h"

namespace {

using namespace tvx;

struct Data {
  std::shared_ptr<const Column> values, groups;
};

// n rows in k groups with shifted means and unequal spreads; values rounded to 0.01 so ties occur.
Data make_data(std::size_t n, int k, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> z;
  std::vector<double> v;
  std::vector<std::string> g;
  for (std::size_t i = 0; i < n; ++i) {
    const int level = static_cast<int>(i % static_cast<std::size_t>(k));
    v.push_back(std::round((10.0 + 0.05 * level + (1.0 + 0.1 * level) * z(rng)) * 100.0) / 100.0);
    g.push_back("g" + std::to_string(level));
  }
  return {std::make_shared<const Column>(Column::floats(v)), std::make_shared<const Column>(Column::texts(g))};
}

const Data& ten_groups() {
  static const Data d = make_data(100000, 10, 42);
  return d;
}

void BM_Independent(benchmark::State& state, std::string key) {
  const Data& d = ten_groups();
  for (auto _ : state) {
    auto t = posthoc::compute_independent(key, *d.values, *d.groups);
    benchmark::DoNotOptimize(t);
  }
}

void BM_Dunnett20(benchmark::State& state) {
  static const Data d = make_data(100000, 20, 7);
  for (auto _ : state) {
    auto t = posthoc::compute_independent("dunnett", *d.values, *d.groups);
    benchmark::DoNotOptimize(t);
  }
}

// 50 groups of 40: every pair's studentized range p, Tukey's on one df, Games-Howell's on each
// pair's own Welch df.
void BM_FiftyGroups(benchmark::State& state, std::string key) {
  static const Data d = make_data(2000, 50, 11);
  for (auto _ : state) {
    auto t = posthoc::compute_independent(key, *d.values, *d.groups);
    benchmark::DoNotOptimize(t);
  }
}

PosthocContext context_of(const Data& d) {
  PosthocContext c;
  c.family = "independent";
  c.columns = {{"values", d.values}, {"groups", d.groups}};
  return c;
}

// Each iteration a new context over new columns: the facts are computed afresh.
void BM_AssessFirst(benchmark::State& state) {
  const Data& d = ten_groups();
  for (auto _ : state) {
    state.PauseTiming();
    const PosthocContext c = context_of({std::make_shared<const Column>(*d.values), d.groups});
    state.ResumeTiming();
    auto g = posthoc::assess(StatAnalysis::TEST_ANOVA, &c);
    benchmark::DoNotOptimize(g);
  }
}

void BM_AssessRepeated(benchmark::State& state) {
  const PosthocContext c = context_of(ten_groups());
  posthoc::assess(StatAnalysis::TEST_ANOVA, &c);
  for (auto _ : state) {
    auto g = posthoc::assess(StatAnalysis::TEST_ANOVA, &c);
    benchmark::DoNotOptimize(g);
  }
}

const char* const kKeys[] = {
    "tukey",       "games_howell", "scheffe",         "tamhane",   "dunnett",     "welch_bonferroni",   "welch_holm",
    "welch_sidak", "welch_fdr_bh", "dunn_bonferroni", "dunn_holm", "dunn_fdr_bh", "conover_bonferroni", "conover_holm",
    "nemenyi",     "dscf",         "mannwhitney_holm"};

const bool registered = [] {
  for (const char* k : kKeys)
    benchmark::RegisterBenchmark((std::string("BM_Independent/") + k).c_str(), BM_Independent, std::string(k))
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Dunnett20", BM_Dunnett20)->Unit(benchmark::kMillisecond);
  for (const char* k : {"tukey", "games_howell"})
    benchmark::RegisterBenchmark((std::string("BM_FiftyGroups/") + k).c_str(), BM_FiftyGroups, std::string(k))
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_AssessFirst", BM_AssessFirst)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_AssessRepeated", BM_AssessRepeated)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace

TVX_BENCHMARK_MAIN();
