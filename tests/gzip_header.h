#pragma once
// A gzip stream's header made to declare a payload length, for the tests of what a reader does
// with a stream that unpacks to more or less than its header says.
#include <cstdint>
#include <string>

namespace tvx::test_gzip {

// `gz` must come without an extra field (as gzip_compress writes it without a declared size).
inline std::string declaring(const std::string& gz, std::uint64_t size) {
  std::string h = gz.substr(0, 10);
  h[3] = static_cast<char>(h[3] | 0x04);  // FEXTRA
  h += std::string("\x0C\x00Tv\x08\x00", 6);
  for (int i = 0; i < 8; ++i) h += static_cast<char>((size >> (8 * i)) & 0xFF);
  return h + gz.substr(10);
}

}  // namespace tvx::test_gzip
