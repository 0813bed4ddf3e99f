#pragma once
// Logging: one named logger per module, all writing to one sink set (the program's log file once
// init_logging has run). Lines read "{date time,ms} - {logger} - {LEVEL} - {message}".
#include <filesystem>
#include <memory>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>
#include <string>

namespace tvx {

// The logger of a module ("fileloader", "global_settings", ...), created on first use.
std::shared_ptr<spdlog::logger> get_logger(const std::string& name);

// Opens (appends to) the log file at level INFO for every logger. Returns false when the file
// cannot be opened; logging then goes nowhere but stays safe to call.
bool init_logging(const std::filesystem::path& file);

// For tests: an extra sink that receives every line, with the program's pattern.
void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_log_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// The pattern every sink uses.
void apply_log_pattern(spdlog::sinks::sink& sink);

}  // namespace tvx
