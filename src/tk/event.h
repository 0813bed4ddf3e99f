#pragma once
// The fields of a Tk event as a binding delivers them to C++.
#include <functional>
#include <string>

namespace tvx::tk {

// Filled from Tk's % substitutions (passed to the callback as separate arguments, never as
// script text). Numeric fields that do not apply to the event read 0, text fields "".
struct Event {
  std::string widget;  // %W: path of the window the event is for
  int type = 0;        // %T: the X event type number
  int x = 0;           // %x, %y: pointer position relative to the window
  int y = 0;
  int x_root = 0;  // %X, %Y: pointer position on the screen
  int y_root = 0;
  int delta = 0;  // %D: mouse-wheel delta (MouseWheel events)
  int num = 0;    // %b: button number (ButtonPress/ButtonRelease, 4 and 5 on X11 wheels)
  int width = 0;  // %w, %h: new size (Configure events)
  int height = 0;
  int state = 0;          // %s: modifier state
  int keycode = 0;        // %k
  int keysym_num = 0;     // %N
  std::string keysym;     // %K, e.g. "Return"
  std::string char_text;  // %A: the character typed, "" for none
  std::string detail;     // %d: detail, or the -data of a virtual event

  // Set by the callback to stop the bindings of later tags (Tcl's `break`).
  bool stop = false;
};

using EventCallback = std::function<void(Event&)>;

}  // namespace tvx::tk
