#pragma once
// The mouse wheel over a box that stands on a scrolled page. Tk's spin box and combobox change
// their value on the wheel in their class bindings, so that scrolling a page past a box changed
// a setting (a post-hoc procedure, recomputed and saved as the test's default). Tk thread only.
#include "tk/widget.h"

namespace tvx::gui {

// The spin box steps its value with the wheel only while it has the keyboard focus; otherwise it
// lets the wheel through to the page's own handler.
void step_with_wheel_only_when_focused(const tk::Widget& spinbox);

// The combobox never takes the wheel: the wheel goes on to the page's own handler. Its list opens
// and is picked from with the mouse and the keys as before.
void leave_wheel_to_page(const tk::Widget& combobox);

}  // namespace tvx::gui
