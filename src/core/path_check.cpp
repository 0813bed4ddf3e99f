/*
 * Looks a path up through an error code and sorts the outcome into found, not found, or impossible
 * to check, with the system's message for the last.
 */
#include "core/path_check.h"

#include <system_error>

namespace tvx {

PathCheck check_path(const std::filesystem::path& path) {
  PathCheck out;
  if (path.empty()) return out;
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (std::filesystem::status_known(st) && st.type() != std::filesystem::file_type::not_found) {
    out.exists = true;
    return out;
  }
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) out.error = ec.message();
  return out;
}

}  // namespace tvx
