#pragma once
// The headless start of the program: log file, display_fig, start-up configuration, the
// process-wide paths and port, and the user settings, in that order, before any window exists.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"

namespace tvx {

// What the first steps of start-up leave for the window steps that follow.
struct StartupState {
  std::filesystem::path app_dir;
  Config config;
  std::string domain;
  std::string version;
  std::string image_path;        // joined to the program folder
  std::string icon_path;         // joined to the program folder
  std::string icon_png_path;     // joined to the program folder
  std::string update_check_url;  // DOMAIN followed by SERVER_CHECK_VERSION_p
  std::optional<std::string> project_path;
  bool settings_loaded = false;
};

// The project to open from the command-line arguments (without the program name): the first
// argument when it ends with ".torvx" (case-sensitive), else none. Further arguments are ignored.
std::optional<std::string> project_path_from_args(const std::vector<std::string>& args);

// Runs the start-up steps up to the settings: opens demo.log (when open_log_file) and logs
// "Start main" (and where the files go when the program folder is not writable), creates
// display_fig and logs "Make display_fig", reads config.json, records the icon, image and
// documentation values, and loads gui_config.json. Never throws for a bad file: each step logs
// and goes on with defaults.
StartupState run_startup_steps(const std::vector<std::string>& args, bool open_log_file = true);

}  // namespace tvx
