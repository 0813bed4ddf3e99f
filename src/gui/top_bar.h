#pragma once
// The main window's top bar (settings, Help, Open, Save Project and the path label) and the
// window title rules.
#include <functional>
#include <optional>
#include <string>

#include "gui/pellor_style.h"
#include "tk/widgets.h"

namespace tvx::gui {

// "Torvenix V{version}", then " - {name}" for a project (its file name without folder and last
// extension) with "*" when modified, or " - Unsaved Project*" while a data file is open without a
// project; the "*" is shown then whatever the modified flag says.
std::string window_title(const std::string& version, const std::optional<std::string>& project_path,
                         bool data_file_open, bool dirty);

// The gear sign with the emoji variation selector, as on both settings buttons.
inline constexpr const char* kGearText = "\u2699\uFE0F";

struct TopBarActions {
  std::function<void()> settings, help, open, save;
};

struct TopBar {
  TopBar(const tk::Widget& parent, const TopBarActions& actions);
  // Relabels the buttons; the path label goes back to its prompt when no file is open.
  void relabel(bool file_open);

  tk::ttk::Frame frame;
  tk::ttk::Button btn_settings, documentation_button, open_file_button, save_button;
  tk::ttk::Label file_path_entry;
};

}  // namespace tvx::gui
