#include "gui/custom_batch_runner.h"

#include "core/log.h"

namespace tvx::gui {

namespace {
auto& custom_batch_runner_log() {
  static auto l = get_logger("cstats");
  return l;
}
}  // namespace

CustomBatchRunner::CustomBatchRunner(const tk::Widget& window, ProgressBar* bar,
                                     std::function<std::uint64_t()> data_generation)
    : bar_(bar), data_generation_(std::move(data_generation)), jobs_(std::make_unique<JobHost>(window)) {}

CustomBatchRunner::~CustomBatchRunner() {
  if (job_) job_->cancel.store(true);
  jobs_.reset();
}

bool CustomBatchRunner::start(const BatchRequest& request, double width, BatchAnalyzeFn analyze) {
  if (running_) {
    custom_batch_runner_log()->info("execute_tests: a batch is running; request ignored");
    return false;
  }
  const BatchPlan plan = plan_batch(request);
  auto job = std::make_shared<BatchJob>(detach_batch(plan, request.subject));
  const std::uint64_t generation = data_generation_ ? data_generation_() : 0;
  custom_batch_runner_log()->info("execute_tests: test='{}', {} combination(s), m={}", request.test, plan.combinations.size(),
                 plan.m ? std::to_string(*plan.m) : "none");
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
                                if (!current(generation)) return;
                                attach_result(*job, r);
                                if (BatchSink* s = sink()) s->batch_result(r);
                              });
                            },
                            [&jc] {
                              jc.step();
                              jc.stop_if_cancelled();
                            },
                            analyze);
                        jc.post([this, generation, test, out] { on_done(generation, test, out); });
                      });
  return true;
}

void CustomBatchRunner::on_done(std::uint64_t generation, const std::string& test, const BatchOutcome& out) {
  running_ = false;
  job_.reset();
  BatchSink* s = sink();
  if (s) s->batch_running(false);
  if (!current(generation)) {
    custom_batch_runner_log()->info("execute_tests: a batch on earlier data delivered nothing");
    return;
  }
  custom_batch_runner_log()->info("execute_tests: test='{}' done: {} result(s), {} failure(s)", test, out.delivered,
                 out.failures.size());
  if (s) s->batch_done(test, out);
}

}  // namespace tvx::gui
