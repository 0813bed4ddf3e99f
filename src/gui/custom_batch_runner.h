#pragma once
// The Variable Test batches and the Find Predictor searches of one main window: one at a time,
// on a background job over private copies of the variables. Each result is handed over on the Tk thread, in order, to
// whoever holds the Custom Statistics list at that moment: the tab while it is built, else the main window (the
// project's list). So a batch goes on, and loses nothing, when the tabs are rebuilt under it by a
// language or settings change. A batch on data that were since replaced delivers nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/background_runner.h"
#include "workspace/predictor_search_job.h"
#include "workspace/variable_test_batch.h"

namespace tvx::gui {

// Who takes a batch's hand-offs on the Tk thread.
class BatchSink {
 public:
  virtual ~BatchSink() = default;
  // One result, already pointing at the shared variables.
  virtual void batch_result(std::shared_ptr<StatAnalysis> result) = 0;
  // The batch on the current data ended: the refresh and its messages.
  virtual void batch_done(const std::string& test, const BatchOutcome& out) = 0;
  // A batch or a search started (true) or ended (false), on whichever data.
  virtual void batch_running(bool) {}
  // A predictor search on the current data ended: after its result (already handed to
  // batch_result), or with the text of its error box.
  virtual void search_done(const std::optional<std::string>& failure) = 0;
};

class CustomBatchRunner : public BackgroundRunner<BatchSink> {
 public:
  using BackgroundRunner::BackgroundRunner;

  // Starts a batch of the request with figures `width` wide (`analyze` empty: the engine's own
  // run); false, and nothing started, while one runs.
  bool start(const BatchRequest& request, double width, BatchAnalyzeFn analyze = {});
  // Starts the predictor search of the outcome over the predictors with figures `width` wide
  // (`analyze` empty: the engine's own run); false, and nothing started, while a batch or a search
  // runs. The shared bar counts the search's steps under "Find Predictor", the window's name.
  bool start_search(const StatvarPtr& outcome, const StatvarList& predictors, double width,
                    SearchAnalyzeFn analyze = {});

 private:
  void on_done(std::uint64_t generation, const std::string& test, const BatchOutcome& out);
  void on_search_done(std::uint64_t generation, const BatchJob& job, const SearchOutcome& out);
};

}  // namespace tvx::gui
