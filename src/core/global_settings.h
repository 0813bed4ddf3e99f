#pragma once
// The user settings: one process-wide set of values, persisted in gui_config.json.
//
// Threads: every write happens on the Tk thread; workers read text sizes, preferred figure kinds
// and procedures and the language while analyses and figures are built. All reads go through
// snapshots taken under a lock, so a read during a write sees either the old or the new value,
// never a half-written one. The font table (font_table.h) is Tk-thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/font_table.h"
#include "core/themes.h"

namespace tvx {

// One consistent set of the 13 settings, with their defaults.
struct SettingsValues {
  std::string FONT = "Segoe UI";
  std::string FONT_RESULTS = "Consolas";
  int LARGE_TEXT = 15;
  int SMALL_TEXT = 12;
  std::string IMAGE_FONT = "DejaVu Sans Mono";  // stored for the settings dialog only
  int IMAGE_FONT_SIZE = 16;                     // stored for the settings dialog only
  std::string COLOR_SCHEME = "Classic Cream";
  std::string FONT_SCREEN;                              // "{w}x{h}" the two sizes were last fitted to
  bool FONTS_CUSTOM = false;                            // sizes chosen by hand: not refitted
  std::map<std::string, std::string> DEFAULT_PLOTS;     // test name -> figure kind
  std::map<std::string, std::string> DEFAULT_POSTHOCS;  // test name -> post-hoc procedure key
  std::vector<std::string> RECENT_FILES;                // newest first, at most MAX_RECENT_FILES
  std::string LANGUAGE = "en";
  bool operator==(const SettingsValues&) const = default;
};

inline constexpr std::size_t MAX_RECENT_FILES = 5;

// A value in a settings object that cannot be converted to the kind its key needs.
class SettingsConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GUISettings {
 public:
  // The whole set, as one consistent copy.
  static SettingsValues snapshot();
  // Single values, safe from any thread.
  static std::string font();
  static std::string font_results();
  static int large_text();
  static int small_text();
  static std::string color_scheme();
  static std::map<std::string, std::string> default_plots();
  static std::map<std::string, std::string> default_posthocs();
  static std::vector<std::string> recent_files();
  static std::string language();

  // Changes any fields at once (Tk thread), e.g. from the settings dialog; readers see the
  // change as a whole. A new LANGUAGE becomes the interface language. Does not save and does
  // not rebuild the font table.
  static void modify(const std::function<void(SettingsValues&)>& change);

  // The 13 settings as the gui_config.json object, keys in file order.
  static nlohmann::ordered_json to_dict();

  // Applies a settings object key by key in this order: FONT, FONT_RESULTS (texts), LARGE_TEXT,
  // SMALL_TEXT (whole numbers), IMAGE_FONT (text), IMAGE_FONT_SIZE (whole number),
  // DEFAULT_PLOTS, DEFAULT_POSTHOCS (only objects; keys and values as texts), RECENT_FILES
  // (only arrays; texts, the first 5), FONT_SCREEN (text), FONTS_CUSTOM (truth value), LANGUAGE
  // (only texts), COLOR_SCHEME (only the name of a theme); then rebuilds the font table.
  // Not an object: nothing happens.
  //
  // To text: a text as it is; numbers as Python writes them ("17", "17.5"); true/false as
  // "True"/"False"; null as "None"; arrays and objects as their compact JSON text.
  // To a whole number: numbers truncated toward zero, true/false as 1/0, a text holding a whole
  // number with blanks around it; anything else, or a value beyond the int range, is an error.
  // To a truth value: false, null, 0, "", [] and {} are false, anything else true.
  //
  // A conversion error throws SettingsConversionError naming the key: the keys before it stay
  // applied, the rest keep their values, and the font table is not rebuilt.
  static void apply_dict(const nlohmann::ordered_json& d);

  // Reads and applies the settings file (config_path() by default). Returns true when it was
  // applied; false when it is missing (INFO log, defaults stay) or fails (ERROR log; what was
  // applied before the failure stays). Never throws.
  static bool load(const std::optional<std::filesystem::path>& path = std::nullopt);
  // Where a load set an unreadable settings file aside, once: the next call gives none, so the
  // window that tells the user does so once.
  static std::optional<std::filesystem::path> take_set_aside_file();

  // Writes to_dict() to the file (config_path() by default) through a ".tmp" file beside it and
  // one atomic rename, creating missing parent folders; returns the path. On failure logs at
  // ERROR and throws; the old file is untouched and the temporary file removed.
  static std::filesystem::path save(const std::optional<std::filesystem::path>& path = std::nullopt);

  // Moves the path to the front of RECENT_FILES (no duplicate, at most 5) and saves; a failed
  // save is ignored (it is logged by save).
  static void add_recent_file(const std::string& path);

  static std::optional<std::string> get_default_posthoc(const std::string& test_name);
  // Stores the procedure for the test, or removes the entry when the key is none (no error when
  // absent); then saves. A failed save is logged at WARNING, not thrown.
  static void set_default_posthoc(const std::string& test_name, const std::optional<std::string>& method_key);

  // The colours of the current theme (the default theme when COLOR_SCHEME names none).
  static const ColorMap& get_theme_colors();

  // gui_config.json in the settings folder (the program folder when it is writable).
  static std::filesystem::path config_path();

  // Defaults again, the interface language "en", the font table rebuilt (tests).
  static void reset_for_tests();
};

}  // namespace tvx
