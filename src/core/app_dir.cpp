/*
 * Works out where the program reads its files and where it may write. The paths start from
 * get_app_dir, and when that folder is not writable the ones for writing go to per-user folders
 * built by xdg_dir. Writability is tested again at each call, so an answer can change while the
 * program runs. The override is shared between threads and is read and set under g_app_dir_mutex.
 */
#include "core/app_dir.h"

#include <unistd.h>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace tvx {

namespace {
std::mutex g_app_dir_mutex;
std::filesystem::path g_override;

// Follows the Linux link to the running executable. If it cannot be read, the current folder
// stands in; the error_code overloads keep a failed lookup from throwing.
std::filesystem::path exe_dir() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return p.parent_path();
}

// Creating a file in a folder takes search permission as well as write permission, hence both
// flags.
bool is_writable(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// An XDG base folder: the variable when it holds an absolute path (relative values are invalid
// by the XDG rules and ignored), else the given folder under $HOME.
std::filesystem::path xdg_dir(const char* variable, const char* home_relative) {
  // A variable set to an empty text counts as unset, here and for HOME below.
  if (const char* x = std::getenv(variable); x && *x) {
    std::filesystem::path p(x);
    if (p.is_absolute()) return p / "torvenix";
  }
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / home_relative / "torvenix";
  std::error_code ec;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  return (ec ? std::filesystem::path("/tmp") : tmp) / "torvenix";
}
}  // namespace

std::filesystem::path get_app_dir() {
  std::lock_guard lock(g_app_dir_mutex);
  // Tested before the cached folder, so an override set after the first call still takes effect.
  // The executable is looked up only once.
  if (!g_override.empty()) return g_override;
  static const std::filesystem::path dir = exe_dir();
  return dir;
}

void set_app_dir_for_tests(const std::filesystem::path& dir) {
  std::lock_guard lock(g_app_dir_mutex);
  g_override = dir;
}

bool app_dir_is_writable() { return is_writable(get_app_dir()); }

bool writable_dir_is_fallback() { return !app_dir_is_writable(); }

std::filesystem::path get_writable_dir() {
  auto app = get_app_dir();
  if (is_writable(app)) return app;
  auto dir = xdg_dir("XDG_STATE_HOME", ".local/state");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::filesystem::path get_settings_dir() {
  auto app = get_app_dir();
  if (is_writable(app)) return app;
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path log_file_path() { return get_writable_dir() / "demo.log"; }
std::filesystem::path display_fig_dir() { return get_writable_dir() / "display_fig"; }
std::filesystem::path settings_file_path() { return get_settings_dir() / "gui_config.json"; }

std::string fallback_notice() {
  if (!writable_dir_is_fallback()) return "";
  return "Program folder '" + get_app_dir().string() + "' is not writable: demo.log and display_fig are kept in '" +
         get_writable_dir().string() + "', gui_config.json in '" + get_settings_dir().string() + "'";
}

}  // namespace tvx
