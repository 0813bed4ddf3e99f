// A stream past 4 GiB through the writer and the reader at once, without holding it: the length
// field of gzip holds only the length modulo 2^32, and zlib counts its input in 32-bit units.
#include <gtest/gtest.h>

#include <zlib.h>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/gzip_file.h"

namespace tvx {
namespace {

TEST(GzipLarge, AStreamPastFourGiBComesBackWhole) {
  constexpr std::uint64_t kTotal = (std::uint64_t{4} << 30) + (std::uint64_t{1} << 20) + 123;
  // Each piece differs from the one before (its number at the start), the rest is text.
  std::string piece;
  while (piece.size() < (std::size_t{1} << 20)) piece += "12.5,level 3,2024-01-07,";
  piece.resize(std::size_t{1} << 20);

  uLong in_crc = crc32(0, nullptr, 0), out_crc = in_crc;
  std::uint64_t unpacked = 0, packed = 0;
  unsigned char last[8]{};
  GzipReader reader(
      [&](std::string_view s) {
        out_crc = crc32(out_crc, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
        unpacked += s.size();
      },
      kTotal);
  GzipWriter writer(
      [&](std::string_view s) {
        packed += s.size();
        for (char c : s.substr(s.size() - std::min<std::size_t>(s.size(), 8))) {
          std::memmove(last, last + 1, 7);
          last[7] = static_cast<unsigned char>(c);
        }
        reader.feed(s);
      },
      {.level = 1, .threads = 4, .declared_size = kTotal});
  for (std::uint64_t done = 0, n = 0; done < kTotal; ++n) {
    std::memcpy(piece.data(), &n, sizeof n);
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), kTotal - done));
    in_crc = crc32(in_crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(len));
    writer.write(std::string_view(piece).substr(0, len));
    done += len;
  }
  writer.finish();
  reader.finish();
  EXPECT_EQ(unpacked, kTotal);
  EXPECT_EQ(out_crc, in_crc);
  EXPECT_EQ(reader.declared_size(), kTotal);
  EXPECT_LT(packed, kTotal / 4);
  // The trailer: the checksum, then the length modulo 2^32.
  std::uint32_t size_field = 0, crc_field = 0;
  for (int i = 3; i >= 0; --i) size_field = (size_field << 8) | last[4 + i];
  for (int i = 3; i >= 0; --i) crc_field = (crc_field << 8) | last[i];
  EXPECT_EQ(size_field, static_cast<std::uint32_t>(kTotal & 0xFFFFFFFFu));
  EXPECT_EQ(crc_field, static_cast<std::uint32_t>(in_crc));
}

}  // namespace
}  // namespace tvx
