#pragma once
// The shared font table: one map from a font role to a font, handed to every window and tab and
// rewritten in place when the settings change, so every holder sees the new fonts.
//
// Only the Tk thread touches the table. Workers that need text sizes read them from the
// settings (GUISettings::large_text(), small_text()).
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

struct SettingsValues;

// A font as Tk takes it: family, size, then the style words ("normal", "bold", "italic",
// "underline"); a font without style words leaves the style to the widget.
struct FontSpec {
  std::string family;
  int size = 0;
  std::vector<std::string> styles;
  bool operator==(const FontSpec&) const = default;
};

using FontTable = std::map<std::string, FontSpec>;

// The 12 roles of the table, in the order of the settings documentation.
const std::vector<std::string>& font_roles();

enum class FontKind { Proportional, Monospace };

// The family to use for a stored family name, given the families the toolkit reports as
// installed. An installed family is used as installed (names compare case-insensitively, as
// font lookup does); otherwise the first installed family of a list of common ones of the kind,
// else the generic family ("sans-serif" or "monospace", which fontconfig resolves). So the
// results font stays monospaced where "Consolas" is missing. An empty list means "not known"
// and returns the family unchanged.
std::string resolve_font_family(std::string_view family, const std::vector<std::string>& installed, FontKind kind);

// A stored interface font the system lacks (FONT or FONT_RESULTS) and the family shown in its
// place; the stored name stays. None while `installed` is empty (not known).
struct FontStandIn {
  std::string key;
  std::string family;
  std::string shown;
  bool operator==(const FontStandIn&) const = default;
};
std::vector<FontStandIn> font_stand_ins(const SettingsValues& values, const std::vector<std::string>& installed);

// The 12 roles computed from the settings: result_text_font from FONT_RESULTS at SMALL_TEXT,
// text_font* from FONT at SMALL_TEXT, title_font* from FONT at LARGE_TEXT, intro_font* from FONT
// at LARGE_TEXT + 4. Families are resolved against `installed` (see resolve_font_family).
FontTable build_font_table(const SettingsValues& values, const std::vector<std::string>& installed);

// One font per themed-widget style, in the order the styles are configured: the base font
// (FONT at SMALL_TEXT) on ".", "TLabel", "TButton", "TCheckbutton", "TRadiobutton", "TEntry",
// "TCombobox", "TMenubutton", "TNotebook" and "Treeview"; the header font (FONT at LARGE_TEXT)
// on "Header.TLabel" and "Treeview.Heading"; the results font (FONT_RESULTS at SMALL_TEXT) on
// "Results.TLabel". The fonts carry no style words.
struct StyleFont {
  std::string style;
  FontSpec font;
  bool operator==(const StyleFont&) const = default;
};
std::vector<StyleFont> ttk_style_fonts(const SettingsValues& values, const std::vector<std::string>& installed);

class AppSettings {
 public:
  // The one shared table (Tk thread only). The reference stays valid and names the same object
  // for the whole run; rebuild_fonts rewrites its entries in place.
  static FontTable& setting();
  // Rewrites the 12 roles from the current FONT, FONT_RESULTS, SMALL_TEXT and LARGE_TEXT.
  static void rebuild_fonts();
  // The families the toolkit reports (the Tk layer sets this once it runs); rebuild_fonts and
  // the style fonts resolve against it. Empty (the default) uses the stored families as they are.
  static void set_installed_families(std::vector<std::string> families);
  static std::vector<std::string> installed_families();
};

}  // namespace tvx
