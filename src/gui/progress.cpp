#include "gui/progress.h"

#include <chrono>
#include <cmath>

#include "core/number_format.h"
#include "tk/style.h"

namespace tvx::gui {

void StepQueue::put(int steps) {
  std::lock_guard lock(mutex_);
  pending_ += steps;
}

int StepQueue::take_all() {
  std::lock_guard lock(mutex_);
  const int n = pending_;
  pending_ = 0;
  return n;
}

std::string eta_text(double done, double total, double elapsed_s) {
  if (!(done > 0)) return "ETA: ...";
  const double left = std::max(0.0, (total - done) * (elapsed_s / done));
  const auto whole = static_cast<long long>(std::trunc(left));
  return format_template("ETA: {m:02}m:{s:02}s", {{"m", whole / 60}, {"s", whole % 60}});
}

std::string progress_caption(const std::string& label, double done, double total, double elapsed_s) {
  const double percent = total > 0 ? done / total * 100.0 : 100.0;
  const std::string eta = total > 0 ? eta_text(done, total, elapsed_s) : "ETA: 00m:00s";
  return format_template("{label} - {p:.0f}% ({eta})", {{"label", label}, {"p", percent}, {"eta", eta}});
}

double desc_figure_height(int root_height, int top_bar_height) {
  const double h = (root_height - 4.0 * top_bar_height - 60.0) * 0.5;
  return std::max(kMinFigureHeight, h);
}

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

ProgressBar::ProgressBar(const tk::Widget& navigation_frame)
    : bar_(navigation_frame, {{"-orient", "horizontal"}, {"-mode", "determinate"}, {"-style", kStyle}}) {}

void ProgressBar::enable(const std::string& label) {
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
