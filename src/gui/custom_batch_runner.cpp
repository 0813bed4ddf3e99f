/*
 * Runs variable test batches and predictor searches on a background job and hands what they find
 * to the sink of the moment. A start call detaches the data, notes the data generation, marks the
 * runner busy and launches the job. The job posts its hand-offs to the Tk thread, where the
 * generation is compared again before a result is attached. Batches and searches share the same
 * busy mark and job, so neither starts while the other is going.
 */
#include "gui/custom_batch_runner.h"

#include "core/log.h"

namespace tvx::gui {

bool CustomBatchRunner::start(const BatchRequest& request, double width, BatchAnalyzeFn analyze) {
  if (running_) {
    module_log<"cstats">()->info("execute_tests: a batch is running; request ignored");
    return false;
  }
  const BatchPlan plan = plan_batch(request);
  // Shared, because the worker and the posted hand-offs both use it, and a hand-off may still be
  // waiting when the worker has finished.
  auto job = std::make_shared<BatchJob>(detach_batch(plan, request.subject));
  // Fixed at the start and compared on arrival: a batch begun at generation 4 delivers nothing
  // once the data are at 5.
  const std::uint64_t generation = generation_now();
  module_log<"cstats">()->info("execute_tests: test='{}', {} combination(s), m={}", request.test,
                               plan.combinations.size(), plan.m ? std::to_string(*plan.m) : "none");
  // Set before the sink is told, so a start called from the sink's reaction is already refused.
  running_ = true;
  if (BatchSink* s = sink()) s->batch_running(true);

  JobBar bar;
  bar.bar = bar_;
  bar.label = "Loading Statistics";
  bar.maximum = plan.steps;
  // Only new data take the bar away: the batch's own end is what hides it, and that is often
  // handed to the Tk thread before the poll has seen the last step.
  bar.still_current = [this, generation] { return current(generation); };
  const std::string test = request.test;
  job_ = jobs_->start("execute_tests", std::move(bar),
                      [this, job, test, width, generation, analyze = std::move(analyze)](const JobContext& jc) {
                        const BatchOutcome out = run_batch(
                            *job, test, width,
                            [&](std::shared_ptr<StatAnalysis> r) {
                              // The list's holder is asked when the result arrives, not now: the
                              // tab may be rebuilt in between.
                              jc.post([this, job, r, generation] {
                                // Checked before attach_result, so a result of replaced data is
                                // not tied to the shared variables.
                                if (!current(generation)) return;
                                attach_result(*job, r);
                                if (BatchSink* s = sink()) s->batch_result(r);
                              });
                            },
                            [&jc] {
                              // The step is counted first, then a cancelled run gets its chance to
                              // stop; between these calls the cancel has no effect here.
                              jc.step();
                              jc.stop_if_cancelled();
                            },
                            analyze);
                        // Posted after the results, so the sink's closing refresh finds them in
                        // its list. The outcome is copied, since the worker's own ends with this
                        // function.
                        jc.post([this, generation, test, out] { on_done(generation, test, out); });
                      });
  return true;
}

bool CustomBatchRunner::start_search(const StatvarPtr& outcome, const StatvarList& predictors, double width,
                                     SearchAnalyzeFn analyze) {
  if (running_) {
    module_log<"cstats">()->info("FindPredictorFrame._run: a batch or a search is running; request ignored");
    return false;
  }
  auto job = std::make_shared<BatchJob>(detach_search(outcome, predictors));
  const std::uint64_t generation = generation_now();
  running_ = true;
  if (BatchSink* s = sink()) s->batch_running(true);

  // Every search takes the same number of steps, each its share of the work. The poll ends when
  // the job does.
  JobBar bar;
  bar.bar = bar_;
  bar.label = shown_test_name(StatAnalysis::TEST_AUTOPREDICTORSELECTION);
  bar.maximum = static_cast<double>(predictor_search_step_count());
  bar.still_current = [this, generation] { return current(generation); };
  job_ = jobs_->start("find_predictor", std::move(bar),
                      [this, job, width, generation, analyze = std::move(analyze)](const JobContext& jc) {
                        PredictorSearchControl control;
                        control.step = [&jc] { jc.step(); };
                        control.stop_if_cancelled = [&jc] { jc.stop_if_cancelled(); };
                        // The search gets the flag itself besides the callback, so it can also
                        // look at it directly.
                        control.cancel = &jc.cancel_flag();
                        const SearchOutcome out = run_predictor_search(*job, width, control, analyze);
                        jc.post([this, job, generation, out] { on_search_done(generation, *job, out); });
                      });
  return true;
}

// Ends a search on the Tk thread. The runner is freed first, so a sink that reacts by starting
// another run is not refused.
void CustomBatchRunner::on_search_done(std::uint64_t generation, const BatchJob& job, const SearchOutcome& out) {
  finished();
  BatchSink* s = sink();
  // Told for outdated data as well, or windows showing the run would stay in their running state.
  if (s) s->batch_running(false);
  if (!current(generation)) {
    module_log<"cstats">()->info("FindPredictorFrame._run: a search on earlier data delivered nothing");
    return;
  }
  if (out.result) {
    // The result is handed over before search_done, because the sink refreshes its list there and
    // expects to find it.
    attach_result(job, out.result);
    if (s) s->batch_result(out.result);
  }
  if (s) s->search_done(out.failure);
}

// Ends a batch as on_search_done ends a search, except that the results have already been handed
// over one by one; only the counts, failures and any error remain.
void CustomBatchRunner::on_done(std::uint64_t generation, const std::string& test, const BatchOutcome& out) {
  finished();
  BatchSink* s = sink();
  if (s) s->batch_running(false);
  if (!current(generation)) {
    module_log<"cstats">()->info("execute_tests: a batch on earlier data delivered nothing");
    return;
  }
  module_log<"cstats">()->info("execute_tests: test='{}' done: {} result(s), {} failure(s)", test, out.delivered,
                               out.failures.size());
  if (s) s->batch_done(test, out);
}

}  // namespace tvx::gui
