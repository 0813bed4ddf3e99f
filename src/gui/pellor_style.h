#pragma once
// The application's named ttk styles on the "clam" theme, and the looks of the plain ttk classes.
//
// Colours come by key from a theme map (core/themes.h), fonts by role from the shared font table
// (core/font_table.h). Styles belong to the interpreter, so whichever PellorStyle was built or
// reapplied last is what every widget shows. Tk thread only.
#include <algorithm>
#include <string>
#include <utility>

#include "core/font_table.h"
#include "core/themes.h"
#include "tk/obj.h"
#include "tk/style.h"
#include "tk/widget.h"

namespace tvx::gui {

// The style names other windows pick by name.
inline constexpr const char* NAV_NOT_SELECTED = "nav_not_selected.TButton";
inline constexpr const char* NAV_SELECTED = "nav_selected.TButton";
inline constexpr const char* PROGRESS_STYLE = "text.Horizontal.TProgressbar";
inline constexpr const char* V_SCROLLBAR_STYLE = "Custom.Vertical.TScrollbar";
inline constexpr const char* H_SCROLLBAR_STYLE = "Custom.Horizontal.TScrollbar";

// The palette a fresh style set starts with: the "Classic Cream" colours and the six
// suitability-grade colours.
const ColorMap& default_palette();

// A font of the table as Tk takes it ({family size ?style...?}).
tk::Obj font_obj(const FontSpec& font);
// The font the settings give a role ("LARGE_TEXT", ...); Tk's default font for an unknown role.
tk::Obj role_font(const std::string& role);
// The current theme's colour of `key`, or `fallback` when the theme has none.
std::string theme_colour(const std::string& key, const std::string& fallback);
// The current theme's background, or the default theme's when it has none.
std::string theme_bg();
// A navigation button's text and style, in its selected or plain form.
tk::Options nav_button(const std::string& text, bool selected = false);

class PellorStyle : public tk::Style {
 public:
  // Navigation-button padding (horizontal, vertical) for the point size s of `text_font`:
  // (max(2, s - 4), max(2, (s - 4) // 2)).
  static std::pair<int, int> _nav_padding(const FontTable& setting);
  // Tree row height in pixels: row_height_for_line of the line height (`font metrics
  // -linespace`) of `text_font` as Tk draws it, so a row holds its text whole at every size.
  static int _row_height(const FontTable& setting);
  // The pixels a tree row has beyond its text's line: the focus ring and a pixel above and below.
  static constexpr int kRowAir = 4;
  // A row for a line of `linespace` pixels: the line and kRowAir, at least 20.
  static constexpr int row_height_for_line(int linespace) { return std::max(20, linespace + kRowAir); }

  // Switches ttk to "clam" and configures every style with the default palette and the fonts of
  // `setting`, which must outlive this object (it is the shared table, rewritten in place).
  // `master` is the window whose comboboxes get recoloured drop-down lists (the root when none).
  explicit PellorStyle(FontTable& setting, tk::Widget master = {});

  // The plain classes (TFrame, TLabel, TCheckbutton, TEntry, ...) and the colours of the named
  // styles that share their look. bg_dark defaults to bg, progress to primary, text_fg to
  // "#1a1a1a".
  void style_base_widgets(const ColorMap& colors);
  // Option-database colours of combobox drop-down lists (reaching lists made later) and the
  // recolouring of the lists that exist already. Errors are logged at debug level.
  void apply_combobox_popdown_colors(const ColorMap& colors);
  // Recolours every style for a new theme; needs bg, bg_dark, primary, accent and progress
  // (throws std::out_of_range naming the key otherwise, before anything is changed).
  void reapply_colors(const ColorMap& colors);
  // Reads the fonts of `setting` again into every style with a font, with the padding and row
  // height derived from the new text size.
  void reapply_fonts();

  // Caption of every bar in "text.Horizontal.TProgressbar".
  void set_progress_text(const std::string& text) const;

  FontTable& setting;

 private:
  void configure_named_styles(const ColorMap& colors, bool reapplied);
  void configure_test_buttons(const ColorMap& colors);
  void configure_fonts();
  tk::Widget master_;
  // After the first reapply_colors the few construction-only colours follow the theme.
  bool reapplied_ = false;
};

}  // namespace tvx::gui
