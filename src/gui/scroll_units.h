#pragma once
// One scroll step from any mouse-wheel event of any platform. Every wheel handler scrolls its
// view by the result in units and does nothing on 0.
#include "tk/event.h"

namespace tvx::gui {

enum class WheelPlatform { X11, Windows, MacOS };

// The platform this program was built for.
WheelPlatform current_wheel_platform();

// -1 (up), +1 (down) or 0. Button 4 is up and button 5 down (X11); otherwise the sign of the
// delta decides, the other way round on macOS; a delta of 0 gives 0. One event is one step
// whatever the size of its delta.
int scroll_units_from_event(const tk::Event& event, WheelPlatform platform);
int scroll_units_from_event(const tk::Event& event);

}  // namespace tvx::gui
