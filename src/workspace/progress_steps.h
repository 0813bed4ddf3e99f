#pragma once
// The caption arithmetic of the shared progress bar, without a display.
//
// Counted tasks feed a StepQueue from their worker; a poll on the Tk thread drains it every
// 100 ms and writes the caption, so the worker never touches the widget.
#include <mutex>
#include <optional>
#include <string>

namespace tvx::gui {

// A thread-safe count of finished steps: workers add, the Tk thread's poll takes them all.
class StepQueue {
 public:
  void put(int steps = 1);
  // Everything added since the last take.
  int take_all();

 private:
  std::mutex mutex_;
  int pending_ = 0;
};

// The seconds left after `done` of `total` steps, the last of them counted `since_step_s` ago
// and `elapsed_s` after the start: each step left takes the mean time of the steps so far, and
// the step under way has already had `since_step_s` of its share, so the estimate counts down
// between steps. None before the first step or within the first second while steps are left
// (the first few steps of a run say little of the rest), and none once the step under way has outlasted the
// whole estimate while steps are left: a step slower than the mean gives no number rather than
// "0 s" for as long as it runs.
std::optional<double> time_left(double done, double total, double elapsed_s, double since_step_s = 0);

// "ETA: {minutes:02}m:{seconds:02}s" for time_left, truncated to whole seconds (minutes are not
// wrapped into hours: "100m:00s"); "ETA: ..." where time_left gives none.
std::string eta_text(double done, double total, double elapsed_s, double since_step_s = 0);

// The caption of a counted task: "{label} - {percent:.0f}% ({eta})". A task with nothing to
// count (total 0) reads as complete instead of dividing by zero.
std::string progress_caption(const std::string& label, double done, double total, double elapsed_s,
                             double since_step_s = 0);

// The height of a variable's figure in the Data Summary for a root of `root_height` pixels and
// a top bar of `top_bar_height`: (root - 4 x top bar - 60) / 2, but never below
// kMinFigureHeight, so a small or not yet mapped window still gets a readable figure.
inline constexpr double kMinFigureHeight = 200.0;
inline constexpr double kFigureAspectRatio = 0.75;
double desc_figure_height(int root_height, int top_bar_height);

// Seconds of the wall clock, as the progress captions measure elapsed time.
double wall_seconds();

}  // namespace tvx::gui
