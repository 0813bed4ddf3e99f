/*
 * Starts background jobs, carries their hand-offs back to the Tk thread and shows their counted
 * steps on a shared progress bar. JobHost::start readies the bar, starts the job and schedules
 * poll, which reschedules itself until the job is done or the bar has passed to another task, as
 * its ticket tells. LatestJob builds on this with jobs that have no bar, keeping one running and
 * at most one waiting.
 */
#include "gui/job_host.h"

#include "core/log.h"
#include "tk/obj.h"

namespace tvx::gui {

namespace {
// The step of the back-and-forth run before a job's first step, as the file reading's.
constexpr int kPulseMs = 12;
}  // namespace

JobHost::JobHost(const tk::Widget& window) : token_(window.token()), dispatcher_(tk::Interp::get().dispatcher()) {}

JobHost::~JobHost() {
  *alive_ = false;
  try {
    if (poll_timer_) tk::Interp::get().after_cancel(poll_timer_);
  } catch (...) {
  }
}

PostFn JobHost::post_fn() const {
  // Captures no pointer to the host, so the returned function may outlive it. The flag is tested
  // when the hand-off runs, not when it is posted.
  return [d = dispatcher_, token = token_, weak = std::weak_ptr<bool>(alive_)](std::function<void()> fn) {
    d.post(token, [weak, fn = std::move(fn)] {
      const auto alive = weak.lock();
      if (alive && *alive) fn();
    });
  };
}

std::shared_ptr<JobState> JobHost::start(std::string name, JobBar bar, JobBody body) {
  const bool counted = bar.bar != nullptr;
  // A job without a bar leaves the poll of an earlier job running.
  if (counted) {
    stop_poll();
    bar_ = std::move(bar);
    bar_.bar->enable(bar_.label);
    // Read after enable, so a later enable by another task shows up in poll as a different ticket.
    bar_ticket_ = bar_.bar->ticket();
    // For a job of zero steps the widget gets 1, while poll compares with the 0 itself and ends at
    // its first run.
    bar_.bar->widget().maximum(std::max(1.0, bar_.maximum));
    bar_.bar->widget().value(0);
    bar_.bar->indeterminate(kPulseMs);
    pulsing_ = true;
    value_ = 0;
    last_step_time_ = bar_.bar->start_time();
  }
  auto state = start_job(std::move(name), post_fn(), std::move(body));
  if (counted) {
    polled_ = state;
    schedule_poll();
  }
  return state;
}

void JobHost::schedule_poll() {
  std::weak_ptr<bool> weak = alive_;
  poll_timer_ = tk::Interp::get().after(100, [this, weak] {
    const auto alive = weak.lock();
    if (!alive || !*alive) return;
    // This timer has fired, so its id is dropped before poll, which may store a new one.
    poll_timer_ = 0;
    poll();
  });
}

void JobHost::stop_poll() {
  if (poll_timer_) tk::Interp::get().after_cancel(poll_timer_);
  poll_timer_ = 0;
  polled_.reset();
}

void JobHost::end_poll(bool hide) {
  ProgressBar* bar = bar_.bar;
  // If another task has the bar by now, its pulse and visibility are left alone.
  const bool ours = bar && bar->ticket() == bar_ticket_;
  stop_poll();
  if (ours && pulsing_) bar->determinate();
  pulsing_ = false;
  if (hide && ours) bar->disable();
}

void JobHost::poll() {
  if (!polled_ || !bar_.bar) return;
  if (bar_.still_current && !bar_.still_current()) {
    end_poll(false);
    return;
  }
  // Another task enabled the bar since: it is theirs now.
  if (bar_.bar->ticket() != bar_ticket_) {
    stop_poll();
    return;
  }
  try {
    // Read before the steps: a job that has ended has put all of its steps.
    const bool ended = polled_->ended.load(std::memory_order_acquire);
    const int taken = polled_->steps.take_all();
    const double now = wall_seconds();
    if (taken > 0) last_step_time_ = now;
    value_ += taken;
    if (bar_.each_poll) bar_.each_poll();
    if (pulsing_ && value_ > 0) {
      bar_.bar->determinate();
      pulsing_ = false;
    }
    // While it runs back and forth the bar keeps its own value.
    if (!pulsing_) bar_.bar->widget().value(value_);
    const double elapsed = now - bar_.bar->start_time(), since_step = now - last_step_time_;
    bar_.bar->set_caption(bar_.caption ? bar_.caption(value_, bar_.maximum, elapsed, since_step)
                                       : progress_caption(bar_.label, value_, bar_.maximum, elapsed, since_step));
    // With a maximum of 4 and polls taking 0, 1 and 3 steps, the bar pulses, shows 1, then reaches
    // 4 and is hidden. Without stop_at_end, a job that ends short of its maximum keeps being
    // polled.
    if (value_ >= bar_.maximum || (bar_.stop_at_end && ended)) end_poll(true);
    else schedule_poll();
  } catch (const tk::TclError& e) {
    module_log<"gui">()->error("update_progress_bar: {}", e.what());
    // Copied because the callback may start another job, which replaces bar_ while the callback
    // runs.
    auto on_error = bar_.on_poll_error;
    try {
      end_poll(true);
    } catch (const tk::TclError&) {
      stop_poll();
    }
    if (on_error) on_error(e.what());
  }
}

void LatestJob::start(std::string name, JobBody body) {
  if (running_) {
    // If B and then C arrive while A runs, C replaces B and is launched when A has ended.
    waiting_.emplace(std::move(name), std::move(body));
    return;
  }
  launch(std::move(name), std::move(body));
}

void LatestJob::launch(std::string name, JobBody body) {
  running_ = true;
  host_.start(std::move(name), {},
              [this, weak = std::weak_ptr<bool>(alive_), body = std::move(body)](const JobContext& job) {
                // Posted after the body's own hand-offs, whether it returns or throws.
                struct Ended {
                  const JobContext& job;
                  LatestJob* self;
                  std::weak_ptr<bool> weak;
                  ~Ended() {
                    // Copies the members, since this object is gone by the time the hand-off runs.
                    job.post([self = self, weak = weak] {
                      const auto alive = weak.lock();
                      if (alive && *alive) self->ended();
                    });
                  }
                } end{job, this, weak};
                body(job);
              });
}

void LatestJob::ended() {
  running_ = false;
  if (!waiting_) return;
  auto [name, body] = std::move(*waiting_);
  // Emptied before the launch, or the same request would start again when that job ends.
  waiting_.reset();
  launch(std::move(name), std::move(body));
}

}  // namespace tvx::gui
