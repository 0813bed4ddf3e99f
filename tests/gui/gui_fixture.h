#pragma once
// The tk layer's one-interpreter fixture (Tk cannot be restarted reliably), with the root kept
// small in a corner, and a fresh toplevel per window test.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <gtest/gtest.h>
#include <string>

#include "../tk/tk_fixture.h"
#include "tk/interp.h"
#include "tk/widgets.h"

namespace tvx::gui::testing {

tk::Interp& interp();
// Runs the event loop until pred() holds or `ms` milliseconds passed; returns pred().
bool pump_until(const std::function<bool()>& pred, int ms = 3000);
using tk::testing::pump_for;

// Holds a worker thread at a chosen step (its pass()) until the test lets it go; arrived() counts
// the threads that reached it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void pass() {
    std::unique_lock lock(m);
    ++waiting;
    cv.wait(lock, [this] { return open; });
  }
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  int arrived() {
    std::lock_guard lock(m);
    return waiting;
  }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  tk::Toplevel& top() { return *top_; }
  std::optional<tk::Toplevel> top_;
};

}  // namespace tvx::gui::testing
