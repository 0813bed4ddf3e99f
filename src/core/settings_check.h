#pragma once
// Reading a settings object into settings values: every key is converted to its kind and checked
// against what the settings dialog can write (sizes within its ranges, the small size below the
// large one, well-formed font names, languages, themes, figure kinds and procedures by their
// known names). A value that fails keeps the value it had, and the refusal names its key, so one
// bad value never costs the others and never reaches the windows (a text size of 900 asks the X
// server for pictures it refuses, which ends the program).
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/global_settings.h"

namespace tvx {

// The ranges of the settings dialog's size boxes.
inline constexpr int kSmallTextMin = 8, kSmallTextMax = 24;
inline constexpr int kLargeTextMin = 10, kLargeTextMax = 40;
inline constexpr int kImageFontMin = 8, kImageFontMax = 80;

// The longest font family name taken from a file.
inline constexpr std::size_t kMaxFontNameBytes = 200;

struct SettingsRead {
  SettingsValues values;
  std::vector<SettingsRefusal> refused;
};

// Converts and checks the keys of a settings object over `current` (see GUISettings::apply_dict
// for the conversions and the checks). Not an object: `current` unchanged, nothing refused.
SettingsRead read_settings(const nlohmann::ordered_json& d, const SettingsValues& current,
                           const SettingsVocabulary& vocabulary);

// "{w}x{h}" with two positive whole numbers, or "".
bool is_screen_key(std::string_view text);

}  // namespace tvx
