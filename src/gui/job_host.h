#pragma once
// The Tk-thread half of a background job (workspace/background_job.h): the hand-off to the Tk
// thread, which does nothing once the window or the C++ object that started the job is gone,
// and the 100 ms poll that shows the job's steps on the shared progress bar.
//
// A window that runs jobs holds one JobHost. Its hand-offs run only while the host lives and the
// host's window exists, so a job may outlive its window without touching freed state.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gui/progress.h"
#include "tk/dispatcher.h"
#include "tk/interp.h"
#include "tk/widget.h"
#include "workspace/background_job.h"

namespace tvx::gui {

// How a job shows on the shared progress bar.
struct JobBar {
  ProgressBar* bar = nullptr;  // none: no progress shown, no poll
  std::string label;           // the caption the bar is enabled with
  double maximum = 1;          // the step count of the job
  // The caption after `value` of `maximum` steps in `elapsed_s`, the last counted `since_step_s`
  // ago; progress_caption(label, ...) when empty.
  std::function<std::string(double value, double maximum, double elapsed_s, double since_step_s)> caption;
  // Asked at each poll: false stops the poll and leaves the bar to whoever has it now (a run on
  // data that were since replaced).
  std::function<bool()> still_current;
  // Runs at each poll before the caption is written.
  std::function<void()> each_poll;
  // The poll ends when every step is counted and hides the bar. With stop_at_end, it also ends
  // (and hides the bar) as soon as the job has ended, whatever it counted.
  bool stop_at_end = true;
  // A toolkit error in a poll ends the poll; this is told its text (the bar is hidden first).
  std::function<void(const std::string& error)> on_poll_error;
};

class JobHost {
 public:
  // Hand-offs run only while `window` exists (and this host lives).
  explicit JobHost(const tk::Widget& window);
  ~JobHost();
  JobHost(const JobHost&) = delete;
  JobHost& operator=(const JobHost&) = delete;

  // Starts body as a background job. With a bar, the bar is enabled with the label, its value and
  // maximum set, and polled every 100 ms; a job started while an earlier one is polled takes over
  // the poll. Until the job's first step is counted the bar runs back and forth (work that comes
  // before its first step, or a first step that is long, still shows a bar that moves); from then
  // on it shows the steps.
  std::shared_ptr<JobState> start(std::string name, JobBar bar, JobBody body);
  // The hand-off of this host, for jobs started elsewhere (the load worker's).
  PostFn post_fn() const;
  // Stops the poll; the bar is left as it is.
  void stop_poll();
  // The steps the poll has counted so far.
  double value() const { return value_; }
  bool polling() const { return poll_timer_ != 0; }
  // Runs one poll now (the poll's own timer calls it every 100 ms).
  void poll();

 private:
  void schedule_poll();
  void end_poll(bool hide);

  tk::WindowToken token_;
  tk::Dispatcher dispatcher_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::shared_ptr<JobState> polled_;
  JobBar bar_;
  std::uint64_t bar_ticket_ = 0;
  double value_ = 0;
  double start_time_ = 0;
  double last_step_time_ = 0;  // when the poll last counted a step (the bar's start before one)
  bool pulsing_ = false;
  tk::TimerId poll_timer_ = 0;
};

// Work of which only the latest request counts (the picture of a pane that has moved on to
// another variable): one job at a time on the host; a request made while one runs waits, in place
// of any request that waited before it, and starts once the running job's hand-offs have run. So
// paging quickly through large pictures draws the first and the last, not every page between.
class LatestJob {
 public:
  explicit LatestJob(JobHost& host) : host_(host) {}
  ~LatestJob() { *alive_ = false; }
  LatestJob(const LatestJob&) = delete;
  LatestJob& operator=(const LatestJob&) = delete;

  void start(std::string name, JobBody body);
  // A job runs or a request waits.
  bool busy() const { return running_ || waiting_.has_value(); }

 private:
  void launch(std::string name, JobBody body);
  void ended();

  JobHost& host_;
  bool running_ = false;
  std::optional<std::pair<std::string, JobBody>> waiting_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tvx::gui
