#include "gui/quick_run_runner.h"

#include "core/i18n.h"
#include "core/log.h"

namespace tvx::gui {

bool QuickRunRunner::start(const VarList& chosen, int width, CompileFn compile, RegressFn regress) {
  if (running_) {
    module_log<"qstats">()->info("_start_analysis: a run is in progress; request ignored");
    return false;
  }
  const QuickRunPlan plan = plan_quick_run(chosen);
  const std::uint64_t generation = generation_now();
  module_log<"qstats">()->info("_start_analysis: {} variable(s), {} pair(s), {} regression(s), figures {} px wide",
                               chosen.size(), plan.pairs.size(), plan.regressions.size(), width);
  running_ = true;
  if (QuickRunSink* s = sink()) s->quick_run_running(true);

  // The worker reads these copies only: the Data Summary may retype the variables, trim their
  // outliers or override their normality while the run goes on.
  auto detached = std::make_shared<DetachedVariables>();
  VarList copies = detached->copies_of(chosen);
  JobBar bar;
  bar.bar = bar_;
  bar.label = tr("progress_running_analysis");
  bar.maximum = plan.steps;
  bar.caption = [](double value, double maximum, double elapsed, double since_step) {
    return run_progress_caption(value, maximum, elapsed, since_step);
  };
  // A stale run leaves the shared bar to whatever the new data started (reading, descriptives).
  bar.still_current = [this, generation] { return running_ && current(generation); };
  bar.stop_at_end = false;
  job_ = jobs_->start("_start_analysis", std::move(bar),
                      [this, detached, copies = std::move(copies), width, generation, compile = std::move(compile),
                       regress = std::move(regress)](const JobContext& job) {
                        QuickRunOutcome out;
                        try {
                          const auto step = [&job] {
                            job.step();
                            job.stop_if_cancelled();
                          };
                          // Fakes put in by tests count their calls one at a time.
                          const unsigned threads = compile || regress ? 1 : quick_run_threads();
                          out = run_quick_statistics(copies, width, kQuickAspectRatio, step, compile, regress, threads);
                        } catch (const std::exception& e) {
                          module_log<"qstats">()->error("_start_analysis: the run failed: {}", e.what());
                        }
                        job.post([this, detached, generation, out = std::move(out)]() mutable {
                          // The results now belong to the Tk thread: they refer to the shared variables.
                          detached->attach(out.results);
                          on_done(generation, std::move(out));
                        });
                      });
  return true;
}

void QuickRunRunner::on_done(std::uint64_t generation, QuickRunOutcome outcome) {
  finished();
  jobs_->stop_poll();
  const bool is_current = current(generation);
  if (bar_ && is_current) bar_->disable();
  QuickRunSink* s = sink();
  if (s) s->quick_run_running(false);
  if (!is_current) {
    // The data were replaced while the run went on: its results belong to variables that are no
    // longer open, so they are neither shown nor reported.
    module_log<"qstats">()->info("_start_analysis: results of a run on earlier data dropped ({} result(s))",
                                 outcome.results.size());
    return;
  }
  module_log<"qstats">()->info("_start_analysis: {} result(s), {} failure(s)", outcome.results.size(),
                               outcome.failures.size());
  if (s) s->quick_run_done(std::move(outcome));
}

}  // namespace tvx::gui
