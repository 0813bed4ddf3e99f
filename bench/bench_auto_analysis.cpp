// The automatic analysis of every pair of 20 variables of 100,000 rows (10 continuous, 5 binary,
// 5 categorical: 190 analyses, figures included) over a pool of worker threads, as the Quick
// Statistics tab runs them. The data are generated once and written to a CSV file that
// tools/bench-scipy-auto.py reads for the same 190 tests with scipy (path: $TVX_BENCH_AUTO_CSV, or
// torvenix_bench_auto.csv in the temporary folder). Loading and descriptives are outside the timing.
// TVX_BENCH_ROWS sets another row count; TVX_BENCH_SLOWEST=N lists the N longest analyses of each
// run (pair, test, milliseconds) on the error stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "analysis/stat_analysis.h"
#include "core/fileloader.h"
#include "tuned_main.h"
#include "workspace/quick_statistics_model.h"

namespace {

std::size_t rows() {
  const char* env = std::getenv("TVX_BENCH_ROWS");
  return env ? std::stoull(env) : 100000;
}

std::string csv_path() {
  if (const char* p = std::getenv("TVX_BENCH_AUTO_CSV")) return p;
  return (std::filesystem::temp_directory_path() / "torvenix_bench_auto.csv").string();
}

// c0..c9 continuous (the even ones normal, the odd ones skewed, some shifted by a group),
// b0..b4 binary (0/1), k0..k4 categorical (3 to 7 levels).
void write_data(const std::string& path) {
  std::mt19937_64 gen(20240517);
  std::normal_distribution<double> normal(50.0, 10.0);
  std::exponential_distribution<double> expo(0.1);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write " + path);
  for (int i = 0; i < 10; ++i) std::fprintf(f, "c%d,", i);
  for (int i = 0; i < 5; ++i) std::fprintf(f, "b%d,", i);
  for (int i = 0; i < 5; ++i) std::fprintf(f, "k%d%s", i, i == 4 ? "\n" : ",");
  const std::size_t row_count = rows();
  for (std::size_t r = 0; r < row_count; ++r) {
    int b[5], k[5];
    for (int i = 0; i < 5; ++i) b[i] = static_cast<int>(gen() % 2);
    for (int i = 0; i < 5; ++i) k[i] = static_cast<int>(gen() % (3 + i));
    for (int i = 0; i < 10; ++i) {
      const double shift = i < 5 ? 2.0 * b[i] : 1.5 * k[i - 5];
      std::fprintf(f, "%.6f,", (i % 2 == 0 ? normal(gen) : expo(gen)) + shift);
    }
    for (int i = 0; i < 5; ++i) std::fprintf(f, "%d,", b[i]);
    for (int i = 0; i < 5; ++i) std::fprintf(f, "L%d%s", k[i], i == 4 ? "\n" : ",");
  }
  std::fclose(f);
}

const std::vector<tvx::StatvarPtr>& variables() {
  static const std::vector<tvx::StatvarPtr> vars = [] {
    const std::string path = csv_path();
    write_data(path);
    tvx::ParsedData parsed = tvx::parse_dataframe(tvx::FileLoader().load(path));
    for (auto& v : parsed.variables) v->generate_descriptives();
    return parsed.variables;
  }();
  return vars;
}

void print_slowest(const std::vector<tvx::StatvarPtr>& vars,
                   const std::vector<std::pair<std::size_t, std::size_t>>& pairs, const std::vector<std::string>& tests,
                   const std::vector<double>& ms) {
  const char* env = std::getenv("TVX_BENCH_SLOWEST");
  if (!env) return;
  std::vector<std::size_t> order(pairs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ms[a] > ms[b]; });
  order.resize(std::min(order.size(), static_cast<std::size_t>(std::stoul(env))));
  for (std::size_t p : order)
    std::fprintf(stderr, "%8.1f ms  %s %s  %s\n", ms[p], vars[pairs[p].first]->name.c_str(),
                 vars[pairs[p].second]->name.c_str(), tests[p].c_str());
}

void BM_AutoAnalysisAllPairs(benchmark::State& state) {
  const auto& vars = variables();
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < vars.size(); ++i)
    for (std::size_t j = i + 1; j < vars.size(); ++j) pairs.emplace_back(i, j);
  // Started in the order the Quick Statistics tab starts them on several threads.
  const std::vector<std::size_t> order = tvx::gui::pair_start_order(vars, pairs);
  const int threads = static_cast<int>(state.range(0));
  std::size_t succeeded = 0;
  // Each analysis's own time: the longest one bounds what more threads can gain, and their sum
  // is the work itself, which a loaded machine stretches less than it stretches the wall time.
  std::vector<double> ms(pairs.size(), 0.0);
  std::vector<std::string> tests(pairs.size());
  for (auto _ : state) {
    std::atomic<std::size_t> next{0}, ok{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        for (std::size_t task; (task = next.fetch_add(1)) < pairs.size();) {
          const std::size_t p = order[task];
          const auto start = std::chrono::steady_clock::now();
          tvx::StatAnalysis a(vars[pairs[p].first], vars[pairs[p].second]);
          if (a.compile(800, 0.6)) ok.fetch_add(1);
          tests[p] = a.test.value_or("");
          ms[p] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
      });
    for (auto& th : pool) th.join();
    succeeded = ok.load();
    print_slowest(vars, pairs, tests, ms);
  }
  state.counters["analyses"] = static_cast<double>(pairs.size());
  state.counters["succeeded"] = static_cast<double>(succeeded);
  state.counters["longest_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(BM_AutoAnalysisAllPairs)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

TVX_BENCHMARK_MAIN();
