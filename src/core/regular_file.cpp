/*
 * Opens a path, checks the opened descriptor and reads from it, turning failures into
 * FileReadError. The constructor does all the checking, so a RegularFile that exists holds an open
 * regular file, which its destructor closes. read_regular_file builds on it and applies a byte cap
 * twice: to the size at open and to the bytes that really arrive.
 */
#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace tvx {

namespace {

[[noreturn]] void refuse_file(const std::string& name, const std::string& reason) { throw FileReadError(name, reason); }

std::string not_regular_reason(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a pipe, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

// Whole MiB, rounded down: 5242880 gives "5 MiB", 1000 gives "1000 bytes".
std::string cap_text(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20)) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

RegularFile::RegularFile(const std::filesystem::path& path) : name_(path.string()) {
  // O_NONBLOCK: opening a FIFO for reading otherwise waits for a writer; regular files ignore it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) refuse_file(name_, std::string("the file cannot be opened (") + std::strerror(errno) + ")");
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    // Saved first, since close may overwrite errno before the message is built.
    const int err = errno;
    ::close(fd_);
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand
    // before refusing.
    fd_ = -1;
    refuse_file(name_, std::string("the file cannot be read (") + std::strerror(err) + ")");
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    refuse_file(name_, not_regular_reason(st.st_mode));
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  const int flags = ::fcntl(fd_, F_GETFL);
  // Non-blocking mode was needed for the open alone; reads go back to ordinary blocking.
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

// May return fewer than n bytes before the end, so callers loop until 0. A read interrupted by a
// signal is retried.
std::size_t RegularFile::read(char* buf, std::size_t n) {
  while (true) {
    const ssize_t got = ::read(fd_, buf, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) refuse_file(name_, std::string("read error (") + std::strerror(errno) + ")");
  }
}

void RegularFile::rewind() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) refuse_file(name_, std::string("read error (") + std::strerror(errno) + ")");
}

std::string read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  RegularFile file(path);
  // Refuses by the size at open, before any buffer is allocated.
  if (file.size() > max_bytes)
    refuse_file(path.string(), "the file is larger than " + cap_text(max_bytes) + ", more than this program reads");
  std::string data(static_cast<std::size_t>(file.size()), '\0');
  std::size_t got = 0;
  while (true) {
    if (got == data.size()) {
      // The buffer may grow one byte past the cap, which is how an excess shows. With a cap of 10
      // and a 10-byte file, it grows to 11 and the next read returns 0; if an eleventh byte
      // arrives, the loop ends and the check below refuses the file.
      if (data.size() >= max_bytes + std::size_t{1}) break;
      // The file may have grown since it was opened: go on, one block at a time, up to the cap.
      data.resize(std::min(max_bytes + std::size_t{1}, data.size() + (std::size_t{1} << 16)));  // max_bytes < SIZE_MAX
    }
    const std::size_t k = file.read(data.data() + got, data.size() - got);
    if (k == 0) break;
    got += k;
  }
  if (got > max_bytes)
    refuse_file(path.string(), "the file is larger than " + cap_text(max_bytes) + ", more than this program reads");
  // Drops the unused tail, left by the extra block or by a file that shrank.
  data.resize(got);
  return data;
}

}  // namespace tvx
