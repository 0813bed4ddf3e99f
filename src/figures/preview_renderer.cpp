/*
 * Moves each preview through a cycle of timers: request keeps the newest job and restarts the
 * start timer, start hands the job to a worker, and poll collects the outcome, reports it and
 * starts the cycle again if another job is waiting. The flags, timers and pending job are touched
 * on the owning thread only, so the mutex guards just the outcome queue.
 */
#include "figures/preview_renderer.h"

#include <cmath>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

namespace tvx::ped {

struct PreviewRenderer::Queue {
  std::mutex mu;
  std::deque<PreviewOutcome> outcomes;
};

// Dereferences job.doc unchecked; request turns null documents away beforehand.
PreviewOutcome render_preview(const PreviewJob& job) {
  PreviewOutcome out;
  try {
    // One reading of the document: a fitted picture still checks the document's own size, as
    // Save does, so the preview shows the fault Save would refuse.
    render::RenderOptions options;
    if (job.mode == "fit")
      options.size = render::PageSize{static_cast<double>(job.width), static_cast<double>(job.height)};
    options.check_layout_size = true;
    out.pixels = render::render_pixels(*job.doc, options);
    out.ok = true;
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

PreviewRenderer::PreviewRenderer(PreviewScheduler& scheduler, SpawnFn spawn, Callbacks callbacks, int delay_ms,
                                 RenderFn render)
    : scheduler_(scheduler),
      spawn_(std::move(spawn)),
      cb_(std::move(callbacks)),
      delay_ms_(delay_ms),
      render_(std::move(render)),
      queue_(std::make_shared<Queue>()) {}

PreviewRenderer::~PreviewRenderer() { close(); }

void PreviewRenderer::request(std::shared_ptr<const FigureJson> fig, double width, double height,
                              const std::string& mode) {
  if (closed_ || !fig) return;
  const auto whole = [](double v) { return std::isfinite(v) ? static_cast<int>(v) : 0; };
  // Replaces a job that has not started yet, so only the latest request gets drawn.
  pending_ = PreviewJob{std::move(fig), whole(width), whole(height), mode};
  schedule_start(delay_ms_);
}

void PreviewRenderer::schedule_start(int ms) {
  // Restarting the wait merges bursts: with a 250 ms delay, requests at 0, 100 and 200 ms give one
  // start at 450 ms.
  if (start_timer_) scheduler_.cancel(*start_timer_);
  start_timer_ = scheduler_.after(ms, [this] { start(); });
}

void PreviewRenderer::start() {
  start_timer_.reset();
  // A job that comes due during a rendering stays in pending_, and poll schedules it afterwards.
  if (running_ || !pending_ || closed_) return;
  PreviewJob job = std::move(*pending_);
  pending_.reset();
  running_ = true;
  if (cb_.on_state) cb_.on_state("busy");
  // The worker holds the queue, never the renderer: it may finish after the renderer is gone.
  spawn_([queue = queue_, render = render_, job = std::move(job)] {
    PreviewOutcome out;
    // A failure must also become an outcome, because poll clears running_ only once it has taken
    // one.
    try {
      out = render(job);
    } catch (const std::exception& e) {
      out.ok = false;
      out.error = e.what();
    }
    std::lock_guard lock(queue->mu);
    queue->outcomes.push_back(std::move(out));
  });
  poll_timer_ = scheduler_.after(kPollMs, [this] { poll(); });
}

void PreviewRenderer::poll() {
  poll_timer_.reset();
  if (closed_) return;
  std::optional<PreviewOutcome> out;
  {
    // Held only while taking the outcome, so the callbacks run unlocked.
    std::lock_guard lock(queue_->mu);
    if (!queue_->outcomes.empty()) {
      out = std::move(queue_->outcomes.front());
      queue_->outcomes.pop_front();
    }
  }
  if (!out) {
    poll_timer_ = scheduler_.after(kPollMs, [this] { poll(); });
    return;
  }
  running_ = false;
  if (out->ok) {
    if (cb_.on_image) cb_.on_image(out->pixels);
  } else if (cb_.on_error) {
    cb_.on_error(out->error);
  }
  if (closed_) return;  // a callback may close the editor
  if (cb_.on_state) cb_.on_state("idle");
  if (pending_ && !closed_) schedule_start(kRestartMs);
}

void PreviewRenderer::close() {
  if (closed_) return;
  closed_ = true;
  pending_.reset();
  // The timer closures capture this, so they must be cancelled before the renderer goes; the
  // scheduler has to outlive it.
  if (start_timer_) scheduler_.cancel(*start_timer_);
  if (poll_timer_) scheduler_.cancel(*poll_timer_);
  start_timer_.reset();
  poll_timer_.reset();
}

}  // namespace tvx::ped
