#include "gui/splash.h"

#include "core/log.h"
#include "core/process_state.h"
#include "core/themes.h"
#include "tk/photo.h"
#include "tk/style.h"

namespace tvx::gui {

std::pair<int, int> splash_position(int screen_w, int screen_h, int w, int h) {
  auto floor_half = [](int d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); };
  return {floor_half(screen_w - w), floor_half(screen_h - h)};
}

SplashScreen::SplashScreen(const tk::Widget& root) : SplashScreen(root, get_image_path()) {}

SplashScreen::SplashScreen(const tk::Widget& root, const std::string& image_path) : window_(root) {
  window_.overrideredirect(true);
  auto& tcl = tk::Interp::get();
  const int screen_w = tcl.cmd("winfo", "screenwidth", root.path()).to_int();
  const int screen_h = tcl.cmd("winfo", "screenheight", root.path()).to_int();
  try {
    const tk::Photo photo = tk::Photo::from_file(image_path);
    window_.keep(photo.lifetime());
    const int w = photo.width();
    const int h = photo.height();
    const auto [x, y] = splash_position(screen_w, screen_h, w, h);
    // The 30 extra pixels hang below the centred picture; in the picture's own dark blue they read
    // as part of it (on Windows that colour is made transparent instead).
    window_.configure({{"-background", "#002b4c"}});
    window_.geometry(std::to_string(w) + "x" + std::to_string(h + 30) + "+" + std::to_string(x) + "+" +
                     std::to_string(y));
#ifdef _WIN32
    const std::string bg = window_.cget_str("-background");
    window_.attributes({{"-transparentcolor", bg}});
#else
    try {
      window_.attributes({{"-alpha", 0.95}});
    } catch (const std::exception&) {
      // Without a compositing window manager the splash is simply opaque.
    }
#endif
    tk::Label picture(window_, {{"-image", photo.name()}, {"-borderwidth", 0}, {"-highlightthickness", 0}});
    picture.pack();
    shows_picture_ = true;
  } catch (const std::exception& e) {
    get_logger("torvenix")->warn("SplashScreen: could not load splash image ('{}'): {}", image_path, e.what());
    const int w = 400;
    const int h = 120;
    const auto [x, y] = splash_position(screen_w, screen_h, w, h);
    window_.configure({{"-background", "#002b4c"}});
    window_.geometry("400x120+" + std::to_string(x) + "+" + std::to_string(y));
    tk::Label text(window_, {{"-text", "Pelloran"},
                             {"-background", "#002b4c"},
                             {"-foreground", DEFAULT_THEME_BG},
                             {"-font", tk::font_description("Arial", 24, true)}});
    text.place({{"-relx", 0.5}, {"-rely", 0.5}, {"-anchor", "center"}});
  }
  // Drawn now: the event loop only starts after the splash is up.
  tcl.update();
}

void SplashScreen::close_splash() {
  try {
    window_.destroy();
  } catch (const std::exception&) {
    // Closing twice, or after the interpreter went, is harmless.
  }
}

}  // namespace tvx::gui
