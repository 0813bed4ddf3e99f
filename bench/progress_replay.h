#pragma once
// What the shared bar would have shown during a run: the steps' times recorded on the worker,
// replayed through the bar's own estimate at every 100 ms poll. The two numbers a user meets: how
// long the bar stood before its first step, and how far its time left strayed from the truth
// (the largest of shown / true and true / shown over the polls that showed a number).
#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "workspace/progress_steps.h"

namespace tvx_bench {

class StepClock {
 public:
  StepClock() : start_(std::chrono::steady_clock::now()) {}
  // `units` steps done now (any thread).
  void step(double units = 1) {
    const double t = seconds();
    std::lock_guard lock(mutex_);
    done_ += units;
    times_.push_back({t, done_});
  }
  double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

  struct Replay {
    double first_step_s = 0, total_s = 0, worst_ratio = 1;
    // The largest of time share / work share and its inverse at the steps from `from_s` on: how
    // far the bar's fraction strays from the share of the run's time, whether or not the run is
    // long enough for the bar to show a time left.
    double worst_share_ratio = 1;
  };
  // Replays the polls of a bar of `total` units over the run that ended `end_s` after the start;
  // the stray is taken over the polls from `from_s` on (a tenth of the run: what a user judges the
  // estimate by, after its first guesses).
  Replay replay(double total, double end_s, double from_s = 0) const {
    Replay out;
    out.total_s = end_s;
    out.first_step_s = times_.empty() ? end_s : times_.front().first;
    for (std::size_t i = 0; i < times_.size(); ++i) {
      const auto [t, units] = times_[i];
      // Steps counted together (a long part's share) are judged once, by the last of them.
      if (i + 1 < times_.size() && times_[i + 1].first - t < 1e-3) continue;
      if (t < from_s || !(t > 0) || !(units > 0) || !(end_s > 0)) continue;
      const double time_share = t / end_s, work_share = std::min(1.0, units / total);
      out.worst_share_ratio = std::max({out.worst_share_ratio, time_share / work_share, work_share / time_share});
    }
    std::size_t next = 0;
    double done = 0, last = 0;
    for (double poll = 0.1; poll < end_s; poll += 0.1) {
      while (next < times_.size() && times_[next].first <= poll) {
        done = times_[next].second;
        last = times_[next].first;
        ++next;
      }
      const auto left = tvx::gui::time_left(done, total, poll, done > 0 ? poll - last : poll);
      const double truth = end_s - poll;
      // Under a second either way is no stray a user could see in whole seconds.
      if (!left || truth < 1.0 || poll < from_s) continue;
      out.worst_ratio = std::max({out.worst_ratio, std::max(*left, 1.0) / truth, truth / std::max(*left, 1.0)});
    }
    return out;
  }

 private:
  std::chrono::steady_clock::time_point start_;
  mutable std::mutex mutex_;
  double done_ = 0;
  std::vector<std::pair<double, double>> times_;
};

}  // namespace tvx_bench
