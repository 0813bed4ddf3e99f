#pragma once
// The compound file container of .xls workbooks (and of other old office documents): a file
// cut into sectors, a sector allocation table (FAT) that chains them into streams, a mini
// stream with its own table for small streams, and a directory naming the streams.
//
// Nothing read from the file is trusted: every sector number is checked against the file and
// the table, every chain for loops and for its length, and a stream's size against the file and
// a limit, before any memory is set aside for it. A damaged container throws ReadError with a
// message "Reading '<name>': <reason>".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::workbook_detail {

class CompoundFile {
 public:
  // Reads the header, the FAT and the directory of `bytes` (which must outlive the object).
  // `name` stands for the file in messages; no stream may be larger than `max_stream_bytes`.
  CompoundFile(std::string_view bytes, std::string name, std::uint64_t max_stream_bytes);

  // True when `bytes` starts with the container's signature.
  static bool has_signature(std::string_view bytes);

  // The content of the stream called `stream_name` (ASCII, compared without regard to case) among
  // the entries of the root storage, or none when there is no such stream.
  std::optional<std::string> stream(std::string_view stream_name) const;

 private:
  struct Entry {
    std::string name;  // ASCII letters as read; other characters as '?'
    unsigned type = 0;
    std::uint32_t left = 0, right = 0, child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  [[noreturn]] void fail(const std::string& reason) const;
  std::uint32_t u32(std::size_t at) const;
  void read_fat();
  void read_directory();
  // The sectors of a chain from `start`, `count` of them (or up to its end when count is none),
  // each checked; `what` names the chain in messages, `space` where its sectors lie.
  std::vector<std::uint32_t> chain(std::uint32_t start, std::optional<std::uint64_t> count,
                                   const std::vector<std::uint32_t>& table, std::uint64_t sectors,
                                   const std::string& what, const char* space) const;
  // The bytes of one regular sector.
  std::string_view sector(std::uint32_t s) const;
  std::string read_stream(const Entry& e) const;

  std::string_view f_;
  std::string name_;
  std::uint64_t max_stream_bytes_;
  unsigned major_version_ = 3;
  std::size_t sector_size_ = 512;
  std::uint64_t sectors_in_file_ = 0;
  std::uint32_t mini_cutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::vector<Entry> dir_;
};

}  // namespace tvx::workbook_detail
