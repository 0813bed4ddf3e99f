#include "core/app_dir.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace tvx {

namespace {
std::mutex g_mutex;
std::filesystem::path g_override;

std::filesystem::path exe_dir() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return p.parent_path();
}

bool is_writable(const std::filesystem::path& dir) {
  return ::access(dir.c_str(), W_OK) == 0;
}

std::filesystem::path user_state_dir() {
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) return std::filesystem::path(x) / "torvenix";
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/state/torvenix";
  return std::filesystem::temp_directory_path() / "torvenix";
}
}  // namespace

std::filesystem::path get_app_dir() {
  std::lock_guard lock(g_mutex);
  if (!g_override.empty()) return g_override;
  static const std::filesystem::path dir = exe_dir();
  return dir;
}

void set_app_dir_for_tests(const std::filesystem::path& dir) {
  std::lock_guard lock(g_mutex);
  g_override = dir;
}

bool writable_dir_is_fallback() { return !is_writable(get_app_dir()); }

std::filesystem::path get_writable_dir() {
  const auto app = get_app_dir();
  if (is_writable(app)) return app;
  auto dir = user_state_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::filesystem::path log_file_path() { return get_writable_dir() / "demo.log"; }

}  // namespace tvx
