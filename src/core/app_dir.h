#pragma once
// The program folder and where the files the program writes are kept.
//
// The program reads its own files (config.json, src/img/, docs/) from the program folder. It
// writes demo.log, display_fig/ and gui_config.json there too when it may; an installed program
// usually may not, and then those go to the per-user folders of the platform instead.
#include <filesystem>
#include <string>

namespace tvx {

// The folder of the running executable (where config.json, src/img/ and docs/ are looked up).
std::filesystem::path get_app_dir();
// Overrides the program folder (tests; an empty path restores the default).
void set_app_dir_for_tests(const std::filesystem::path& dir);

// True when the program folder exists and the process may create files in it.
bool app_dir_is_writable();
// True when get_writable_dir() and get_settings_dir() fell back to the per-user folders.
bool writable_dir_is_fallback();

// The folder for demo.log and display_fig: the program folder when it is writable, else
// $XDG_STATE_HOME/torvenix (default ~/.local/state/torvenix), created when missing.
std::filesystem::path get_writable_dir();
// The folder for gui_config.json: the program folder when it is writable, else
// $XDG_CONFIG_HOME/torvenix (default ~/.config/torvenix). Not created here: saving the settings
// creates it.
std::filesystem::path get_settings_dir();

std::filesystem::path log_file_path();       // demo.log
std::filesystem::path display_fig_dir();     // display_fig
std::filesystem::path settings_file_path();  // gui_config.json

// The line start-up logs when the fallback is in use, or "" when the program folder is used.
std::string fallback_notice();

}  // namespace tvx
