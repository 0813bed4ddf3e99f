#pragma once
// The shared progress bar of the navigation bar: its caption arithmetic (headless) and the view.
//
// Counted tasks feed a StepQueue from their worker; a poll on the Tk thread drains it every
// 100 ms and writes the caption, so the worker never touches the widget.
#include <mutex>
#include <string>

#include "tk/widgets.h"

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

// "ETA: {minutes:02}m:{seconds:02}s" for the time left after `done` of `total` steps took
// `elapsed_s` seconds; "ETA: ..." before the first step. The time left is truncated to whole
// seconds; minutes are not wrapped into hours ("100m:00s").
std::string eta_text(double done, double total, double elapsed_s);

// The caption of a counted task: "{label} - {percent:.0f}% ({eta})". A task with nothing to
// count (total 0) reads as complete instead of dividing by zero.
std::string progress_caption(const std::string& label, double done, double total, double elapsed_s);

// The height of a variable's figure in the Data Summary for a root of `root_height` pixels and
// a top bar of `top_bar_height`: (root - 4 x top bar - 60) / 2, but never below
// kMinFigureHeight, so a small or not yet mapped window still gets a readable figure.
inline constexpr double kMinFigureHeight = 200.0;
inline constexpr double kFigureAspectRatio = 0.75;
double desc_figure_height(int root_height, int top_bar_height);

// The bar itself: a horizontal themed progress bar whose caption is the style's text option.
class ProgressBar {
 public:
  static constexpr const char* kStyle = "text.Horizontal.TProgressbar";

  ProgressBar() = default;
  explicit ProgressBar(const tk::Widget& navigation_frame);

  // Records the start time and the label, sets the caption and shows the bar at the right of
  // the navigation bar. Mode, value and maximum are the caller's.
  void enable(const std::string& label);
  // Determinate mode, empty caption, hidden.
  void disable();
  void set_caption(const std::string& text);
  std::string caption() const { return caption_; }
  const std::string& label() const { return label_; }
  double start_time() const { return start_time_; }
  bool shown() const;

  void indeterminate(int step_ms);  // mode indeterminate, animation started
  void determinate();               // animation stopped, mode determinate

  const tk::ttk::Progressbar& widget() const { return bar_; }

 private:
  tk::ttk::Progressbar bar_;
  std::string label_;
  std::string caption_;
  double start_time_ = 0.0;
};

// Seconds of the wall clock, as the progress captions measure elapsed time.
double wall_seconds();

}  // namespace tvx::gui
