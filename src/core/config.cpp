#include "core/config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "core/json_limited.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/regular_file.h"
#include "core/version.h"

namespace tvx {

namespace {

bool is_default_key(std::string_view key) {
  for (const auto& e : Config::defaults()) {
    if (e.key == key) return true;
  }
  return false;
}

// The text a config value stands for. Known keys take texts, and numbers as written; unknown keys
// are only kept, so any value is stored as its JSON text.
std::string value_text(const std::string& key, const nlohmann::ordered_json& v, bool known) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return v.dump();
  if (v.is_number_float()) return python_repr(v.get<double>());
  if (!known) return v.dump();
  throw ConfigError("'" + key + "' must be a text, not " + std::string(v.type_name()));
}

// config.json holds a dozen short values; anything near this is not one.
constexpr std::size_t kMaxConfigBytes = std::size_t{4} << 20;

}  // namespace

const std::vector<Config::Entry>& Config::defaults() {
  static const std::vector<Entry> table = {
      // The update server's https address. Empty: no update check is made until a publisher
      // configures one in config.json.
      {"DOMAIN", ""},
      {"VERSION", kVersion},
      {"IMAGE_PATH", "src/img/pelloran2_500x500.png"},
      {"ICON_PATH", "src/img/icon.ico"},
      {"ICON_PNG_PATH", "src/img/icon.png"},
      {"SERVER_CHECK_VERSION_p", "/check_version"},
      {"DOCS_PORT", "8082"},
      {"DOCS_DIR", "docs"},
      // The name an installer's code signature must carry (the signer's display name). Empty: no
      // downloaded installer is ever started.
      {"UPDATE_PUBLISHER", ""},
  };
  return table;
}

Config::Config() : entries_(defaults()) {}

void Config::set(std::string key, std::string value) {
  for (auto& e : entries_) {
    if (e.key == key) {
      e.value = std::move(value);
      return;
    }
  }
  entries_.push_back({std::move(key), std::move(value)});
}

void Config::overlay(std::string_view json_text) {
  nlohmann::ordered_json doc;
  try {
    doc = parse_json_limited<nlohmann::ordered_json>(json_text);
  } catch (const nlohmann::json::exception& e) {
    throw ConfigError(e.what());
  }
  if (!doc.is_object()) throw ConfigError("config.json must hold a JSON object, not " + std::string(doc.type_name()));
  // Convert everything first, so that a refused value leaves the configuration as it was.
  std::vector<Entry> changes;
  for (const auto& [key, value] : doc.items()) changes.push_back({key, value_text(key, value, is_default_key(key))});
  for (auto& c : changes) set(std::move(c.key), std::move(c.value));
}

const std::string* Config::find(std::string_view key) const {
  for (const auto& e : entries_) {
    if (e.key == key) return &e.value;
  }
  return nullptr;
}

const std::string& Config::get(std::string_view key) const {
  if (const auto* v = find(key)) return *v;
  throw std::out_of_range("no configuration key '" + std::string(key) + "'");
}

std::string Config::path(std::string_view key, const std::filesystem::path& folder) const {
  return join_path(folder, get(key));
}

std::string join_path(const std::filesystem::path& folder, std::string_view value) {
  return (folder / std::filesystem::path(std::string(value))).string();
}

Config load_startup_config(const std::filesystem::path& config_path) {
  auto log = get_logger("torvenix");
  Config config;
  log->info("Config file: {}", config_path.string());
  std::error_code ec;
  if (!std::filesystem::exists(config_path, ec)) return config;
  try {
    Config loaded;
    loaded.overlay(read_regular_file(config_path, kMaxConfigBytes));
    config = std::move(loaded);
    log->info("Config loaded: {}", config_path.string());
  } catch (const std::exception& e) {
    log->info("Warning: Failed to load config.json: {}", e.what());
  }
  return config;
}

}  // namespace tvx
