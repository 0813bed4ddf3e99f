/*
 * Holds the built-in colour themes and the arithmetic that derives shades, colour swaps and
 * screen-dependent sizes from them. A theme stores base colours; get_full_color_map adds the
 * defaults and the derived shades through hex_adjust, and theme_color_swaps compares two such full
 * maps to say which colour on screen becomes which. swapped_color then looks up one colour in that
 * result. The size functions at the end depend on the screen's dimensions alone.
 */
#include "core/themes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tvx {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Theme make_theme(std::string name, std::string bg, std::string bg_dark, std::string primary, std::string accent,
                 std::string progress, std::string text_fg, std::string tooltip_bg) {
  ColorMap colors{{"bg", std::move(bg)},
                  {"bg_dark", std::move(bg_dark)},
                  {"primary", std::move(primary)},
                  {"accent", std::move(accent)},
                  {"progress", std::move(progress)},
                  {"text_fg", std::move(text_fg)},
                  {"tooltip_bg", std::move(tooltip_bg)}};
  // The test button colours are the same in every theme of the table.
  for (const auto& [key, color] : test_button_colors().entries()) colors.set(key, color);
  return {std::move(name), std::move(colors)};
}

}  // namespace

// Goes through set, so of two entries with one key the later colour wins, at the earlier one's
// place.
ColorMap::ColorMap(std::initializer_list<Entry> entries) {
  for (const auto& e : entries) set(e.first, e.second);
}

// A linear search in insertion order. The pointer leads into the map's storage and should not be
// kept past a set that adds a key.
const std::string* ColorMap::find(std::string_view key) const {
  for (const auto& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

const std::string& ColorMap::at(std::string_view key) const {
  if (const auto* c = find(key)) return *c;
  throw std::out_of_range("colour map has no key '" + std::string(key) + "'");
}

void ColorMap::set(std::string key, std::string color) {
  for (auto& e : entries_) {
    if (e.first == key) {
      e.second = std::move(color);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(color));
}

const ColorMap& test_button_colors() {
  static const ColorMap colors{{"test_green", "#1e6b3c"},  {"test_green_hover", "#145228"},
                               {"test_yellow", "#9a6c00"}, {"test_yellow_hover", "#7a5500"},
                               {"test_red", "#7f1f1f"},    {"test_red_hover", "#5e1515"}};
  return colors;
}

// Built on the first call and constant afterwards, so the pointers and references that find_theme
// and theme_colors_for give out stay valid. The first theme is the fallback for an unknown name:
// moving another to the front changes that.
const std::vector<Theme>& themes() {
  static const std::vector<Theme> table = {
      make_theme("Classic Cream", DEFAULT_THEME_BG, "#E4D5B9", "#002b4c", "#a3d9b1", "#01796f", "#1a1a1a", "#fffde7"),
      make_theme("Violet & Green", "#ECE6F2", "#E7F1EA", "#34204C", "#5F9C7E", "#356B52", "#262130", "#F0EBF8"),
      make_theme("Fresh Violet", "#EFE7FA", "#E2F4ED", "#5C2A87", "#1FA079", "#0E8C81", "#262130", "#EBF7F2"),
      make_theme("Petrol & Amber", "#F7F1E7", "#E2F0EE", "#0F5D5B", "#D49A4E", "#9C6526", "#233130", "#FBF5E2"),
      make_theme("Violet & Apricot", "#FBF1E8", "#ECE6F3", "#4A2C73", "#E8A06A", "#BC6A3C", "#2A2533", "#FEF5EE"),
      make_theme("Lavender & Eucalyptus", "#EFEAF6", "#E7F0ED", "#473673", "#82B0A4", "#4F8378", "#34303C", "#F4EFE5"),
      make_theme("Anthracite & Gold", "#EEEBE6", "#DEDAD3", "#2A2F36", "#C3A35B", "#8A6A2C", "#232529", "#F5F1EB"),
      make_theme("Ocean Dusk", "#EAF0F5", "#D3E2EE", "#1E4D7B", "#5BA4C7", "#2E6E9E", "#1C2635", "#EBF4F8"),
      make_theme("Moss & Linen", "#F2EDE5", "#E2D9CE", "#2C5530", "#C4A24C", "#3D7A44", "#1C2418", "#F4F0E2"),
      make_theme("Warm Sienna", "#F0E9E1", "#E2D4C5", "#4A3020", "#B8896A", "#7A5A40", "#1C1208", "#F8F2EA"),
      make_theme("Slate & Sage", "#EAEEF2", "#D5DCE6", "#354A65", "#7A9E8A", "#4E7360", "#1C2230", "#EDF2EE"),
  };
  return table;
}

const ColorMap* find_theme(std::string_view name) {
  for (const auto& t : themes()) {
    if (t.name == name) return &t.colors;
  }
  return nullptr;
}

const ColorMap& theme_colors_for(std::string_view name) {
  if (const auto* t = find_theme(name)) return *t;
  return themes().front().colors;
}

// Factors up to 1 scale each channel toward black, larger ones blend it toward white, which 2
// reaches. "#a3d9b1" at 0.45 gives 73.35, 97.65 and 79.65, cut to 73, 97 and 79: "#49614f". The
// leading # is optional in the input, but the result has one and is in lower case.
std::string hex_adjust(std::string_view hex_color, double factor) {
  if (!std::isfinite(factor)) throw std::invalid_argument("hex_adjust: factor must be finite");
  std::string_view digits = hex_color;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  int rgb[3];
  bool ok = digits.size() == 6;
  // Stops at the first bad pair; a wrong length skips the loop, which keeps the indexes inside the
  // text.
  for (int i = 0; ok && i < 3; ++i) {
    const int hi = hex_digit(digits[2 * i]);
    const int lo = hex_digit(digits[2 * i + 1]);
    ok = hi >= 0 && lo >= 0;
    rgb[i] = hi * 16 + lo;
  }
  if (!ok) throw std::invalid_argument("hex_adjust: not a #rrggbb colour: '" + std::string(hex_color) + "'");

  // The blend weight is the double difference factor - 1 (0.3999999999999999 for 1.4), and the
  // products are truncated, not rounded: the derived shades of every theme depend on both.
  const double weight = factor - 1.0;
  // Room for the #, six digits and the closing zero; the clamp to 0-255 keeps each channel at two
  // digits.
  char out[8];
  for (int i = 0; i < 3; ++i) {
    const double c = rgb[i];
    // A channel of 0 at factor 1.4 comes to just under 102 and is cut to 101 (65 in hex).
    double v = factor <= 1.0 ? c * factor : c + (255.0 - c) * weight;
    v = std::clamp(std::trunc(v), 0.0, 255.0);
    rgb[i] = static_cast<int>(v);
  }
  std::snprintf(out, sizeof out, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return out;
}

// The five base colours are required: at throws std::out_of_range when one is missing. Other keys
// of the input that are not named here are dropped, and the derived shades are computed anew even
// if the input holds them.
ColorMap get_full_color_map(const ColorMap& colors) {
  ColorMap full;
  for (const char* key : {"bg", "bg_dark", "primary", "accent", "progress"}) full.set(key, colors.at(key));
  const auto with_default = [&](const char* key, const std::string& fallback) {
    const auto* c = colors.find(key);
    full.set(key, c ? *c : fallback);
  };
  with_default("text_fg", "#1a1a1a");
  with_default("tooltip_bg", "#fffde7");
  for (const auto& [key, color] : test_button_colors().entries()) with_default(key.c_str(), color);

  // Copies: adding the shades below may move the map's storage.
  const std::string accent = full.at("accent");
  const std::string primary = full.at("primary");
  full.set("accent_dark", hex_adjust(accent, 0.45));
  full.set("accent_divider", hex_adjust(accent, 0.88));
  full.set("accent_hover", hex_adjust(accent, 0.94));
  full.set("primary_path", hex_adjust(primary, 1.4));
  full.set("primary_faded", hex_adjust(primary, 1.55));
  return full;
}

// Keyed by the old colour in lower case, with the new colour as its theme writes it: from Classic
// Cream to Violet & Green, "#e4d5b9" leads to "#E7F1EA".
std::map<std::string, std::string> theme_color_swaps(const ColorMap& old_colors, const ColorMap& new_colors) {
  const ColorMap old_full = get_full_color_map(old_colors);
  const ColorMap new_full = get_full_color_map(new_colors);
  std::map<std::string, std::string> swaps;
  for (const auto& [key, old_value] : old_full.entries()) {
    const auto* new_value = new_full.find(key);
    if (!new_value) continue;
    const std::string old_lower = lower(old_value);
    if (old_lower == lower(*new_value)) continue;
    // Two keys may share an old colour; if their new ones differ, the later key in the map's order
    // wins, since a colour alone does not tell which key it came from.
    swaps[old_lower] = *new_value;
  }
  return swaps;
}

// One lookup, without following the result further, so when one theme's new colour is also another
// key's old one, the swaps do not chain.
std::optional<std::string> swapped_color(const std::map<std::string, std::string>& swaps, std::string_view current) {
  if (auto it = swaps.find(lower(current)); it != swaps.end()) return it->second;
  return std::nullopt;
}

// The larger size comes first. The height is ignored; a width of 1920 gives 14 and 11, one of 1366
// gives 11 and 9.
std::pair<int, int> recommended_text_sizes(int screen_w, int) {
  if (screen_w >= 2400) return {15, 12};
  if (screen_w >= 1900) return {14, 11};
  if (screen_w >= 1600) return {13, 10};
  if (screen_w >= 1400) return {12, 10};
  return {11, 9};
}

double ui_scale(int screen_w, int screen_h) {
  // A height that is not positive counts as the reference height: its ratio is then 1, so the
  // width can lower the scale but not raise it above 1.
  const double h = screen_h > 0 ? screen_h : REFERENCE_SCREEN_H;
  // The smaller ratio decides, so the scaled layout fits both ways; the cast avoids an integer
  // division.
  const double s = std::min(screen_w / static_cast<double>(REFERENCE_SCREEN_W), h / REFERENCE_SCREEN_H);
  return std::clamp(s, 0.5, 1.25);
}

// The same 1600 as in recommended_text_sizes: compact screens are those given 12 and 10 or less.
bool is_compact(int screen_w) { return screen_w < 1600; }

std::string screen_key(int screen_w, int screen_h) {
  // An unknown size gives "", which is_screen_key accepts as well.
  if (screen_w <= 0 || screen_h <= 0) return "";
  return std::to_string(screen_w) + "x" + std::to_string(screen_h);
}

}  // namespace tvx
