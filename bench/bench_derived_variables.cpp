// The derived variables of the special set-up frames at scale, one thread: continuous variables of
// 100,000 rows with 1 % of each removed as outliers (so every variable is aligned on the table's
// row labels), melted into long form; the pairs of the paired-columns frame; the spans of three
// date variables in each unit. The counter `pairs_MB` reports the memory the pair variables of
// the panel hold (built at its first run).
#include <benchmark/benchmark.h>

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

void BM_MeltWideRepeated(benchmark::State& state) {
  ten();  // the fixture is built before the clock runs
  for (auto _ : state) {
    auto m = tvx::gui::melt_wide_repeated(ten(), nullptr);
    benchmark::DoNotOptimize(m.value);
  }
}
BENCHMARK(BM_MeltWideRepeated)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The paired-columns frame as the panel opens it (10 variables, "(m=45)"; argument 0), and the
// panel with its 45 pairs, which its first run builds (argument 1).
void BM_PairedColumnsFrame(benchmark::State& state) {
  std::vector<std::string> names;
  for (const auto& v : ten()) names.push_back(v->name);
  const bool first_run = state.range(0) == 1;
  for (auto _ : state) {
    const tvx::gui::SetupPanel panel(tvx::StatAnalysis::TEST_WILCOXON, ten(), names);
    benchmark::DoNotOptimize(first_run ? panel.paired_columns().pairs.size() : panel.view().frames.size());
  }
  state.SetLabel(first_run ? "first run" : "opened");
}
BENCHMARK(BM_PairedColumnsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the batch's worker adds before a wide-format run: the descriptives of the melted values,
// conditions and subjects.
void BM_MeltedDescriptives(benchmark::State& state) {
  ten();
  for (auto _ : state) {
    state.PauseTiming();
    auto m = tvx::gui::melt_wide_repeated(ten(), nullptr);
    state.ResumeTiming();
    tvx::gui::describe_derived({m.value, m.condition, m.subject});
    benchmark::DoNotOptimize(m.value->descriptives.size());
  }
}
BENCHMARK(BM_MeltedDescriptives)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The 190 pairs of 20 variables: their time and the memory they hold.
void BM_PairsOfTwenty(benchmark::State& state) {
  static const tvx::gui::VarList twenty = make_trimmed(20, 7);  // built before the clock runs
  double bytes = 0;
  for (auto _ : state) {
    const auto p = tvx::gui::pair_columns(twenty);
    bytes = 0;
    for (const auto& v : p.pairs) {
      const tvx::Column& c = *v->data();
      bytes += double(c.float_data().capacity() * sizeof(double) + c.int_data().capacity() * sizeof(std::int64_t) +
                      c.null_mask().capacity());
    }
    benchmark::DoNotOptimize(p.pairs.size());
  }
  state.counters["pairs"] = 190;
  state.counters["pairs_MB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_PairsOfTwenty)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
