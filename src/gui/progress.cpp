#include "gui/progress.h"

#include "tk/style.h"

namespace tvx::gui {

ProgressBar::ProgressBar(const tk::Widget& navigation_frame)
    : bar_(navigation_frame, {{"-orient", "horizontal"}, {"-mode", "determinate"}, {"-style", kStyle}}) {}

void ProgressBar::enable(const std::string& label) {
  ++ticket_;
  start_time_ = wall_seconds();
  label_ = label;
  set_caption(label);
  bar_.pack({{"-side", "right"}, {"-fill", "both"}, {"-expand", 1}, {"-padx", 2}, {"-pady", 2}});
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
