#pragma once
// gzip streams (RFC 1952) in memory, and files replaced in one step.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tvx {

std::string gzip_compress(std::string_view data, int level = 6);
// Throws std::runtime_error for data that is not one whole gzip stream, and when the output would
// grow beyond `max_output` bytes (a guard against decompression bombs).
std::string gzip_decompress(std::string_view data, std::size_t max_output);

// Writes `bytes` to a temporary file beside `target`, flushes it to disk and renames it over the
// target, so a failed write leaves an existing file untouched. Throws std::runtime_error.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file; throws std::runtime_error naming the file.
std::string read_whole_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace tvx
