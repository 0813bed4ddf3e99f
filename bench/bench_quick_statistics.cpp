// A whole Quick Statistics run from the engine's side, as the tab's worker does it: 20 variables
// of 100,000 rows (10 continuous, 5 binary, 5 categorical), the automatic test of all 190 pairs
// one after the other on one thread, each with its figure at the width of a 1,400-pixel tab, then
// the 15 regressions of the continuous and binary variables on the 19 others.
// The variables are built and typed once, outside the timing. TVX_BENCH_ROWS sets another row
// count (the window at scale opens a million). A second benchmark draws the 15 regressions'
// figures again from the results of that run, as showing, exporting or saving them does once the
// cache of recent drawings has let them go.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/result_figure.h"
#include "analysis/stat_analysis.h"
#include "progress_replay.h"
#include "workspace/quick_statistics_model.h"

namespace {

std::size_t rows() {
  const char* env = std::getenv("TVX_BENCH_ROWS");
  return env ? std::stoull(env) : 100000;
}

const tvx::gui::VarList& variables() {
  static const tvx::gui::VarList vars = [] {
    const std::size_t row_count = rows();
    std::mt19937_64 gen(20261215);
    std::normal_distribution<double> normal(50.0, 10.0);
    std::exponential_distribution<double> expo(0.1);
    std::vector<std::vector<double>> cont(10, std::vector<double>(row_count));
    std::vector<std::vector<std::int64_t>> bin(5, std::vector<std::int64_t>(row_count));
    std::vector<std::vector<std::string>> cat(5, std::vector<std::string>(row_count));
    for (std::size_t r = 0; r < row_count; ++r) {
      int k[5];
      for (int i = 0; i < 5; ++i) bin[i][r] = static_cast<std::int64_t>(gen() % 2);
      for (int i = 0; i < 5; ++i) {
        k[i] = static_cast<int>(gen() % (3 + i));
        cat[i][r] = "L" + std::to_string(k[i]);
      }
      for (int i = 0; i < 10; ++i) {
        const double shift = i < 5 ? 2.0 * static_cast<double>(bin[i][r]) : 1.5 * k[i - 5];
        cont[i][r] = (i % 2 == 0 ? normal(gen) : expo(gen)) + shift;
      }
    }
    tvx::gui::VarList out;
    for (int i = 0; i < 10; ++i)
      out.push_back(std::make_shared<tvx::Statvar>("c" + std::to_string(i), tvx::Column::floats(cont[i])));
    for (int i = 0; i < 5; ++i)
      out.push_back(std::make_shared<tvx::Statvar>("b" + std::to_string(i), tvx::Column::ints(bin[i])));
    for (int i = 0; i < 5; ++i)
      out.push_back(std::make_shared<tvx::Statvar>("k" + std::to_string(i), tvx::Column::texts(cat[i])));
    for (auto& v : out) v->generate_descriptives();
    return out;
  }();
  return vars;
}

// The results of the last timed run, for the redrawing.
std::vector<std::shared_ptr<tvx::StatAnalysis>>& last_results() {
  static std::vector<std::shared_ptr<tvx::StatAnalysis>> results;
  return results;
}

void BM_QuickStatisticsRun(benchmark::State& state) {
  const auto& vars = variables();
  const int width = tvx::gui::quick_figure_width(1400);
  std::size_t results = 0, failures = 0;
  for (auto _ : state) {
    int steps = 0;
    auto out = tvx::gui::run_quick_statistics(vars, width, tvx::gui::kQuickAspectRatio, [&steps] { ++steps; });
    results = out.results.size();
    failures = out.failures.size();
    benchmark::DoNotOptimize(steps);
    last_results() = std::move(out.results);
  }
  state.counters["results"] = static_cast<double>(results);
  state.counters["failures"] = static_cast<double>(failures);
  state.counters["analyses_per_s"] = benchmark::Counter(190.0 + 15.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_QuickStatisticsRun)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The run as the tab's worker does it, on its threads, with the bar's estimate replayed over the
// steps' times: how long the bar stands before its first step and how far its time left strays.
void BM_QuickStatisticsProgress(benchmark::State& state) {
  const auto& vars = variables();
  const int width = tvx::gui::quick_figure_width(1400);
  const tvx::gui::QuickRunPlan plan = tvx::gui::plan_quick_run(vars);
  tvx_bench::StepClock::Replay r;
  for (auto _ : state) {
    tvx_bench::StepClock clock;
    tvx::gui::run_quick_statistics(
        vars, width, tvx::gui::kQuickAspectRatio, [&clock] { clock.step(); }, {}, {}, tvx::gui::quick_run_threads());
    r = clock.replay(plan.steps, clock.seconds());
  }
  state.counters["first_step_s"] = r.first_step_s;
  state.counters["worst_eta_ratio"] = r.worst_ratio;
}
BENCHMARK(BM_QuickStatisticsProgress)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Five of the variables (two continuous, a binary and two categorical), as a user picks a few on a
// large table: their ten pairs and three regressions. The run on the tab's threads with the bar
// replayed after the first tenth; then each analysis alone on one thread against the work the
// plan gives it: the spread of seconds per unit of work between the parts (1: the plan's weights
// are the parts' times).
tvx::gui::VarList five_variables() {
  const auto& all = variables();
  return {all[0], all[1], all[10], all[15], all[16]};
}

void BM_QuickStatisticsFiveProgress(benchmark::State& state) {
  const auto vars = five_variables();
  const int width = tvx::gui::quick_figure_width(1400);
  const tvx::gui::QuickRunPlan plan = tvx::gui::plan_quick_run(vars);
  tvx_bench::StepClock::Replay r;
  for (auto _ : state) {
    tvx_bench::StepClock clock;
    tvx::gui::run_quick_statistics(
        vars, width, tvx::gui::kQuickAspectRatio, [&clock] { clock.step(); }, {}, {}, tvx::gui::quick_run_threads());
    const double end = clock.seconds();
    r = clock.replay(plan.steps, end, end / 10);
  }
  state.counters["first_step_s"] = r.first_step_s;
  state.counters["worst_eta_ratio"] = r.worst_ratio;
  state.counters["worst_share_ratio"] = r.worst_share_ratio;
}
BENCHMARK(BM_QuickStatisticsFiveProgress)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_QuickStatisticsFiveParts(benchmark::State& state) {
  const auto vars = five_variables();
  const int width = tvx::gui::quick_figure_width(1400);
  const tvx::gui::QuickRunPlan plan = tvx::gui::plan_quick_run(vars);
  std::vector<double> seconds;
  const auto timed = [&seconds](auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    auto ok = run();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return ok;
  };
  double spread = 0;
  for (auto _ : state) {
    seconds.clear();
    tvx::gui::run_quick_statistics(
        vars, width, tvx::gui::kQuickAspectRatio, {},
        [&](tvx::StatAnalysis& a, int w, double ratio) { return timed([&] { return a.compile(w, ratio); }); },
        [&](tvx::StatAnalysis& a, std::string_view test, int w, double ratio) {
          return timed([&] { return a.run_specifc_test(test, w, ratio); });
        });
    std::vector<double> work(plan.pair_work);
    work.insert(work.end(), plan.regression_work.begin(), plan.regression_work.end());
    double lo = 1e300, hi = 0;
    for (std::size_t i = 0; i < seconds.size() && i < work.size(); ++i) {
      const double per = seconds[i] / work[i];
      lo = std::min(lo, per);
      hi = std::max(hi, per);
      state.counters["s_" + std::to_string(i)] = seconds[i];
      state.counters["w_" + std::to_string(i)] = work[i] / plan.work;
    }
    spread = hi / lo;
  }
  state.counters["weight_spread"] = spread;
}
BENCHMARK(BM_QuickStatisticsFiveParts)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_QuickStatisticsRedrawModels(benchmark::State& state) {
  const auto& all = last_results();
  if (all.size() < 15) {
    state.SkipWithError("the run benchmark did not leave its results");
    return;
  }
  const std::vector<std::shared_ptr<tvx::StatAnalysis>> models(all.end() - 15, all.end());
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& r : models) {
      tvx::figure_cache::clear();
      const auto doc = r->figure_document();
      bytes = std::max(bytes, tvx::figure_cache::approximate_bytes(*doc));
    }
  }
  state.counters["largest_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["per_figure_s"] =
      benchmark::Counter(15.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QuickStatisticsRedrawModels)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
