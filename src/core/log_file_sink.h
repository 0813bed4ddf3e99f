#pragma once
// The log file's sink: lines appended to one named file, kept within a size by rotation, safe to
// share between programs started from one folder. Each line goes to the file that carries the
// name at that moment (a program whose file was rotated by another writes into the new one), the
// file's size is read from the file (so every writer counts every writer's lines), and a rotation
// waits for lines being written and is done once, by one writer.
#include <spdlog/sinks/sink.h>

#include <cstddef>
#include <filesystem>
#include <memory>

namespace tvx {

// The file takes lines until the next would pass max_bytes; then it is renamed with ".1" before
// its extension (demo.1.log; an older .1 becomes .2 and so on, the oldest past `backups` is
// removed) and a new file begins. Throws spdlog::spdlog_ex when the file cannot be opened.
std::shared_ptr<spdlog::sinks::sink> make_log_file_sink(const std::filesystem::path& file, std::size_t max_bytes,
                                                        std::size_t backups);

// The name of the n-th older file (0: the file itself): demo.log, demo.1.log, demo.2.log, ...
std::filesystem::path rotated_log_name(const std::filesystem::path& file, std::size_t n);

}  // namespace tvx
