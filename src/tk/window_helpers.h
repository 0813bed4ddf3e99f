#pragma once
// Small helpers every toplevel window uses. Tk thread only.
#include <functional>
#include <string>

#include "tk/widgets.h"

namespace tvx::tk {

// Brings a freshly built toplevel to the front once: when Tk is next idle it is made topmost and
// raised; 300 ms later topmost is cleared again, so other programs can come above it. Call it
// after the window's content, transient and grab are set up. Every error is ignored.
void popup_focus(const Widget& window);

struct PopdownColors {
  std::string background;  // the list's background and selected text
  std::string foreground;  // the list's text and selection background
  std::string scrollbar_style = "Custom.Vertical.TScrollbar";
};

// On every mouse press on the combobox, 50 ms later, gives its drop-down list (and the list's
// scrollbar) the colours `colors()` returns at that moment, so a theme change reaches the next
// drop-down. The combobox's own class behaviour still runs. Every error is ignored.
void style_combobox_popdown(const ttk::Combobox& combo, std::function<PopdownColors()> colors);

// Gives a root or toplevel window the program icon: the .ico file on Windows, the PNG file
// elsewhere (also as the default icon of later toplevels; the image lives as long as the
// window). A missing or unreadable icon file is logged as a warning and the window keeps the
// default icon. Returns whether an icon was set.
bool set_window_icon(const Toplevel& window, const std::string& ico_path, const std::string& png_path);

}  // namespace tvx::tk
