#include "workspace/progress_steps.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/number_format.h"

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

}  // namespace tvx::gui
