#include "core/global_settings.h"

#include "core/gzip_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>

#include "core/app_dir.h"
#include "core/json_limited.h"
#include "core/language.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/regular_file.h"

namespace tvx {

namespace {

using Json = nlohmann::ordered_json;

std::mutex g_settings_mutex;
SettingsValues& values() {
  static SettingsValues v;
  return v;
}

// Publishes a new set. The settings are the source of the interface language, so the language
// value every thread reads is set from LANGUAGE on each change.
void publish(SettingsValues next) {
  std::string language = next.LANGUAGE;
  {
    std::lock_guard lock(g_settings_mutex);
    values() = std::move(next);
  }
  set_language(std::move(language));
}

std::shared_ptr<spdlog::logger> log() { return get_logger("global_settings"); }

// --- conversions of settings values --------------------------------------------------------

std::string to_text(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return v.dump();
    case Json::value_t::number_float: return python_repr(v.get<double>());
    case Json::value_t::boolean: return v.get<bool>() ? "True" : "False";
    case Json::value_t::null: return "None";
    default: return v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

[[noreturn]] void conversion_error(const char* key, const Json& v) {
  throw SettingsConversionError(std::string(key) + ": cannot convert " +
                                v.dump(-1, ' ', false, Json::error_handler_t::replace) + " to a whole number");
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int to_int(const char* key, const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer: {
      const auto n = v.get<std::int64_t>();
      if (n < INT_MIN || n > INT_MAX) conversion_error(key, v);
      return static_cast<int>(n);
    }
    case Json::value_t::number_unsigned: {
      const auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(INT_MAX)) conversion_error(key, v);
      return static_cast<int>(n);
    }
    case Json::value_t::number_float: {
      const double t = std::trunc(v.get<double>());
      if (!(t >= INT_MIN && t <= INT_MAX)) conversion_error(key, v);
      return static_cast<int>(t);
    }
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      std::size_t b = 0, e = s.size();
      while (b < e && is_blank(s[b])) ++b;
      while (e > b && is_blank(s[e - 1])) --e;
      std::size_t i = b;
      bool negative = false;
      if (i < e && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
      if (i == e) conversion_error(key, v);
      long long n = 0;
      for (; i < e; ++i) {
        if (s[i] < '0' || s[i] > '9') conversion_error(key, v);
        n = n * 10 + (s[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) conversion_error(key, v);
      }
      if (negative) n = -n;
      if (n < INT_MIN || n > INT_MAX) conversion_error(key, v);
      return static_cast<int>(n);
    }
    default: conversion_error(key, v);
  }
}

bool to_bool(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer: return v.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return v.get<double>() != 0.0;
    case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
    default: return !v.empty();  // arrays and objects: true unless empty
  }
}

std::map<std::string, std::string> to_text_map(const Json& object) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : object.items()) out[k] = to_text(v);
  return out;
}

// --- the file ------------------------------------------------------------------------------

// The settings file holds 13 short values and five paths; anything near this is not one.
constexpr std::size_t kMaxSettingsBytes = std::size_t{4} << 20;

// Where the last unreadable settings file went, until the window has said so.
std::mutex g_set_aside_mutex;
std::optional<std::filesystem::path> g_set_aside;

// A settings file that cannot be read at all is moved out of the way, so that the next save
// (at the first recent file) does not overwrite what the user may want back, and the program
// starts with the defaults. Returns the note for the log line: where the file went, or why it
// stayed. Only a regular file of that name is moved (a folder there is not ours to move).
std::string set_aside_note(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return "";
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path aside = file;
    aside += n == 1 ? std::string(".unreadable") : ".unreadable-" + std::to_string(n);
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) continue;
    std::filesystem::rename(file, aside, ec);
    if (ec) return " (it could not be set aside: " + ec.message() + "; the defaults stand)";
    {
      std::lock_guard lock(g_set_aside_mutex);
      g_set_aside = aside;
    }
    return " (set aside as '" + aside.filename().string() + "'; the defaults stand)";
  }
  return " (it was left in place: too many set-aside copies; the defaults stand)";
}

}  // namespace

std::optional<std::filesystem::path> GUISettings::take_set_aside_file() {
  std::lock_guard lock(g_set_aside_mutex);
  return std::exchange(g_set_aside, std::nullopt);
}

SettingsValues GUISettings::snapshot() {
  std::lock_guard lock(g_settings_mutex);
  return values();
}

std::string GUISettings::font() {
  std::lock_guard lock(g_settings_mutex);
  return values().FONT;
}
std::string GUISettings::font_results() {
  std::lock_guard lock(g_settings_mutex);
  return values().FONT_RESULTS;
}
int GUISettings::large_text() {
  std::lock_guard lock(g_settings_mutex);
  return values().LARGE_TEXT;
}
int GUISettings::small_text() {
  std::lock_guard lock(g_settings_mutex);
  return values().SMALL_TEXT;
}
std::string GUISettings::color_scheme() {
  std::lock_guard lock(g_settings_mutex);
  return values().COLOR_SCHEME;
}
std::map<std::string, std::string> GUISettings::default_plots() {
  std::lock_guard lock(g_settings_mutex);
  return values().DEFAULT_PLOTS;
}
std::map<std::string, std::string> GUISettings::default_posthocs() {
  std::lock_guard lock(g_settings_mutex);
  return values().DEFAULT_POSTHOCS;
}
std::vector<std::string> GUISettings::recent_files() {
  std::lock_guard lock(g_settings_mutex);
  return values().RECENT_FILES;
}
std::string GUISettings::language() {
  std::lock_guard lock(g_settings_mutex);
  return values().LANGUAGE;
}

void GUISettings::modify(const std::function<void(SettingsValues&)>& change) {
  SettingsValues next = snapshot();
  change(next);
  publish(std::move(next));
}

Json GUISettings::to_dict() {
  const SettingsValues v = snapshot();
  Json d = Json::object();
  d["FONT"] = v.FONT;
  d["FONT_RESULTS"] = v.FONT_RESULTS;
  d["LARGE_TEXT"] = v.LARGE_TEXT;
  d["SMALL_TEXT"] = v.SMALL_TEXT;
  d["IMAGE_FONT"] = v.IMAGE_FONT;
  d["IMAGE_FONT_SIZE"] = v.IMAGE_FONT_SIZE;
  d["DEFAULT_PLOTS"] = Json::object();
  for (const auto& [k, kind] : v.DEFAULT_PLOTS) d["DEFAULT_PLOTS"][k] = kind;
  d["DEFAULT_POSTHOCS"] = Json::object();
  for (const auto& [k, key] : v.DEFAULT_POSTHOCS) d["DEFAULT_POSTHOCS"][k] = key;
  d["RECENT_FILES"] = v.RECENT_FILES;
  d["LANGUAGE"] = v.LANGUAGE;
  d["COLOR_SCHEME"] = v.COLOR_SCHEME;
  d["FONT_SCREEN"] = v.FONT_SCREEN;
  d["FONTS_CUSTOM"] = v.FONTS_CUSTOM;
  return d;
}

void GUISettings::apply_dict(const Json& d) {
  if (!d.is_object()) return;
  SettingsValues next = snapshot();
  const auto has = [&](const char* key) { return d.contains(key); };
  try {
    if (has("FONT")) next.FONT = to_text(d["FONT"]);
    if (has("FONT_RESULTS")) next.FONT_RESULTS = to_text(d["FONT_RESULTS"]);
    if (has("LARGE_TEXT")) next.LARGE_TEXT = to_int("LARGE_TEXT", d["LARGE_TEXT"]);
    if (has("SMALL_TEXT")) next.SMALL_TEXT = to_int("SMALL_TEXT", d["SMALL_TEXT"]);
    if (has("IMAGE_FONT")) next.IMAGE_FONT = to_text(d["IMAGE_FONT"]);
    if (has("IMAGE_FONT_SIZE")) next.IMAGE_FONT_SIZE = to_int("IMAGE_FONT_SIZE", d["IMAGE_FONT_SIZE"]);
  } catch (const SettingsConversionError&) {
    // What was applied before the failing key stays applied.
    publish(std::move(next));
    throw;
  }
  if (has("DEFAULT_PLOTS") && d["DEFAULT_PLOTS"].is_object()) next.DEFAULT_PLOTS = to_text_map(d["DEFAULT_PLOTS"]);
  if (has("DEFAULT_POSTHOCS") && d["DEFAULT_POSTHOCS"].is_object())
    next.DEFAULT_POSTHOCS = to_text_map(d["DEFAULT_POSTHOCS"]);
  if (has("RECENT_FILES") && d["RECENT_FILES"].is_array()) {
    next.RECENT_FILES.clear();
    for (const auto& f : d["RECENT_FILES"]) {
      if (next.RECENT_FILES.size() == MAX_RECENT_FILES) break;
      next.RECENT_FILES.push_back(to_text(f));
    }
  }
  if (has("FONT_SCREEN")) next.FONT_SCREEN = to_text(d["FONT_SCREEN"]);
  if (has("FONTS_CUSTOM")) next.FONTS_CUSTOM = to_bool(d["FONTS_CUSTOM"]);
  if (has("LANGUAGE") && d["LANGUAGE"].is_string()) next.LANGUAGE = d["LANGUAGE"].get<std::string>();
  if (has("COLOR_SCHEME") && d["COLOR_SCHEME"].is_string()) {
    const auto& name = d["COLOR_SCHEME"].get_ref<const std::string&>();
    if (find_theme(name)) next.COLOR_SCHEME = name;
  }
  publish(std::move(next));
  AppSettings::rebuild_fonts();
}

bool GUISettings::load(const std::optional<std::filesystem::path>& path) {
  const std::filesystem::path file = path.value_or(config_path());
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    log()->info("GUISettings.load: config file not found at '{}' \u2014 using defaults", file.string());
    return false;
  }
  Json doc;
  try {
    doc = parse_json_limited<Json>(read_regular_file(file, kMaxSettingsBytes));
  } catch (const std::exception& e) {
    log()->error("GUISettings.load: failed to load settings from '{}': {}{}", file.string(), e.what(),
                 set_aside_note(file));
    return false;
  }
  try {
    apply_dict(doc);
    log()->info("GUISettings.load: loaded settings from '{}'", file.string());
    return true;
  } catch (const std::exception& e) {
    log()->error("GUISettings.load: failed to load settings from '{}': {}", file.string(), e.what());
    return false;
  }
}

std::filesystem::path GUISettings::save(const std::optional<std::filesystem::path>& path) {
  const std::filesystem::path target = path.value_or(config_path());
  try {
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
    // A path that is not valid UTF-8 (possible on Linux) would make the writer refuse the whole
    // file; it is written with replacement characters instead, so the other settings still save.
    const std::string text = to_dict().dump(2, ' ', false, Json::error_handler_t::replace);
    write_file_atomically(target, text);
    log()->info("GUISettings.save: settings saved to '{}'", target.string());
    return target;
  } catch (const std::exception& e) {
    log()->error("GUISettings.save: failed to save settings to '{}': {}", target.string(), e.what());
    throw;
  }
}

void GUISettings::add_recent_file(const std::string& path) {
  modify([&](SettingsValues& v) {
    auto& files = v.RECENT_FILES;
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    if (files.size() > MAX_RECENT_FILES) files.resize(MAX_RECENT_FILES);
  });
  try {
    save();
  } catch (const std::exception&) {
    // Remembering a recent file is not worth an error shown to the user; save logged it.
  }
}

std::optional<std::string> GUISettings::get_default_posthoc(const std::string& test_name) {
  std::lock_guard lock(g_settings_mutex);
  const auto& m = values().DEFAULT_POSTHOCS;
  if (auto it = m.find(test_name); it != m.end()) return it->second;
  return std::nullopt;
}

void GUISettings::set_default_posthoc(const std::string& test_name, const std::optional<std::string>& method_key) {
  modify([&](SettingsValues& v) {
    if (method_key) v.DEFAULT_POSTHOCS[test_name] = *method_key;
    else v.DEFAULT_POSTHOCS.erase(test_name);
  });
  try {
    save();
  } catch (const std::exception& e) {
    log()->warn("set_default_posthoc: could not persist: {}", e.what());
  }
}

const ColorMap& GUISettings::get_theme_colors() { return theme_colors_for(color_scheme()); }

std::filesystem::path GUISettings::config_path() { return settings_file_path(); }

void GUISettings::reset_for_tests() {
  {
    std::lock_guard lock(g_settings_mutex);
    values() = SettingsValues{};
  }
  set_language("en");
  AppSettings::set_installed_families({});
  AppSettings::rebuild_fonts();
}

}  // namespace tvx
