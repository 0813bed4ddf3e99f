#pragma once
// Logging: one named logger per module, all writing to one sink set (the program's log file once
// init_logging has run). Lines read "{date time,ms} - {logger} - {LEVEL} - {message}".
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace tvx {

// The logger of a module ("fileloader", "global_settings", ...), created on first use.
std::shared_ptr<spdlog::logger> get_logger(const std::string& name);

// A logger's name as a template argument: module_log<"gui">().
template <std::size_t N>
struct LoggerName {
  char text[N];
  constexpr LoggerName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// The module's logger, looked up once per name and then kept for the rest of the process, so a
// file's log lines need no cached handle of their own.
template <LoggerName name>
const std::shared_ptr<spdlog::logger>& module_log() {
  static const std::shared_ptr<spdlog::logger> logger = get_logger(name.text);
  return logger;
}

// How large the log may grow: the file takes lines until the next would pass max_bytes, then it
// is renamed with ".1" before its extension (demo.1.log; an older .1 becomes .2 and so on, the
// oldest past `backups` is removed) and a new file begins. By default 5 MiB and three older
// files: the log never takes more than 20 MiB. Programs started from one folder share the file:
// each writes into the file named demo.log, also after another has rotated it (log_file_sink.h).
struct LogFileBounds {
  std::size_t max_bytes = std::size_t{5} << 20;
  std::size_t backups = 3;
};

// Opens (appends to) the log file at level INFO for every logger, kept within `bounds`; a
// second call replaces the first file. Returns false when the file cannot be opened; logging
// then goes nowhere but stays safe to call.
bool init_logging(const std::filesystem::path& file, LogFileBounds bounds = {});

// Closes the log file that init_logging opened (the other sinks stay).
void close_log_file();

// For tests: an extra sink that receives every line, with the program's pattern.
void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_log_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// The pattern every sink uses.
void apply_log_pattern(spdlog::sinks::sink& sink);

}  // namespace tvx
