#include "gui/progress.h"

#include <algorithm>

#include "tk/style.h"

namespace tvx::gui {

ProgressBar::ProgressBar(const FlowBar& navigation_bar)
    : navigation_bar_(&navigation_bar),
      bar_(navigation_bar, {{"-orient", "horizontal"}, {"-mode", "determinate"}, {"-style", kStyle}}) {
  navigation_bar.add(bar_, "right", 2, 2, "both", true);
  navigation_bar.hide(bar_);
}

void ProgressBar::enable(const std::string& label) {
  ++ticket_;
  start_time_ = wall_seconds();
  label_ = label;
  set_caption(label);
  // The bar asks for room for its longest caption: the navigation bar keeps it beside the buttons
  // while their last row leaves that much, else gives it a row of its own below them (German,
  // large text sizes, a narrow window), where it was once squeezed to nothing.
  const int caption_w = tk::font_measure(tk::style_font(kStyle), label_ + " - 100% (ETA: 00m:00s)") + 16;
  bar_.configure({{"-length", std::max(kLeastWidth, caption_w)}});
  if (navigation_bar_) navigation_bar_->show(bar_);
}

void ProgressBar::disable() {
  determinate();
  set_caption("");
  if (navigation_bar_) navigation_bar_->hide(bar_);
}

void ProgressBar::set_caption(const std::string& text) {
  caption_ = text;
  tk::Style().configure(kStyle, {{"-text", text}});
}

bool ProgressBar::shown() const { return bar_.exists() && bar_.winfo_manager() == "pack"; }

void ProgressBar::indeterminate(int step_ms) {
  bar_.configure({{"-mode", "indeterminate"}});
  bar_.start(step_ms);
}

void ProgressBar::determinate() {
  bar_.stop();
  bar_.configure({{"-mode", "determinate"}});
}

}  // namespace tvx::gui
