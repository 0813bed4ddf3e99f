#pragma once
// The Find Predictor window's search without widgets: the outcome and the predictors copied on
// the Tk thread, the search run over the copies on a worker, its steps and its stop between two
// steps handed to the caller's control, and the result (or the text of the failure box) returned.
//
//   BatchJob job = detach_search(outcome, predictors);                 // Tk thread
//   SearchOutcome out = run_predictor_search(job, width, control);     // any thread
//   attach_result(job, out.result);                                    // Tk thread, before it is listed
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/predictor_search.h"
#include "workspace/variable_test_batch.h"

namespace tvx::gui {

// One combination: the outcome in the first slot, the list of predictors (possibly empty) in the
// second, each a private copy of its variable.
BatchJob detach_search(const StatvarPtr& outcome, const StatvarList& predictors);

// How the search runs: the default installs `control` on the calling thread and runs
// StatAnalysis::run_specifc_test with AutoPrediction; tests put their own in.
using SearchAnalyzeFn = std::function<std::optional<bool>(StatAnalysis&, double width, double ratio,
                                                          const PredictorSearchControl& control)>;

struct SearchOutcome {
  std::shared_ptr<StatAnalysis> result;  // the successful analysis, still on the private copies
  std::optional<std::string> failure;    // else the error box's text
};

// "An error occurred while running the analysis:" followed directly by the reason.
std::string search_failure_text(const std::string& reason);

// Runs the search of the job's one combination with figures `width` wide (aspect ratio
// kBatchAspectRatio). A failed search, or an error thrown on the way, gives the failure text and
// is logged; the control's stop (JobCancelled, or whatever it throws that is not a
// std::exception) passes through to the caller. Touches no widget.
SearchOutcome run_predictor_search(const BatchJob& job, double width, const PredictorSearchControl& control,
                                   const SearchAnalyzeFn& analyze = {});

// The names as the log writes them: ['a', 'b'].
std::string name_list_text(const std::vector<std::string>& names);

}  // namespace tvx::gui
