#pragma once
// The widget-facing half of the colour themes and screen scaling: swapping theme colours on plain
// widgets after a theme change and reading the screen for the scaling rules of core/themes.h.
// Tk thread only.
#include <optional>
#include <string>
#include <utility>

#include "core/themes.h"
#include "tk/widget.h"

namespace tvx::gui {

// Walks the widget tree from `root` depth first and, on every plain (non-ttk) widget, replaces a
// background or foreground that is a colour of the old theme by the new theme's colour of the
// same key. Themed widgets keep their options (their style carries the colours) but their
// children are walked. Never throws; an error on one widget or option is skipped.
void refresh_widget_colors(const tk::Widget& root, const ColorMap& old_colors, const ColorMap& new_colors) noexcept;

// The screen of `root` as "{w}x{h}", "" when it cannot be read.
std::string screen_key(const tk::Widget& root);
// (LARGE_TEXT, SMALL_TEXT) for the screen of `root`.
std::pair<int, int> recommended_text_sizes(const tk::Widget& root);
// The pixel scale for the given size, or for the screen of `root` when no width is given
// (1.0 when neither can be read).
double ui_scale(const tk::Widget* root = nullptr, std::optional<int> screen_w = std::nullopt,
                std::optional<int> screen_h = std::nullopt);
// Whether the given width, or the screen of `root`, is narrower than 1600 px (false when it
// cannot be read).
bool is_compact(const tk::Widget* root = nullptr, std::optional<int> screen_w = std::nullopt);

}  // namespace tvx::gui
