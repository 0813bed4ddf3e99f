/*
 * Hands out named loggers that all write through one distributing sink, so a sink attached there
 * reaches loggers made earlier as well as later. registry_mutex() guards the creation of loggers
 * and the file_sink() slot, while the distributing sink has its own lock. A sink gets the pattern
 * before it is attached, because attaching does not give it a formatter.
 */
#include "core/log.h"

#include <spdlog/details/registry.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>
#include <algorithm>
#include <mutex>

#include "core/log_file_sink.h"

namespace tvx {

namespace {

// Level names as Python's logging writes them.
class LevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const char* name = "INFO";
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug: name = "DEBUG"; break;
      case spdlog::level::info: name = "INFO"; break;
      case spdlog::level::warn: name = "WARNING"; break;
      case spdlog::level::err: name = "ERROR"; break;
      case spdlog::level::critical: name = "CRITICAL"; break;
      default: break;
    }
    dest.append(name, name + std::char_traits<char>::length(name));
  }
  // Copying a pattern formatter clones its custom flags, so each copy owns its own.
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto f = std::make_unique<spdlog::pattern_formatter>();
  // The flag must be added before set_pattern(), which compiles the pattern and looks up "*" then.
  f->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e - %n - %* - %v");
  return f;
}

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<spdlog::sinks::dist_sink_mt>& shared_sinks() {
  static auto sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  return sinks;
}

// The log file's sink, under registry_mutex.
std::shared_ptr<spdlog::sinks::sink>& file_sink() {
  static std::shared_ptr<spdlog::sinks::sink> sink;
  return sink;
}

}  // namespace

void apply_log_pattern(spdlog::sinks::sink& sink) { sink.set_formatter(make_formatter()); }

std::shared_ptr<spdlog::logger> get_logger(const std::string& name) {
  // Held across lookup and registration: two threads asking for a new name would otherwise both
  // register it, and spdlog throws on a duplicate.
  std::lock_guard lock(registry_mutex());
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, shared_sinks());
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::info);
  logger->set_formatter(make_formatter());
  spdlog::register_logger(logger);
  return logger;
}

bool init_logging(const std::filesystem::path& file, LogFileBounds bounds) {
  std::shared_ptr<spdlog::sinks::sink> sink;
  try {
    // The new file is opened before the old one is closed, so a failure leaves the previous file
    // in use.
    sink = make_log_file_sink(file, bounds.max_bytes, bounds.backups);
  } catch (const std::exception&) {
    return false;
  }
  apply_log_pattern(*sink);
  // Must run before the lock below, since it takes the same non-recursive mutex.
  close_log_file();
  std::lock_guard lock(registry_mutex());
  file_sink() = sink;
  shared_sinks()->add_sink(sink);
  return true;
}

void close_log_file() {
  std::lock_guard lock(registry_mutex());
  if (!file_sink()) return;
  shared_sinks()->remove_sink(file_sink());
  file_sink().reset();
}

void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  apply_log_pattern(*sink);
  shared_sinks()->add_sink(std::move(sink));
}

void remove_log_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { shared_sinks()->remove_sink(sink); }

}  // namespace tvx
