#pragma once
// A Variable Test batch without widgets: one test run once for every combination of one candidate
// per role. The plan (combinations, the comparison count), the failure lines, the figure size and
// the run itself, which a worker calls over private copies of the variables and which hands every
// result back through a callback, in order.
//
// The interface for the callers (the Variable Test window, the predictor search, the driver):
//   BatchRequest req{test, role lists, subject, bonferroni, multiple_test};
//   BatchPlan plan = plan_batch(req);                 // Tk thread
//   BatchJob job = detach_batch(plan, req.subject);   // Tk thread: private variables
//   BatchOutcome out = run_batch(job, test, width, deliver, step);   // any thread
//   deliver(result) is called per success, in order; attach_result() points a delivered result
//   back at the shared variables on the Tk thread before it joins the result list.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/stat_analysis.h"
#include "workspace/detached_variables.h"

namespace tvx::gui {

// One role's candidates: each a variable or a bundle (a list of variables filling one slot).
using RoleList = std::vector<Slot>;
// One candidate per remaining role, in slot order.
using Combination = std::vector<Slot>;

struct BatchRequest {
  std::string test;
  std::vector<RoleList> roles;  // in slot order
  StatvarPtr subject;           // none: rows are paired by their order
  bool bonferroni = false;
  std::optional<std::int64_t> multiple_test;
  // Derived variables handed over without their descriptives: the batch's worker generates them
  // before the first analysis, so that describing a reshaped table's million values does not hold
  // up the Tk thread.
  StatvarList describe{};
  // The role lists taken side by side (the i-th candidate of each together; lists of one length)
  // instead of crossed: each stacked pair of columns with its own condition.
  bool side_by_side = false;
};

struct BatchPlan {
  std::vector<Combination> combinations;
  // The comparison count each analysis gets: multiple_test when given, else the number of
  // combinations that are not self-pairs when Bonferroni is asked, else none.
  std::optional<std::int64_t> m;
  int steps = 1;         // the progress bar's maximum: the number of combinations, at least 1
  StatvarList describe;  // the request's variables to describe first
};

// The cartesian product of the non-empty role lists, the first list varying slowest; with no list
// left, exactly one empty combination.
std::vector<Combination> combinations_of(const std::vector<RoleList>& roles);
// The non-empty role lists side by side: the i-th combination holds the i-th candidate of each;
// lists of different lengths are an error of the caller (std::invalid_argument).
std::vector<Combination> side_by_side_of(const std::vector<RoleList>& roles);
// Whether the first two members are single variables of the same name (skipped by the batch).
bool is_self_pair(const Combination& c);
BatchPlan plan_batch(const BatchRequest& request);

// The figure width of a batch started from a window `main_width` pixels wide: width × 5 / 9 − 30,
// not rounded; the height is the whole part of that width × kBatchAspectRatio (1600 px: 858.9 ×
// 515).
inline constexpr double kBatchAspectRatio = 0.6;
double batch_figure_width(int main_width);
int batch_figure_height(double width);

// The failure list's line of a combination, with the reason ("unknown error" when empty):
// "  • a: r" for one member, "  • a × b: r" when the first two are variables, "  • a × [x, y]: r"
// when the second is a bundle; none for any other shape.
std::optional<std::string> failure_line(const Combination& c, const std::string& reason);
// "The following combinations could not be computed:", an empty line, then the lines.
std::string failure_window_text(const std::vector<std::string>& lines);
// The "Statistics Error" window's text for an error that ended a batch.
std::string batch_error_text(const std::string& test, const std::string& error);

// The plan over private copies of its variables (and of the subject), which a worker may read
// while the Tk thread changes the shared ones. Built on the Tk thread.
struct BatchJob {
  std::vector<Combination> combinations;
  std::optional<std::int64_t> m;
  StatvarPtr subject;
  // The combinations' variables and the subject, each copied once; attach_result swaps them back.
  DetachedVariables variables;
  // The positions in `variables` of the ones the worker describes first.
  std::vector<std::size_t> describe;
};
BatchJob detach_batch(const BatchPlan& plan, const StatvarPtr& subject);
// Points a result of the job at the shared variables again. Tk thread.
void attach_result(const BatchJob& job, const std::shared_ptr<StatAnalysis>& result);

// How one analysis runs: by default StatAnalysis::run_specifc_test; tests put fakes in.
using BatchAnalyzeFn =
    std::function<std::optional<bool>(StatAnalysis&, std::string_view test, double width, double ratio,
                                      std::optional<std::int64_t> m, StatvarPtr subject)>;

struct BatchOutcome {
  std::vector<std::string> failures;  // the failure lines, in combination order
  std::optional<std::string> error;   // the error that ended the batch early, if any
  int analysed = 0;                   // analyses run (skipped self-pairs not counted)
  int delivered = 0;                  // results handed to deliver
};

// Runs the batch: first the descriptives of the job's variables to describe (each shared one
// described, its private copy taken again), then per combination one step (skipped self-pairs too, counted before the
// analysis runs), then, unless a self-pair, one StatAnalysis of its members run with the test, the width,
// kBatchAspectRatio, m and the subject. A success goes to `deliver` at once; a failure becomes a
// line. An exception (the empty combination's "At least one Statvar object is required.", or any
// other) ends the batch: its text is the outcome's error, the steps not taken are still counted so
// the bar reaches its maximum. Touches no widget.
BatchOutcome run_batch(const BatchJob& job, std::string_view test, double width,
                       const std::function<void(std::shared_ptr<StatAnalysis>)>& deliver,
                       const std::function<void()>& step = {}, const BatchAnalyzeFn& analyze = {});

}  // namespace tvx::gui
