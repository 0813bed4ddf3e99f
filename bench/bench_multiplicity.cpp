// The family-wise correction on one thread: adjust of 10,000 p-values by every procedure, Hommel
// of 100,000, and the Multiple Comparisons tab's recompute after a tick over 1,000 rows (the
// correction, every row's texts and colour, the summary and the methods sentence), which the tab
// runs inline on the Tk thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/multiplicity.h"
#include "analysis/stat_analysis.h"
#include "core/language.h"
#include "tuned_main.h"
#include "workspace/multiple_comparisons_model.h"

namespace {

// Half uniform, a quarter small (1e-15 .. 0.1), a quarter on a grid of 0.01.
std::vector<std::optional<double>> family(std::size_t n) {
  std::mt19937_64 gen(20261216);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::optional<double>> p(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = u(gen);
    p[i] = i % 2 == 0 ? x : i % 4 == 1 ? std::pow(10.0, -1.0 - 14.0 * x) : std::round(x * 100.0) / 100.0;
  }
  return p;
}

void BM_Adjust(benchmark::State& state, const char* method, std::size_t n) {
  const auto p = family(n);
  for (auto _ : state) {
    auto out = tvx::multiplicity::adjust(p, method, 0.05);
    benchmark::DoNotOptimize(out.adjusted.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_RecomputeTab(benchmark::State& state) {
  tvx::set_language("en");
  const auto p = family(1000);
  std::vector<std::shared_ptr<tvx::StatAnalysis>> results;
  for (std::size_t i = 0; i < p.size(); ++i) {
    auto x = std::make_shared<tvx::Statvar>(), y = std::make_shared<tvx::Statvar>();
    x->name = "outcome_" + std::to_string(i);
    y->name = "group";
    auto r = std::make_shared<tvx::StatAnalysis>(x, y);
    r->v1 = x;
    r->v2 = y;
    r->test = std::string(i % 3 ? tvx::StatAnalysis::TEST_TTEST : tvx::StatAnalysis::TEST_PEARSONCORRELATION);
    r->sig_p = tvx::stats::Significance(tvx::Value(*p[i]));
    results.push_back(std::move(r));
  }
  tvx::gui::MultipleComparisonsModel model;
  model.refresh(results, {});
  model.select_shown();
  std::size_t flip = 0;
  for (auto _ : state) {
    // One tick, then everything the tab redraws from it.
    model.toggle(flip++ % 1000);
    model.recompute();
    auto shown = model.shown();
    auto summary = model.summary();
    auto sentence = model.sentence();
    benchmark::DoNotOptimize(shown.data());
    benchmark::DoNotOptimize(summary.data());
    benchmark::DoNotOptimize(sentence.data());
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Adjust, none_10k, "none", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Adjust, bonferroni_10k, "bonferroni", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Adjust, holm_10k, "holm", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Adjust, sidak_10k, "sidak", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Adjust, holm_sidak_10k, "holm_sidak", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Adjust, hochberg_10k, "hochberg", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Adjust, hommel_10k, "hommel", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Adjust, fdr_bh_10k, "fdr_bh", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Adjust, fdr_by_10k, "fdr_by", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Adjust, hommel_100k, "hommel", 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecomputeTab)->Unit(benchmark::kMillisecond);

TVX_BENCHMARK_MAIN();
