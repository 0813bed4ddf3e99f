#include "gui/settings_dialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "analysis/settings_vocabulary.h"
#include "analysis/stat_analysis.h"
#include "analysis/stat_analysis_figure.h"
#include "analysis/test_spec.h"
#include "core/font_table.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/log.h"
#include "core/process_state.h"
#include "core/themes.h"
#include "gui/flow_bar.h"
#include "gui/pellor_style.h"
#include "gui/scrollable_frame.h"
#include "gui/spin_wheel.h"
#include "gui/theme_apply.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/window_helpers.h"

namespace tvx::gui {

// --- The analyses and their figure kinds ------------------------------------------------------

const std::vector<AnalysisPlotOption>& analysis_plot_options() {
  static const std::vector<AnalysisPlotOption> options = [] {
    std::vector<const TestSpec*> rows = test_specs();
    std::sort(rows.begin(), rows.end(),
              [](const TestSpec* a, const TestSpec* b) { return a->settings_row < b->settings_row; });
    std::vector<AnalysisPlotOption> out;
    for (const TestSpec* spec : rows)
      out.push_back({spec->name, spec->settings_label, settings_plot_kinds(spec->name)});
    return out;
  }();
  return options;
}

const AnalysisPlotOption* find_analysis_plot_option(std::string_view test) {
  for (const auto& o : analysis_plot_options())
    if (o.test == test) return &o;
  return nullptr;
}

std::string initial_plot_kind(const AnalysisPlotOption& option, const std::map<std::string, std::string>& stored) {
  const std::vector<std::string>& kinds = option.kinds;
  const auto it = stored.find(std::string(option.test));
  if (it != stored.end() && std::find(kinds.begin(), kinds.end(), it->second) != kinds.end()) return it->second;
  if (const auto drawn = default_figure_kind(option.test)) return std::string(*drawn);
  return kinds.front();
}

// --- Reading and applying the choices ---------------------------------------------------------

std::optional<int> parse_size(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // Plain decimal notation only ("12", "12.7", "-3", ".5"): a box that reads "inf", "1e400" or
  // "0x10" holds no size a user typed.
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false, dot = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') digits = true;
    else if (c == '.' && !dot) dot = true;
    else return std::nullopt;
  }
  if (!digits) return std::nullopt;
  double value = 0;
  const std::string copy(text[0] == '+' ? text.substr(1) : text);
  const auto [end, ec] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
  if (ec != std::errc() || end != copy.data() + copy.size() || !std::isfinite(value)) return std::nullopt;
  const double whole = std::trunc(value);
  if (whole > 1e6 || whole < -1e6) return std::nullopt;
  return static_cast<int>(whole);
}

std::optional<int> size_within(std::string_view text, int min, int max) {
  const auto size = parse_size(text);
  if (!size || *size < min || *size > max) return std::nullopt;
  return size;
}

ApplyPlan plan_apply(const SettingsValues& current, const SettingsChoices& c, int screen_w, int screen_h) {
  ApplyPlan plan;
  const auto small = parse_size(c.small_text), large = parse_size(c.large_text), image = parse_size(c.image_font_size);
  if (!small || !large || !image) {
    plan.check = ApplyCheck::not_a_number;
    return plan;
  }
  if (*small >= *large) {
    plan.check = ApplyCheck::small_not_below_large;
    return plan;
  }
  // A size far outside its box (0, negative, 500) would leave an interface that cannot be read
  // or reached to mend it, and Save would keep it for every later start.
  if (*small < kSmallTextMin || *small > kSmallTextMax || *large < kLargeTextMin || *large > kLargeTextMax ||
      *image < kImageFontMin || *image > kImageFontMax) {
    plan.check = ApplyCheck::out_of_range;
    return plan;
  }
  SettingsValues v = current;
  v.FONT = c.font;
  v.FONT_RESULTS = c.font_results;
  v.SMALL_TEXT = *small;
  v.LARGE_TEXT = *large;
  v.FONTS_CUSTOM = std::make_pair(*large, *small) != tvx::recommended_text_sizes(screen_w, screen_h);
  v.FONT_SCREEN = tvx::screen_key(screen_w, screen_h);
  v.IMAGE_FONT = c.image_font;
  v.IMAGE_FONT_SIZE = *image;
  v.LANGUAGE = std::string(language_code(c.language_name));
  for (const auto& [test, kind] : c.plots) v.DEFAULT_PLOTS[test] = kind;
  if (find_theme(c.color_scheme)) v.COLOR_SCHEME = c.color_scheme;
  plan.values = std::move(v);
  return plan;
}

int settings_wheel_units(int delta, int num) {
  if (delta != 0) return -delta / 120;  // integer division truncates toward zero
  if (num == 4) return -3;
  if (num == 5) return 3;
  return 0;
}

std::optional<std::pair<int, int>> fitted_text_sizes(const SettingsValues& values, const std::string& key) {
  if (key.empty()) return std::nullopt;
  if (values.FONTS_CUSTOM || values.FONT_SCREEN == key) return std::nullopt;
  const auto x = key.find('x');
  if (x == std::string::npos) return std::nullopt;
  const int w = std::atoi(key.substr(0, x).c_str()), h = std::atoi(key.substr(x + 1).c_str());
  return tvx::recommended_text_sizes(w, h);
}

bool fit_text_sizes_to_screen(const tk::Widget& window) {
  const std::string key = screen_key(window);
  const SettingsValues before = GUISettings::snapshot();
  const auto sizes = fitted_text_sizes(before, key);
  if (!sizes) return false;
  const auto [large, small] = *sizes;
  module_log<"gui">()->info("Text sizes for screen {}: large={} small={} (was {}/{})", key, large, small,
                            before.LARGE_TEXT, before.SMALL_TEXT);
  GUISettings::modify([&](SettingsValues& v) {
    v.LARGE_TEXT = large;
    v.SMALL_TEXT = small;
    v.FONT_SCREEN = key;
  });
  try {
    GUISettings::save();
  } catch (const std::exception& e) {
    module_log<"gui">()->debug("could not save text sizes: {}", e.what());
  }
  return true;
}

void apply_to_ttk(const tk::Style& style) {
  for (const StyleFont& sf : ttk_style_fonts(GUISettings::snapshot(), AppSettings::installed_families()))
    style.configure(sf.style, {{"-font", font_obj(sf.font)}});
  AppSettings::rebuild_fonts();
}

std::vector<std::string> sorted_font_families(std::vector<std::string> families) {
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

// --- The dialog -------------------------------------------------------------------------------

namespace {

std::string box_text(const tk::Widget& w) { return w.cmd("get").str(); }

void set_box_text(const tk::Widget& w, const std::string& text) {
  // A read-only box takes a new text only while it is writable.
  const bool readonly = w.cmd("instate", "readonly").to_bool();
  if (readonly) w.cmd("state", "!readonly");
  w.cmd("delete", 0, "end");
  w.cmd("insert", 0, text);
  if (readonly) w.cmd("state", "readonly");
}

std::string sizes_range_text() {
  const std::string ranges = std::to_string(kSmallTextMin) + "-" + std::to_string(kSmallTextMax) + ", " +
                             std::to_string(kLargeTextMin) + "-" + std::to_string(kLargeTextMax) + ", " +
                             std::to_string(kImageFontMin) + "-" + std::to_string(kImageFontMax);
  return tr("settings_sizes_out_of_range", {{"ranges", ranges}});
}

tk::Obj pad(int a, int b) { return tk::Obj::list({tk::Obj(a), tk::Obj(b)}); }

tk::PopdownColors popdown_colors() {
  const ColorMap& c = GUISettings::get_theme_colors();
  return {c.at("bg"), c.at("primary")};
}

tk::ttk::Labelframe settings_section(const tk::Widget& parent, const std::string& text) {
  return tk::ttk::Labelframe(parent, {{"-text", text}, {"-style", "PlotEditor.TLabelframe"}, {"-padding", 12}});
}

tk::ttk::Label settings_label(const tk::Widget& parent, const std::string& text) {
  return tk::ttk::Label(parent, {{"-text", text}});
}

// A label and its control on row `r` of a section, `gap` pixels apart.
void settings_row(const tk::Widget& label_w, const tk::Widget& control, int r, int gap) {
  label_w.grid({{"-row", r}, {"-column", 0}, {"-sticky", "w"}, {"-pady", 2}});
  control.grid({{"-row", r}, {"-column", 1}, {"-sticky", "w"}, {"-padx", pad(gap, 0)}, {"-pady", 2}});
}

tk::ttk::Combobox settings_combo(const tk::Widget& parent, const std::vector<std::string>& items,
                                 const std::string& value, int width) {
  tk::ttk::Combobox c(parent, {{"-values", tk::Obj(items)}, {"-width", width}, {"-state", "readonly"}});
  set_box_text(c, value);
  tk::style_combobox_popdown(c, popdown_colors);
  return c;
}

tk::ttk::Spinbox settings_spin(const tk::Widget& parent, int from, int to, int value) {
  tk::ttk::Spinbox s(parent, {{"-from", from}, {"-to", to}, {"-increment", 1}, {"-width", 6}});
  s.set(std::to_string(value));
  step_with_wheel_only_when_focused(s);
  return s;
}

// The text broken at the blank nearest its middle, for a button too narrow for one line.
std::string two_lines(std::string text) {
  const std::size_t middle = text.size() / 2;
  std::size_t best = std::string::npos;
  for (std::size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1))
    if (best == std::string::npos ||
        (i > middle ? i - middle : middle - i) < (best > middle ? best - middle : middle - best))
      best = i;
  if (best != std::string::npos) text[best] = '\n';
  return text;
}

std::pair<int, int> screen_size(const tk::Widget& w) {
  try {
    return {tk::Interp::get().cmd("winfo", "screenwidth", w.path()).to_int(),
            tk::Interp::get().cmd("winfo", "screenheight", w.path()).to_int()};
  } catch (const std::exception&) {
    return {0, 0};
  }
}

}  // namespace

std::pair<int, int> settings_window_size(int req_w, int req_h, int main_w, int main_h, int screen_w, int screen_h) {
  const bool main_laid_out = main_w > 1 && main_h > 1;
  const int max_w = main_laid_out ? std::min(main_w, screen_w) : screen_w - 60;
  const int max_h = main_laid_out ? std::min(main_h, screen_h) : screen_h - 120;
  return {std::max(1, std::min(req_w, max_w)), std::max(1, std::min(req_h, max_h))};
}

SettingsDialog::SettingsDialog(SettingsHost host) : host_(std::move(host)) {}

SettingsDialog::~SettingsDialog() {
  try {
    if (!closed_ && tk::Interp::exists() && window && window->exists()) window->destroy();
  } catch (...) {
  }
}

std::shared_ptr<SettingsDialog> SettingsDialog::open(SettingsHost host) {
  std::shared_ptr<SettingsDialog> d(new SettingsDialog(std::move(host)));
  d->build();
  return d;
}

std::function<void()> SettingsDialog::call(void (SettingsDialog::*fn)()) {
  return [weak = weak_from_this(), fn] {
    if (auto self = weak.lock()) ((*self).*fn)();
  };
}

void SettingsDialog::build() {
  build_window();
  std::vector<std::string> families;
  try {
    families = sorted_font_families(tk::dialogs().font_families());
  } catch (const std::exception& e) {
    module_log<"gui">()->warn("settings: the font families could not be read: {}", e.what());
  }
  const SettingsValues values = GUISettings::snapshot();

  // The button row stays below the sections, which scroll when the dialog is smaller than they
  // are (a small screen at large text sizes).
  build_buttons(*window);
  body.emplace(*window, tk::Options{{"-style", "content_frame.TFrame"}});
  body->pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}});
  container.emplace(body->inner_frame, tk::Options{{"-style", "content_frame.TFrame"}, {"-padding", 2}});
  container->pack({{"-fill", "both"}, {"-expand", 1}});
  left_column.emplace(*container, tk::Options{{"-style", "content_frame.TFrame"}});
  right_column.emplace(*container, tk::Options{{"-style", "content_frame.TFrame"}});
  right_column->grid_columnconfigure(0, {{"-weight", 1}});
  arrange_columns(false);

  build_ui_font_section(*left_column, values, families);
  build_language_and_image_font(*right_column, values, families);
  build_plots_section(*right_column, values);
  connect_controls();
  size_and_show();
}

void SettingsDialog::arrange_columns(bool one_column) {
  // Two columns of equal weight, each as wide as it needs at least (not both as wide as the wider
  // one, which would send a default window on a 1600-pixel screen into one column), or the right
  // one below the left when the dialog is too narrow for both side by side.
  const tk::Widget& c = *container;
  c.grid_columnconfigure(0, {{"-weight", 1}, {"-uniform", ""}});
  c.grid_columnconfigure(1, {{"-weight", one_column ? 0 : 1}, {"-uniform", ""}});
  c.grid_rowconfigure(0, {{"-weight", one_column ? 0 : 1}});
  c.grid_rowconfigure(1, {{"-weight", one_column ? 1 : 0}});
  left_column->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", pad(0, one_column ? 0 : 2)}});
  if (one_column) right_column->grid({{"-row", 1}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 0}});
  else right_column->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "nsew"}, {"-padx", pad(2, 0)}});
  one_column_ = one_column;
}

void SettingsDialog::arrange_plot_rows(bool stacked) {
  // Beside its label, or below it when the list is too narrow for both: the box keeps the width
  // that shows its longest figure kind.
  for (std::size_t i = 0; i < plot_boxes.size() && i < plot_labels.size(); ++i) {
    const int r = static_cast<int>(i);
    plot_labels[i].grid(
        {{"-row", stacked ? 2 * r : r}, {"-column", 0}, {"-sticky", "w"}, {"-pady", stacked ? pad(4, 0) : tk::Obj(2)}});
    plot_boxes[i].grid({{"-row", stacked ? 2 * r + 1 : r},
                        {"-column", stacked ? 0 : 1},
                        {"-sticky", "w"},
                        {"-padx", pad(stacked ? 12 : 2, 0)},
                        {"-pady", stacked ? pad(0, 2) : tk::Obj(2)}});
  }
}

void SettingsDialog::fit_body() {
  // The sections fill the view, and keep the width and height they need in a smaller one.
  if (!body || !body->canvas.exists()) return;
  const tk::Widget view = body->canvas;
  const int w = std::max(view.winfo_width(), body_min_width_);
  const int h = std::max(view.winfo_height(), body->inner_frame.winfo_reqheight());
  view.cmd("itemconfigure", body->window_id, "-width", w, "-height", h);
}

void SettingsDialog::build_window() {
  window.emplace(host_.main_window, tk::Options{{"-background", GUISettings::get_theme_colors().at("bg")}});
  window->withdraw();
  window->title(kTitle);
  tk::set_window_icon(*window, get_icon_path(), get_icon_png_path());
  window->transient(host_.main_window);
  window->resizable(true, true);
  window->protocol("WM_DELETE_WINDOW", call(&SettingsDialog::close));
}

void SettingsDialog::build_ui_font_section(const tk::Widget& left, const SettingsValues& values,
                                           const std::vector<std::string>& families) {
  ui_font_section.emplace(settings_section(left, tr("settings_ui_font")));
  ui_font_section->pack({{"-fill", "x"}, {"-pady", pad(0, 10)}});
  const tk::Widget& ui = *ui_font_section;
  ui_labels_.clear();
  for (const char* key : {"lbl_font", "lbl_results_font", "lbl_small_text_size", "lbl_large_text_size"})
    ui_labels_.push_back(settings_label(ui, tr(key)));
  font_box.emplace(settings_combo(ui, families, values.FONT, 26));
  settings_row(ui_labels_[0], *font_box, 0, 10);
  results_font_box.emplace(settings_combo(ui, families, values.FONT_RESULTS, 26));
  settings_row(ui_labels_[1], *results_font_box, 1, 10);
  small_box.emplace(settings_spin(ui, kSmallTextMin, kSmallTextMax, values.SMALL_TEXT));
  settings_row(ui_labels_[2], *small_box, 2, 10);
  large_box.emplace(settings_spin(ui, kLargeTextMin, kLargeTextMax, values.LARGE_TEXT));
  settings_row(ui_labels_[3], *large_box, 3, 10);
  recommended_button.emplace(ui, tk::Options{{"-text", tr("btn_recommended_sizes")}, {"-style", NAV_NOT_SELECTED}});
  recommended_button->grid({{"-row", 3}, {"-column", 2}, {"-sticky", "w"}, {"-padx", pad(8, 0)}, {"-pady", 2}});
  recommended_button->on_command(call(&SettingsDialog::_recommended_sizes));
  preview.emplace(ui, tk::Options{{"-text", tr("lbl_preview")}});
  preview->grid({{"-row", 5}, {"-column", 0}, {"-columnspan", 3}, {"-sticky", "w"}, {"-pady", pad(8, 2)}});
  tk::ttk::Label scheme_label = settings_label(ui, tr("lbl_color_scheme"));
  std::vector<std::string> theme_names;
  for (const Theme& t : themes()) theme_names.push_back(t.name);
  scheme_box.emplace(settings_combo(ui, theme_names, values.COLOR_SCHEME, 26));
  scheme_label.grid({{"-row", 6}, {"-column", 0}, {"-sticky", "w"}, {"-pady", pad(10, 2)}});
  scheme_box->grid({{"-row", 6},
                    {"-column", 1},
                    {"-columnspan", 2},
                    {"-sticky", "w"},
                    {"-padx", pad(10, 0)},
                    {"-pady", pad(10, 2)}});
  tk::ttk::Frame swatch_row(ui);
  swatch_row.grid({{"-row", 7}, {"-column", 0}, {"-columnspan", 3}, {"-sticky", "w"}, {"-pady", pad(4, 2)}});
  for (int i = 0; i < 3; ++i) {
    tk::Label sw(swatch_row, {{"-width", 4}, {"-relief", "solid"}, {"-borderwidth", 1}});
    sw.pack({{"-side", "left"}, {"-padx", pad(i == 0 ? 0 : 3, 0)}});
    swatches.push_back(sw);
  }
  swatch_caption.emplace(swatch_row, tk::Options{{"-text", tr("lbl_theme_swatches")}});
  swatch_caption->pack({{"-side", "left"}, {"-padx", pad(4, 0)}});
}

void SettingsDialog::build_language_and_image_font(const tk::Widget& right, const SettingsValues& values,
                                                   const std::vector<std::string>& families) {
  language_section.emplace(settings_section(right, tr("settings_language")));
  language_section->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pad(0, 10)}});
  std::vector<std::string> language_names;
  for (const auto& [code, name] : AVAILABLE_LANGUAGES) language_names.emplace_back(name);
  language_box.emplace(
      settings_combo(*language_section, language_names, std::string(language_name(values.LANGUAGE)), 16));
  settings_row(settings_label(*language_section, tr("lbl_language")), *language_box, 0, 10);

  image_font_section.emplace(settings_section(right, tr("settings_image_font")));
  image_font_section->grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", pad(0, 10)}});
  image_font_box.emplace(settings_combo(*image_font_section, families, values.IMAGE_FONT, 26));
  settings_row(settings_label(*image_font_section, tr("lbl_image_font")), *image_font_box, 0, 2);
  image_size_box.emplace(settings_spin(*image_font_section, kImageFontMin, kImageFontMax, values.IMAGE_FONT_SIZE));
  settings_row(settings_label(*image_font_section, tr("lbl_image_font_size")), *image_size_box, 1, 2);
}

void SettingsDialog::build_plots_section(const tk::Widget& right, const SettingsValues& values) {
  const ColorMap& colors = GUISettings::get_theme_colors();
  plots_section.emplace(settings_section(right, tr("settings_default_plots")));
  plots_section->grid({{"-row", 2}, {"-column", 0}, {"-sticky", "nsew"}, {"-pady", pad(0, 10)}});
  right.grid_rowconfigure(2, {{"-weight", 1}});
  plots_section->grid_columnconfigure(0, {{"-weight", 1}});
  plots_section->grid_rowconfigure(0, {{"-weight", 1}});
  plots_canvas.emplace(*plots_section, tk::Options{{"-highlightthickness", 0}, {"-background", colors.at("bg")}});
  plots_scrollbar.emplace(*plots_section, tk::Options{{"-orient", "vertical"}, {"-style", V_SCROLLBAR_STYLE}});
  tk::ttk::link_scrollbar(*plots_canvas, *plots_scrollbar);
  plots_canvas->grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  plots_scrollbar->grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}});
  plots_frame.emplace(*plots_canvas, tk::Options{{"-style", "content_frame.TFrame"}});
  plots_canvas->create_window(0, 0, {{"-window", plots_frame->path()}, {"-anchor", "nw"}});
  const tk::Widget canvas_handle = *plots_canvas;
  plots_frame->bind("<Configure>", [canvas_handle](tk::Event&) {
    const tk::Obj bbox = canvas_handle.cmd("bbox", "all");
    if (!bbox.str().empty()) canvas_handle.configure({{"-scrollregion", bbox}});
  });
  for (const AnalysisPlotOption& option : analysis_plot_options()) {
    tk::ttk::Label l(*plots_frame, {{"-text", std::string(option.label) + ":"}});
    const std::vector<std::string>& kinds = option.kinds;
    tk::ttk::Combobox c = settings_combo(*plots_frame, kinds, initial_plot_kind(option, values.DEFAULT_PLOTS), 26);
    // Wide enough for its longest kind, which a proportional font may draw wider than 26 digits.
    const tk::Obj font = c.cget("-font");
    const int digit = std::max(1, tk::font_measure(font, "0"));
    int longest = 0;
    for (const auto& k : kinds) longest = std::max(longest, tk::font_measure(font, k));
    c.configure({{"-width", std::max(26, (longest + digit - 1) / digit + 1)}});
    leave_wheel_to_page(c);  // the wheel scrolls the list past the box
    plot_labels.push_back(l);
    plot_boxes.push_back(c);
  }
  arrange_plot_rows(false);

  // Entering the list switches its wheel scrolling on, leaving switches it off.
  std::weak_ptr<SettingsDialog> weak = weak_from_this();
  for (const tk::Widget& w :
       {static_cast<const tk::Widget&>(*plots_canvas), static_cast<const tk::Widget&>(*plots_frame)}) {
    w.bind(
        "<Enter>",
        [weak](tk::Event&) {
          if (auto self = weak.lock()) self->_enable_scroll();
        },
        true);
    w.bind(
        "<Leave>",
        [weak](tk::Event&) {
          if (auto self = weak.lock()) self->_disable_scroll();
        },
        true);
  }
}

void SettingsDialog::build_buttons(const tk::Widget& parent) {
  // At the bottom right; in as many rows as the dialog's width needs.
  button_bar.emplace(parent, "content_frame.TFrame");
  const FlowBar& buttons = *button_bar;
  buttons.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", pad(4, 2)}});
  apply_button.emplace(buttons, tk::Options{{"-text", tr("btn_apply")}, {"-style", NAV_NOT_SELECTED}});
  save_button.emplace(buttons, tk::Options{{"-text", tr("btn_save")}, {"-style", NAV_NOT_SELECTED}});
  close_button.emplace(buttons, tk::Options{{"-text", tr("btn_close")}, {"-style", NAV_NOT_SELECTED}});
  // Right-packed items line up from the edge: the last added stands leftmost.
  buttons.add(*close_button, "right", Spacing(8, 0), 2);
  buttons.add(*save_button, "right", Spacing(8, 0), 2);
  buttons.add(*apply_button, "right", 0, 2);
  std::weak_ptr<SettingsDialog> weak = weak_from_this();
  apply_button->on_command([weak] {
    if (auto self = weak.lock()) self->apply_settings();
  });
  save_button->on_command(call(&SettingsDialog::save_settings));
  close_button->on_command(call(&SettingsDialog::close));
}

void SettingsDialog::connect_controls() {
  // The preview follows the UI font and the small size; the swatches follow the scheme.
  std::weak_ptr<SettingsDialog> weak = weak_from_this();
  font_box->on_selected(call(&SettingsDialog::update_preview));
  small_box->configure({{"-command", small_box->command(call(&SettingsDialog::update_preview))}});
  small_box->bind(
      "<KeyRelease>",
      [weak](tk::Event&) {
        if (auto self = weak.lock()) self->update_preview();
      },
      true);
  for (const tk::ttk::Spinbox* box : {&*large_box, &*image_size_box}) {
    box->configure({{"-command", box->command(call(&SettingsDialog::mark_size_boxes))}});
    box->bind(
        "<KeyRelease>",
        [weak](tk::Event&) {
          if (auto self = weak.lock()) self->mark_size_boxes();
        },
        true);
  }
  scheme_box->on_selected(call(&SettingsDialog::_update_swatches));
  update_preview();
  _update_swatches();

  // The wheel belongs to the dialog while it is open.
  tk::Interp::get().bind_wheel("all", [weak](tk::Event& e) {
    if (auto self = weak.lock()) self->_on_mousewheel(e);
  });
}

void SettingsDialog::size_and_show() {
  tk::Interp::get().update_idletasks();
  // The preview wraps within the rows above it, so a large size makes it taller instead of
  // widening the section and pushing the size and font boxes out of the window.
  int label_w = 0, control_w = 0;
  for (const auto& l : ui_labels_) label_w = std::max(label_w, l.winfo_reqwidth());
  for (const tk::Widget* c :
       {static_cast<const tk::Widget*>(&*font_box), static_cast<const tk::Widget*>(&*results_font_box)})
    control_w = std::max(control_w, c->winfo_reqwidth());
  const int rows_w = label_w + 10 + control_w + 8 + recommended_button->winfo_reqwidth();
  preview_wrap_ = rows_w;
  preview_wrap_below_ = label_w + 10 + control_w;
  preview->configure({{"-wraplength", rows_w}});
  ui_font_section->bind(
      "<Configure>",
      [weak = weak_from_this()](tk::Event& e) {
        if (auto self = weak.lock()) self->wrap_preview(e.width);
      },
      true);
  // The list shows its rows at their full width; its height stays the canvas's default.
  plots_canvas->configure({{"-width", plots_frame->winfo_reqwidth()}});
  tk::Interp::get().update_idletasks();
  // The dialog asks for the room of its sections, as if they did not scroll.
  body->canvas.configure({{"-width", container->winfo_reqwidth()}, {"-height", container->winfo_reqheight()}});
  tk::Interp::get().update_idletasks();
  const auto [sw, sh] = screen_size(host_.main_window);
  const tk::Widget& m = host_.main_window;
  const auto [w, h] = settings_window_size(window->winfo_reqwidth(), window->winfo_reqheight(), m.winfo_width(),
                                           m.winfo_height(), sw, sh);
  const auto [max_w, max_h] = settings_window_size(1 << 20, 1 << 20, m.winfo_width(), m.winfo_height(), sw, sh);
  window->minsize(std::min({1020, sw - 60, max_w}), std::min({520, sh - 120, max_h}));
  // Centred over the main window, but kept on the screen: a dialog wider than a small main
  // window would otherwise start left of the screen's edge with its first column cut off.
  const int x = std::max(0, std::min(m.winfo_rootx() + (m.winfo_width() - w) / 2, sw - w));
  const int y = std::max(0, std::min(m.winfo_rooty() + (m.winfo_height() - h) / 2, sh - h));
  window->geometry(std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y));
  tk::Interp::get().update_idletasks();
  fit_to_view();
  const tk::Widget view = body->canvas;
  view.bind(
      "<Configure>",
      [weak = weak_from_this()](tk::Event&) {
        if (auto self = weak.lock()) self->fit_body();
      },
      true);
  window->deiconify();
  try {
    window->wait_visibility();
    window->grab_set();
  } catch (const std::exception& e) {
    module_log<"gui">()->debug("settings: no input grab: {}", e.what());
  }
  tk::popup_focus(*window);
}

void SettingsDialog::fit_to_view() {
  // Buttons of the theme's least width that would not stand in one row take their texts' width.
  int row_w = 16 + 4;
  for (const tk::Widget* b : {&*apply_button, &*save_button, &*close_button}) row_w += b->winfo_reqwidth();
  if (row_w > window->winfo_width()) {
    for (const tk::Widget* b : {&*apply_button, &*save_button, &*close_button}) b->configure({{"-width", 0}});
    button_bar->relayout();
  }
  // First as wide as the view, so that the sections show what does not fit it.
  body_min_width_ = 0;
  fit_body();
  tk::Interp::get().update_idletasks();
  // Two columns side by side that would be narrower than they need: first the button beside the
  // large size goes below the boxes, which narrows the left column by its width (German at the
  // default sizes in a 1280-pixel window then keeps both columns and the list its height).
  if (body->canvas.winfo_width() < container->winfo_reqwidth()) {
    put_recommended_below();
    preview_wrap_ = preview_wrap_below_;
    wrap_preview(ui_font_section->winfo_width());
    tk::Interp::get().update_idletasks();
  }
  // Still too narrow: one below the other, and the list's labels above their boxes when the list
  // is narrower than a label and its box.
  if (body->canvas.winfo_width() < container->winfo_reqwidth()) {
    arrange_columns(true);
    tk::Interp::get().update_idletasks();
    // Measured by what the list asks for: the column's own width follows only a pass later.
    if (plots_section->winfo_reqwidth() > body->canvas.winfo_width() - 4) {
      arrange_plot_rows(true);
      plots_canvas->configure({{"-width", plots_frame->winfo_reqwidth()}});
    }
    fit_body();
    tk::Interp::get().update_idletasks();
  }
  fit_right_column_boxes();
  // A column too narrow for the button beside the large size (a long translation, large text)
  // takes it onto the row below the box, where it is whole; still too narrow, its text takes two
  // lines.
  const int section_right = ui_font_section->winfo_rootx() + ui_font_section->winfo_width() - 12;
  if (recommended_button->winfo_rootx() + recommended_button->winfo_reqwidth() > section_right ||
      ui_font_section->winfo_width() < ui_font_section->winfo_reqwidth()) {
    put_recommended_below();
    tk::Interp::get().update_idletasks();
    if (recommended_button->winfo_reqwidth() > ui_font_section->winfo_width() - 28)
      recommended_button->configure({{"-text", two_lines(tr("btn_recommended_sizes"))}});
  }
  wrap_preview(ui_font_section->winfo_width());
  // So does the swatches' caption, beside the three swatches, in a view narrower than its row.
  const int view_w = body->canvas.winfo_width();
  const int swatches_w = swatch_caption->winfo_rootx() - ui_font_section->winfo_rootx();
  if (view_w > 1 && swatches_w + swatch_caption->winfo_reqwidth() > view_w - 40)
    swatch_caption->configure({{"-wraplength", std::max(60, view_w - 40 - swatches_w)}});
  tk::Interp::get().update_idletasks();
  // What still does not fit the view scrolls.
  body_min_width_ = container->winfo_reqwidth();
  fit_body();
}

void SettingsDialog::put_recommended_below() {
  recommended_button->grid({{"-row", 4}, {"-column", 0}, {"-columnspan", 3}, {"-sticky", "w"}, {"-pady", 2}});
}

void SettingsDialog::wrap_preview(int section_width) {
  // Inside the section's 12-pixel margin and its border, and inside the view: a line wider than
  // the view would widen the sections past it.
  int line = std::min(preview_wrap_, section_width - 28);
  const int view_w = body ? body->canvas.winfo_width() : 0;
  if (view_w > 1) line = std::min(line, view_w - 40);
  if (preview && preview->exists()) preview->configure({{"-wraplength", std::max(100, line)}});
}

void SettingsDialog::fit_right_column_boxes() {
  // The two columns share the dialog equally, and the dialog is kept no larger than the main
  // window: at large text sizes the right column is narrower than its boxes ask for, and a box
  // past the dialog's edge can neither be read nor opened. Such a box shows fewer characters.
  constexpr int kNarrowestBox = 8;
  const std::pair<const tk::Widget*, const tk::Widget*> boxes[] = {{&*language_section, &*language_box},
                                                                   {&*image_font_section, &*image_font_box},
                                                                   {&*ui_font_section, &*font_box},
                                                                   {&*ui_font_section, &*results_font_box},
                                                                   {&*ui_font_section, &*scheme_box}};
  for (const auto& [section, box] : boxes) {
    // Inside the section's 12-pixel margin and its border.
    const int limit = section->winfo_rootx() + section->winfo_width() - 14;
    for (int tries = 0; tries < 6; ++tries) {
      const int overflow = box->winfo_rootx() + box->winfo_reqwidth() - limit;
      const int chars = box->cget("-width").to_int();
      if (overflow <= 0 || chars <= kNarrowestBox) break;
      const int per_char = std::max(1, box->winfo_reqwidth() / chars);
      box->configure({{"-width", std::max(kNarrowestBox, chars - (overflow + per_char - 1) / per_char)}});
      tk::Interp::get().update_idletasks();
    }
  }
}

SettingsChoices SettingsDialog::choices() const {
  SettingsChoices c;
  c.font = box_text(*font_box);
  c.font_results = box_text(*results_font_box);
  c.small_text = box_text(*small_box);
  c.large_text = box_text(*large_box);
  c.image_font_size = box_text(*image_size_box);
  c.color_scheme = box_text(*scheme_box);
  c.language_name = box_text(*language_box);
  c.image_font = box_text(*image_font_box);
  const auto& options = analysis_plot_options();
  for (std::size_t i = 0; i < options.size() && i < plot_boxes.size(); ++i)
    c.plots.emplace_back(std::string(options[i].test), box_text(plot_boxes[i]));
  return c;
}

bool SettingsDialog::apply_settings() {
  auto keep = shared_from_this();  // the language refresh below forgets this dialog
  if (!exists()) return false;
  const auto [sw, sh] = screen_size(host_.main_window);
  ApplyPlan plan = plan_apply(GUISettings::snapshot(), choices(), sw, sh);
  switch (plan.check) {
    case ApplyCheck::ok: break;
    case ApplyCheck::not_a_number: return false;
    case ApplyCheck::small_not_below_large:
      tk::dialogs().message(tk::MessageKind::warning, tr("msg_warning"), tr("settings_invalid_sizes"), window->path());
      return false;
    case ApplyCheck::out_of_range:
      tk::dialogs().message(tk::MessageKind::warning, tr("msg_warning"), sizes_range_text(), window->path());
      return false;
  }
  const ColorMap old_colors = GUISettings::get_theme_colors();
  GUISettings::modify([&](SettingsValues& v) {
    v.FONT = plan.values.FONT;
    v.FONT_RESULTS = plan.values.FONT_RESULTS;
    v.SMALL_TEXT = plan.values.SMALL_TEXT;
    v.LARGE_TEXT = plan.values.LARGE_TEXT;
    v.FONTS_CUSTOM = plan.values.FONTS_CUSTOM;
    v.FONT_SCREEN = plan.values.FONT_SCREEN;
    v.IMAGE_FONT = plan.values.IMAGE_FONT;
    v.IMAGE_FONT_SIZE = plan.values.IMAGE_FONT_SIZE;
    v.LANGUAGE = plan.values.LANGUAGE;
    v.DEFAULT_PLOTS = plan.values.DEFAULT_PLOTS;
    v.COLOR_SCHEME = plan.values.COLOR_SCHEME;
  });
  module_log<"gui">()->info("settings: applied (font '{}', sizes {}/{}, theme '{}', language '{}')", plan.values.FONT,
                            plan.values.SMALL_TEXT, plan.values.LARGE_TEXT, plan.values.COLOR_SCHEME,
                            plan.values.LANGUAGE);
  const ColorMap& new_colors = GUISettings::get_theme_colors();
  if (host_.style) {
    apply_to_ttk(*host_.style);
    host_.style->reapply_fonts();
    host_.style->reapply_colors(new_colors);
  } else {
    AppSettings::rebuild_fonts();
  }
  refresh_widget_colors(host_.main_window, old_colors, new_colors);
  host_.main_window.configure({{"-background", new_colors.at("bg")}});
  if (host_.refresh_language) host_.refresh_language();
  return true;
}

void SettingsDialog::save_settings() {
  auto keep = shared_from_this();
  if (!apply_settings()) return;
  try {
    GUISettings::save();
  } catch (const std::exception& e) {
    // The save logged the failure; the user must know too, since the applied values will be
    // gone at the next start. The dialog comes back as after Apply.
    tk::dialogs().message(tk::MessageKind::error, tr("msg_error"),
                          tr("settings_save_failed", {{"error", std::string(e.what())}}), host_.main_window.path());
    return;
  }
  if (host_.cancel_reopen) host_.cancel_reopen();
  close();
}

void SettingsDialog::close() {
  auto keep = shared_from_this();
  if (window) {
    try {
      if (window->exists()) window->grab_release();
    } catch (...) {
    }
  }
  try {
    tk::Interp::get().unbind_wheel("all");
  } catch (...) {
  }
  try {
    if (window) window->destroy();
  } catch (...) {
  }
  closed_ = true;
  if (host_.forget) host_.forget(this);
  if (host_.rebind_tab_wheel) host_.rebind_tab_wheel();
}

void SettingsDialog::dismiss() {
  try {
    if (window && window->exists()) {
      window->grab_release();
      window->destroy();
    }
  } catch (...) {
  }
  closed_ = true;
}

void SettingsDialog::_recommended_sizes() {
  const auto [large, small] = recommended_text_sizes(host_.main_window);
  small_box->set(std::to_string(small));
  large_box->set(std::to_string(large));
  update_preview();
}

void SettingsDialog::update_preview() {
  if (!preview || !preview->exists()) return;
  mark_size_boxes();
  const std::string family = box_text(*font_box);
  // Only a size the box offers is drawn: a typed "910" would ask the X server for a picture of
  // the text that it refuses, and that ends the program. The preview keeps its last valid size.
  const auto size = size_within(box_text(*small_box), kSmallTextMin, kSmallTextMax);
  if (family.empty() || !size) return;
  try {
    preview->configure({{"-font", tk::font_description(family, *size)}});
  } catch (const std::exception&) {
    // Not a font Tk can make: the preview stays as it was.
  }
}

void SettingsDialog::mark_size_boxes() {
  const std::pair<const std::optional<tk::ttk::Spinbox>*, std::pair<int, int>> boxes[] = {
      {&small_box, {kSmallTextMin, kSmallTextMax}},
      {&large_box, {kLargeTextMin, kLargeTextMax}},
      {&image_size_box, {kImageFontMin, kImageFontMax}}};
  for (const auto& [box, range] : boxes) {
    if (!*box || !(*box)->exists()) continue;
    const bool offered = size_within(box_text(**box), range.first, range.second).has_value();
    (*box)->cmd("state", offered ? "!invalid" : "invalid");
  }
}

void SettingsDialog::_update_swatches() {
  if (swatches.size() != 3) return;
  const ColorMap& c = theme_colors_for(box_text(*scheme_box));
  const char* keys[3] = {"bg", "primary", "accent"};
  for (int i = 0; i < 3; ++i) {
    try {
      swatches[i].configure({{"-background", c.at(keys[i])}});
    } catch (const std::exception&) {
    }
  }
}

void SettingsDialog::_on_mousewheel(const tk::Event& event) {
  const int units = settings_wheel_units(event.delta, event.num);
  if (units == 0) return;
  if (scroll_on_) {
    if (plots_canvas && plots_canvas->exists()) plots_canvas->yview_scroll(units, "units");
    return;
  }
  // Elsewhere in a dialog smaller than its sections, the sections scroll.
  if (!body || !body->canvas.exists()) return;
  const auto view = body->canvas.cmd("yview").to_list();
  if (view.size() == 2 && view_is_partial(view[0].to_double(), view[1].to_double()))
    body->canvas.yview_scroll(units, "units");
}

}  // namespace tvx::gui
