/*
 * Downloads an installer into a newly made folder on a worker thread, has its signature checked,
 * and keeps the file open until it is launched or discarded. run() tests the address, creates
 * folder and file, streams the HTTPS body to disk and calls the verifier; its exits go through one
 * closing step that publishes the outcome under mutex_. The owner reads progress and the result
 * through poll(), then calls launch() or discard(). The verifier and launcher supplied here for
 * systems other than Windows refuse every file.
 */
#include "core/update_download.h"

#include <cerrno>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>

#include "core/https_client.h"
#include "core/log.h"
#include "core/log_escape.h"
#include "core/update_check.h"

#ifdef _WIN32
#include <share.h>
#include <softpub.h>
#include <windows.h>
#include <wintrust.h>
#pragma comment(lib, "wintrust")
#pragma comment(lib, "crypt32")
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tvx {
namespace {

namespace fs = std::filesystem;

// A path as UTF-8 for messages. On Windows string() converts to the code page and throws for a
// name it cannot hold (a user folder in another script), which in remove() would end the program.
std::string download_path_text(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

#ifdef _WIN32
// Untested: the tests run on Linux and replace the verifier and the launcher.
std::wstring wide(const std::string& s) {
  // The first call only measures. The length is passed explicitly, so n counts no terminator and
  // the result can be compared directly with another wstring.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

class WinTrustVerifier : public InstallerVerifier {
 public:
  std::string verify(const fs::path& file, const std::string& publisher) override {
    if (publisher.empty()) return "no publisher is configured, so no installer is trusted";
    const std::wstring path = file.wstring();
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof(info);
    info.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    // VERIFY leaves state data behind in data.hWVTStateData, which the helper calls below read;
    // the CLOSE call at the end frees it. Both calls need the same data and action.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE instead of a window says that no user is present, in line with
    // WTD_UI_NONE: the check runs on a worker thread and must not open a dialog.
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    std::string fault;
    if (status != ERROR_SUCCESS) {
      fault = "the signature check failed (code " + std::to_string(static_cast<unsigned long>(status)) + ")";
    } else {
      // prov, signer and cert point into the state data and are valid only until the CLOSE call,
      // so the name is copied out before it.
      CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(data.hWVTStateData);
      CRYPT_PROVIDER_SGNR* signer = prov ? WTHelperGetProvSignerFromChain(prov, 0, FALSE, 0) : nullptr;
      CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
      if (!cert || !cert->pCert) {
        fault = "the signature check failed: no signer certificate";
      } else {
        wchar_t name[512] = {0};
        CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
        // The match is exact, including case and blanks.
        if (std::wstring(name) != wide(publisher))
          fault = "the signature check failed: the file is signed by another publisher";
      }
    }
    // Reached after a failed check too, because the state is to be released whatever the status
    // was.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return fault;
  }
};

class WinLauncher : public InstallerLauncher {
 public:
  std::string launch(const fs::path& file) override {
    const std::wstring app = file.wstring();
    // CreateProcessW may write into its command line, hence a buffer of its own. The quotes keep a
    // path with blanks together as one argument.
    std::wstring cmd = L"\"" + app + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return "the installer could not be started (error " + std::to_string(GetLastError()) + ")";
    // Closing the handles does not end the installer; it runs on and nobody waits for it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
  }
};
#else
class RefusingVerifier : public InstallerVerifier {
 public:
  std::string verify(const fs::path&, const std::string&) override {
    return "the signature check failed: code signatures can be checked only on Windows";
  }
};

class RefusingLauncher : public InstallerLauncher {
 public:
  std::string launch(const fs::path&) override { return "installers are started only on Windows"; }
};
#endif

std::string random_name() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string name = "torvenix-update-";
  // 36 is the number of letters and digits; sizeof(kChars) would be 37 and could pick the closing
  // zero. A name already in use is handled by the retry in PrivateFolder.
  for (int i = 0; i < 16; ++i) name += kChars[rd() % 36];
  return name;
}

}  // namespace

std::shared_ptr<InstallerVerifier> system_installer_verifier() {
#ifdef _WIN32
  return std::make_shared<WinTrustVerifier>();
#else
  return std::make_shared<RefusingVerifier>();
#endif
}

std::shared_ptr<InstallerLauncher> system_installer_launcher() {
#ifdef _WIN32
  return std::make_shared<WinLauncher>();
#else
  return std::make_shared<RefusingLauncher>();
#endif
}

fs::path default_download_base() {
#ifndef _WIN32
  // An unset, empty or relative value falls through to the temporary folder; a relative one would
  // depend on the working directory.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::path(runtime).is_absolute())
    return runtime;
#endif
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  return ec ? fs::path(".") : tmp;
}

PrivateFolder::PrivateFolder(const fs::path& base) {
  // Only a name clash is worth another try with a new name; any other error ends the loop at once
  // and leads to the exception. path_ is set only for a folder created here, so remove() cannot
  // touch one that existed before.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path candidate = base / random_name();
#ifdef _WIN32
    // Under %TEMP% of the user, whose default rights are the user's own.
    if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
#else
    // mkdir fails when the name exists (also as a symbolic link): the folder is always new.
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      path_ = candidate;
      return;
    }
    if (errno != EEXIST) break;
#endif
  }
  throw std::runtime_error("a private folder could not be created under " + download_path_text(base));
}

PrivateFolder::~PrivateFolder() { remove(); }

void PrivateFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code form reports failure without throwing, which matters because the destructor
  // comes through here. Clearing path_ afterwards makes a second call do nothing.
  fs::remove_all(path_, ec);
  if (ec) module_log<"update">()->warn("Could not remove '{}': {}", download_path_text(path_), ec.message());
  path_.clear();
}

UpdateDownload::UpdateDownload(DownloadSettings settings) : settings_(std::move(settings)) {}

UpdateDownload::~UpdateDownload() {
  // The order matters: cancelling first lets a running transfer stop early, and joining must come
  // before the lock, because the worker takes mutex_ to publish its result and would otherwise
  // never finish.
  cancel();
  join();
  std::lock_guard lock(mutex_);
  if (held_) std::fclose(held_);
  held_ = nullptr;
  if (folder_ && !launched_) folder_->remove();
}

void UpdateDownload::start() {
  // A thread that has ended stays joinable until join(), so a repeated start() does nothing even
  // then.
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { run(); });
}

// Only sets the flag and returns; the worker still delivers a result. The flag is handed to the
// transfer, and nothing consults it after a successful one, so a cancel during the signature check
// does not stop that check.
void UpdateDownload::cancel() { cancel_ = true; }

void UpdateDownload::join() {
  if (thread_.joinable()) thread_.join();
}

UpdateDownload::Poll UpdateDownload::poll() {
  Poll p;
  std::lock_guard lock(mutex_);
  if (!progress_.empty()) {
    // Only the newest report counts; older ones are dropped.
    const auto [done, total] = progress_.back();
    progress_.clear();
    // Truncates, so 2047 of 2048 bytes shows 99, and an unknown total (0) shows 0. Floating point
    // keeps done * 100 from overflowing.
    const int percent = total == 0 ? 0 : static_cast<int>(static_cast<long double>(done) * 100 / total);
    if (!shown_percent_ || *shown_percent_ != percent) {
      shown_percent_ = percent;
      p.percent = percent;
    }
  }
  if (result_ && !result_taken_) {
    // The result is handed out once; later polls return none, so the caller must keep it.
    result_taken_ = true;
    p.result = result_;
  }
  return p;
}

fs::path UpdateDownload::installer() const {
  std::lock_guard lock(mutex_);
  return file_;
}

std::optional<fs::path> UpdateDownload::folder() const {
  std::lock_guard lock(mutex_);
  // folder_ is filled only when the worker finishes, so there is no answer during the download,
  // nor after discard() has emptied the path.
  if (!folder_ || folder_->path().empty()) return std::nullopt;
  return folder_->path();
}

std::string UpdateDownload::launch(InstallerLauncher& launcher) {
  std::lock_guard lock(mutex_);
  // result_ stays ok after discard(), so held_ is what rules out a launch then. The lock is kept
  // during the launch, so discard() cannot close the file midway.
  if (!result_ || !result_->ok || !held_) return "no verified installer";
  // The file stays open (on Windows: denying writers) until the installer has been started.
  const std::string fault = launcher.launch(file_);
  if (fault.empty()) launched_ = true;
  return fault;
}

void UpdateDownload::discard() {
  std::lock_guard lock(mutex_);
  // Closed before the folder is removed, since Windows does not delete a file that is held open
  // this way.
  if (held_) std::fclose(held_);
  held_ = nullptr;
  if (folder_) folder_->remove();
  file_.clear();
}

void UpdateDownload::run() {
  Result r;
  std::unique_ptr<PrivateFolder> folder;
  std::FILE* out = nullptr;
  fs::path file;
  // Until this runs, folder and out belong to the worker alone and need no lock. All four members
  // change under one lock, so whoever sees the result also sees the matching file and folder. On
  // failure the file is closed first, then its folder removed.
  auto finish = [&] {
    std::lock_guard lock(mutex_);
    if (!r.ok) {
      if (out) std::fclose(out);
      out = nullptr;
      if (folder) folder->remove();
      folder.reset();
    }
    folder_ = std::move(folder);
    held_ = out;
    file_ = r.ok ? file : fs::path();
    result_ = r;
  };

  if (const std::string fault = https_address_fault(settings_.url); !fault.empty()) {
    r.error = fault;
    finish();
    return;
  }
  try {
    // The constructor throws when no folder can be made; an exception leaving the thread function
    // would end the program.
    folder = std::make_unique<PrivateFolder>(settings_.base);
  } catch (const std::exception& e) {
    r.error = e.what();
    finish();
    return;
  }
  file = folder->path() / "installer.exe";
#ifdef _WIN32
  out = _wfsopen(file.wstring().c_str(), L"wb", _SH_DENYWR);
#else
  {
    // O_EXCL demands a new file, and O_CLOEXEC keeps the descriptor from programs started
    // meanwhile. On success fdopen takes over fd, so it is closed by hand only when fdopen fails.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    out = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (fd >= 0 && !out) ::close(fd);
  }
#endif
  if (!out) {
    r.error = "the installer file could not be created";
    finish();
    return;
  }

  HttpsGet get;
  get.url = settings_.url;
  get.connect_timeout_ms = settings_.connect_timeout_ms;
  get.stall_timeout_s = settings_.stall_timeout_s;
  get.ca_file = settings_.ca_file;
  get.max_bytes = settings_.max_bytes;
  get.fail_on_http_error = true;
  get.abort = settings_.abort;
  get.cancel = &cancel_;
  get.on_data = [&](const char* data, std::size_t size, std::string& err) {
    // A short write, as on a full disk, is reported through err.
    if (std::fwrite(data, 1, size, out) != size) {
      err = "the installer file could not be written";
      return false;
    }
    return true;
  };
  get.on_progress = [this](std::uint64_t done, std::uint64_t total) {
    std::lock_guard lock(mutex_);
    progress_.emplace_back(done, total);
  };
  const HttpsResult res = https_get(get);
  if (!res.ok) {
    // Stays false when the transfer was stopped through settings_.abort alone.
    r.cancelled = cancel_.load();
    r.error = res.error;
    module_log<"update">()->info("Download failed: {}", escape_for_log(res.error));
    finish();
    return;
  }
  // fwrite buffers, so a full disk may show only here; the verifier opens the file by its path and
  // needs every byte written out.
  if (std::fflush(out) != 0) {
    r.error = "the installer file could not be written";
    finish();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Without a known total the received size stands in: 5000 of 5000 makes poll() report 100
    // instead of 0.
    progress_.emplace_back(res.received, res.total == 0 ? res.received : res.total);
  }
#ifdef _WIN32
  // Windows starts no program from a file that is open for writing (CreateProcessW fails with a
  // sharing violation), so the written file is opened again for reading only, still denying
  // writers, before it is verified; the folder is the user's own meanwhile.
  std::fclose(out);
  out = _wfsopen(file.wstring().c_str(), L"rb", _SH_DENYWR);
  if (!out) {
    r.error = "the installer file could not be opened again";
    finish();
    return;
  }
#endif
  // out stays open during the check and becomes held_, so on Windows writers remain shut out from
  // verification until launch.
  if (const std::string fault = settings_.verifier->verify(file, settings_.publisher); !fault.empty()) {
    r.error = fault;
    module_log<"update">()->info("Update: installer refused: {}", fault);
    finish();
    return;
  }
  // Set nowhere else, and before finish(), which reads it to choose between keeping the file and
  // deleting it.
  r.ok = true;
  module_log<"update">()->info("Update: installer downloaded and verified: {}", download_path_text(file));
  finish();
}

}  // namespace tvx
