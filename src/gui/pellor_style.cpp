/*
 * Sets up the look of the ttk widgets: colours, fonts, paddings and row heights, all derived from
 * a colour palette and a table of fonts by role. The constructor selects the base theme and
 * applies the default palette; reapply_colors and reapply_fonts later run the same helpers again
 * for a new theme or text size. Colours and fonts are set separately, so either can change without
 * the other. Combobox lists are not ttk widgets and are coloured on their own path. The free
 * functions at the end give single fonts, colours and button options to code that builds widgets
 * directly.
 */
#include "gui/pellor_style.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/global_settings.h"
#include "core/log.h"
#include "core/themes.h"
#include "tk/interp.h"
#include "tk/style.h"
#include "tk/widgets.h"

namespace tvx::gui {

namespace {

using tk::Obj;
using tk::Options;
using tk::StateValues;

// Serves both as the default palette's text colour and as the fallback for a theme that has no
// text_fg.
constexpr const char* DEFAULT_TEXT_FG = "#1a1a1a";
// The scrollbar thumb under the pointer before any theme change; a theme change uses `progress`.
constexpr const char* INITIAL_SCROLL_HOVER = "#0a6658";
// The unfocused entry field before any theme change; a theme change uses `bg`.
constexpr const char* INITIAL_ENTRY_UNFOCUSED = "#FAF7F2";
// Shared by the unselected navigation buttons, check and radio buttons, spin boxes and entries in
// their disabled state.
constexpr const char* DISABLED_TEXT = "#888888";
// A box whose typed value is refused (ttk state "invalid").
constexpr const char* INVALID_TEXT = "#7f1f1f";
// Field colour behind a refused value in a spin box; INVALID_TEXT is the text on it.
constexpr const char* INVALID_FIELD = "#F8DADA";

// A colour of the palette, or the fallback when the palette lacks the key.
std::string color_or(const ColorMap& colors, std::string_view key, const std::string& fallback) {
  // find gives a null pointer for a missing key, so the palette may be partial wherever this is
  // used instead of at().
  const auto* value = colors.find(key);
  return value ? *value : fallback;
}

// The size is taken without its sign, because Tk reads a negative font size as pixels and the
// padding arithmetic needs a plain magnitude.
int text_size(const FontTable& setting) {
  const auto it = setting.find("text_font");
  // 10 points is the smallest size the settings produce; a table without the role is a
  // programming error elsewhere, not a reason to fail here.
  return it != setting.end() ? std::abs(it->second.size) : 10;
}

// A two-element Tcl list, used for paddings: horizontal first, then vertical.
Obj pair(int a, int b) { return Obj::list({Obj(a), Obj(b)}); }

}  // namespace

// Built once and shared by reference. The test button colours are merged in, so the first styling
// finds the grades in the palette like any other colour.
const ColorMap& default_palette() {
  static const ColorMap palette = [] {
    ColorMap p{{"bg", DEFAULT_THEME_BG}, {"bg_dark", "#E4D5B9"},  {"primary", "#002b4c"},
               {"accent", "#a3d9b1"},    {"progress", "#01796f"}, {"text_fg", DEFAULT_TEXT_FG}};
    for (const auto& [key, value] : test_button_colors().entries()) p.set(key, value);
    return p;
  }();
  return palette;
}

// Gives Tk's list form of a font: family, size, then any styles. Building a real list keeps a
// family with spaces as one word; joined as plain text, "Times New Roman" would be read as three.
Obj font_obj(const FontSpec& font) {
  std::vector<Obj> words{Obj(font.family), Obj(font.size)};
  for (const auto& style : font.styles) words.emplace_back(style);
  return Obj::list(words);
}

// Padding of the navigation buttons grows with the text: size minus 4 across and half of that
// down, neither below 2. At 10 points this gives 6 and 3, at 13 it gives 9 and 4, and at 5 the raw
// 1 and 0 both become 2.
std::pair<int, int> PellorStyle::_nav_padding(const FontTable& setting) {
  const int s = text_size(setting);
  // Python's // rounds down; (s - 4) is only negative below 4 points, where max(2, ...) wins anyway.
  const int half = (s - 4) >= 0 ? (s - 4) / 2 : -((4 - s + 1) / 2);
  return {std::max(2, s - 4), std::max(2, half)};
}

// The height comes from measuring the actual font, so it has to be computed again whenever the
// text font changes; reapply_fonts does so.
int PellorStyle::_row_height(const FontTable& setting) {
  // A point size gives no line height: the family's ascent and descent, and the screen's scaling,
  // make it (at 24 points about 39 pixels at 100 dpi, where 24 + 10 cut every row's descenders).
  const auto it = setting.find("text_font");
  // Without a text font the default Tk font is measured, so the table still gets a usable height.
  const Obj font = it != setting.end() ? font_obj(it->second) : Obj("TkDefaultFont");
  return row_height_for_line(tk::font_metrics(font, "-linespace"));
}

// The theme is chosen first because ttk stores style settings in the theme current at the time;
// anything configured earlier would belong to another theme. Fonts come last, but they only set
// -font and do not depend on the colours.
PellorStyle::PellorStyle(FontTable& table, tk::Widget master) : setting(table), master_(std::move(master)) {
  theme_use("clam");
  const ColorMap& palette = default_palette();
  configure_named_styles(palette, false);
  configure_test_buttons(palette);
  apply_combobox_popdown_colors(palette);
  style_base_widgets(palette);
  configure_fonts();
}

// Styles that widgets request by name. Colours read with at() are required, while text_fg and
// primary_faded have fallbacks. `reapplied` is false from the constructor and true from
// reapply_colors; it selects the scrollbar's hover colour and keeps the progress bar's layout and
// caption from being set a second time.
void PellorStyle::configure_named_styles(const ColorMap& c, bool reapplied) {
  const std::string bg = c.at("bg");
  const std::string primary = c.at("primary");
  const std::string accent = c.at("accent");
  const std::string progress = c.at("progress");
  const std::string text_fg = color_or(c, "text_fg", DEFAULT_TEXT_FG);
  // Padding is set here with the colours, so a theme change keeps the size that matches the
  // current text.
  const auto [pad_x, pad_y] = _nav_padding(setting);

  // A disabled button keeps its colours but greys its text, so a bar of disabled buttons reads
  // as waiting rather than broken.
  configure(NAV_NOT_SELECTED, {{"-background", accent}, {"-foreground", primary}, {"-padding", pair(pad_x, pad_y)}});
  map(NAV_NOT_SELECTED, "-background", {{"active", primary}, {"!active", accent}});
  // ttk uses the first entry whose state matches, so "disabled" must come before "active" and
  // "!active"; a disabled button matches one of those as well and would otherwise keep its normal
  // text colour.
  map(NAV_NOT_SELECTED, "-foreground", {{"disabled", DISABLED_TEXT}, {"active", bg}, {"!active", primary}});

  configure(NAV_SELECTED, {{"-background", primary}, {"-foreground", bg}, {"-padding", pair(pad_x, pad_y)}});
  // A disabled chosen button (Build preview before anything is ticked) fades its colour, so it
  // no longer looks pressable.
  map(NAV_SELECTED, "-background",
      {{"disabled", color_or(c, "primary_faded", hex_adjust(primary, 1.55))},
       {"active", primary},
       {"!active", primary}});
  // Both states give the same colour, so the text stays light on the dark button whether or not
  // the pointer is over it.
  map(NAV_SELECTED, "-foreground", {{"active", bg}, {"!active", bg}});

  configure("intro_not_selected.TButton",
            {{"-relief", "raised"}, {"-padding", pair(35, 14)}, {"-background", accent}, {"-foreground", primary}});
  map("intro_not_selected.TButton", "-background", {{"active", primary}, {"!active", accent}});
  map("intro_not_selected.TButton", "-foreground", {{"active", bg}, {"!active", primary}});

  for (const char* name : {"content_frame.TFrame", "search_frame.TFrame", "load_file_frame.TFrame"})
    configure(name, {{"-background", bg}});
  configure("navigation_frame.TFrame", {{"-background", bg}, {"-borderwidth", 0}});
  configure("figure_frame.TFrame", {{"-background", bg}, {"-borderwidth", 1}});
  configure("descriptive_frame.TFrame", {{"-background", bg}, {"-borderwidth", 1}});
  configure("blue_frame.TFrame", {{"-background", accent}, {"-borderwidth", 1}});

  configure("simple.TLabel", {{"-background", bg}, {"-foreground", text_fg}});
  configure("green.TLabel", {{"-background", accent}, {"-foreground", text_fg}});

  configure("PlotEditor.TLabelframe",
            {{"-background", bg}, {"-bordercolor", accent}, {"-lightcolor", bg}, {"-darkcolor", bg}});
  configure("PlotEditor.TLabelframe.Label", {{"-background", bg}, {"-foreground", primary}});

  configure("Desc.Treeview", {{"-foreground", text_fg},
                              {"-background", bg},
                              {"-fieldbackground", bg},
                              {"-relief", "flat"},
                              {"-rowheight", _row_height(setting)},
                              {"-highlightthickness", 0},
                              {"-highlightcolor", bg},
                              {"-highlightbackground", bg}});
  // The tree area alone: no border or padding elements around the table.
  layout("Desc.Treeview", tk::layout_spec({tk::layout_element("Treeview.treearea", {{"-sticky", "nswe"}})}));
  configure("Desc.Treeview.Heading", {{"-background", primary}, {"-foreground", bg}});
  // Mapped to the resting colours on purpose: a state map takes precedence over a configured
  // value, so a hover colour inherited from the base theme could otherwise show through.
  map("Desc.Treeview.Heading", "-background", {{"active", primary}});
  map("Desc.Treeview.Heading", "-foreground", {{"active", bg}});

  const std::string scroll_hover = reapplied ? progress : INITIAL_SCROLL_HOVER;
  for (const char* name : {V_SCROLLBAR_STYLE, H_SCROLLBAR_STYLE}) {
    // The clam theme draws a bevel from the light and dark colours; giving both the thumb's own
    // colour makes it look flat.
    configure(name, {{"-background", primary},
                     {"-troughcolor", accent},
                     {"-bordercolor", accent},
                     {"-arrowcolor", accent},
                     {"-lightcolor", primary},
                     {"-darkcolor", primary}});
    // "pressed" goes first, since the pointer is normally over the thumb while it is pressed and
    // "active" would match too.
    map(name, "-background", {{"pressed", progress}, {"active", scroll_hover}});
    map(name, "-troughcolor", {{"disabled", accent}});
    map(name, "-arrowcolor", {{"active", accent}});
  }

  configure(PROGRESS_STYLE, {{"-troughcolor", primary},
                             {"-background", progress},
                             {"-lightcolor", progress},
                             {"-darkcolor", progress},
                             {"-bordercolor", primary},
                             {"-foreground", bg}});
  // First styling only. On a theme change the style's text is left alone, so a caption set through
  // set_progress_text is not overwritten.
  if (!reapplied) {
    configure(PROGRESS_STYLE, {{"-text", ""}});
    // The caption is a label element laid over the trough, so every bar of the style shows the
    // style's -text.
    layout(PROGRESS_STYLE,
           tk::layout_spec({tk::layout_element("Horizontal.Progressbar.trough", {{"-sticky", "nswe"}},
                                               {tk::layout_element("Horizontal.Progressbar.pbar",
                                                                   {{"-side", "left"}, {"-sticky", "ns"}})}),
                            tk::layout_element("Horizontal.Progressbar.label", {{"-sticky", ""}})}));
  }
}

// One style per grade, with its hover colour under the same name plus "_hover": "test_green" uses
// "test_green_hover" and gives "test_green.TButton". A theme may leave out any of these colours,
// but test_button_colors() must hold all six, because the fallback is looked up and dereferenced
// even when the theme has its own.
void PellorStyle::configure_test_buttons(const ColorMap& c) {
  const std::string bg = c.at("bg");
  for (const char* grade : {"test_green", "test_yellow", "test_red"}) {
    const std::string base = color_or(c, grade, *test_button_colors().find(grade));
    const std::string hover_key = std::string(grade) + "_hover";
    const std::string hover = color_or(c, hover_key, *test_button_colors().find(hover_key));
    const std::string name = std::string(grade) + ".TButton";
    configure(name, {{"-background", base}, {"-foreground", bg}});
    map(name, "-background", {{"active", hover}, {"!active", base}});
    map(name, "-foreground", {{"active", bg}, {"!active", bg}});
  }
}

// Assigns each font role to the styles that use it. Only -font is set, so colours and paddings
// stay as they are, and the method can run again at any time after a font change.
void PellorStyle::configure_fonts() {
  auto font_for = [&](const char* role, std::initializer_list<const char*> styles) {
    const auto it = setting.find(role);
    // A role missing from the table is skipped, and its styles keep the font they already had.
    if (it == setting.end()) return;
    const Obj font = font_obj(it->second);
    for (const char* style : styles) configure(style, {{"-font", font}});
  };
  font_for("text_font",
           {NAV_NOT_SELECTED, "test_green.TButton", "test_yellow.TButton", "test_red.TButton",
            "PlotEditor.TCheckbutton", "Desc.Treeview", "TNotebook.Tab", "TCheckbutton", "TSpinbox", "TEntry"});
  font_for("text_font_bold", {NAV_SELECTED});
  font_for("intro_font", {"intro_not_selected.TButton"});
  font_for("title_font", {"green.TLabel"});
  font_for("text_font_italic",
           {"PlotEditor.TLabelframe.Label", "Desc.Treeview.Heading", PROGRESS_STYLE, "TRadiobutton"});
}

// Styles the plain ttk classes, so widgets that name no style follow the palette too. It reads
// reapplied_, which must therefore be set before this runs on a theme change.
void PellorStyle::style_base_widgets(const ColorMap& c) {
  const std::string bg = c.at("bg");
  const std::string bg_dark = color_or(c, "bg_dark", bg);
  const std::string primary = c.at("primary");
  const std::string accent = c.at("accent");
  const std::string progress = color_or(c, "progress", primary);
  const std::string text_fg = color_or(c, "text_fg", DEFAULT_TEXT_FG);
  // The entry's unfocused field starts off-white and follows the theme after a theme change.
  const std::string unfocused = reapplied_ ? bg : INITIAL_ENTRY_UNFOCUSED;

  configure("TFrame", {{"-background", bg}});
  configure("TLabel", {{"-background", bg}, {"-foreground", text_fg}});
  // This style and the two PlotEditor frame styles below are also set in configure_named_styles,
  // with the same values. This method runs after that one, so a change made only there would be
  // overwritten here.
  configure("simple.TLabel", {{"-background", bg}, {"-foreground", text_fg}});
  for (const char* name : {"TLabelframe", "PlotEditor.TLabelframe"})
    configure(name, {{"-background", bg}, {"-bordercolor", accent}, {"-lightcolor", bg}, {"-darkcolor", bg}});
  for (const char* name : {"TLabelframe.Label", "PlotEditor.TLabelframe.Label"})
    configure(name, {{"-background", bg}, {"-foreground", primary}});
  configure("TPanedwindow", {{"-background", bg}});

  configure("TNotebook", {{"-background", bg},
                          {"-bordercolor", accent},
                          {"-lightcolor", bg},
                          {"-darkcolor", bg},
                          {"-borderwidth", 0},
                          {"-tabmargins", Obj::list({2, 4, 2, 0})}});
  configure("TNotebook.Tab", {{"-background", accent},
                              {"-foreground", primary},
                              {"-padding", pair(10, 4)},
                              {"-bordercolor", accent},
                              {"-lightcolor", accent},
                              {"-darkcolor", accent}});
  // The empty state matches everything, so it has to stand last as the default; placed first it
  // would hide the selected and active colours.
  map("TNotebook.Tab", "-background", {{"selected", primary}, {"active", primary}, {"", accent}});
  map("TNotebook.Tab", "-foreground", {{"selected", bg}, {"active", bg}, {"", primary}});
  map("TNotebook.Tab", "-lightcolor", {{"selected", primary}});
  // The selected tab grows by one pixel to the left, top and right but not at the bottom, so it
  // stands out from its neighbours while its lower edge stays in line.
  map("TNotebook.Tab", "-expand", {{"selected", Obj::list({1, 1, 1, 0})}});

  for (const char* name : {"TCheckbutton", "TRadiobutton", "PlotEditor.TCheckbutton"}) {
    configure(name, {{"-background", bg},
                     {"-foreground", text_fg},
                     {"-indicatorbackground", bg},
                     {"-indicatorforeground", primary},
                     {"-upperbordercolor", primary},
                     {"-lowerbordercolor", primary}});
    map(name, "-background", {{"active", primary}, {"disabled", bg}});
    map(name, "-foreground", {{"active", bg}, {"disabled", DISABLED_TEXT}});
    map(name, "-indicatorbackground", {{"pressed", bg_dark}, {"active", bg}, {"selected", bg}, {"", bg}});
    // An unselected mark is drawn in the background colour, the same as the resting indicator, so
    // the box looks empty.
    map(name, "-indicatorforeground", {{"selected", primary}, {"", bg}});
  }

  configure("TSpinbox", {{"-foreground", text_fg},
                         {"-fieldbackground", "#FFFFFF"},
                         {"-background", accent},
                         {"-arrowcolor", primary},
                         {"-arrowsize", 12},
                         {"-selectbackground", primary},
                         {"-selectforeground", bg},
                         {"-bordercolor", accent},
                         {"-lightcolor", accent},
                         {"-darkcolor", accent},
                         {"-padding", pair(4, 2)}});
  // "invalid" leads the list so that a refused value stays marked while the box has the focus; the
  // focus entries would otherwise match first and paint it white.
  map("TSpinbox", "-fieldbackground",
      {{"invalid", INVALID_FIELD}, {"readonly", bg}, {"disabled", bg}, {"focus", "#FFFFFF"}, {"!focus", "#FFFFFF"}});
  map("TSpinbox", "-background", {{"active", primary}, {"pressed", progress}});
  map("TSpinbox", "-arrowcolor", {{"active", bg}, {"pressed", bg}});
  // For the text the order is the other way round: a disabled box is greyed even when its value is
  // invalid.
  map("TSpinbox", "-foreground", {{"disabled", DISABLED_TEXT}, {"invalid", INVALID_TEXT}});

  configure("TEntry", {{"-foreground", text_fg},
                       {"-fieldbackground", "#FFFFFF"},
                       {"-selectbackground", primary},
                       {"-selectforeground", bg},
                       {"-borderwidth", 1},
                       {"-relief", "solid"},
                       {"-padding", pair(4, 3)},
                       {"-bordercolor", accent},
                       {"-lightcolor", accent},
                       {"-darkcolor", accent}});
  map("TEntry", "-fieldbackground", {{"focus", "#FFFFFF"}, {"!focus", unfocused}});
  map("TEntry", "-foreground", {{"disabled", DISABLED_TEXT}});

  configure("TCombobox", {{"-foreground", "black"},
                          {"-background", accent},
                          {"-fieldbackground", bg},
                          {"-selectbackground", primary},
                          {"-selectforeground", bg},
                          {"-arrowcolor", primary},
                          {"-troughcolor", bg}});
  map("TCombobox", "-fieldbackground", {{"readonly", bg}, {"disabled", bg}});
  map("TCombobox", "-background", {{"readonly", accent}, {"active", primary}, {"disabled", accent}, {"", accent}});
  map("TCombobox", "-foreground", {{"disabled", "black"}, {"readonly", "black"}});
  map("TCombobox", "-arrowcolor", {{"active", bg}, {"", primary}});
}

// A combobox's drop-down is a classic Tk listbox, which ttk styles do not reach. It takes two
// steps: the option database covers lists created from now on, and a walk through the existing
// windows recolours those already made. Each step has its own try block, so a failure in one is
// logged and the other still runs.
void PellorStyle::apply_combobox_popdown_colors(const ColorMap& c) {
  auto log = get_logger("style");
  // Fallbacks are used here instead of at(), so a palette without these keys does not throw.
  const std::string bg = color_or(c, "bg", DEFAULT_THEME_BG);
  const std::string primary = color_or(c, "primary", "#002b4c");
  try {
    // Tk reads the option database when a widget is created, so these lines have no effect on
    // lists that already exist.
    tk::option_add("*TCombobox*Listbox.background", bg);
    tk::option_add("*TCombobox*Listbox.foreground", primary);
    tk::option_add("*TCombobox*Listbox.selectBackground", primary);
    tk::option_add("*TCombobox*Listbox.selectForeground", bg);
    tk::option_add("*TCombobox*Listbox.highlightThickness", "0");
    tk::option_add("*TCombobox*Listbox.borderWidth", "1");
    tk::option_add("*TCombobox*Listbox.relief", "solid");
    if (const auto it = setting.find("text_font"); it != setting.end())
      tk::option_add("*TCombobox*Listbox.font", font_obj(it->second));
  } catch (const std::exception& e) {
    log->debug("apply_combobox_popdown_colors: option_add failed: {}", e.what());
  }
  try {
    auto& tcl = tk::Interp::get();
    // Without a valid master the walk starts at the root window.
    const std::string top = master_.valid() ? master_.path() : ".";
    // If the starting window is already gone there is nothing to recolour.
    if (!tcl.window_exists(top)) return;
    // Depth-first over every window under the top, toplevels included (they are children too).
    std::vector<tk::Widget> pending{tk::Widget::from_path(top)};
    while (!pending.empty()) {
      const tk::Widget w = pending.back();
      pending.pop_back();
      if (w.winfo_class() == "TCombobox") {
        // The path ttk gives the listbox inside a combobox's drop-down. The drop-down is created
        // on demand, so it may not exist yet; in that case the options set above will colour it.
        const std::string list = w.path() + ".popdown.f.l";
        if (tcl.window_exists(list)) {
          tk::Widget::from_path(list).configure({{"-background", bg},
                                                 {"-foreground", primary},
                                                 {"-selectbackground", primary},
                                                 {"-selectforeground", bg}});
        }
      }
      // Children are queued whatever the widget's class, since a combobox can sit at any depth.
      for (const auto& child : w.winfo_children()) pending.push_back(child);
    }
  } catch (const std::exception& e) {
    // Only logged at debug level: the colours of a list are not worth failing a theme change for.
    log->debug("apply_combobox_popdown_colors: restyle failed: {}", e.what());
  }
}

// The flag is set before style_base_widgets, which reads it to choose the unfocused entry colour.
// Fonts are not touched, apart from the list font that apply_combobox_popdown_colors adds to the
// option database.
void PellorStyle::reapply_colors(const ColorMap& colors) {
  // Check every required key first, so a bad theme map changes nothing.
  for (const char* key : {"bg", "bg_dark", "primary", "accent", "progress"}) (void)colors.at(key);
  reapplied_ = true;
  configure_named_styles(colors, true);
  apply_combobox_popdown_colors(colors);
  style_base_widgets(colors);
  configure_test_buttons(colors);
}

// Paddings and the row height are derived from the text font, so they are renewed along with it;
// otherwise larger text would sit in rows measured for the old size. Configuring a single option
// leaves the style's other options, colours included, as they are.
void PellorStyle::reapply_fonts() {
  configure_fonts();
  const auto [pad_x, pad_y] = _nav_padding(setting);
  configure(NAV_NOT_SELECTED, {{"-padding", pair(pad_x, pad_y)}});
  configure(NAV_SELECTED, {{"-padding", pair(pad_x, pad_y)}});
  configure("Desc.Treeview", {{"-rowheight", _row_height(setting)}});
}

// The text belongs to the style and not to one widget, so it must be set again whenever the
// caption should change.
void PellorStyle::set_progress_text(const std::string& text) const { configure(PROGRESS_STYLE, {{"-text", text}}); }

// For widgets that take a font option directly. It looks the role up in the application settings
// at the time of the call, so a widget given the result earlier does not follow a later change by
// itself. An unknown role gives Tk's default font.
tk::Obj role_font(const std::string& role) {
  const auto& table = AppSettings::setting();
  const auto it = table.find(role);
  if (it == table.end()) return Obj("TkDefaultFont");
  return font_obj(it->second);
}

// Options for creating a navigation button or switching an existing one between the two looks;
// colours, font and padding all come from the style.
tk::Options nav_button(const std::string& text, bool selected) {
  return {{"-text", text}, {"-style", selected ? NAV_SELECTED : NAV_NOT_SELECTED}};
}

// Looks in the theme active at the time of the call and returns a copy, so the caller has to ask
// again after a theme change.
std::string theme_colour(const std::string& key, const std::string& fallback) {
  if (const std::string* c = GUISettings::get_theme_colors().find(key)) return *c;
  return fallback;
}

// Falls back to the same background the default palette uses, so a theme without the key still
// matches the first styling.
std::string theme_bg() { return theme_colour("bg", DEFAULT_THEME_BG); }

}  // namespace tvx::gui
