/*
 * Plans and runs the tests of all pairs of the chosen variables plus the regressions over all of
 * them, and words the results for the chooser, the failure window and the progress bar.
 * plan_quick_run lists the analyses by index into the chosen list and estimates the work of each.
 * run_quick_statistics then computes the pairs, possibly on several threads, and after them the
 * regressions one by one, each writing into its own slot. The slots are gathered in plan order at
 * the end, and the work estimates decide how far the bar moves.
 */
#include "workspace/quick_statistics_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>

#include "analysis/failure_reasons.h"
#include "core/cpu_count.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/run_indexed.h"
#include "core/work_steps.h"
#include "stats/least_squares.h"
#include "workspace/progress_steps.h"

namespace tvx::gui {

VarList eligible_variables(const VarList& all) {
  VarList out;
  for (const auto& v : all) {
    if (!v) continue;
    if (v->type == Statvar::TYPE_LABEL || v->type == Statvar::TYPE_DATETIME) continue;
    out.push_back(v);
  }
  return out;
}

std::string chooser_type_name(std::string_view type) {
  // The names of the type filter buttons, begun in lower case as a word inside a line.
  static constexpr std::pair<std::string_view, std::string_view> kTypeKeys[] = {
      {Statvar::TYPE_CONTINUOUS, "btn_continuous"},
      {Statvar::TYPE_CATEGORICAL, "btn_categorical"},
      {Statvar::TYPE_BINARY, "btn_binary"},
  };
  for (const auto& [name, key] : kTypeKeys) {
    if (type != name) continue;
    std::string text = tr(key);
    // Just an ASCII capital is lowered; a label that begins with any other byte, such as part of a
    // UTF-8 letter, stays as it is.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
  }
  return std::string(type);
}

std::string chooser_row(const Statvar& var) { return "  " + var.name + "  [" + chooser_type_name(var.type) + "]"; }

std::string selected_count_text(std::size_t n) {
  if (n == 0) return tr("lbl_zero_selected");
  return tr("lbl_n_selected", {{"n", n}});
}

int quick_figure_width(int tab_width) {
  // floor(w * 5 / 9) on whole pixels; a negative width (a window not laid out) floors too.
  const int share = static_cast<int>(std::floor(tab_width * 5.0 / 9.0));
  // A tab of 1000 pixels gives 555 - 30 = 525; up to 775 pixels the minimum of 400 applies.
  return std::max(share - 30, 400);
}

namespace {

// Measured on runs of 20,000 and 1,000,000 rows of five variables, each analysis alone on one
// thread: a pair's figure and tables cost about as much as 30,000 cells of its test; a linear fit
// (with its tests of each term, refitted without it) 1.5 cells per row and squared coefficient,
// a logistic one 6 times that.
constexpr double kPairFixedCells = 30000.0, kLinearPerCell = 1.5, kLogisticFactor = 6.0;

}  // namespace

double pair_step_work(std::int64_t rows) {
  // A negative row count is taken as 0, which leaves the fixed cost; 1000 rows give 32,000.
  return kPairFixedCells + 2.0 * static_cast<double>(std::max<std::int64_t>(rows, 0));
}

double regression_step_work(std::int64_t rows, std::int64_t coefficients, bool logistic) {
  const double n = static_cast<double>(std::max<std::int64_t>(rows, 0));
  const double k = static_cast<double>(std::max<std::int64_t>(coefficients, 1));
  // 10,000 rows and 5 coefficients give 10,000 * 25 * 1.5 = 375,000 cells, or 2,250,000 for a
  // logistic fit.
  double w = n * k * k * kLinearPerCell;
  if (logistic) w *= kLogisticFactor;
  return std::max(w, kPairFixedCells);
}

QuickRunPlan plan_quick_run(std::size_t n) {
  QuickRunPlan plan;
  // Three variables give (0,1), (0,2), (1,2); none or one gives no pair.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) plan.pairs.emplace_back(i, j);
  plan.pair_work.assign(plan.pairs.size(), pair_step_work(0));
  plan.work = pair_step_work(0) * static_cast<double>(plan.pairs.size());
  return plan;
}

namespace {

// Gives 0 when the entry is missing or is not stored as a 64-bit integer, so the callers treat an
// unknown count as no rows or no categories.
std::int64_t descriptive_count(const Statvar& v, const char* key) {
  const DescriptiveValue* d = v.descriptives().find(key);
  if (const auto* i = d ? std::get_if<std::int64_t>(d) : nullptr) return *i;
  return 0;
}

}  // namespace

QuickRunPlan plan_quick_run(const VarList& chosen) {
  QuickRunPlan plan = plan_quick_run(chosen.size());
  if (chosen.size() >= 3) {
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (!chosen[i]) continue;
      if (chosen[i]->type == Statvar::TYPE_CONTINUOUS)
        plan.regressions.push_back({i, std::string(StatAnalysis::TEST_MULTIPLELINEARREG)});
      else if (chosen[i]->type == Statvar::TYPE_BINARY)
        plan.regressions.push_back({i, std::string(StatAnalysis::TEST_MULTIPLELOGREG)});
    }
  }
  // The N of each chosen variable, at the same index as in chosen; a null entry keeps 0.
  std::vector<std::int64_t> n(chosen.size(), 0);
  for (std::size_t k = 0; k < chosen.size(); ++k)
    if (chosen[k]) n[k] = descriptive_count(*chosen[k], "N");
  // The plan made from the count alone already holds a sum of fixed costs, so the total starts
  // again from zero and the pair works are overwritten in place.
  plan.work = 0;
  for (std::size_t p = 0; p < plan.pairs.size(); ++p) {
    plan.pair_work[p] = pair_step_work(std::min(n[plan.pairs[p].first], n[plan.pairs[p].second]));
    plan.work += plan.pair_work[p];
  }
  for (const QuickRegression& r : plan.regressions) {
    // A row count of -1 means that no variable has been seen yet, since 0 is a possible N. The
    // coefficients start at 1 for the intercept.
    std::int64_t rows = -1, coefficients = 1;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      if (!chosen[k]) continue;
      // Stands before the outcome is skipped, because the outcome's N limits the rows of the model
      // too while it adds no coefficient.
      rows = rows < 0 ? n[k] : std::min(rows, n[k]);
      if (k == r.outcome) continue;
      // A predictor with 4 categories adds 3, so together with one continuous predictor and the
      // intercept the model has 5 coefficients. An unknown or single category still counts as 1.
      coefficients += chosen[k]->type == Statvar::TYPE_CATEGORICAL
                          ? std::max<std::int64_t>(1, descriptive_count(*chosen[k], "nr_categ") - 1)
                          : 1;
    }
    const double w = regression_step_work(rows, coefficients, r.test == StatAnalysis::TEST_MULTIPLELOGREG);
    plan.regression_work.push_back(w);
    plan.work += w;
  }
  return plan;
}

std::string pair_failure_line(const std::string& a, const std::string& b, const std::optional<std::string>& reason) {
  const std::string pair = a + " \u00d7 " + b;
  if (!reason || reason->empty()) return pair;
  return pair + ": " + failure_reason_text(*reason);
}

std::string regression_failure_line(const std::string& name, const std::optional<std::string>& result_text) {
  if (!result_text || result_text->empty()) return "Multivariate (" + name + ")";
  return "Multivariate (" + name + "): " + failure_reason_text(*result_text);
}

std::string failures_text(const std::vector<std::string>& failures) {
  std::string text = tr("msg_qstats_failures") + "\n";
  // Failures past the tenth are left out without a note in the text.
  const std::size_t n = std::min<std::size_t>(failures.size(), 10);
  for (std::size_t i = 0; i < n; ++i) {
    if (i) text += "\n";
    text += failures[i];
  }
  return text;
}

namespace {

// One computed analysis: the result, or the failure line.
struct Computed {
  // Set for a success and null for a failure; the gathering at the end of the run decides by this
  // pointer, not by the text.
  std::shared_ptr<StatAnalysis> result;
  std::string failure;
};

}  // namespace

std::vector<std::size_t> pair_start_order(const VarList& chosen,
                                          const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
  std::vector<VarSnapshot> snaps;
  snaps.reserve(chosen.size());
  // Each entry is dereferenced, so chosen must hold no null pointer here.
  for (const auto& v : chosen) snaps.push_back(snapshot_of(*v));
  std::vector<std::size_t> longer, others;
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    // The choice of test is made from the snapshots alone, so the order is known before any
    // analysis has run.
    const std::string test = StatAnalysis::choose_test(snaps.at(pairs[p].first), snaps.at(pairs[p].second)).test;
    const bool rank_test = test == StatAnalysis::TEST_MANNWHITNEYUTEST || test == StatAnalysis::TEST_KRUSKALWALLIS ||
                           test == StatAnalysis::TEST_SPEARMANCORRELATION;
    (rank_test ? longer : others).push_back(p);
  }
  // If pair 2 of pairs 0 to 2 is the one with a rank test, the order becomes 2, 0, 1.
  longer.insert(longer.end(), others.begin(), others.end());
  return longer;
}

unsigned quick_run_threads() {
  // One core stays with the interface thread; more than eight gain little on 190 analyses.
  const unsigned cores = usable_cpu_count();
  // One core gives 1 thread, four give 3 and sixteen give 8.
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

QuickRunOutcome run_quick_statistics(const VarList& chosen, int width, double ratio, const std::function<void()>& step,
                                     const CompileFn& compile, const RegressFn& regress, unsigned threads) {
  QuickRunOutcome out;
  const QuickRunPlan plan = plan_quick_run(chosen);
  // The bar follows the time a user waits: the pairs share the run's threads, so each counts its
  // work over them; the regressions run one at a time and count whole.
  const double pair_share =
      1.0 / std::clamp(static_cast<double>(threads), 1.0, std::max(1.0, static_cast<double>(plan.pairs.size())));
  // The total is summed from the same scaled amounts that count() adds later; if the two differed,
  // the bar would run ahead or fall behind. Four threads with at least four pairs make each pair
  // count a quarter of its work, while eight threads with two pairs make it a half.
  double waited = 0;
  for (double w : plan.pair_work) waited += w * pair_share;
  for (double w : plan.regression_work) waited += w;
  WorkSteps bar(plan.steps, waited);
  // Calls step once per step of the bar, not once per analysis: a small analysis may bring none
  // and a large one many.
  const auto count = [&](double work) {
    if (step)
      for (int k = bar.add(work); k > 0; --k) step();
  };
  // Sized up front, so that threads write to different elements without a lock and no growth can
  // move the elements under them.
  std::vector<Computed> pairs(plan.pairs.size()), models(plan.regressions.size());
  std::vector<std::size_t> order(plan.pairs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A run on one thread keeps plain pair order, as the start order has no effect on its length.
  if (threads > 1) order = pair_start_order(chosen, plan.pairs);
  run_indexed(plan.pairs.size(), static_cast<int>(threads), [&](std::size_t task, std::size_t) {
    // The task number is a place in the start order, whereas p is the pair's index in the plan.
    // Results are stored under p, so the starting order does not show in the outcome.
    const std::size_t p = order[task];
    const auto& a = chosen[plan.pairs[p].first];
    const auto& b = chosen[plan.pairs[p].second];
    bool ok = false;
    // Declared outside the try block so that its result_text can still give the reason after
    // compile has thrown. It stays null when the construction itself throws, and the failure line
    // then has the two names alone.
    std::shared_ptr<StatAnalysis> stat;
    try {
      stat = std::make_shared<StatAnalysis>(a, b);
      ok = compile ? compile(*stat, width, ratio) : stat->compile(width, ratio);
    } catch (const std::exception& e) {
      // compile() itself never throws; a fake or a construction failure may.
      module_log<"qstats">()->error("Quick run: pair '{}' x '{}' failed: {}", a->name, b->name, e.what());
      ok = false;
    }
    if (ok) pairs[p].result = std::move(stat);
    else
      pairs[p].failure =
          pair_failure_line(a->name, b->name, stat ? std::optional<std::string>(stat->result_text) : std::nullopt);
    // Reached after a failed pair as well, so the bar keeps up. It stands outside the try block,
    // so that an exception from step ends the run instead of being recorded as a failure of this
    // pair.
    count(plan.pair_work[p] * pair_share);
  });
  // A model over every chosen variable holds a design of rows x coefficients several times over:
  // at a million rows that is gigabytes, so the models are fitted one at a time, each fit on all
  // the run's threads.
  const stats::FitThreads fit_threads(threads);
  run_indexed(plan.regressions.size(), 1, [&](std::size_t m, std::size_t) {
    const QuickRegression& r = plan.regressions[m];
    const auto& outcome = chosen[r.outcome];
    StatvarList predictors;
    for (std::size_t k = 0; k < chosen.size(); ++k)
      if (k != r.outcome) predictors.push_back(chosen[k]);
    try {
      auto stat = std::make_shared<StatAnalysis>(outcome, predictors);
      const std::optional<bool> ok =
          regress ? regress(*stat, r.test, width, ratio) : stat->run_specifc_test(r.test, width, ratio);
      // An empty answer is a failure like false, and the reason is then read from the analysis,
      // which has not been moved.
      if (ok.value_or(false)) models[m].result = std::move(stat);
      else models[m].failure = regression_failure_line(outcome->name, stat->result_text);
    } catch (const std::exception& e) {
      module_log<"qstats">()->error("Multivariate for '{}' failed: {}", outcome->name, e.what());
      // The analysis is local to the try block and gone by now, so the line carries the name
      // without a reason; the exception's message goes to the log.
      models[m].failure = regression_failure_line(outcome->name, std::nullopt);
    }
    count(plan.regression_work[m]);
  });
  // Once all work is counted, hands out the steps that bar.rest() still reports.
  if (step)
    for (int k = bar.rest(); k > 0; --k) step();
  // Runs after both run_indexed calls, on the calling thread. Walking the slots by index gives
  // results and failures the same order whichever analysis finished first, pairs before
  // regressions in both lists.
  for (auto* list : {&pairs, &models})
    for (Computed& c : *list) {
      if (c.result) out.results.push_back(std::move(c.result));
      else out.failures.push_back(std::move(c.failure));
    }
  return out;
}

std::string run_progress_caption(double value, double maximum, double elapsed_s, double since_step_s) {
  // A maximum of 0 reads as 100 percent, which avoids the division by zero.
  const double pct = maximum > 0 ? value / maximum * 100.0 : 100.0;
  return format_template("Running Analysis \u2014 {pct:.0f}% ({eta})",
                         {{"pct", pct}, {"eta", eta_text(value, maximum, elapsed_s, since_step_s)}});
}

}  // namespace tvx::gui
