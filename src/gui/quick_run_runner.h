#pragma once
// The Quick Statistics runs of one main window: one at a time, on a background job over snapshots
// of the chosen variables. The run's outcome is handed over on the Tk thread to whoever holds the
// Quick Statistics list at that moment: the tab while it is built, else the main window (the
// project's list). So a run goes on, and loses nothing, when the tabs are rebuilt under it by a
// language or settings change; a tab built during the run shows it as running. A run on data that
// were since replaced delivers nothing.
#include <cstdint>
#include <functional>
#include <memory>

#include "gui/job_host.h"
#include "gui/progress.h"
#include "workspace/quick_statistics_model.h"

namespace tvx::gui {

// Who takes a run's hand-offs on the Tk thread.
class QuickRunSink {
 public:
  virtual ~QuickRunSink() = default;
  // The run on the current data ended; its results already point at the shared variables.
  virtual void quick_run_done(QuickRunOutcome outcome) = 0;
  // A run started (true) or ended (false), on whichever data.
  virtual void quick_run_running(bool) {}
};

class QuickRunRunner {
 public:
  // Hand-offs run while `window` exists and the runner lives. `bar` may be null (no progress
  // shown); an empty data_generation makes every run current.
  QuickRunRunner(const tk::Widget& window, ProgressBar* bar, std::function<std::uint64_t()> data_generation);
  // A run still going is asked to stop at its next step; nothing of it is delivered.
  ~QuickRunRunner();
  QuickRunRunner(const QuickRunRunner&) = delete;
  QuickRunRunner& operator=(const QuickRunRunner&) = delete;

  // The sink while none is attached (the main window, for the project's list).
  void set_fallback(QuickRunSink* sink) { fallback_ = sink; }
  // The tab attaches itself when built and detaches when it goes.
  void attach(QuickRunSink* sink) { attached_ = sink; }
  void detach(const QuickRunSink* sink) {
    if (attached_ == sink) attached_ = nullptr;
  }

  // Starts a run over `chosen` (two or more variables, in this order) with figures `width` px
  // wide; `compile` and `regress` empty: the engine's own computations. False, and nothing
  // started, while a run goes on.
  bool start(const VarList& chosen, int width, CompileFn compile = {}, RegressFn regress = {});
  bool running() const { return running_; }

 private:
  QuickRunSink* sink() const { return attached_ ? attached_ : fallback_; }
  bool current(std::uint64_t generation) const { return !data_generation_ || data_generation_() == generation; }
  void on_done(std::uint64_t generation, QuickRunOutcome outcome);

  ProgressBar* bar_;
  std::function<std::uint64_t()> data_generation_;
  QuickRunSink* fallback_ = nullptr;
  QuickRunSink* attached_ = nullptr;
  bool running_ = false;
  std::shared_ptr<JobState> job_;
  // Last, so its hand-offs stop before anything else of the runner goes.
  std::unique_ptr<JobHost> jobs_;
};

}  // namespace tvx::gui
