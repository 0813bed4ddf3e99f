#include "tk_fixture.h"

#include <thread>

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

bool pump_until(const std::function<bool()>& pred, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    if (!interp().do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void pump_for(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end)
    if (!interp().do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
