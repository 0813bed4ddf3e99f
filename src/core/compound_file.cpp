// The compound file container: header, FAT (with its DIFAT list), mini FAT, directory.
//
// Layout: a 512-byte header at the start of the first sector-sized block, then sectors of 512
// (version 3) or 4096 bytes (version 4), sector n at byte (n + 1) * sector size. The FAT holds
// one 32-bit entry per sector: the next sector of its chain, or a marker (end of chain, free,
// FAT or DIFAT sector). The sectors of the FAT itself are listed in the header (109 of them)
// and in a chain of DIFAT sectors. Streams smaller than the cutoff (4096 bytes) live in the mini
// stream, the root entry's own stream, in 64-byte mini sectors chained by the mini FAT.
#include "core/compound_file.h"

#include <fmt/format.h>
#include <algorithm>
#include <cstring>

#include "core/read_error.h"

namespace tvx::workbook_detail {

namespace {

constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kEntrySize = 128;
constexpr const char* kFile = "the file";
constexpr std::size_t kMiniSectorSize = 64;
constexpr unsigned kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5;

const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::uint32_t le16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}
std::uint32_t le32(std::string_view s, std::size_t at) { return le16(s, at) | le16(s, at + 2) << 16; }

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

bool same_ascii_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool CompoundFile::has_signature(std::string_view bytes) {
  return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

CompoundFile::CompoundFile(std::string_view bytes, std::string name, std::uint64_t max_stream_bytes)
    : f_(bytes), name_(std::move(name)), max_stream_bytes_(max_stream_bytes) {
  if (!has_signature(f_)) fail("it is not an .xls workbook");
  if (f_.size() < 512) fail("the file is damaged (it ends inside the container's header)");
  major_version_ = le16(f_, 26);
  const unsigned shift = le16(f_, 30), mini_shift = le16(f_, 32);
  if (shift != 9 && shift != 12)
    fail(fmt::format("the file is damaged (the header gives a sector size of 2^{} bytes)", shift));
  if (mini_shift != 6)
    fail(fmt::format("the file is damaged (the header gives a mini sector size of 2^{} bytes)", mini_shift));
  sector_size_ = std::size_t{1} << shift;
  if (f_.size() <= sector_size_) fail("the file is damaged (it holds no sector after the header)");
  // A last sector cut short still counts: a stream that ends before the cut can be read.
  sectors_in_file_ = ceil_div(f_.size() - sector_size_, sector_size_);
  mini_cutoff_ = u32(56);
  read_fat();
  read_directory();
}

void CompoundFile::fail(const std::string& reason) const {
  throw ReadError(fmt::format("Reading '{}': {}", name_, reason));
}

std::uint32_t CompoundFile::u32(std::size_t at) const { return le32(f_, at); }

std::string_view CompoundFile::sector(std::uint32_t s) const {
  const std::uint64_t at = (std::uint64_t{s} + 1) * sector_size_;
  if (s >= sectors_in_file_ || at >= f_.size())
    fail(fmt::format("the file is damaged (sector {} lies past the end of the file)", s));
  return f_.substr(static_cast<std::size_t>(at), sector_size_);
}

void CompoundFile::read_fat() {
  const std::uint32_t fat_count = u32(44);
  if (fat_count == 0) fail("the file is damaged (the header lists no FAT sector)");
  if (fat_count > sectors_in_file_)
    fail(fmt::format("the file is damaged (the header lists {} FAT sectors, more than the file's {} sectors)",
                     fat_count, sectors_in_file_));
  std::vector<std::uint32_t> fat_sectors;
  fat_sectors.reserve(fat_count);
  for (unsigned i = 0; i < 109 && fat_sectors.size() < fat_count; ++i) {
    const std::uint32_t fs = u32(76 + 4 * i);
    if (fs >= kMaxRegularSector)
      fail(fmt::format("the file is damaged (the list of FAT sectors ends after {} of {})", i, fat_count));
    fat_sectors.push_back(fs);
  }
  // The rest of the list is in the DIFAT chain: each of its sectors holds entries and, last, the
  // next DIFAT sector.
  std::vector<bool> seen(sectors_in_file_, false);
  const std::size_t per_difat = sector_size_ / 4 - 1;
  for (std::uint32_t d = u32(68); fat_sectors.size() < fat_count;) {
    if (d == kEndOfChain || d > kMaxRegularSector)
      fail(fmt::format("the file is damaged (the list of FAT sectors ends after {} of {})", fat_sectors.size(),
                       fat_count));
    if (d >= sectors_in_file_)
      fail(fmt::format("the file is damaged (DIFAT sector {} lies past the end of the file)", d));
    if (seen[d]) fail("the file is damaged (the chain of DIFAT sectors loops)");
    seen[d] = true;
    const std::string_view s = sector(d);
    if (s.size() < sector_size_) fail("the file is damaged (it ends inside a DIFAT sector)");
    for (std::size_t i = 0; i < per_difat && fat_sectors.size() < fat_count; ++i) fat_sectors.push_back(le32(s, 4 * i));
    d = le32(s, sector_size_ - 4);
  }
  fat_.reserve(fat_sectors.size() * (sector_size_ / 4));
  for (std::uint32_t fs : fat_sectors) {
    if (fs >= sectors_in_file_)
      fail(fmt::format("the file is damaged (FAT sector {} lies past the end of the file)", fs));
    const std::string_view s = sector(fs);
    if (s.size() < sector_size_) fail("the file is damaged (it ends inside a FAT sector)");
    for (std::size_t i = 0; i < sector_size_ / 4; ++i) fat_.push_back(le32(s, 4 * i));
  }
}

std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start, std::optional<std::uint64_t> count,
                                               const std::vector<std::uint32_t>& table, std::uint64_t sectors,
                                               const std::string& what, const char* space) const {
  std::vector<std::uint32_t> out;
  if (count) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, sectors)));
  std::vector<bool> seen(std::min<std::uint64_t>(sectors, table.size()), false);
  for (std::uint32_t s = start; !count || out.size() < *count; s = table[s]) {
    if (s == kEndOfChain) {
      if (!count) break;
      fail(fmt::format("the file is damaged (the chain of {} ends after {} of its {} sectors)", what, out.size(),
                       *count));
    }
    if (s >= kMaxRegularSector)
      fail(fmt::format("the file is damaged (the chain of {} runs into a free or reserved sector)", what));
    if (s >= sectors)
      fail(fmt::format("the file is damaged (sector {} of {} lies past the end of {})", s, what, space));
    if (s >= table.size())
      fail(fmt::format("the file is damaged (sector {} of {} has no entry in the allocation table)", s, what));
    if (seen[s]) fail(fmt::format("the file is damaged (the chain of sectors of {} loops)", what));
    seen[s] = true;
    out.push_back(s);
  }
  return out;
}

void CompoundFile::read_directory() {
  const std::vector<std::uint32_t> sectors =
      chain(u32(48), std::nullopt, fat_, sectors_in_file_, "the directory", kFile);
  const std::size_t per_sector = sector_size_ / kEntrySize;
  dir_.reserve(sectors.size() * per_sector);
  for (std::uint32_t s : sectors) {
    const std::string_view data = sector(s);
    if (data.size() < sector_size_) fail("the file is damaged (it ends inside the directory)");
    for (std::size_t k = 0; k < per_sector; ++k) {
      const std::string_view e = data.substr(k * kEntrySize, kEntrySize);
      Entry entry;
      // The name: UTF-16 code units, its length in bytes counting the terminating zero.
      const std::size_t units = std::min<std::size_t>(le16(e, 64) / 2, 32);
      for (std::size_t i = 0; i + 1 < units; ++i) {
        const std::uint32_t c = le16(e, 2 * i);
        entry.name.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
      }
      entry.type = static_cast<unsigned char>(e[66]);
      entry.left = le32(e, 68);
      entry.right = le32(e, 72);
      entry.child = le32(e, 76);
      entry.start = le32(e, 116);
      // Version 3 files may hold anything in the size's upper half.
      entry.size = le32(e, 120);
      if (major_version_ >= 4) entry.size |= std::uint64_t{le32(e, 124)} << 32;
      dir_.push_back(std::move(entry));
    }
  }
  if (dir_.empty() || dir_[0].type != kTypeRoot) fail("the file is damaged (the directory has no root entry)");
}

std::optional<std::string> CompoundFile::stream(std::string_view stream_name) const {
  // The root's entries form a tree through their left and right links, starting at its child.
  std::vector<bool> seen(dir_.size(), false);
  std::vector<std::uint32_t> todo{dir_[0].child};
  while (!todo.empty()) {
    const std::uint32_t i = todo.back();
    todo.pop_back();
    if (i == kNoStream) continue;
    if (i >= dir_.size())
      fail(fmt::format("the file is damaged (the directory refers to entry {} of {})", i, dir_.size()));
    if (seen[i]) fail("the file is damaged (the directory's tree of entries loops)");
    seen[i] = true;
    const Entry& e = dir_[i];
    if (e.type == kTypeStream && same_ascii_name(e.name, stream_name)) return read_stream(e);
    if (e.type == kTypeStream || e.type == kTypeStorage) {
      todo.push_back(e.left);
      todo.push_back(e.right);
    }
  }
  return std::nullopt;
}

std::string CompoundFile::read_stream(const Entry& e) const {
  const std::string what = fmt::format("the stream '{}'", e.name);
  if (e.size > max_stream_bytes_)
    fail(fmt::format("{} holds {} bytes, more than the {} bytes this program reads", what, e.size, max_stream_bytes_));
  std::string out;
  if (e.size >= mini_cutoff_) {
    // A size beyond the file shows as a chain that ends, or leaves the file, before it.
    const std::vector<std::uint32_t> sectors =
        chain(e.start, ceil_div(e.size, sector_size_), fat_, sectors_in_file_, what, kFile);
    out.reserve(static_cast<std::size_t>(e.size));
    for (std::uint32_t s : sectors) {
      const std::size_t want = std::min<std::uint64_t>(sector_size_, e.size - out.size());
      const std::string_view data = sector(s);
      if (data.size() < want) fail(fmt::format("the file is damaged (it ends inside {})", what));
      out.append(data.substr(0, want));
    }
    return out;
  }
  if (e.size == 0) return out;
  // A small stream: its mini sectors are 64-byte pieces of the root entry's stream.
  const Entry& root = dir_[0];
  const std::vector<std::uint32_t> mini_stream =
      chain(root.start, ceil_div(root.size, sector_size_), fat_, sectors_in_file_, "the mini stream", kFile);
  std::vector<std::uint32_t> mini_fat;
  for (std::uint32_t s : chain(u32(60), std::nullopt, fat_, sectors_in_file_, "the mini FAT", kFile)) {
    const std::string_view data = sector(s);
    if (data.size() < sector_size_) fail("the file is damaged (it ends inside the mini FAT)");
    for (std::size_t i = 0; i < sector_size_ / 4; ++i) mini_fat.push_back(le32(data, 4 * i));
  }
  const std::uint64_t mini_sectors = root.size / kMiniSectorSize;
  if (e.size > mini_sectors * kMiniSectorSize)
    fail(fmt::format("the file is damaged ({} claims {} bytes, more than the mini stream holds)", what, e.size));
  const std::vector<std::uint32_t> minis =
      chain(e.start, ceil_div(e.size, kMiniSectorSize), mini_fat, mini_sectors, what, "the mini stream");
  out.reserve(static_cast<std::size_t>(e.size));
  for (std::uint32_t m : minis) {
    const std::uint64_t at = std::uint64_t{m} * kMiniSectorSize;
    const std::string_view data = sector(mini_stream[static_cast<std::size_t>(at / sector_size_)]);
    const std::size_t want = std::min<std::uint64_t>(kMiniSectorSize, e.size - out.size());
    const std::size_t off = static_cast<std::size_t>(at % sector_size_);
    if (data.size() < off + want) fail(fmt::format("the file is damaged (it ends inside {})", what));
    out.append(data.substr(off, want));
  }
  return out;
}

}  // namespace tvx::workbook_detail
