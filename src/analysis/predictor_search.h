#pragma once
// The automatic predictor search ("AutoPrediction"): five feature-selection methods rank the
// encoded candidates, their rankings merge into one consensus, the consensus maps back to the
// candidates, a cross-validation that repeats the selection inside every training fold scores
// the selected features together, and the six best candidates are scored and tested on their own.
//
// Outcome: success, result text, report text, verdict (none), best candidates (their names;
// the analysis object drops it), the ranking table (none without an explained candidate) and
// `forest_data` (a document: "predictors", "uni_scores", "pvalues", "effects", "ci",
// "directions", "sm_tests", "task", "metric_name").
// Numbers: "n", "k", "methods.<label>.scores.<feature>" and ".ranks.<feature>",
// "consensus.<feature>.stability" and ".mean_rank", "performance.mean", ".sd", ".k",
// "folds.<i>" (the scores of the folds that gave one, by fold), "univariate.<candidate>",
// "tests.<candidate>.p", ".effect", ".lower", ".upper", "vif.<candidate>", "positive_rate".
// A "." inside a method label or a name is written "_" in a key, so keys nest only at their own
// dots.
//
// The search runs its rankings on `threads` threads (each method on all rows and on each fold's
// training rows one part of the work, each tree of a forest one part, the parts side by side; on a
// large table fewer, so that the trees' buffers stay within a few times the table); every number
// is the same on any thread count. A caller on a worker thread installs a PredictorSearchControl for the run to
// count its steps and to stop it between two steps; the control's functions are called on the
// caller's thread.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "core/column.h"

namespace tvx {

inline constexpr std::size_t AUTO_PREDICTION_OUTCOME_LENGTH = 7;
inline constexpr std::size_t AUTO_PREDICTION_BEST = 4;
inline constexpr std::size_t AUTO_PREDICTION_SUMMARY_TABLE = 5;
inline constexpr std::size_t AUTO_PREDICTION_FOREST_DATA = 6;

// What a run on a worker reports and obeys. Every member may be empty.
struct PredictorSearchControl {
  int threads = 0;                          // 0: the process-wide default
  std::function<void(std::size_t)> total;   // the number of steps, once it is known
  std::function<void()> step;               // one step done
  std::function<void()> stop_if_cancelled;  // may throw to end the run between two steps
  // Looked at inside the long loops of every part of the run (a tree's nodes, a fit's iterations),
  // on every thread: once set, the run ends soon with StopRequested (core/stop_point.h).
  const std::atomic<bool>* cancel = nullptr;
};

// Installs a control for the searches run on this thread while the scope lives.
class PredictorSearchScope {
 public:
  explicit PredictorSearchScope(const PredictorSearchControl* control);
  ~PredictorSearchScope();
  PredictorSearchScope(const PredictorSearchScope&) = delete;
  PredictorSearchScope& operator=(const PredictorSearchScope&) = delete;

 private:
  const PredictorSearchControl* previous_;
};

// The thread count of searches without one of their own (at least 1).
void set_predictor_search_threads(int threads);
int predictor_search_threads();

// The steps of every search: each part of its work (a method or a tree of the forest on all rows
// or on a fold's training rows, the combined model on a fold, a candidate's scores) completes its
// share of them by the work it does, so the count of steps follows the work done. A search stops,
// when asked, at the end of the part under way.
std::size_t predictor_search_step_count();

// Predictors' `categorical` flags are not read: the search types a candidate by its values.
AnalysisOutcome find_best_predictors(const Column& outcome, const std::string& outcome_name,
                                     const std::vector<const Column*>& predictors,
                                     const std::vector<std::string>& predictor_names,
                                     const std::vector<bool>& categorical = {});

// The verdict words of a performance (metric label, mean, standard deviation); "not estimable"
// for a mean that is not a number.
std::string predictor_verdict(const std::string& metric, double mean, double sd);

}  // namespace tvx
