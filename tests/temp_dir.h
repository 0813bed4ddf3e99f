#pragma once
// A fresh folder of the test's own under the system's temporary folder, removed with everything in
// it when it goes: a test that writes files writes them here, so a run leaves nothing behind, also
// when an assertion ends the test early.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tvx_test {

class TempDir {
 public:
  // `prefix` starts the folder's name (six random characters follow it).
  explicit TempDir(const std::string& prefix = "tvx-test-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A path inside the folder, as text (for the APIs and command lines that take one).
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One folder per test program, made on first use and removed when the program ends: for the
// helpers that hand out paths by name (ctest runs every test in a program of its own).
inline const TempDir& program_temp_dir() {
  static const TempDir dir("tvx-tests-");
  return dir;
}

}  // namespace tvx_test
