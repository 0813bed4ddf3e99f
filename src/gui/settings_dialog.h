#pragma once
// The settings dialog: fonts and text sizes, colour theme, language, image font and the preferred
// figure kind of every analysis; applied to the running program at once, and saved on request.
// Also the fitting of the two text sizes to the screen at start-up and the fonts of the standard
// themed-widget styles.
//
// The rules that need no display (the analyses and their figure kinds, reading the size boxes,
// what Apply writes, the wheel units, the start-up fit) are plain functions, tested headless.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/global_settings.h"
#include "core/settings_check.h"
#include "gui/flow_bar.h"
#include "gui/scrollable_frame.h"
#include "tk/style.h"
#include "tk/widgets.h"

namespace tvx::gui {

class PellorStyle;
class SettingsDialog;

// --- The analyses and their figure kinds ------------------------------------------------------

struct AnalysisPlotOption {
  std::string_view test;   // the test name, the key of DEFAULT_PLOTS
  std::string_view label;  // the row label (shown untranslated, with a colon)
  // The kinds the row offers (settings_plot_kinds): those some result of the test can be drawn in,
  // led by the kind its runs draw.
  std::vector<std::string> kinds;
};

// The 30 analyses in the order of the dialog's rows, as each analysis's row (`test_specs`) places,
// labels and lists them.
const std::vector<AnalysisPlotOption>& analysis_plot_options();
// The option of a test name, or nullptr.
const AnalysisPlotOption* find_analysis_plot_option(std::string_view test);

// The kind a row shows when the dialog opens, which is the kind a run draws: the stored
// preference when the row offers it, else the kind runs draw by default, else the first kind.
std::string initial_plot_kind(const AnalysisPlotOption& option, const std::map<std::string, std::string>& stored);

// --- Reading and applying the choices ---------------------------------------------------------

// The size boxes' ranges are those a settings file is held to (core/settings_check.h).

// A size box's text as a whole number: blanks around it allowed, a decimal value cut to its
// whole part ("12.7" is 12); none for anything else ("", "abc", "12pt", "nan").
std::optional<int> parse_size(std::string_view text);
// The size a box offers: its text as a size within [min, max], none for anything else.
std::optional<int> size_within(std::string_view text, int min, int max);

// What the dialog's controls hold when Apply is pressed.
struct SettingsChoices {
  std::string font, font_results;
  std::string small_text, large_text, image_font_size;  // the boxes' texts
  std::string color_scheme;
  std::string language_name;  // the shown name ("Deutsch")
  std::string image_font;
  std::vector<std::pair<std::string, std::string>> plots;  // test name -> chosen kind
};

enum class ApplyCheck {
  ok,
  not_a_number,           // a size box holds no number: nothing changes, no message
  small_not_below_large,  // the warning settings_invalid_sizes
  out_of_range,           // a size outside its box's range: the warning settings_sizes_range
};

struct ApplyPlan {
  ApplyCheck check = ApplyCheck::ok;
  SettingsValues values;  // the settings after Apply (only when check is ok)
};

// The settings as Apply leaves them, from the current ones, the choices and the screen size:
// FONT, FONT_RESULTS, SMALL_TEXT, LARGE_TEXT; FONTS_CUSTOM (the pair differs from what the
// screen recommends); FONT_SCREEN (the screen key); IMAGE_FONT, IMAGE_FONT_SIZE; LANGUAGE (the
// code of the chosen name); every chosen figure kind into DEFAULT_PLOTS (other entries stay);
// COLOR_SCHEME when the name is a theme's.
ApplyPlan plan_apply(const SettingsValues& current, const SettingsChoices& choices, int screen_w, int screen_h);

// The wheel units the default-plots list scrolls for one event: -delta / 120 truncated toward
// zero for a non-zero delta; otherwise button 4 scrolls 3 units up (-3), button 5 3 down (+3).
int settings_wheel_units(int delta, int num);

// The start-up fit: the (LARGE_TEXT, SMALL_TEXT) pair to set for the screen, or none when the
// sizes stay (no screen key, sizes chosen by hand, or already fitted to this screen).
std::optional<std::pair<int, int>> fitted_text_sizes(const SettingsValues& values, const std::string& screen_key);

// Runs the fit on the screen of `window`: sets the sizes and FONT_SCREEN, logs the change and
// saves the settings (a failed save is logged at debug level and otherwise ignored). Does not
// rebuild the font table. Returns whether the sizes changed.
bool fit_text_sizes_to_screen(const tk::Widget& window);

// Puts the fonts of the settings on the standard themed-widget styles, then rebuilds the font
// table.
void apply_to_ttk(const tk::Style& style);

// The dialog's size from its requested size: never larger than the main window when that is laid
// out (else the screen less 60 by 120 pixels), so that no part of it, the buttons above all,
// opens out of view; the list of figure kinds scrolls in what is left.
std::pair<int, int> settings_window_size(int req_w, int req_h, int main_w, int main_h, int screen_w, int screen_h);

// The families for the font boxes: sorted, without duplicates.
std::vector<std::string> sorted_font_families(std::vector<std::string> families);

// --- The dialog -------------------------------------------------------------------------------

// What the dialog needs of the main window.
struct SettingsHost {
  tk::Widget main_window;
  PellorStyle* style = nullptr;
  // Renews every text and rebuilds the tabs or the welcome screen; it also closes this dialog
  // and schedules its reopening.
  std::function<void()> refresh_language;
  // Cancels the scheduled reopening.
  std::function<void()> cancel_reopen;
  // Forgets the dialog (it was closed) when it is the one the main window holds.
  std::function<void(const SettingsDialog*)> forget;
  // Installs the mouse-wheel bindings of the shown tab again.
  std::function<void()> rebind_tab_wheel;
};

class SettingsDialog : public std::enable_shared_from_this<SettingsDialog> {
 public:
  static constexpr const char* kTitle = "Settings / Preferences";

  // Builds and shows the dialog over the host's main window (modal: it grabs the input).
  static std::shared_ptr<SettingsDialog> open(SettingsHost host);
  ~SettingsDialog();
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  // True when the values were applied; false when refused (a warning tells why, except for a
  // box that holds no number).
  bool apply_settings();
  // Apply, then write the settings file and close without reopening.
  void save_settings();
  // Discards what was not applied.
  void close();
  // Releases the grab and destroys the window, nothing more (the main window's language
  // refresh, which reopens the dialog afterwards).
  void dismiss();
  // Sets the two text-size boxes to what the screen recommends.
  void _recommended_sizes();
  void update_preview();
  // Marks each size box whose text is no size it offers (ttk state "invalid").
  void mark_size_boxes();
  void _update_swatches();
  void _on_mousewheel(const tk::Event& event);
  void _enable_scroll() { scroll_on_ = true; }
  void _disable_scroll() { scroll_on_ = false; }

  bool exists() const { return window && window->exists(); }
  bool scroll_enabled() const { return scroll_on_; }
  // The choices the controls hold now.
  SettingsChoices choices() const;

  // The widgets, for the tests and the main window (made when the dialog is built).
  std::optional<tk::Toplevel> window;
  std::optional<tk::ttk::Combobox> font_box, results_font_box, scheme_box, language_box, image_font_box;
  std::optional<tk::ttk::Spinbox> small_box, large_box, image_size_box;
  std::optional<tk::ttk::Button> recommended_button, apply_button, save_button, close_button;
  std::optional<tk::ttk::Label> preview, swatch_caption;
  std::vector<tk::Widget> swatches;  // three plain labels
  std::optional<tk::ttk::Labelframe> ui_font_section, language_section, image_font_section, plots_section;
  // The sections scroll in `body` when the dialog is smaller than they are; the buttons stay.
  std::optional<ScrollableFrame> body;
  std::optional<FlowBar> button_bar;
  std::optional<tk::ttk::Frame> container, left_column, right_column;
  bool one_column() const { return one_column_; }
  std::optional<tk::Canvas> plots_canvas;
  std::optional<tk::ttk::Scrollbar> plots_scrollbar;
  std::optional<tk::ttk::Frame> plots_frame;
  // One per analysis, in the order of analysis_plot_options().
  std::vector<tk::Widget> plot_boxes;  // comboboxes
  std::vector<tk::Widget> plot_labels;

 private:
  explicit SettingsDialog(SettingsHost host);
  // The member call on this dialog while it lives, for a control's command.
  std::function<void()> call(void (SettingsDialog::*fn)());
  void build();
  void build_window();
  // The fonts, the two text sizes with the recommendation, the preview and the colour scheme.
  void build_ui_font_section(const tk::Widget& left, const SettingsValues& values,
                             const std::vector<std::string>& families);
  void build_language_and_image_font(const tk::Widget& right, const SettingsValues& values,
                                     const std::vector<std::string>& families);
  // The scrolled list of every analysis and its figure kind.
  void build_plots_section(const tk::Widget& right, const SettingsValues& values);
  void build_buttons(const tk::Widget& parent);
  void arrange_columns(bool one_column);
  void arrange_plot_rows(bool stacked);
  // The sections' size in the scrolled view: the view's, or what they need when that is more.
  void fit_body();
  // Fits the sections to the view the dialog was given: one column, stacked list rows, narrower
  // boxes and a two-line button where they would be cut; what still does not fit scrolls.
  void fit_to_view();
  // The button beside the large size onto the row below the size boxes.
  void put_recommended_below();
  // The preview's line within its section and the view.
  void wrap_preview(int section_width);
  // What the preview, the size boxes' marks, the swatches and the wheel follow.
  void connect_controls();
  // Sizes the dialog to the main window and the screen, fits what would be cut, shows it and
  // takes the input grab.
  void size_and_show();
  // Narrows the language and image font boxes to the width their column has.
  void fit_right_column_boxes();
  SettingsHost host_;
  std::vector<tk::ttk::Label> ui_labels_;  // the UI font section's labels, beside their boxes
  bool scroll_on_ = false;
  bool closed_ = false;
  bool one_column_ = false;
  int body_min_width_ = 0;
  int preview_wrap_ = 0;        // the preview's line: as wide as the rows above it
  int preview_wrap_below_ = 0;  // the same with the button below the size boxes
};

}  // namespace tvx::gui
