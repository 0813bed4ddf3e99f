#pragma once
// A named pipe with a writer waiting behind it, for the tests of readers that must refuse a pipe
// by its kind: the writer is a child process that blocks in open() until some reader opens the
// pipe, then writes `text` and ends. A reader that refuses the pipe returns its refusal; one that
// reads it gets `text` and an end, and returns what it read, so the test fails on that instead of
// waiting for ever (or for a clock).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tvx_test {

class WaitingPipe {
 public:
  WaitingPipe(const std::filesystem::path& path, const std::string& text) : path_(path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed for " + path.string());
    writer_ = ::fork();
    if (writer_ < 0) throw std::runtime_error("fork failed");
    if (writer_ == 0) {
      // Only what is safe after fork() in a process with threads.
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd >= 0) {
        for (std::size_t at = 0; at < text.size();) {
          const ssize_t k = ::write(fd, text.data() + at, text.size() - at);
          if (k <= 0) break;
          at += static_cast<std::size_t>(k);
        }
        ::close(fd);
      }
      ::_exit(0);
    }
  }
  ~WaitingPipe() {
    if (writer_ > 0) {
      ::kill(writer_, SIGKILL);
      ::waitpid(writer_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  WaitingPipe(const WaitingPipe&) = delete;
  WaitingPipe& operator=(const WaitingPipe&) = delete;

 private:
  std::filesystem::path path_;
  pid_t writer_ = -1;
};

}  // namespace tvx_test
