#pragma once
// One Tk interpreter per test process (Tk cannot be started many times reliably), made on first
// use and ended after the last test.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>

#include "core/log.h"
#include "tk/interp.h"

namespace tvx::tk::testing {

Interp& interp();
// Ends the interpreter; the next interp() starts a new one.
void end_interp();

// Runs the event loop until pred() holds or `ms` milliseconds have passed; returns pred().
bool pump_until(const std::function<bool()>& pred, int ms = 2000);
// Runs the event loop for `ms` milliseconds.
void pump_for(int ms);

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
