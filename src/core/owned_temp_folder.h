#pragma once
// Folders a task of this process works in for a while (an export's pictures) and removes when it
// ends. A process killed meanwhile cannot remove its folder, so each name carries its owner's
// process mark ("<prefix><pid>-<start>-XXXXXX", process_mark.h) and the next task of the kind
// removes the folders whose owner is gone, while folders of running programs stay.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tvx {

// Makes a new, private folder "<prefix><pid>-<start>-XXXXXX" under `parent`. Throws
// std::runtime_error with the system's reason.
std::filesystem::path make_owned_temp_folder(const std::filesystem::path& parent, std::string_view prefix);

// Removes the folders under `parent` named by that pattern whose process is no longer running
// (the folders of this process are kept: a task of it may still work in them). Folders only,
// never a link; returns how many went.
std::size_t remove_stale_owned_folders(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace tvx
