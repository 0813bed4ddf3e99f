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
#include <string_view>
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

// What a settings file may name beyond the fixed ranges and lists of this layer: the analyses are
// known only to a later layer, the installed fonts only once Tk runs. The program sets it before
// the settings are read.
struct SettingsVocabulary {
  // Whether the analysis of a test name offers a figure kind (DEFAULT_PLOTS), or a post-hoc
  // procedure key (DEFAULT_POSTHOCS). Unset: any test name and any text.
  std::function<bool(std::string_view test, std::string_view kind)> offers_plot_kind;
  std::function<bool(std::string_view test, std::string_view key)> offers_posthoc;
  // The font families of the system; empty: not known.
  std::vector<std::string> font_families;
};

// A value of a settings file that was not taken: its key ("LARGE_TEXT", "DEFAULT_PLOTS[T-Test]")
// and why, with the value that stays, as one text for the log.
struct SettingsRefusal {
  std::string key;
  std::string reason;
  bool operator==(const SettingsRefusal&) const = default;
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

  // Applies a settings object key by key, then rebuilds the font table; returns the values it
  // refused. Not an object: nothing happens. Every key is held to what the settings dialog can
  // write; a value that is not keeps the value the key had (the default at start), and is
  // returned with its key and the reason:
  // - FONT, FONT_RESULTS, IMAGE_FONT: a text of 1 to 200 bytes without control characters,
  //   installed or not (see set_vocabulary);
  // - LARGE_TEXT 10-40, SMALL_TEXT 8-24, IMAGE_FONT_SIZE 8-80: a number truncated toward zero,
  //   or a text holding a whole number with blanks around it; SMALL_TEXT below LARGE_TEXT, else
  //   both keep their values;
  // - DEFAULT_PLOTS, DEFAULT_POSTHOCS: an object (replacing the map whole) whose entries are
  //   texts the vocabulary's analysis offers; an entry that is not is left out;
  // - RECENT_FILES: an array of texts, the first 5 kept; elements of other kinds are left out;
  // - FONT_SCREEN: "" or "{w}x{h}"; FONTS_CUSTOM: true or false; LANGUAGE: an offered language
  //   code; COLOR_SCHEME: the name of a theme.
  static std::vector<SettingsRefusal> apply_dict(const nlohmann::ordered_json& d);

  // What the settings may name (see SettingsVocabulary); the program sets it before load. A new
  // list of font families becomes the font table's installed families: a stored font the system
  // lacks is shown in a stand-in of its kind (one INFO line each) and stays in the settings.
  static void set_vocabulary(SettingsVocabulary vocabulary);

  // Reads and applies the settings file (config_path() by default). Returns true when it was
  // applied (one ERROR log line for each refused value, naming its key); false when it is
  // missing (INFO log, defaults stay) or cannot be read (ERROR log, the file set aside, defaults
  // stay). Never throws.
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
