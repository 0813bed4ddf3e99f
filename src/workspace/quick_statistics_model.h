#pragma once
// The Quick Statistics run without widgets: which variables the chooser offers, the size of the
// figures, the plan of a run (the pairs and the regressions), the run itself (callable from any thread and from
// benchmarks), the failure window's text and the progress caption.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "workspace/detached_variables.h"

namespace tvx::gui {

// The variables the chooser lists: every one whose type is neither label nor datetime, in order.
VarList eligible_variables(const VarList& all);
// A type as the chooser writes it: "continuous", "categorical" and "binary" in the interface
// language (German "stetig", "kategorial", "binär"); any other type as its own text.
std::string chooser_type_name(std::string_view type);
// A chooser row: two spaces, the name, two spaces, the type in brackets ("  age  [continuous]").
std::string chooser_row(const Statvar& var);
// "0 selected" / "{n} selected", translated.
std::string selected_count_text(std::size_t n);

// The width of every figure of a run for a tab `tab_width` pixels wide:
// max(floor(tab_width * 5 / 9) - 30, 400). The height is floor(width * kQuickAspectRatio).
inline constexpr double kQuickAspectRatio = 0.6;
int quick_figure_width(int tab_width);

// One regression of a run: the chosen variable at `outcome` modelled on all the other chosen
// variables, in their order, by `test` (multiple linear for a continuous outcome, multiple
// logistic for a binary one).
struct QuickRegression {
  std::size_t outcome = 0;
  std::string test;
  bool operator==(const QuickRegression&) const = default;
};

// The bar of a run: a fixed number of steps, shared out by the work of its analyses.
inline constexpr int kQuickRunSteps = 1000;

// The pairs (i, j), i < j, i outer and j inner, of the chosen variables; with three or more, one
// regression per continuous or binary variable, in list order (categorical variables only ever
// predict); and the work of each, by which the bar's steps are shared out (the bar's fraction is
// the share of the run's work done, so its time left follows the run on any table).
struct QuickRunPlan {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<QuickRegression> regressions;
  std::vector<double> pair_work;        // pair_step_work of each pair
  std::vector<double> regression_work;  // regression_step_work of each regression
  double work = 0;                      // the sum of both
  int steps = kQuickRunSteps;
};
// The work of a pair's analysis and figure, in cells (rows x variables): its two variables over
// `rows`, and a fixed cost of the figure and the test's tables that a pair of few rows still has.
// `rows` is the smaller N of the two.
double pair_step_work(std::int64_t rows);
// The work of a regression in the same cells: rows x coefficients^2 (the fit's decomposition of
// its design) times a measured factor, 6 times that for a logistic fit (several weighted fits),
// and at least a pair's fixed cost. `rows` is the smallest N of the variables in the model;
// `coefficients` includes the intercept and one per category but the first of a categorical
// predictor.
double regression_step_work(std::int64_t rows, std::int64_t coefficients, bool logistic);
QuickRunPlan plan_quick_run(const VarList& chosen);
// The pairs of n variables, without regressions, each of a pair's fixed work.
QuickRunPlan plan_quick_run(std::size_t n);

// A failed pair's line: the two names joined by " × ", then ": " and the reason the analysis gave,
// in the interface language (failure_reason_text), when it gave one.
std::string pair_failure_line(const std::string& a, const std::string& b,
                              const std::optional<std::string>& reason = std::nullopt);
// A failed regression's line: "Multivariate ({name}): {reason}", the reason as for a pair, or
// "Multivariate ({name})" when the run raised instead of returning.
std::string regression_failure_line(const std::string& name, const std::optional<std::string>& result_text);
// The failure window's text: "Some analyses could not be computed:" in the interface language, a
// line break and the first ten failure lines, one per line.
std::string failures_text(const std::vector<std::string>& failures);

struct QuickRunOutcome {
  ResultList results;                 // successful pair results in pair order, then the regressions
  std::vector<std::string> failures;  // one line per failed pair or regression
};

// How one pair is computed: by default StatAnalysis::compile(width, ratio); tests put fakes in.
using CompileFn = std::function<bool(StatAnalysis&, int width, double ratio)>;
// How one regression is computed: by default StatAnalysis::run_specifc_test(test, width, ratio).
using RegressFn = std::function<std::optional<bool>(StatAnalysis&, std::string_view test, int width, double ratio)>;

// Runs the automatic test of every pair of `chosen` (one StatAnalysis of v_i and v_j, in this
// order), then the regressions of the plan (one StatAnalysis of the outcome and the list of the
// other chosen variables), and calls `step` after each. Touches no widget and no shared list: the
// results are new objects handed back in the outcome. An exception of one analysis counts as its
// failure; the others go on.
//
// With threads > 1 the pairs run on that many threads at once (the regressions one at a time, for
// their memory), so `step`, `compile` and `regress` must then bear being called concurrently;
// the outcome is the same in content and order. An exception that escapes `step` (a cancelled
// job) ends the run and is thrown again.
//
// The results refer to the variables of `chosen`, which are read as the run goes: only the
// thread that owns them may call this. A worker runs over the copies of a DetachedVariables, which
// the Tk thread then attaches to the results.
QuickRunOutcome run_quick_statistics(const VarList& chosen, int width, double ratio,
                                     const std::function<void()>& step = {}, const CompileFn& compile = {},
                                     const RegressFn& regress = {}, unsigned threads = 1);
// The order in which a run on several threads starts its pairs: first the pairs whose automatic
// test is a rank test (Mann-Whitney, Kruskal-Wallis, Spearman), which with their bootstrap and
// pairwise intervals take several times as long as the others, then the rest, each part in pair
// order; so that no long analysis starts last while the other threads run out of work.
std::vector<std::size_t> pair_start_order(const VarList& chosen,
                                          const std::vector<std::pair<std::size_t, std::size_t>>& pairs);
// The threads a run of the Quick Statistics tab uses: the cores less the interface's, 1 to 8.
unsigned quick_run_threads();

// The caption of the run's progress: "Running Analysis — {pct:.0f}% ({eta_text})".
std::string run_progress_caption(double value, double maximum, double elapsed_s, double since_step_s = 0);

}  // namespace tvx::gui
