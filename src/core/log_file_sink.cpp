#include "core/log_file_sink.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tvx {

std::filesystem::path rotated_log_name(const std::filesystem::path& file, std::size_t n) {
  if (n == 0) return file;
  std::filesystem::path out = file.parent_path() / file.stem();
  out += "." + std::to_string(n);
  out += file.extension();
  return out;
}

#ifdef _WIN32

std::shared_ptr<spdlog::sinks::sink> make_log_file_sink(const std::filesystem::path& file, std::size_t max_bytes,
                                                        std::size_t backups) {
  return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.string(), max_bytes, backups, false);
}

#else

namespace {

// Writers share the file through its lock (flock, held by the open file, so two programs, or two
// sinks of one program, are two holders): a line is written under a shared lock, after checking
// that the file still carries the name; a rotation takes the lock alone, so no line is being
// written into the file while it is renamed.
class SharedLogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  SharedLogFileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t backups)
      : file_(std::move(file)), max_bytes_(std::max<std::size_t>(max_bytes, 1)), backups_(backups) {
    if (!reopen()) throw spdlog::spdlog_ex("cannot open the log file '" + file_.string() + "'", errno ? errno : EIO);
  }
  ~SharedLogFileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    write_line(line.data(), line.size());
  }
  void flush_() override {}  // every line is written at once, without a buffer of ours

 private:
  static void lock(int fd, int how) {
    while (::flock(fd, how) != 0 && errno == EINTR) {
    }
  }

  bool reopen() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return fd_ >= 0;
  }

  // Whether the open file is the one that carries the name now.
  bool still_named() const {
    struct stat named {
    }, held{};
    return ::stat(file_.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
  }

  std::size_t held_size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  }

  void write_all(const char* data, std::size_t n) const {
    while (n > 0) {
      const ssize_t k = ::write(fd_, data, n);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return;  // a full disk: the line is dropped, the program goes on
      data += k;
      n -= static_cast<std::size_t>(k);
    }
  }

  void write_line(const char* data, std::size_t n) {
    // A few rounds: another writer may rename the file between our looks at it.
    for (int round = 0; round < 8; ++round) {
      if (fd_ < 0 && !reopen()) return;
      lock(fd_, LOCK_SH);
      if (!still_named()) {
        lock(fd_, LOCK_UN);
        reopen();
        continue;
      }
      const std::size_t size = held_size();
      if (size > 0 && size + n > max_bytes_) {
        lock(fd_, LOCK_UN);
        rotate(n);
        continue;
      }
      write_all(data, n);
      lock(fd_, LOCK_UN);
      return;
    }
    if (fd_ >= 0) write_all(data, n);
  }

  // Renames the full file away, unless another writer has done so meanwhile.
  void rotate(std::size_t next_line) {
    lock(fd_, LOCK_EX);
    if (still_named() && held_size() + next_line > max_bytes_) {
      std::error_code ec;
      if (backups_ == 0) {
        [[maybe_unused]] const int rc = ::ftruncate(fd_, 0);
      } else {
        std::filesystem::remove(rotated_log_name(file_, backups_), ec);
        for (std::size_t i = backups_; i > 0; --i) {
          const std::filesystem::path from = rotated_log_name(file_, i - 1);
          if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, rotated_log_name(file_, i), ec);
        }
      }
    }
    lock(fd_, LOCK_UN);
  }

  std::filesystem::path file_;
  std::size_t max_bytes_;
  std::size_t backups_;
  int fd_ = -1;
};

}  // namespace

std::shared_ptr<spdlog::sinks::sink> make_log_file_sink(const std::filesystem::path& file, std::size_t max_bytes,
                                                        std::size_t backups) {
  return std::make_shared<SharedLogFileSink>(file, max_bytes, backups);
}

#endif

}  // namespace tvx
