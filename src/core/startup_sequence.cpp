/*
 * Runs the start of the program that needs no window and gathers its results in a StartupState.
 * Logging comes first so that the later steps can report to it; the configuration is read before
 * the paths and the port that are derived from it are handed to the process-wide setters, and the
 * user settings are loaded last.
 */
#include "core/startup_sequence.h"

#include <system_error>

#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/gzip_file.h"
#include "core/log.h"
#include "core/process_state.h"

namespace tvx {

std::optional<std::string> project_path_from_args(const std::vector<std::string>& args) {
  static constexpr std::string_view kSuffix = ".torvx";
  if (args.empty()) return std::nullopt;
  const std::string& first = args.front();
  // The length test comes first because the subtraction is unsigned and would wrap for a shorter
  // argument.
  if (first.size() >= kSuffix.size() && first.compare(first.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    return first;
  return std::nullopt;
}

StartupState run_startup_steps(const std::vector<std::string>& args, bool open_log_file) {
  StartupState state;
  state.app_dir = get_app_dir();

  if (open_log_file) init_logging(log_file_path());
  auto log = get_logger("torvenix");
  log->info("Start main");
  if (const std::string notice = fallback_notice(); !notice.empty()) log->info("{}", notice);

  // With an error code the call reports failure instead of throwing, so a folder that cannot be
  // made costs a warning and not the start.
  std::error_code ec;
  std::filesystem::create_directories(display_fig_dir(), ec);
  if (ec) log->warn("Could not create '{}': {}", display_fig_dir().string(), ec.message());
  log->info("Make display_fig");

  // Saves killed before they ended left their temporary files wherever they were writing; the
  // journal beside the log names them. A file of a program still running is kept.
  if (open_log_file) {
    // The journal has to be set before the removal, which works from it.
    set_temporary_file_journal(get_writable_dir() / "unfinished-saves");
    if (const std::size_t removed = remove_stale_journaled_temporary_files())
      log->info("Removed {} temporary file(s) of saves that did not end", removed);
  }

  state.config = load_startup_config(state.app_dir / "config.json");

  const Config& c = state.config;
  state.domain = c.get("DOMAIN");
  state.version = c.get("VERSION");
  state.image_path = c.path("IMAGE_PATH", state.app_dir);
  state.icon_path = c.path("ICON_PATH", state.app_dir);
  state.icon_png_path = c.path("ICON_PNG_PATH", state.app_dir);
  // Plain joining: no slash is put between the two parts.
  state.update_check_url = state.domain + c.get("SERVER_CHECK_VERSION_p");

  set_icon_path(state.icon_path);
  set_icon_png_path(state.icon_png_path);
  set_image_path(state.image_path);
  set_docs_port(c.get("DOCS_PORT"));

  state.settings_loaded = GUISettings::load();
  state.project_path = project_path_from_args(args);
  return state;
}

}  // namespace tvx
