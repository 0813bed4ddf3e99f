#pragma once
// What the runs of a main window that outlive their tab have in common: one run at a time on a
// background job, its hand-offs taken on the Tk thread by whoever holds the list at that moment
// (the tab while it is built, else the main window as the fallback), and the data generation the
// run started on, so that a run on data since replaced delivers nothing. The Quick Statistics
// runs and the Custom Statistics batches and searches are built on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "gui/job_host.h"
#include "gui/progress.h"

namespace tvx::gui {

template <class Sink>
class BackgroundRunner {
 public:
  // Hand-offs run while `window` exists and the runner lives. `bar` may be null (no progress
  // shown); an empty data_generation makes every run current.
  BackgroundRunner(const tk::Widget& window, ProgressBar* bar, std::function<std::uint64_t()> data_generation)
      : bar_(bar), data_generation_(std::move(data_generation)), jobs_(std::make_unique<JobHost>(window)) {}
  // A run still going is asked to stop at its next step; nothing of it is delivered.
  ~BackgroundRunner() {
    if (job_) job_->cancel.store(true);
    jobs_.reset();
  }
  BackgroundRunner(const BackgroundRunner&) = delete;
  BackgroundRunner& operator=(const BackgroundRunner&) = delete;

  // The sink while none is attached (the main window, for the project's list).
  void set_fallback(Sink* sink) { fallback_ = sink; }
  // The tab attaches itself when built and detaches when it goes.
  void attach(Sink* sink) { attached_ = sink; }
  void detach(const Sink* sink) {
    if (attached_ == sink) attached_ = nullptr;
  }
  bool running() const { return running_; }

 protected:
  Sink* sink() const { return attached_ ? attached_ : fallback_; }
  // The generation of the data now open (0 without a source).
  std::uint64_t generation_now() const { return data_generation_ ? data_generation_() : 0; }
  // Whether data of `generation` are still the open data.
  bool current(std::uint64_t generation) const { return !data_generation_ || data_generation_() == generation; }
  // The run's job ended on the Tk thread: the next one may start.
  void finished() {
    running_ = false;
    job_.reset();
  }

  ProgressBar* bar_;
  std::function<std::uint64_t()> data_generation_;
  bool running_ = false;
  std::shared_ptr<JobState> job_;

 private:
  Sink* fallback_ = nullptr;
  Sink* attached_ = nullptr;

 protected:
  // Last, so its hand-offs stop before anything else of the runner goes.
  std::unique_ptr<JobHost> jobs_;
};

}  // namespace tvx::gui
