#pragma once
// The mouse wheel over a spin box that stands on a scrolled page: it steps the box's value only
// while the box has the keyboard focus. Otherwise the box lets the wheel through to the page's
// own handler, so that scrolling past a box changes no setting. Tk thread only.
#include "tk/widget.h"

namespace tvx::gui {

void step_with_wheel_only_when_focused(const tk::Widget& spinbox);

}  // namespace tvx::gui
