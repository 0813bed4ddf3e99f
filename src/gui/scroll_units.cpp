#include "gui/scroll_units.h"

namespace tvx::gui {

WheelPlatform current_wheel_platform() {
#if defined(_WIN32)
  return WheelPlatform::Windows;
#elif defined(__APPLE__)
  return WheelPlatform::MacOS;
#else
  return WheelPlatform::X11;
#endif
}

int scroll_units_from_event(const tk::Event& event, WheelPlatform platform) {
  // X11 reports the wheel as buttons 4 and 5 with no delta.
  if (event.num == 4) return -1;
  if (event.num == 5) return 1;
  const int delta = event.delta;
  if (delta == 0) return 0;
  // macOS reports small deltas whose sign runs the other way than on Windows.
  if (platform == WheelPlatform::MacOS) return delta > 0 ? 1 : -1;
  return delta > 0 ? -1 : 1;
}

int scroll_units_from_event(const tk::Event& event) { return scroll_units_from_event(event, current_wheel_platform()); }

}  // namespace tvx::gui
