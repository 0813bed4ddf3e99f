// The Kaplan-Meier analysis of a million rows in five groups with all ten pairs, the ROC curve
// analysis of a million scores, and the normality report of a million values in ten groups, each
// on one thread; beside each, the same run with its default figure drawn from the result.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/roc_normality_analyses.h"
#include "analysis/survival_analyses.h"
#include "figures/plot_designer_agreement.h"
#include "figures/plot_designer_survival.h"
#include "stats/roc.h"

namespace tvx {
namespace {

// Times survival, ROC and normality analyses on synthetic columns of this many rows. Each data set
// is a function-local static, built from a fixed seed on first use, before the timed loop, and
// then shared by the benchmarks that read it. The plain benchmarks stop at the outcome, while the
// WithFigure ones go on to draw from the JSON item stored in it, so the difference between the two
// is roughly the cost of drawing. One ROC benchmark skips the analysis layer and calls the
// statistics functions directly.
constexpr std::size_t kRows = 1'000'000;

struct SurvivalData {
  Column time, event, group;
};

// About 4,200 distinct whole-number times, event rates differing by group.
const SurvivalData& survival_data() {
  static const SurvivalData d = [] {
    std::mt19937_64 rng(7);
    std::vector<double> t(kRows), e(kRows);
    std::vector<std::string> g(kRows);
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (std::size_t i = 0; i < kRows; ++i) {
      const std::size_t k = i % 5;
      // Built anew for each row because the mean depends on the group: 600 for a, 80 more for each
      // next one, 920 for e. Rounding up and the cap at 4200 produce many tied times.
      std::exponential_distribution<double> ex(1.0 / (600.0 + 80.0 * static_cast<double>(k)));
      t[i] = std::min(4200.0, std::ceil(ex(rng)));
      // The flag is 1 with probability 0.7 whatever the group or time, so about 30% of rows carry
      // 0; reaching the cap does not force a 0.
      e[i] = std::uniform_real_distribution<double>(0, 1)(rng) < 0.7 ? 1 : 0;
      g[i] = names[k];
    }
    return SurvivalData{Column::floats(t), Column::floats(e), Column::texts(g)};
  }();
  return d;
}

void BM_KaplanMeierFiveGroups(benchmark::State& state) {
  const auto& d = survival_data();
  for (auto _ : state) {
    AnalysisOutcome o = kaplan_meier_analysis(d.time, d.event, &d.group);
    // Reports a failed analysis as an error with its own text, so that an early return cannot pass
    // for a fast run.
    if (!o.success()) state.SkipWithError(o.result_text().c_str());
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(BM_KaplanMeierFiveGroups)->Unit(benchmark::kMillisecond);

void BM_KaplanMeierWithFigure(benchmark::State& state) {
  const auto& d = survival_data();
  for (auto _ : state) {
    AnalysisOutcome o = kaplan_meier_analysis(d.time, d.event, &d.group);
    const auto* est = outcome_item<JsonItem>(o, KAPLAN_MEIER_ESTIMATES);
    // The plot is given the stored estimates, not the columns, so nothing is estimated from the
    // rows a second time.
    benchmark::DoNotOptimize(PLotDesigner::kaplan_meier_plot(**est, 800, 480));
  }
}
BENCHMARK(BM_KaplanMeierWithFigure)->Unit(benchmark::kMillisecond);

struct RocData {
  Column score, label;
};
const RocData& roc_data() {
  static const RocData d = [] {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> z(0, 1);
    std::vector<double> s(kRows);
    std::vector<std::int64_t> y(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
      // Every third row is positive, 333,334 in all. Shifting their scores by 0.8 gives an
      // expected area under the curve of about 0.71. The label must be set first, as the score
      // reads it.
      y[i] = (i % 3 == 0) ? 1 : 0;
      s[i] = z(rng) + (y[i] ? 0.8 : 0.0);
    }
    return RocData{Column::floats(s), Column::ints(y)};
  }();
  return d;
}

void BM_RocMillionScores(benchmark::State& state) {
  const auto& d = roc_data();
  for (auto _ : state) {
    AnalysisOutcome o = roc_curve_analysis(d.score, "score", d.label, "label");
    if (!o.success()) state.SkipWithError(o.result_text().c_str());
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(BM_RocMillionScores)->Unit(benchmark::kMillisecond);

// The curve itself with its area, Youden's point and the Hanley-McNeil error, as the predictor
// search reads it, without the analysis's texts and stored document.
void BM_RocCurveAucYouden(benchmark::State& state) {
  const auto& d = roc_data();
  // roc_curve is given the labels as doubles; converting them here, before the loop, keeps that
  // out of the timing.
  std::vector<double> truth(d.label.size()), score = d.score.float_data();
  for (std::size_t i = 0; i < truth.size(); ++i) truth[i] = static_cast<double>(d.label.int_data()[i]);
  for (auto _ : state) {
    const stats::RocCurve roc = stats::roc_curve(truth, score);
    const std::size_t best = stats::youden_index(roc);
    benchmark::DoNotOptimize(best);
    benchmark::DoNotOptimize(
        stats::hanley_mcneil_se(roc.auc, static_cast<double>(roc.positives), static_cast<double>(roc.negatives)));
  }
}
BENCHMARK(BM_RocCurveAucYouden)->Unit(benchmark::kMillisecond);

void BM_RocWithFigure(benchmark::State& state) {
  const auto& d = roc_data();
  for (auto _ : state) {
    AnalysisOutcome o = roc_curve_analysis(d.score, "score", d.label, "label");
    benchmark::DoNotOptimize(PLotDesigner::roc_curve_plot(**outcome_item<JsonItem>(o, ROC_DATA), 800, 480));
  }
}
BENCHMARK(BM_RocWithFigure)->Unit(benchmark::kMillisecond);

struct NormalData {
  Column values, groups;
};
const NormalData& normal_data() {
  static const NormalData d = [] {
    std::mt19937_64 rng(13);
    std::normal_distribution<double> z(0, 1);
    std::vector<double> v(kRows);
    std::vector<std::int64_t> g(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
      g[i] = static_cast<std::int64_t>(i % 10);
      // Values are normal around the group's own number, 0 to 9, so they are normal within a group
      // of 100,000 but not when pooled.
      v[i] = z(rng) + static_cast<double>(g[i]);
    }
    return NormalData{Column::floats(v), Column::ints(g)};
  }();
  return d;
}

void BM_NormalityTenGroups(benchmark::State& state) {
  const auto& d = normal_data();
  const std::string g = "group";
  for (auto _ : state) {
    AnalysisOutcome o = shapiro_wilk_analysis(&d.groups, &g, d.values, "value");
    if (!o.success()) state.SkipWithError(o.result_text().c_str());
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(BM_NormalityTenGroups)->Unit(benchmark::kMillisecond);

void BM_NormalityWithFigure(benchmark::State& state) {
  const auto& d = normal_data();
  const std::string g = "group";
  for (auto _ : state) {
    AnalysisOutcome o = shapiro_wilk_analysis(&d.groups, &g, d.values, "value");
    benchmark::DoNotOptimize(PLotDesigner::qq_plot(**outcome_item<JsonItem>(o, NORMALITY_DATA), 800, 480));
  }
}
BENCHMARK(BM_NormalityWithFigure)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tvx

// Stands outside namespace tvx because it defines main, which must be global. The BENCHMARK lines
// register during static initialisation, before main runs.
BENCHMARK_MAIN();
