// The Variable Test batch from the engine's side: a Pearson "Multiple to Multiple" batch over 20
// continuous variables of 100,000 rows (400 combinations, 20 self-pairs skipped, 380 analyses
// with their figures) through the batch runner on one thread, its results handed to a queue that
// the benchmark drains as the Tk thread would; against it, in the same run, the same 380 analyses
// as plain engine calls. The counter `ratio` is the batch's time over the engine's.
// And the offer of the Variable Test window for 200 selected variables, graded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"
#include "workspace/setup_panel.h"
#include "workspace/variable_test_batch.h"
#include "workspace/variable_test_offer.h"

namespace {

constexpr std::size_t kRows = 100000;
constexpr double kWidth = 1600 * 5.0 / 9.0 - 30.0;

tvx::gui::VarList make_continuous(std::size_t count, std::size_t rows, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> normal(50.0, 10.0);
  tvx::gui::VarList out;
  std::vector<double> base(rows);
  for (auto& b : base) b = normal(gen);
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<double> v(rows);
    for (std::size_t r = 0; r < rows; ++r) v[r] = 0.3 * base[r] + normal(gen);
    out.push_back(std::make_shared<tvx::Statvar>("c" + std::to_string(i), tvx::Column::floats(v)));
  }
  for (auto& v : out) v->generate_descriptives();
  return out;
}

const tvx::gui::VarList& variables() {
  static const tvx::gui::VarList vars = make_continuous(20, kRows, 20261216);
  return vars;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PearsonBatchAgainstEngine(benchmark::State& state) {
  using namespace tvx::gui;
  const auto& vars = variables();
  std::vector<std::string> names;
  for (const auto& v : vars) names.push_back(v->name);
  const std::string test(tvx::StatAnalysis::TEST_PEARSONCORRELATION);
  double batch_s = 0, engine_s = 0;
  std::size_t results = 0;
  for (auto _ : state) {
    // The batch as the window starts it: the panel's Multiple to Multiple button.
    const SetupPanel panel(test, vars, names);
    const PressOutcome pressed = panel.press(3, panel.initial_input(3));
    auto t0 = std::chrono::steady_clock::now();
    const BatchPlan plan = plan_batch(*pressed.request);
    const BatchJob job = detach_batch(plan, nullptr);
    std::deque<std::shared_ptr<tvx::StatAnalysis>> queue;
    std::vector<std::shared_ptr<tvx::StatAnalysis>> list;
    const BatchOutcome out = run_batch(job, test, kWidth, [&](std::shared_ptr<tvx::StatAnalysis> r) {
      queue.push_back(std::move(r));
      // The Tk thread's side: attach and append in order.
      while (!queue.empty()) {
        attach_result(job, queue.front());
        list.push_back(std::move(queue.front()));
        queue.pop_front();
      }
    });
    batch_s += seconds_since(t0);
    results = list.size();
    benchmark::DoNotOptimize(out);

    t0 = std::chrono::steady_clock::now();
    std::size_t engine_results = 0;
    for (const auto& a : vars)
      for (const auto& b : vars) {
        if (a == b) continue;
        tvx::StatAnalysis s(a, b);
        engine_results += s.run_specifc_test(test, kWidth, kBatchAspectRatio).value_or(false);
      }
    engine_s += seconds_since(t0);
    benchmark::DoNotOptimize(engine_results);
  }
  state.counters["results"] = static_cast<double>(results);
  state.counters["batch_s"] = batch_s / static_cast<double>(state.iterations());
  state.counters["engine_s"] = engine_s / static_cast<double>(state.iterations());
  state.counters["ratio"] = engine_s > 0 ? batch_s / engine_s : 0;
}
BENCHMARK(BM_PearsonBatchAgainstEngine)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_OfferOf200Variables(benchmark::State& state) {
  static const tvx::gui::VarList vars = [] {
    tvx::gui::VarList v = make_continuous(150, 200, 7);
    std::mt19937_64 gen(8);
    for (int i = 0; i < 50; ++i) {
      std::vector<std::string> cats(200);
      for (auto& c : cats) c = "L" + std::to_string(gen() % (2 + i % 4));
      v.push_back(std::make_shared<tvx::Statvar>("k" + std::to_string(i), tvx::Column::texts(cats)));
      v.back()->generate_descriptives();
    }
    return v;
  }();
  std::vector<std::string> names;
  for (const auto& v : vars) names.push_back(v->name);
  for (auto _ : state) {
    const auto selected = tvx::gui::selection_in_table_order(vars, names);
    const auto buttons = tvx::gui::offer(selected);
    benchmark::DoNotOptimize(buttons);
  }
}
BENCHMARK(BM_OfferOf200Variables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
