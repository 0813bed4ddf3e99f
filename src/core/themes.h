#pragma once
// Colour themes: the table of themes, the shades derived from a theme, the colour swap used when
// the theme changes, and the screen-size rules for text sizes and pixel scaling.
//
// Everything here is pure: the parts that read the screen or walk widgets live in the Tk layer
// and call these functions with what they read.
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx {

// An ordered map of colour keys to "#rrggbb" texts. Order matters: it is the order in which a
// full colour map lists its keys, and later keys win when two share a colour in a swap.
class ColorMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  ColorMap() = default;
  ColorMap(std::initializer_list<Entry> entries);

  // The colour of a key, or nullptr when the map lacks it.
  const std::string* find(std::string_view key) const;
  // The colour of a key; throws std::out_of_range naming the key when it is missing.
  const std::string& at(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Replaces the colour of an existing key in place, or appends a new key at the end.
  void set(std::string key, std::string color);

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool operator==(const ColorMap& other) const = default;

 private:
  std::vector<Entry> entries_;
};

struct Theme {
  std::string name;
  ColorMap colors;  // the 7 own keys, then the 6 suitability colours
};

// The themes, in the order the settings dialog lists them; the first is the default and the
// fallback for an unknown name.
const std::vector<Theme>& themes();
inline constexpr std::string_view DEFAULT_THEME = "Classic Cream";
// The default theme's background: the colour a window falls back to while the theme in use has
// none, and the program's colour before any theme is read.
inline constexpr const char* DEFAULT_THEME_BG = "#F5EBD4";

// The six suitability-grade colours, equal in every theme.
const ColorMap& test_button_colors();

// The theme of that exact name, or nullptr.
const ColorMap* find_theme(std::string_view name);
// The theme of that name, or the default theme when no theme has it. The reference is to the
// stored table entry, valid for the whole run.
const ColorMap& theme_colors_for(std::string_view name);

// The 18-key map: the 13 theme keys (text_fg, tooltip_bg and the suitability colours filled in
// when the theme lacks them), then accent_dark, accent_divider, accent_hover, primary_path and
// primary_faded. Throws std::out_of_range when bg, bg_dark, primary, accent or progress is
// missing, std::invalid_argument when accent or primary is not a "#rrggbb" colour.
ColorMap get_full_color_map(const ColorMap& colors);

// Darkens (factor <= 1: each channel times the factor) or lightens (factor > 1: blend toward
// white with weight factor - 1) a "#rrggbb" colour, truncating toward zero and clamping to
// 0..255, in double precision throughout; the result is lower case. The leading "#" is optional
// and the digits may be in either case. Throws std::invalid_argument for anything but six hex
// digits, or for a factor that is not finite.
std::string hex_adjust(std::string_view hex_color, double factor);

// Old colour (lower case) to new colour, for swapping colours on widgets after a theme change:
// every key of the old full map that the new full map also has and whose colour differs
// (ignoring case). When two keys share an old colour, the later key wins. Both arguments are
// theme maps; their full maps are built here. Empty when nothing changes.
std::map<std::string, std::string> theme_color_swaps(const ColorMap& old_colors, const ColorMap& new_colors);

// The colour a widget option should get after a theme change: the swap recorded for its current
// value (compared in lower case, so "#F5EBD4" and "#f5ebd4" are the same colour), or none when
// the value is not a colour of the old theme.
std::optional<std::string> swapped_color(const std::map<std::string, std::string>& swaps, std::string_view current);

// The screen the interface was designed on.
inline constexpr int REFERENCE_SCREEN_W = 2560;
inline constexpr int REFERENCE_SCREEN_H = 1440;

// The (LARGE_TEXT, SMALL_TEXT) pair for a logical screen width; the height is not used.
std::pair<int, int> recommended_text_sizes(int screen_w, int screen_h = 0);
// Scale factor for pixel sizes that are not text: min(w / 2560, h / 1440) clamped to
// [0.5, 1.25]; a height of 0 or less counts as 1440.
double ui_scale(int screen_w, int screen_h = 0);
// True on screens narrower than 1600 px.
bool is_compact(int screen_w);
// "{w}x{h}", or "" when the size could not be read (either side 0 or less).
std::string screen_key(int screen_w, int screen_h);

}  // namespace tvx
