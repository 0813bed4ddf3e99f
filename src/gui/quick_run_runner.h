#pragma once
// The Quick Statistics runs of one main window: one at a time, on a background job over private
// copies of the chosen variables (DetachedVariables). The run's outcome is handed over on the Tk
// thread to whoever holds the Quick Statistics list at that moment: the tab while it is built,
// else the main window (the project's list). So a run goes on, and loses nothing, when the tabs
// are rebuilt under it by a language or settings change; a tab built during the run shows it as
// running. A run on data that were since replaced delivers nothing.
#include "gui/background_runner.h"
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

class QuickRunRunner : public BackgroundRunner<QuickRunSink> {
 public:
  using BackgroundRunner::BackgroundRunner;

  // Starts a run over `chosen` (two or more variables, in this order) with figures `width` px
  // wide; `compile` and `regress` empty: the engine's own computations. False, and nothing
  // started, while a run goes on.
  bool start(const VarList& chosen, int width, CompileFn compile = {}, RegressFn regress = {});

 private:
  void on_done(std::uint64_t generation, QuickRunOutcome outcome);
};

}  // namespace tvx::gui
