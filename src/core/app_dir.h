#pragma once
// The program folder and the files kept in it.
#include <filesystem>

namespace tvx {

// The folder of the running executable (where config.json, src/img/ and docs/ are looked up).
std::filesystem::path get_app_dir();
// Overrides the program folder (tests; an empty path restores the default).
void set_app_dir_for_tests(const std::filesystem::path& dir);

// The folder for the files the program writes (demo.log, gui_config.json, display_fig): the
// program folder when it is writable, else the per-user state folder of the platform.
std::filesystem::path get_writable_dir();
// True when get_writable_dir() fell back to the per-user folder.
bool writable_dir_is_fallback();

std::filesystem::path log_file_path();

}  // namespace tvx
