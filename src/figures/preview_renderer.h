#pragma once
// The plot editor's preview: bursts of requests merge into one rendering, one rendering runs at a
// time on a worker, and its outcome is handed back on the owning thread through a queue polled by
// timers. The timers and the worker start are injected (Tk timers and the program's job pool in
// the window, a virtual clock in tests), as is the rendering itself.
//
// Every member function runs on the owning thread. A request shares a document that nobody
// changes any more (the editor's snapshot of it), so a worker reads it while the owner goes on
// editing its own; the worker shares only that snapshot and the outcome queue with the owner, so
// an outcome that arrives after close (or after the renderer is gone) is dropped without touching
// it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "figures/figure.h"
#include "render/render.h"

namespace tvx::ped {

class PreviewScheduler {
 public:
  using TimerId = std::uint64_t;
  virtual ~PreviewScheduler() = default;
  virtual TimerId after(int ms, std::function<void()> fn) = 0;
  // Cancelling a timer that already ran does nothing.
  virtual void cancel(TimerId id) = 0;
};

struct PreviewJob {
  std::shared_ptr<const FigureJson> doc;  // never null
  int width = 0, height = 0;
  std::string mode = "fit";  // "fit": laid out at width x height; "actual": at its own size
};

struct PreviewOutcome {
  bool ok = false;
  render::Pixels pixels;
  std::string error;
};

// Runs on a worker: reads the document once, checking it as Save does, and draws it straight to
// pixels, laid out at the job's size for "fit".
PreviewOutcome render_preview(const PreviewJob& job);

class PreviewRenderer {
 public:
  using RenderFn = std::function<PreviewOutcome(const PreviewJob&)>;
  // Starts `work` off the owning thread (the job pool in the program, a held closure in tests).
  using SpawnFn = std::function<void(std::function<void()> work)>;

  struct Callbacks {
    std::function<void(const render::Pixels&)> on_image;
    std::function<void(const std::string&)> on_error;
    std::function<void(const std::string&)> on_state;  // "busy", "idle"; optional
  };

  static constexpr int kPollMs = 60;
  static constexpr int kRestartMs = 30;

  PreviewRenderer(PreviewScheduler& scheduler, SpawnFn spawn, Callbacks callbacks, int delay_ms = 250,
                  RenderFn render = render_preview);
  ~PreviewRenderer();
  PreviewRenderer(const PreviewRenderer&) = delete;
  PreviewRenderer& operator=(const PreviewRenderer&) = delete;

  // Asks for a picture of `fig`, which must not change while the renderer or a worker holds it
  // (nothing is copied). A null document asks for nothing.
  void request(std::shared_ptr<const FigureJson> fig, double width, double height, const std::string& mode = "fit");
  // Final: no rendering starts, no timer of the renderer stays scheduled, no outcome is handed on.
  void close();

  bool closed() const { return closed_; }
  bool running() const { return running_; }
  bool pending() const { return pending_.has_value(); }

 private:
  struct Queue;
  void schedule_start(int ms);
  void start();
  void poll();

  PreviewScheduler& scheduler_;
  SpawnFn spawn_;
  Callbacks cb_;
  int delay_ms_;
  RenderFn render_;
  std::shared_ptr<Queue> queue_;
  std::optional<PreviewJob> pending_;
  std::optional<PreviewScheduler::TimerId> start_timer_, poll_timer_;
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace tvx::ped
