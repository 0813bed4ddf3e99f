#pragma once
// A frame whose content scrolls vertically inside a canvas, with scrollbars that appear only
// while part of the content is out of view. The caller fills inner_frame and scrolls canvas.
// The frame listens to <Configure> of canvas and inner_frame: bind further handlers there with
// add=true. Tk thread only.
#include <optional>

#include "tk/widgets.h"

namespace tvx::gui {

// Units the canvas scrolls for a wheel delta: -(delta // 120) with // rounding down, so 120 is
// one unit up, -120 one unit down, 60 nothing and -60 one unit down.
int wheel_delta_units(int delta);

// Whether a scrollbar is needed for a reported view (first and last visible fractions).
bool view_is_partial(double first, double last);

class ScrollableFrame : public tk::ttk::Frame {
 public:
  ScrollableFrame(const ScrollableFrame&) = delete;
  ScrollableFrame(ScrollableFrame&&) = default;
  ScrollableFrame& operator=(ScrollableFrame&&) = default;

  explicit ScrollableFrame(const tk::Widget& parent, const tk::Options& options = {});

  // While the pointer is over `widget` (the canvas when none), the application-wide
  // <MouseWheel> event scrolls the canvas; entering installs it, leaving removes it.
  void bind_scroll_wheel(std::optional<tk::Widget> widget = std::nullopt) const;

  tk::Widget parent;
  tk::Canvas canvas;
  tk::ttk::Scrollbar v_scrollbar;
  tk::ttk::Scrollbar h_scrollbar;
  tk::ttk::Frame inner_frame;
  int window_id = 0;

  void _enable_mouse_scroll() const;
  void _disable_mouse_scroll() const;
  void _on_mouse_wheel(const tk::Event& event) const;
};

}  // namespace tvx::gui
