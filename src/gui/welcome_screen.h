#pragma once
// The welcome screen shown while no file is open: the splash image faded into the theme's
// background, a large Open File button, settings and Help in the top-right corner, and the
// recently opened files at the bottom.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tk/photo.h"
#include "tk/widgets.h"

namespace tvx::gui {

// Width of the recent-files panel for a window w pixels wide: w - 80 within [400, 700].
int recent_panel_width(int window_width);

// A folder of more than 55 characters is shown as "…" and its last 54 characters (counted in
// characters, not bytes, so a name with accents is not cut inside a letter).
std::string shorten_folder(const std::string& folder);

// The name and folder parts of a recent path as the rows show them.
struct RecentParts {
  std::string name;
  std::string folder;
};
RecentParts recent_parts(const std::string& path);

// An RGBA picture of w x h pixels.
struct Rgba {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

// The background of the screen: opaque `bg` ("#rrggbb") with `overlay` pasted unscaled, centred
// ((w - ow) // 2, (h - oh) // 2, cut at the edges), its alpha multiplied by 0.3 (whole part kept).
Rgba compose_intro(int w, int h, const std::string& bg, const Rgba& overlay);

struct WelcomeActions {
  std::function<void()> open_file, settings, help;
  std::function<void(const std::string& path)> open_recent;
};

class WelcomeScreen {
 public:
  // Builds the screen over the whole of `window` and draws it. `splash_path` may name no file.
  WelcomeScreen(const tk::Widget& window, const std::vector<std::string>& recent_files, const std::string& splash_path,
                WelcomeActions actions);
  ~WelcomeScreen();
  WelcomeScreen(const WelcomeScreen&) = delete;
  WelcomeScreen& operator=(const WelcomeScreen&) = delete;

  // Composes the picture for the window's size and places the widgets; nothing under 50 px.
  void redraw();
  // Removes every widget, the binding and the pending redraw; safe to call twice.
  void destroy();

  bool redraw_pending() const;
  int redraw_count() const { return redraws_; }
  const tk::ttk::Button& open_button() const { return btn_open_file_; }
  const tk::ttk::Button& settings_button() const { return btn_settings_intro_; }
  const tk::ttk::Button& help_button() const { return btn_help_intro_; }
  const tk::Canvas& canvas() const { return intro_canvas_; }
  const tk::Frame& recent_frame() const { return recent_frame_; }
  // The row frames and their two labels, in list order.
  struct Row {
    std::string path;
    bool existed;
    tk::Widget frame, name_label, folder_label;
  };
  const std::vector<Row>& rows() const { return rows_; }

 private:
  void populate_recent();
  void on_configure();

  tk::Widget window_;
  std::vector<std::string> recent_;
  WelcomeActions actions_;
  std::string bg_;
  tk::Canvas intro_canvas_;
  tk::ttk::Button btn_open_file_, btn_settings_intro_, btn_help_intro_;
  tk::Frame recent_frame_, recent_rows_frame_;
  int cw_open_file_ = 0, cw_settings_ = 0, cw_help_ = 0, cw_recent_ = 0;
  Rgba overlay_;
  tk::Photo intro_tk_;
  int intro_img_item_ = 0;
  tk::TimerId intro_after_ = 0;
  std::vector<Row> rows_;
  int redraws_ = 0;
  bool alive_ = false;
};

}  // namespace tvx::gui
