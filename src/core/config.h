#pragma once
// The start-up configuration: built-in defaults, overlaid key by key by the optional config.json
// of the program folder (which the program never writes).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// config.json could not be read or does not hold what it must.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Config {
 public:
  struct Entry {
    std::string key;
    std::string value;
    bool operator==(const Entry&) const = default;
  };

  // The built-in defaults, in order: DOMAIN, VERSION, IMAGE_PATH, ICON_PATH, ICON_PNG_PATH,
  // SERVER_CHECK_VERSION_p, DOCS_PORT, DOCS_DIR, UPDATE_PUBLISHER.
  static const std::vector<Entry>& defaults();

  // A copy of the defaults.
  Config();

  // Overlays the text of a config.json: a JSON object whose keys replace the keys of the same
  // name (the whole value; nothing is merged); keys the defaults lack are appended and kept but
  // mean nothing. Every value of a known key must be a text; a number is taken as the text it
  // is written as (so "DOCS_PORT": 8083 works), anything else (true, null, an array, an object)
  // is refused. Throws ConfigError for malformed JSON, a value that is not an object, or a
  // refused value; the configuration is then unchanged (the file is applied whole or not at all).
  void overlay(std::string_view json_text);

  // The value of a key; throws std::out_of_range naming the key when there is none.
  const std::string& get(std::string_view key) const;
  const std::string* find(std::string_view key) const;
  const std::vector<Entry>& entries() const { return entries_; }

  // The value of a path key joined to the folder; an absolute value replaces the folder.
  std::string path(std::string_view key, const std::filesystem::path& folder) const;

 private:
  void set(std::string key, std::string value);
  std::vector<Entry> entries_;
};

// The path-joining rule for configured paths: folder / value, where an absolute value wins.
std::string join_path(const std::filesystem::path& folder, std::string_view value);

// Reads config.json at the path into a copy of the defaults, logging as the "torvenix" module:
// "Config file: {path}" always, then "Config loaded: {path}" when the file exists and was
// applied, or "Warning: Failed to load config.json: {e}" (at INFO) when it could not be read or
// applied, in which case the defaults stand. A missing file logs nothing further.
Config load_startup_config(const std::filesystem::path& config_path);

}  // namespace tvx
