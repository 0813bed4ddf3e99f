/*
 * Runs one predictor search over detached copies and reduces its ending to either an analysis or a
 * text for the error box. detach_search packs the outcome and the predictors into a plan of one
 * combination with two slots; run_predictor_search reads the names out of those slots for its log
 * lines, builds the analysis from the same slots and runs it. The names serve the log alone, the
 * failure text carries just the reason.
 */
#include "workspace/predictor_search_job.h"

#include <exception>

#include "core/i18n.h"
#include "core/log.h"

namespace tvx::gui {

std::string name_list_text(const std::vector<std::string>& names) {
  std::string out = "[";
  // An empty list skips the loop and gives "[]".
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out + "]";
}

BatchJob detach_search(const StatvarPtr& outcome, const StatvarList& predictors) {
  BatchPlan plan;
  plan.combinations = {Combination{Slot(outcome), Slot(predictors)}};
  return detach_batch(plan, nullptr);
}

std::string search_failure_text(const std::string& reason) { return tr("msg_analysis_run_error") + reason; }

SearchOutcome run_predictor_search(const BatchJob& job, double width, const PredictorSearchControl& control,
                                   const SearchAnalyzeFn& analyze) {
  SearchOutcome out;
  // Checked before front() is called, because front() on an empty vector is undefined.
  if (job.combinations.size() != 1) {
    out.failure = search_failure_text("the search takes one outcome and one list of predictors");
    return out;
  }
  const Combination& c = job.combinations.front();
  std::string outcome_name;
  std::vector<std::string> predictor_names;
  // The names are taken before the try block so that the catch handler can still log them. A null
  // outcome leaves the name empty, and a null predictor keeps its place in the list as an empty
  // string.
  if (const auto* v = std::get_if<StatvarPtr>(&c.front()); v && *v) outcome_name = (*v)->name;
  if (const auto* list = std::get_if<StatvarList>(&c.back()))
    for (const auto& p : *list) predictor_names.push_back(p ? p->name : std::string());
  try {
    auto analysis = std::make_shared<StatAnalysis>(std::vector<Slot>(c.begin(), c.end()));
    std::optional<bool> ok;
    if (analyze) {
      ok = analyze(*analysis, width, kBatchAspectRatio, control);
    } else {
      const PredictorSearchScope scope(&control);
      ok = analysis->run_specifc_test(StatAnalysis::TEST_AUTOPREDICTORSELECTION, width, kBatchAspectRatio);
    }
    // No answer counts as a failure just like false; in both cases the analysis has not been moved
    // away, so its result_text can still be read below.
    if (ok.value_or(false)) {
      out.result = std::move(analysis);
    } else {
      module_log<"cstats">()->info("FindPredictorFrame._run: outcome='{}' predictors={} gave no result: {}",
                                   outcome_name, name_list_text(predictor_names), analysis->result_text);
      out.failure = search_failure_text(analysis->result_text);
    }
  } catch (const std::exception& e) {
    module_log<"cstats">()->error("FindPredictorFrame._run: outcome='{}' predictors={} failed: {}", outcome_name,
                                  name_list_text(predictor_names), e.what());
    out.failure = search_failure_text(e.what());
  }
  return out;
}

}  // namespace tvx::gui
