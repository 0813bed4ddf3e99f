#include "core/global_settings.h"

#include "core/gzip_file.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>

#include "core/app_dir.h"
#include "core/font_table.h"
#include "core/json_limited.h"
#include "core/language.h"
#include "core/log.h"
#include "core/regular_file.h"
#include "core/settings_check.h"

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

SettingsVocabulary& vocabulary() {
  static SettingsVocabulary v;
  return v;
}

void log_refusals(const std::string& context, const std::vector<SettingsRefusal>& refused) {
  for (const SettingsRefusal& r : refused) log()->error("{}: {} refused: {}", context, r.key, r.reason);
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

std::vector<SettingsRefusal> GUISettings::apply_dict(const Json& d) {
  if (!d.is_object()) return {};
  SettingsRead read = read_settings(d, snapshot(), vocabulary());
  publish(std::move(read.values));
  AppSettings::rebuild_fonts();
  return std::move(read.refused);
}

void GUISettings::set_vocabulary(SettingsVocabulary v) {
  const bool fonts_known = !v.font_families.empty();
  vocabulary() = std::move(v);
  if (!fonts_known) return;
  AppSettings::set_installed_families(vocabulary().font_families);
  AppSettings::rebuild_fonts();
  for (const FontStandIn& s : font_stand_ins(snapshot(), vocabulary().font_families))
    log()->info(
        "GUISettings: {} \"{}\" is not installed; the interface shows \"{}\" in its place and the "
        "settings keep \"{}\"",
        s.key, s.family, s.shown, s.family);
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
  // A value the settings dialog could not have written (a hand edit, another version) keeps
  // its default: a text size of 900 would otherwise end the program at every start.
  log_refusals("GUISettings.load: in '" + file.string() + "'", apply_dict(doc));
  log()->info("GUISettings.load: loaded settings from '{}'", file.string());
  return true;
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
  vocabulary() = SettingsVocabulary{};
  AppSettings::set_installed_families({});
  AppSettings::rebuild_fonts();
}

}  // namespace tvx
