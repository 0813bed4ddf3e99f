#pragma once
// Files the user names are opened through here: only a regular file is read. A pipe named
// "data.csv" would block its reader for ever and a device such as /dev/zero behind "notes.rtf"
// never ends, so both are refused at open with their reason, and a reader that takes the whole
// file says how much it takes at most.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/read_error.h"

namespace tvx {

// "Cannot read '<file>': <reason>"; the reason alone for readers that phrase their own messages.
class FileReadError : public ReadError {
 public:
  FileReadError(const std::string& file, std::string reason)
      : ReadError("Cannot read '" + file + "': " + reason), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// An open regular file, read from its start. The open does not wait for a writer (a FIFO is
// opened without blocking and then refused), and what is opened is what is checked, so a
// file swapped between a check and the open cannot slip through.
class RegularFile {
 public:
  // Throws FileReadError when the file cannot be opened or is not
  // a regular file (a folder, a pipe, a device, a socket).
  explicit RegularFile(const std::filesystem::path& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Fills up to n bytes; 0 at the end. Throws FileReadError on a read failure.
  std::size_t read(char* buf, std::size_t n);
  // Moves back to the first byte.
  void rewind();
  // The size when it was opened.
  std::uint64_t size() const { return size_; }
  int descriptor() const { return fd_; }

 private:
  std::string name_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The whole of a regular file; throws FileReadError naming the file when it cannot be read, is not a
// regular file, or holds more than max_bytes (checked as it is read, so a file that grows while
// it is read is refused too).
std::string read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace tvx
