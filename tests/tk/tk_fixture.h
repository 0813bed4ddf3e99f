#pragma once
// One Tk interpreter per test process (Tk cannot be started many times reliably), made on first
// use and ended after the last test.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <functional>
#include <memory>
#include <source_location>
#include <sstream>

#include "core/log.h"
#include "tk/interp.h"

namespace tvx::tk::testing {

Interp& interp();
// Ends the interpreter; the next interp() starts a new one.
void end_interp();

// Waiting in tests. A wait is bound by steps of the event loop, never by the clock: a busy machine
// takes longer, not more steps. A step is one event handled or one wake-up of the wait's own
// timer, which ticks every kWaitTickMs while a wait blocks, so that a condition no event announces
// (a worker setting a flag) is seen too. The bound lies far beyond what a slow machine needs
// (at least kWaitSteps * kWaitTickMs of ticks) and still reports a hang at the waiting line.
inline constexpr int kWaitTickMs = 5;
inline constexpr int kWaitSteps = 100000;

// Runs the event loop, blocking while nothing happens, until pred() holds; returns true then.
// After kWaitSteps steps without it, fails the test at the caller's line and returns false.
bool pump_until(const std::function<bool()>& pred, std::source_location where = std::source_location::current());
// There is no waiting for a time: wait for what the time stood for.
bool pump_until(const std::function<bool()>& pred, int ms) = delete;

// Runs the event loop until the program has nothing left to do by itself: no event pending (the
// display synced), no idle task, no timer made through the Interp still to run. A test that checks
// that something does not happen settles first. A timer that keeps re-arming itself fails the test
// at the caller's line after kWaitSteps steps.
void settle(std::source_location where = std::source_location::current());
// Handles every event and idle task pending now (the display synced), without waiting for timers
// or workers: for a test that holds a worker at a step, whose progress poll keeps a timer alive.
void drain_events(std::source_location where = std::source_location::current());
// settle(), also waiting until done() holds (the window layer's jobs have ended).
void settle_and(const std::function<bool()>& done, std::source_location where = std::source_location::current());

// Captures the lines of every logger while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// Gives each test a fresh toplevel to build in, destroyed afterwards, and resets the error hook.
class TkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  Interp& tcl() { return interp(); }
  std::string top_;  // path of the test's toplevel
};

}  // namespace tvx::tk::testing
