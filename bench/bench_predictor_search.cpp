// The whole predictor search over 10,000 rows and 20 candidates (15 numeric, 5 categorical of 4
// levels), for a binary and for a continuous outcome, on 1, 2 and 8 threads. The numbers are the
// same on every thread count; only the time changes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/predictor_search.h"
#include "progress_replay.h"
#include "stats/ml_forest.h"

namespace tvx {
namespace {

constexpr std::size_t kRows = 10'000;

struct Data {
  Column binary, continuous;
  std::vector<Column> cols;
  std::vector<std::string> names;
  std::vector<const Column*> ptrs;
};

const Data& data() {
  static const Data d = [] {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> z(0, 1);
    std::uniform_int_distribution<int> level(0, 3);
    Data out;
    std::vector<std::vector<double>> num(15, std::vector<double>(kRows));
    std::vector<std::vector<std::string>> cat(5, std::vector<std::string>(kRows));
    std::vector<double> y(kRows);
    std::vector<std::int64_t> yb(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
      for (auto& c : num) c[i] = z(rng);
      for (auto& c : cat) c[i] = std::string("level") + char('A' + level(rng));
      y[i] = num[0][i] + 0.8 * (num[1][i] * num[1][i] - 1) + (cat[0][i] == "levelB" ? 0.7 : 0.0) + z(rng);
      yb[i] = y[i] > 0.2;
    }
    for (std::size_t j = 0; j < num.size(); ++j) {
      out.cols.push_back(Column::floats(num[j]));
      out.names.push_back("x" + std::to_string(j + 1));
    }
    for (std::size_t j = 0; j < cat.size(); ++j) {
      out.cols.push_back(Column::texts(cat[j]));
      out.names.push_back("g" + std::to_string(j + 1));
    }
    for (const auto& c : out.cols) out.ptrs.push_back(&c);
    out.binary = Column::ints(yb);
    out.continuous = Column::floats(y);
    return out;
  }();
  return d;
}

void run(benchmark::State& state, bool binary) {
  const Data& d = data();
  PredictorSearchControl control;
  control.threads = static_cast<int>(state.range(0));
  PredictorSearchScope scope(&control);
  for (auto _ : state) {
    AnalysisOutcome o = find_best_predictors(binary ? d.binary : d.continuous, "y", d.ptrs, d.names);
    if (!o.success()) state.SkipWithError(o.result_text().c_str());
    benchmark::DoNotOptimize(o);
  }
}

void BM_PredictorSearchBinary(benchmark::State& state) { run(state, true); }
void BM_PredictorSearchContinuous(benchmark::State& state) { run(state, false); }

// One forest of 30 trees on the search's encoded shape (10,000 rows, 15 numeric features and 20 indicators),
// for classes and for a continuous outcome.
struct ForestData {
  Eigen::MatrixXd X;
  Eigen::VectorXd y;
  std::vector<int> cls;
};
const ForestData& forest_data() {
  static const ForestData f = [] {
    std::mt19937_64 rng(5);
    std::normal_distribution<double> z(0, 1);
    std::uniform_int_distribution<int> level(0, 3);
    ForestData out;
    out.X = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(kRows), 35);
    out.y.resize(static_cast<Eigen::Index>(kRows));
    out.cls.resize(kRows);
    for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(kRows); ++i) {
      for (Eigen::Index j = 0; j < 15; ++j) out.X(i, j) = z(rng);
      for (Eigen::Index g = 0; g < 5; ++g) out.X(i, 15 + 4 * g + level(rng)) = 1;
      out.y(i) = out.X(i, 0) + 0.8 * (out.X(i, 1) * out.X(i, 1) - 1) + 0.7 * out.X(i, 16) + z(rng);
      out.cls[static_cast<std::size_t>(i)] = out.y(i) > 0.2;
    }
    return out;
  }();
  return f;
}
void forest(benchmark::State& state, bool classes) {
  const ForestData& f = forest_data();
  stats::ml::ForestOptions o;
  o.trees = 30;
  for (auto _ : state) {
    auto imp = classes ? stats::ml::forest_importance_classes(f.X, f.cls, 2, o)
                       : stats::ml::forest_importance_regression(f.X, f.y, o);
    benchmark::DoNotOptimize(imp);
  }
}
void BM_ForestClasses(benchmark::State& state) { forest(state, true); }
void BM_ForestRegression(benchmark::State& state) { forest(state, false); }
BENCHMARK(BM_ForestClasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForestRegression)->Unit(benchmark::kMillisecond);

// The peak resident memory of the process since the last reset (Linux: VmHWM, reset through
// clear_refs), in bytes; 0 where it cannot be read.
std::size_t peak_rss_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}
std::size_t rss_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The search as the window runs it, on a table of state.range(0) rows: a flag (state.range(1) 0)
// or a continuous outcome (1) against 19 numeric candidates. Reports the table's bytes, the
// search's peak memory above what the process held before (peak_MB, and as a multiple of the
// table), the steps counted, and how far the bar's time left strayed from the truth after the
// first tenth of the run.
void BM_PredictorSearchLarge(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const bool continuous = state.range(1) != 0;
  std::vector<Column> cols;
  std::vector<std::string> names;
  std::vector<const Column*> ptrs;
  Column flag;
  {
    std::mt19937_64 rng(3);
    std::normal_distribution<double> z(0, 1);
    std::vector<std::vector<double>> num(19, std::vector<double>(rows));
    std::vector<std::int64_t> yb(rows);
    std::vector<double> yc(rows);
    for (std::size_t i = 0; i < rows; ++i) {
      for (auto& c : num) c[i] = z(rng);
      yc[i] = num[0][i] + 0.5 * num[1][i] + z(rng);
      yb[i] = yc[i] > 0.3;
    }
    for (std::size_t j = 0; j < num.size(); ++j) {
      cols.push_back(Column::floats(std::move(num[j])));
      names.push_back("x" + std::to_string(j + 1));
    }
    flag = continuous ? Column::floats(std::move(yc)) : Column::ints(yb);
  }
  for (const auto& c : cols) ptrs.push_back(&c);
  const double table_bytes = double(rows) * 20 * sizeof(double);
  std::size_t steps = 0;
  double peak = 0, worst = 0;
  for (auto _ : state) {
    const std::size_t before = rss_bytes();
    reset_peak_rss();
    tvx_bench::StepClock clock;
    PredictorSearchControl control;
    control.step = [&] {
      ++steps;
      clock.step();
    };
    PredictorSearchScope scope(&control);
    AnalysisOutcome o = find_best_predictors(flag, "flag", ptrs, names);
    if (!o.success()) state.SkipWithError(o.result_text().c_str());
    const double end = clock.seconds();
    peak = double(peak_rss_bytes()) - double(before);
    worst = clock.replay(double(predictor_search_step_count()), end, end / 10).worst_ratio;
  }
  state.counters["table_MB"] = table_bytes / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_per_table"] = peak / table_bytes;
  state.counters["steps"] = double(steps);
  state.counters["worst_eta_ratio"] = worst;
}
BENCHMARK(BM_PredictorSearchLarge)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(BM_PredictorSearchBinary)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PredictorSearchContinuous)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tvx

BENCHMARK_MAIN();
