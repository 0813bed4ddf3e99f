#pragma once
// The borderless start-up window shown over the hidden root while the main window is built.
// Tk thread only.
#include <string>
#include <utility>

#include "tk/widgets.h"

namespace tvx::gui {

// Where a w x h window goes to be centred on the screen (each coordinate rounded down).
std::pair<int, int> splash_position(int screen_w, int screen_h, int w, int h);

class SplashScreen {
 public:
  // Shows the picture of the recorded image path (get_image_path) at once.
  explicit SplashScreen(const tk::Widget& root);
  // The same with an explicit picture file.
  SplashScreen(const tk::Widget& root, const std::string& image_path);

  // Destroys the window; any error is ignored, so a second call is harmless.
  void close_splash();

  const tk::Toplevel& window() const { return window_; }
  // Whether the picture loaded (else the text splash is shown).
  bool shows_picture() const { return shows_picture_; }

 private:
  tk::Toplevel window_;
  bool shows_picture_ = false;
};

}  // namespace tvx::gui
