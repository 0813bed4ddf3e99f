/*
 * Makes uniquely named work folders that carry the mark of the process creating them, and deletes
 * such folders once that process has ended. Both functions rely on one name layout of prefix, mark
 * and six characters, so a change to the layout must be made in both. The cleanup skips an entry
 * it cannot remove and goes on to the next.
 */
#include "core/owned_temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/process_mark.h"

namespace tvx {

std::filesystem::path make_owned_temp_folder(const std::filesystem::path& parent, std::string_view prefix) {
  std::string tmpl = (parent / (std::string(prefix) + process_mark_text(own_process_mark()) + "-XXXXXX")).string();
  // mkdtemp replaces the six X in place, so tmpl holds the real path afterwards.
  if (!::mkdtemp(tmpl.data()))
    throw std::runtime_error("cannot create a folder in '" + parent.string() + "': " + std::strerror(errno));
  return tmpl;
}

std::size_t remove_stale_owned_folders(const std::filesystem::path& parent, std::string_view prefix) {
  std::error_code ec;
  std::filesystem::directory_iterator it(parent, ec);
  std::size_t removed = 0;
  const ProcessMark self = own_process_mark();
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    std::string_view unique;
    const std::optional<ProcessMark> owner = parse_process_mark(std::string_view(name).substr(prefix.size()), &unique);
    if (!owner || unique.size() != 6 ||
        !std::all_of(unique.begin(), unique.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    if (owner->pid == self.pid && owner->start == self.start) continue;
    if (process_mark_alive(*owner)) continue;
    std::error_code entry_ec;
    // symlink_status does not follow links, so a link to a folder is skipped.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(it->path(), entry_ec))) continue;
    if (std::filesystem::remove_all(it->path(), entry_ec) > 0 && !entry_ec) ++removed;
  }
  return removed;
}

}  // namespace tvx
