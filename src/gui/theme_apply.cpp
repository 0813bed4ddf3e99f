#include "gui/theme_apply.h"

#include <vector>

#include "tk/interp.h"

namespace tvx::gui {

namespace {

// Every themed (ttk) widget has a -style option and no plain Tk widget has one; class names
// cannot tell them apart (the root's class is the application's name).
bool is_themed(const tk::Widget& w) {
  try {
    (void)w.cget("-style");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void recolor(const tk::Widget& w, const std::map<std::string, std::string>& swaps) {
  if (!is_themed(w)) {
    for (const char* option : {"-background", "-foreground"}) {
      try {
        const auto swapped = swapped_color(swaps, w.cget_str(option));
        if (swapped) w.configure({{option, *swapped}});
      } catch (const std::exception&) {
        // A widget without the option (or gone meanwhile) keeps going.
      }
    }
  }
  std::vector<tk::Widget> children;
  try {
    children = w.winfo_children();
  } catch (const std::exception&) {
    return;
  }
  for (const auto& child : children) recolor(child, swaps);
}

bool read_screen(const tk::Widget* root, int& w, int& h) {
  try {
    const std::string path = root && root->valid() ? root->path() : ".";
    auto& tcl = tk::Interp::get();
    w = tcl.cmd("winfo", "screenwidth", path).to_int();
    h = tcl.cmd("winfo", "screenheight", path).to_int();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void refresh_widget_colors(const tk::Widget& root, const ColorMap& old_colors, const ColorMap& new_colors) noexcept {
  try {
    const auto swaps = theme_color_swaps(old_colors, new_colors);
    if (swaps.empty()) return;
    recolor(root, swaps);
  } catch (const std::exception&) {
    // A theme map without a required key swaps nothing.
  }
}

std::string screen_key(const tk::Widget& root) {
  int w = 0, h = 0;
  if (!read_screen(&root, w, h)) return "";
  return tvx::screen_key(w, h);
}

std::pair<int, int> recommended_text_sizes(const tk::Widget& root) {
  int w = 0, h = 0;
  if (!read_screen(&root, w, h)) w = 0;
  return tvx::recommended_text_sizes(w, h);
}

double ui_scale(const tk::Widget* root, std::optional<int> screen_w, std::optional<int> screen_h) {
  if (screen_w) return tvx::ui_scale(*screen_w, screen_h.value_or(0));
  int w = 0, h = 0;
  if (!read_screen(root, w, h)) return 1.0;
  return tvx::ui_scale(w, h);
}

bool is_compact(const tk::Widget* root, std::optional<int> screen_w) {
  if (screen_w) return tvx::is_compact(*screen_w);
  int w = 0, h = 0;
  if (!read_screen(root, w, h)) return false;
  return tvx::is_compact(w);
}

}  // namespace tvx::gui
