#include "tk_fixture.h"

#include <string>

namespace tvx::tk::testing {

namespace {

std::unique_ptr<Interp>& holder() {
  static std::unique_ptr<Interp> i;
  return i;
}

class TkEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { holder().reset(); }
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new TkEnvironment);

}  // namespace

Interp& interp() {
  if (!holder()) holder() = std::make_unique<Interp>();
  return *holder();
}

void end_interp() { holder().reset(); }

namespace {

// The wait's tick: alive while a wait blocks, so that Tcl's event wait returns every kWaitTickMs
// even when no event comes. Left out of pending_timers() when settling.
class Tick {
 public:
  ~Tick() { interp().after_cancel(id_); }
  void arm() {
    if (!interp().timer_pending(id_)) id_ = interp().after(kWaitTickMs, [] {});
  }
  bool armed() const { return interp().timer_pending(id_); }

 private:
  TimerId id_ = 0;
};

void fail_at(const std::source_location& where, const std::string& what) {
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "gave up after " << kWaitSteps << " steps of the event loop (events and wake-ups): " << what;
}

// Nothing the Interp runs by itself is left: no event or idle task pending (after a sync with the
// display, so that what the server still owes has arrived) and no timer other than the tick.
bool quiet(const Tick& tick) {
  if (interp().do_one_event(false)) return false;
  interp().update();
  return interp().pending_timers() == (tick.armed() ? 1U : 0U);
}

}  // namespace

bool pump_until(const std::function<bool()>& pred, std::source_location where) {
  Tick tick;
  for (int steps = 0; !pred(); ++steps) {
    if (steps == kWaitSteps) {
      fail_at(where, "the awaited condition never held");
      return false;
    }
    tick.arm();
    interp().do_one_event(true);
  }
  return true;
}

void settle(std::source_location where) { settle_and({}, where); }

void drain_events(std::source_location where) {
  for (int steps = 0;; ++steps) {
    if (steps == kWaitSteps) {
      fail_at(where, "events kept coming");
      return;
    }
    if (interp().do_one_event(false)) continue;
    interp().update();
    if (!interp().do_one_event(false)) return;
  }
}

void settle_and(const std::function<bool()>& done, std::source_location where) {
  Tick tick;
  for (int steps = 0;; ++steps) {
    if (quiet(tick) && (!done || done())) return;
    if (steps == kWaitSteps) {
      fail_at(where, std::to_string(interp().pending_timers() - (tick.armed() ? 1 : 0)) +
                         " timers still pending, or the jobs still running");
      return;
    }
    tick.arm();
    interp().do_one_event(true);
  }
}

LogCapture::LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) { add_log_sink(sink_); }
LogCapture::~LogCapture() { remove_log_sink(sink_); }

void TkTest::SetUp() {
  interp().set_error_handler(nullptr);
  top_ = interp()
             .cmd("toplevel", ".t" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
             .str();
}

void TkTest::TearDown() {
  interp().set_error_handler(nullptr);
  if (interp().window_exists(top_)) interp().cmd("destroy", top_);
  interp().update();
}

}  // namespace tvx::tk::testing
