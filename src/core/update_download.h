#pragma once
// Downloading, checking and starting an offered installer, without windows. The offer and
// download windows are thin views over UpdateDownload.
//
// The file goes into a new private folder (a random name, created exclusively, owner-only
// rights) under the per-user temporary folder, is held open from the download through the
// signature check to the start, and is started by its absolute path only when its signature
// verifies against the configured publisher. A cancelled or failed download removes its folder.
// At most 512 MiB are accepted.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tvx {

inline constexpr std::uint64_t kMaxInstallerBytes = 512ull << 20;
inline constexpr std::size_t DOWNLOAD_CHUNK_SIZE = 1048576;

// Checks a downloaded installer's code signature. The system one uses WinVerifyTrust with
// revocation checks and compares the leaf signer's name with the publisher; elsewhere it refuses
// every file (no installer runs outside Windows). Returns "" when the file may run, else why not.
class InstallerVerifier {
 public:
  virtual ~InstallerVerifier() = default;
  virtual std::string verify(const std::filesystem::path& file, const std::string& publisher) = 0;
};
std::shared_ptr<InstallerVerifier> system_installer_verifier();

// Starts an installer as a process of its own, without waiting. Returns "" or why it failed.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  virtual std::string launch(const std::filesystem::path& absolute_file) = 0;
};
std::shared_ptr<InstallerLauncher> system_installer_launcher();

// A new folder of the user's own with a random name under base (created exclusively, rights
// 0700); removed with everything in it by remove() or the destructor unless released.
class PrivateFolder {
 public:
  // Throws std::runtime_error when the folder cannot be created.
  explicit PrivateFolder(const std::filesystem::path& base);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void remove();

 private:
  std::filesystem::path path_;
};

// The per-user folder the private download folder is made in ($XDG_RUNTIME_DIR, else the
// system's temporary folder).
std::filesystem::path default_download_base();

struct DownloadSettings {
  std::string url;
  std::string publisher;  // UPDATE_PUBLISHER; empty: the signature check refuses every file
  std::filesystem::path base = default_download_base();
  std::string ca_file;  // trust for a local test server only
  std::uint64_t max_bytes = kMaxInstallerBytes;
  long connect_timeout_ms = 10000;
  long stall_timeout_s = 60;
  std::shared_ptr<InstallerVerifier> verifier = system_installer_verifier();
  const std::atomic<bool>* abort = nullptr;  // set at program exit
};

// One download, on a thread of its own. The Tk thread polls it every 100 ms.
class UpdateDownload {
 public:
  struct Result {
    bool ok = false;
    bool cancelled = false;  // the user closed the window: nothing is shown
    std::string error;       // the reason shown after "Download failed:\n"
  };
  struct Poll {
    std::optional<int> percent;    // a new whole percent to show, when it changed
    std::optional<Result> result;  // the one result, once
  };

  explicit UpdateDownload(DownloadSettings settings);
  // Cancels and joins a running download; removes the folder unless the installer was started.
  ~UpdateDownload();
  UpdateDownload(const UpdateDownload&) = delete;
  UpdateDownload& operator=(const UpdateDownload&) = delete;

  void start();
  void cancel();
  // Takes every waiting progress pair and keeps the last; hands out the result once.
  Poll poll();
  // Waits for the thread (tests, and the program's exit).
  void join();

  // After an ok result: the verified installer (absolute path), still held open.
  std::filesystem::path installer() const;
  // Starts the verified installer with the launcher; returns "" or why not. The folder is kept
  // for the installer.
  std::string launch(InstallerLauncher& launcher);
  // Drops the verified installer: closes it and removes its folder.
  void discard();
  // The private folder while it exists (tests look at it).
  std::optional<std::filesystem::path> folder() const;

 private:
  void run();

  DownloadSettings settings_;
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
  std::optional<Result> result_;
  bool result_taken_ = false;
  std::optional<int> shown_percent_;
  std::unique_ptr<PrivateFolder> folder_;
  std::filesystem::path file_;
  std::FILE* held_ = nullptr;
  bool launched_ = false;
  std::thread thread_;
};

}  // namespace tvx
