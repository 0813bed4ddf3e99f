#include "gui/progress.h"

#include <algorithm>

#include "tk/interp.h"
#include "tk/style.h"

namespace tvx::gui {

ProgressBar::ProgressBar(const tk::Widget& navigation_frame)
    : bar_(navigation_frame, {{"-orient", "horizontal"}, {"-mode", "determinate"}, {"-style", kStyle}}) {}

void ProgressBar::enable(const std::string& label) {
  ++ticket_;
  start_time_ = wall_seconds();
  label_ = label;
  set_caption(label);
  place();
}

void ProgressBar::place() {
  // Beside the navigation buttons while they leave it room for its caption; else (German, large
  // text sizes, a narrow window) on a row of its own below them, where it was squeezed to nothing.
  auto& tcl = tk::Interp::get();
  const std::string parent = bar_.winfo_parent().path();
  int used = 0;
  std::string first;
  for (const auto& path : tcl.cmd("pack", "slaves", parent).to_strings()) {
    if (path == bar_.path()) continue;
    if (first.empty()) first = path;
    used += tk::Widget::from_path(path).winfo_reqwidth() + 4;
  }
  const int caption_w = tk::font_measure(tk::style_font(kStyle), label_ + " - 100% (ETA: 00m:00s)") + 16;
  const int room = bar_.winfo_parent().winfo_width() - used;
  // A bar not yet laid out (width 1) has nothing to measure against: beside the buttons.
  if (first.empty() || bar_.winfo_parent().winfo_width() <= 1 || room >= std::max(kLeastWidth, caption_w))
    bar_.pack({{"-side", "right"}, {"-fill", "both"}, {"-expand", 1}, {"-padx", 2}, {"-pady", 2}});
  else bar_.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-padx", 2}, {"-pady", 2}, {"-before", first}});
}

void ProgressBar::disable() {
  determinate();
  set_caption("");
  bar_.pack_forget();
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
