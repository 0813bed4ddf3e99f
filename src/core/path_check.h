#pragma once
// Whether a path names something, asked without throwing: a folder the user may no longer enter,
// a loop of symbolic links or a name too long for the system is an answer ("cannot be checked",
// with its reason), never an exception that ends the building of a window.
#include <filesystem>
#include <string>

namespace tvx {

struct PathCheck {
  bool exists = false;
  std::string error;  // why the path could not be checked; empty when it could
  bool checked() const { return error.empty(); }
};

// Follows symbolic links, as std::filesystem::exists does. "Not found" (also a missing folder
// on the way) is an answer: exists false, no error.
PathCheck check_path(const std::filesystem::path& path);

}  // namespace tvx
