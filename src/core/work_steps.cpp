#include "core/work_steps.h"

#include <algorithm>
#include <cmath>

namespace tvx {

WorkSteps::WorkSteps(int steps, double total_work)
    : steps_(std::max(steps, 1)), total_(total_work > 0 ? total_work : 0) {}

int WorkSteps::add(double work) {
  std::lock_guard lock(mutex_);
  if (work > 0) done_ += work;
  if (!(total_ > 0)) return 0;
  // The small allowance keeps a piece that completes a share exactly from falling short of it
  // by the rounding of the sum.
  const double due = std::min(double(steps_), std::floor(done_ / total_ * double(steps_) + 1e-9));
  const int now = std::max(counted_, static_cast<int>(due));
  const int out = now - counted_;
  counted_ = now;
  return out;
}

int WorkSteps::rest() {
  std::lock_guard lock(mutex_);
  const int out = steps_ - counted_;
  counted_ = steps_;
  return out;
}

}  // namespace tvx
