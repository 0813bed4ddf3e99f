/*
 * Turns counts of finished steps and elapsed seconds into the caption of a progress bar. The
 * estimate flows from time_left through eta_text into progress_caption, while StepQueue carries
 * the counts between threads under its mutex.
 */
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
  // Reading and clearing happen under one lock, so a put from another thread lands either in this
  // take or in the next.
  const int n = pending_;
  pending_ = 0;
  return n;
}

std::optional<double> time_left(double done, double total, double elapsed_s, double since_step_s) {
  // Written as a negated comparison so that a NaN count also gives no estimate.
  if (!(done > 0)) return std::nullopt;
  if (done >= total) return 0.0;
  if (elapsed_s < 1.0) return std::nullopt;
  const double since = std::clamp(since_step_s, 0.0, std::max(0.0, elapsed_s));
  // With 4 of 10 steps done after 10 s, the last one 2 s ago, a step takes (10 - 2) / 4 = 2 s and
  // 6 * 2 - 2 = 10 s are left.
  const double per_step = (elapsed_s - since) / done;
  const double left = (total - done) * per_step - since;
  if (!(left > 0)) return std::nullopt;
  return left;
}

std::string eta_text(double done, double total, double elapsed_s, double since_step_s) {
  const std::optional<double> left = time_left(done, total, elapsed_s, since_step_s);
  if (!left) return "ETA: ...";
  // 125.9 s becomes 125 and reads "02m:05s".
  const auto whole = static_cast<long long>(std::trunc(*left));
  return format_template("ETA: {m:02}m:{s:02}s", {{"m", whole / 60}, {"s", whole % 60}});
}

std::string progress_caption(const std::string& label, double done, double total, double elapsed_s,
                             double since_step_s) {
  const double percent = total > 0 ? done / total * 100.0 : 100.0;
  const std::string eta = total > 0 ? eta_text(done, total, elapsed_s, since_step_s) : "ETA: 00m:00s";
  return format_template("{label} - {p:.0f}% ({eta})", {{"label", label}, {"p", percent}, {"eta", eta}});
}

double desc_figure_height(int root_height, int top_bar_height) {
  // A root of 1000 with a bar of 40 gives (1000 - 160 - 60) / 2 = 390.
  const double h = (root_height - 4.0 * top_bar_height - 60.0) * 0.5;
  return std::max(kMinFigureHeight, h);
}

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tvx::gui
