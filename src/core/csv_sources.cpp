// Where CSV bytes come from: a file read in blocks or at any offset, or a buffer in memory.
#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <unistd.h>
#endif

#include "core/csv_reader.h"
#include "core/regular_file.h"

namespace tvx {

namespace {

// Reads the file in two independent ways: read and rewind move the file's own position, while
// read_at uses pread, which leaves it alone, so several workers can read different offsets at
// once.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& path)
      : file_(path), name_(path.filename().string()), size_(static_cast<std::size_t>(file_.size())) {}
  std::size_t read(char* buf, std::size_t n) override {
    // fread's contract: fill the buffer unless the file ends.
    std::size_t got = 0;
    while (got < n) {
      const std::size_t k = file_.read(buf + got, n - got);
      if (k == 0) break;
      got += k;
    }
    return got;
  }
  void rewind() override { file_.rewind(); }
  std::size_t size_hint() const override { return size_; }
  bool positional() const override { return true; }
  std::size_t read_at(std::size_t offset, char* buf, std::size_t n) override {
    std::size_t got = 0;
    // A short pread does not mean the end of the file, so the loop goes on: TextWindows takes a
    // short count as the end of the input.
    while (got < n) {
      const ssize_t k = ::pread(file_.descriptor(), buf + got, n - got, static_cast<off_t>(offset + got));
      // A signal interrupted the call before it read a byte; the same offset is tried again.
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) throw ReadError("Cannot read '" + name_ + "': read error");
      if (k == 0) break;
      got += static_cast<std::size_t>(k);
    }
    return got;
  }

 private:
  // Must stay declared before size_, whose initialiser asks it for the size.
  RegularFile file_;
  std::string name_;
  std::size_t size_ = 0;
};

// Holds a view, not a copy: the bytes must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* buf, std::size_t n) override {
    // pos_ never passes the size, so the subtraction cannot wrap; at the end k is 0.
    const std::size_t k = std::min(n, bytes_.size() - pos_);
    if (k) std::memcpy(buf, bytes_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  void rewind() override { pos_ = 0; }
  std::size_t size_hint() const override { return bytes_.size(); }
  bool positional() const override { return true; }
  std::size_t read_at(std::size_t offset, char* buf, std::size_t n) override {
    // Workers may ask for pieces past the end. Without this test, offset 12 in a 10-byte buffer
    // would wrap the subtraction below to a huge count.
    if (offset >= bytes_.size()) return 0;
    const std::size_t k = std::min(n, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, k);
    return k;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> file_source(const std::filesystem::path& path) {
  return std::make_unique<FileSource>(path);
}

std::unique_ptr<ByteSource> memory_source(std::string_view bytes) { return std::make_unique<MemorySource>(bytes); }

}  // namespace tvx
