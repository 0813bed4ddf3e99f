#pragma once
// Background jobs: the one way the windows run work off the Tk thread.
//
// A job's body runs on a thread of the process-wide JobPool. It counts its steps on the job's
// StepQueue (a Tk-thread poll shows them on the progress bar), hands results back through the
// job's post function (which runs closures on the Tk thread, in order) and may look at
// cancelled() between steps. Every thread is joined: finished ones when the next job starts, the
// rest by JobPool::shutdown, which the program calls before its static state goes away.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "workspace/progress_steps.h"

namespace tvx::gui {

// Runs a closure on the Tk thread, after every closure posted before it.
using PostFn = std::function<void(std::function<void()>)>;

// What a job and its Tk-thread poll share.
struct JobState {
  StepQueue steps;
  std::atomic<bool> ended{false};   // the body has returned (or thrown)
  std::atomic<bool> cancel{false};  // asked to stop early
};

// Thrown by JobContext::stop_if_cancelled; the pool ends the body quietly (as it does on the
// StopRequested of work that obeys the job's cancel_flag).
struct JobCancelled {};

// What the body sees on its thread.
class JobContext {
 public:
  JobContext(std::shared_ptr<JobState> state, PostFn post) : state_(std::move(state)), post_(std::move(post)) {}
  // One step done (the poll adds it to the bar).
  void step(int n = 1) const { state_->steps.put(n); }
  // Throws JobCancelled once the job was cancelled, so a run stops between two of its steps. Only
  // where stopping leaves nothing half-done (not inside a file being written).
  void stop_if_cancelled() const;
  // Runs fn on the Tk thread; the post function decides whether fn still runs when its turn comes
  // (its window may be gone).
  void post(std::function<void()> fn) const;
  bool cancelled() const { return state_->cancel.load(std::memory_order_relaxed); }
  // The flag itself, for work that looks at it from threads of its own (core/stop_point.h); it
  // lives as long as the job's state.
  const std::atomic<bool>& cancel_flag() const { return state_->cancel; }
  // The job's step count, for runs that take a queue (it lives as long as the job's state).
  std::shared_ptr<StepQueue> steps() const { return {state_, &state_->steps}; }
  const PostFn& post_fn() const { return post_; }

 private:
  std::shared_ptr<JobState> state_;
  PostFn post_;
};

using JobBody = std::function<void(const JobContext&)>;

// Every background thread of the program. Process-wide, because a job may outlive the window
// that started it by the few milliseconds its last step takes.
class JobPool {
 public:
  static JobPool& instance();
  JobPool();
  ~JobPool();

  // Starts body on a new thread and returns the state it shares with its poll. An exception
  // that escapes the body is logged with the job's name; the job then counts as ended.
  std::shared_ptr<JobState> start(std::string name, PostFn post, JobBody body);
  // Cancels every running job and joins every thread. Jobs started afterwards run as usual.
  void shutdown();
  // Joins every thread without cancelling (tests wait for a job this way).
  void join_all();
  // Threads started and not yet joined (finished ones included until the next start).
  std::size_t threads() const;
  // Jobs whose body has not returned yet.
  std::size_t running() const;

 private:
  struct Entry {
    std::string name;
    std::shared_ptr<JobState> state;
    std::thread thread;
  };
  void reap_finished();  // under mutex_
  void join_entries(bool cancel);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// JobPool::instance().start(...).
std::shared_ptr<JobState> start_job(std::string name, PostFn post, JobBody body);

}  // namespace tvx::gui
