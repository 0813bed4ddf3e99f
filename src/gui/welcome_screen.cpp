/*
 * Draws the start screen: a canvas over the whole window carries a blended background picture, the
 * buttons and a panel of recent files. The constructor makes all widgets and places them at 0, 0;
 * redraw gives them their real positions from the window's size. A resize goes through
 * on_configure, which waits for a pause before it calls redraw. The flag alive_ gates both, so
 * nothing is drawn before construction is complete or after destroy.
 */
#include "gui/welcome_screen.h"

#include <algorithm>
#include <filesystem>

#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/path_check.h"
#include "core/themes.h"
#include "core/utf8.h"
#include "gui/top_bar.h"
#include "tk/style.h"

namespace tvx::gui {

namespace {

using tk::Obj;

// Returns a copy, so the colour does not depend on the map it was looked up in. A key the map
// lacks throws.
std::string theme_color(const char* key) { return get_full_color_map(GUISettings::get_theme_colors()).at(key); }

// Expects "#rrggbb": for "#fffde7" channel 1 starts at position 3 and reads "fd", which is 253. A
// shorter form such as "#fff" throws for the last channel.
int hex_channel(const std::string& c, int i) { return std::stoi(c.substr(1 + 2 * i, 2), nullptr, 16); }

}  // namespace

// Leaves 80 pixels of the window free within the bounds: a window of 600 gives 520, one of 1000
// gives 700. Below 480 the panel stays at 400.
int recent_panel_width(int window_width) { return std::min(700, std::max(400, window_width - 80)); }

std::string shorten_folder(const std::string& folder) {
  // Counts characters, not bytes, so the cut cannot split a UTF-8 sequence. Of 60 characters the
  // first 6 go; the ellipsis and the last 54 make 55. The end is kept because it tells similar
  // folders apart.
  const auto starts = utf8::char_starts(folder);
  if (starts.size() <= 55) return folder;
  return "\u2026" + folder.substr(starts[starts.size() - 54]);
}

RecentParts recent_parts(const std::string& path) {
  // A bare file name has an empty folder part.
  const std::filesystem::path p(path);
  return {p.filename().string(), p.parent_path().string()};
}

// Lays the overlay, centred and faint, on a plain background and returns an opaque picture. An
// empty overlay makes the loops below run zero times, which leaves the background alone.
Rgba compose_intro(int w, int h, const std::string& bg, const Rgba& overlay) {
  Rgba out{w, h, std::vector<unsigned char>(static_cast<std::size_t>(std::max(0, w)) * std::max(0, h) * 4)};
  const int r = hex_channel(bg, 0), g = hex_channel(bg, 1), b = hex_channel(bg, 2);
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    out.pixels[i] = static_cast<unsigned char>(r);
    out.pixels[i + 1] = static_cast<unsigned char>(g);
    out.pixels[i + 2] = static_cast<unsigned char>(b);
    out.pixels[i + 3] = 255;
  }
  // Python's floor division: an image larger than the window starts left of / above it.
  auto floordiv2 = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
  // For a window of 1000 and an overlay of 1003 the start is -2. The loops then begin at 0 and
  // read the overlay from column 2, so the overhang is cut off on both sides.
  const int x0 = floordiv2(w - overlay.width), y0 = floordiv2(h - overlay.height);
  for (int y = std::max(0, y0); y < std::min(h, y0 + overlay.height); ++y) {
    for (int x = std::max(0, x0); x < std::min(w, x0 + overlay.width); ++x) {
      const std::size_t src = (static_cast<std::size_t>(y - y0) * overlay.width + (x - x0)) * 4;
      const std::size_t dst = (static_cast<std::size_t>(y) * w + x) * 4;
      // The overlay counts at 30 percent of its own opacity, so a solid pixel gets 76 of 255. Over
      // a background of 100 an overlay value of 200 gives (200 * 76 + 100 * 179 + 127) / 255 =
      // 130; the 127 rounds to the nearest value.
      const int alpha = static_cast<int>(overlay.pixels[src + 3] * 0.3);
      for (int c = 0; c < 3; ++c) {
        const int over = overlay.pixels[src + c], under = out.pixels[dst + c];
        out.pixels[dst + c] = static_cast<unsigned char>((over * alpha + under * (255 - alpha) + 127) / 255);
      }
    }
  }
  return out;
}

WelcomeScreen::WelcomeScreen(const tk::Widget& window, const std::vector<std::string>& recent_files,
                             const std::string& splash_path, WelcomeActions actions)
    : window_(window),
      recent_(recent_files),
      actions_(std::move(actions)),
      bg_(theme_color("bg")),
      intro_canvas_(window_, {{"-highlightthickness", 0}, {"-bd", 0}, {"-relief", "flat"}, {"-background", bg_}}),
      btn_open_file_(window_, {{"-text", tr("btn_open_file")}, {"-style", "intro_not_selected.TButton"}}),
      btn_settings_intro_(window_, {{"-text", kGearText}, {"-style", "nav_not_selected.TButton"}}),
      btn_help_intro_(window_, {{"-text", tr("btn_help")}, {"-style", "nav_not_selected.TButton"}}),
      recent_frame_(window_, {{"-background", theme_color("accent")}, {"-padx", 12}, {"-pady", 8}}),
      recent_rows_frame_(recent_frame_, {{"-background", theme_color("accent")}}) {
  const ColorMap colors = get_full_color_map(GUISettings::get_theme_colors());
  intro_canvas_.place({{"-x", 0}, {"-y", 0}, {"-relwidth", 1}, {"-relheight", 1}});
  // Each action is optional; a button without one does nothing when clicked.
  btn_open_file_.on_command([this] {
    if (actions_.open_file) actions_.open_file();
  });
  btn_settings_intro_.on_command([this] {
    if (actions_.settings) actions_.settings();
  });
  btn_help_intro_.on_command([this] {
    if (actions_.help) actions_.help();
  });
  // The buttons are children of the window, not of the canvas, and the canvas merely positions
  // them. The anchors matter to redraw: "ne" means its coordinates are a button's top right
  // corner.
  cw_open_file_ = intro_canvas_.create_window(0, 0, {{"-window", btn_open_file_.path()}, {"-anchor", "center"}});
  cw_settings_ = intro_canvas_.create_window(0, 0, {{"-window", btn_settings_intro_.path()}, {"-anchor", "ne"}});
  cw_help_ = intro_canvas_.create_window(0, 0, {{"-window", btn_help_intro_.path()}, {"-anchor", "ne"}});

  const std::string font = GUISettings::font();
  const int small = GUISettings::small_text(), large = GUISettings::large_text();
  tk::Frame header(recent_frame_, {{"-background", colors.at("accent")}});
  header.pack({{"-fill", "x"}, {"-pady", Obj::list({0, 2})}});
  tk::Label title(header, {{"-text", tr("lbl_recently_opened")},
                           {"-font", tk::font_description(font, std::max(13, large))},
                           {"-foreground", colors.at("accent_dark")},
                           {"-background", colors.at("accent")}});
  title.pack({{"-side", "left"}});
  tk::Label hint(header, {{"-text", tr("lbl_click_to_open")},
                          {"-font", tk::font_description(font, std::max(9, small), false, true)},
                          {"-foreground", colors.at("accent_dark")},
                          {"-background", colors.at("accent")}});
  hint.pack({{"-side", "right"}});
  tk::Frame divider(recent_frame_, {{"-height", 1}, {"-background", colors.at("accent_divider")}});
  divider.pack({{"-fill", "x"}, {"-pady", Obj::list({0, 4})}});
  // The header and divider were made after the rows' frame and so lie above it in the stacking
  // order; this puts it on top again.
  recent_rows_frame_.lift();
  recent_rows_frame_.pack({{"-fill", "x"}});
  populate_recent();
  cw_recent_ = intro_canvas_.create_window(0, 0, {{"-window", recent_frame_.path()}, {"-anchor", "s"}});

  // The picture is decoration: when it is absent or unreadable the screen opens with the plain
  // background.
  try {
    if (!splash_path.empty() && check_path(splash_path).exists) {
      const tk::Photo img = tk::Photo::from_file(splash_path);
      overlay_ = {img.width(), img.height(), img.rgba()};
    }
  } catch (const std::exception& e) {
    module_log<"gui">()->warn("_intro_build: splash image '{}' could not be read: {}", splash_path, e.what());
    overlay_ = {};
  }

  // Must be set before redraw, which returns at once while it is false.
  alive_ = true;
  window_.bind(
      "<Configure>", [this](tk::Event&) { on_configure(); }, true);
  redraw();
}

WelcomeScreen::~WelcomeScreen() {
  try {
    destroy();
  } catch (...) {
  }
}

void WelcomeScreen::populate_recent() {
  // The frames are destroyed by hand, since clearing rows_ drops the records and not the Tk
  // widgets.
  for (auto& row : rows_) row.frame.destroy();
  rows_.clear();
  const ColorMap colors = get_full_color_map(GUISettings::get_theme_colors());
  const std::string font = GUISettings::font();
  const int small = GUISettings::small_text();
  for (const auto& path : recent_) {
    // A path that cannot be checked (a folder no longer open to the user, a loop of links, a
    // name too long) is shown as missing, and the log says why.
    const PathCheck check = check_path(path);
    if (!check.checked())
      module_log<"gui">()->warn("_populate_recent_listbox: recent file '{}' cannot be checked: {}", path, check.error);
    // Checked once, while the row is built. A file that disappears later still looks available,
    // and its click still reaches open_recent.
    const bool exists = check.exists;
    const auto parts = recent_parts(path);
    tk::Frame row(recent_rows_frame_, {{"-background", colors.at("accent")}, {"-padx", 4}, {"-pady", 3}});
    row.pack({{"-fill", "x"}});
    row.grid_columnconfigure(1, {{"-weight", 1}});
    tk::Label name(row, {{"-text", parts.name},
                         {"-font", tk::font_description(font, std::max(9, small), true)},
                         {"-foreground", exists ? colors.at("primary") : colors.at("primary_faded")},
                         {"-background", colors.at("accent")},
                         {"-anchor", "w"}});
    name.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}});
    tk::Label folder(row, {{"-text", shorten_folder(parts.folder)},
                           {"-font", tk::font_description(font, std::max(7, small - 1), false, true)},
                           {"-foreground", exists ? colors.at("primary_path") : colors.at("primary_faded")},
                           {"-background", colors.at("accent")},
                           {"-anchor", "e"}});
    folder.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}, {"-padx", Obj::list({10, 0})}});
    const std::vector<tk::Widget> parts_of_row{row, name, folder};
    const std::string accent = colors.at("accent"), hover = colors.at("accent_hover");
    // Passing from the row to one of its labels sends a Leave and an Enter. Each handler colours
    // all three widgets, so the row stays evenly lit wherever the pointer is on it.
    for (const auto& w : parts_of_row) {
      w.bind("<Enter>", [parts_of_row, hover](tk::Event&) {
        for (const auto& p : parts_of_row) p.configure({{"-background", hover}});
      });
      w.bind("<Leave>", [parts_of_row, accent](tk::Event&) {
        for (const auto& p : parts_of_row) p.configure({{"-background", accent}});
      });
      // Bound on the labels too, because a click on a label does not reach the frame behind it.
      // Rows of missing files ignore it.
      w.bind("<Button-1>", [this, path, exists](tk::Event&) {
        if (exists && actions_.open_recent) actions_.open_recent(path);
      });
    }
    if (exists) row.configure({{"-cursor", "hand2"}});
    rows_.push_back({path, exists, row, name, folder});
  }
}

void WelcomeScreen::on_configure() {
  if (!alive_ || !intro_canvas_.exists()) return;
  auto& tcl = tk::Interp::get();
  // A drag sends many resize events. Each cancels the waiting timer and starts a new one, so the
  // costly blend runs once the size has held for 80 ms.
  if (intro_after_) tcl.after_cancel(intro_after_);
  intro_after_ = intro_canvas_.after(80, [this] {
    intro_after_ = 0;
    redraw();
  });
}

bool WelcomeScreen::redraw_pending() const { return intro_after_ && tk::Interp::get().timer_pending(intro_after_); }

void WelcomeScreen::redraw() {
  if (!alive_ || !intro_canvas_.exists()) return;
  const int w = window_.winfo_width(), h = window_.winfo_height();
  // A window not laid out yet reports a size of 1; the resize that follows brings the real one.
  if (w < 50 || h < 50) return;
  ++redraws_;
  const Rgba pic = compose_intro(w, h, bg_, overlay_);
  // The photo is made once and refilled afterwards, so the canvas item, which refers to it by
  // name, stays valid.
  if (!intro_tk_.valid()) {
    intro_tk_ = tk::Photo::from_rgba(pic.pixels.data(), w, h);
    intro_canvas_.keep(intro_tk_.lifetime());
  } else {
    intro_tk_.put_rgba(pic.pixels.data(), w, h);
  }
  if (!intro_img_item_) {
    intro_img_item_ = intro_canvas_.create_image(0, 0, {{"-image", intro_tk_.name()}, {"-anchor", "nw"}});
  }
  intro_canvas_.cmd("lower", intro_img_item_);
  intro_canvas_.configure({{"-width", w}, {"-height", h}});
  intro_canvas_.set_coords(cw_open_file_, {static_cast<double>(w / 2), static_cast<double>(h / 2)});
  intro_canvas_.set_coords(cw_settings_, {static_cast<double>(w - 20), 2.0});
  const int gear_w = btn_settings_intro_.winfo_reqwidth();
  // With a window of 1000 and a gear button of 30, the gear spans 950 to 980 and the help button
  // ends at 940, 10 pixels to its left.
  intro_canvas_.set_coords(cw_help_, {static_cast<double>(w - 20 - gear_w - 10), 2.0});
  if (!recent_.empty()) {
    intro_canvas_.itemconfigure(cw_recent_, {{"-width", recent_panel_width(w)}, {"-state", "normal"}});
    intro_canvas_.set_coords(cw_recent_, {static_cast<double>(w / 2), static_cast<double>(h - 16)});
  } else {
    // Without recent files the panel's heading would stand over nothing, so the whole item is
    // hidden.
    intro_canvas_.itemconfigure(cw_recent_, {{"-state", "hidden"}});
  }
}

// May be called more than once, by the owner and again by the destructor; later calls return at
// once.
void WelcomeScreen::destroy() {
  if (!alive_) return;
  // Cleared first, so a resize event raised while the widgets go cannot start a new timer.
  alive_ = false;
  auto& tcl = tk::Interp::get();
  if (intro_after_) tcl.after_cancel(intro_after_);
  intro_after_ = 0;
  if (window_.exists()) {
    try {
      window_.unbind("<Configure>");
    } catch (...) {
    }
  }
  for (tk::Widget* w : std::initializer_list<tk::Widget*>{&intro_canvas_, &btn_open_file_, &btn_settings_intro_,
                                                          &btn_help_intro_, &recent_frame_}) {
    // Caught one by one, so a widget that is already gone does not keep the rest from being
    // destroyed.
    try {
      w->destroy();
    } catch (...) {
    }
  }
  // The row widgets went with recent_frame_, their ancestor; just the records are left to drop.
  rows_.clear();
  intro_tk_ = tk::Photo();
  intro_img_item_ = 0;
}

}  // namespace tvx::gui
