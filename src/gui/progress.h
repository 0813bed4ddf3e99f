#pragma once
// The shared progress bar of the navigation bar; its caption arithmetic, without a display, is
// workspace/progress_steps.h.
#include <cstdint>
#include <string>

#include "gui/flow_bar.h"
#include "tk/widgets.h"
#include "workspace/progress_steps.h"

namespace tvx::gui {

// The bar itself: a horizontal themed progress bar whose caption is the style's text option.
class ProgressBar {
 public:
  static constexpr const char* kStyle = "text.Horizontal.TProgressbar";
  // The least width the bar is shown at beside the navigation buttons.
  static constexpr int kLeastWidth = 160;

  ProgressBar() = default;
  // An item of the navigation bar, at its right; hidden until enabled. The bar must outlive it.
  explicit ProgressBar(const FlowBar& navigation_bar);

  // Records the start time and the label, sets the caption and shows the bar at the right of
  // the navigation bar, or on a row of its own below the buttons when they leave no room for the
  // caption. Mode, value and maximum are the caller's.
  void enable(const std::string& label);
  // A new number at every enable: a poll that enabled the bar still has it while the number is
  // the one enable gave it.
  std::uint64_t ticket() const { return ticket_; }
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
  const FlowBar* navigation_bar_ = nullptr;
  tk::ttk::Progressbar bar_;
  std::string label_;
  std::string caption_;
  double start_time_ = 0.0;
  std::uint64_t ticket_ = 0;
};

}  // namespace tvx::gui
