#include "gui_fixture.h"

#include <chrono>
#include <memory>
#include <thread>

namespace tvx::gui::testing {

namespace {

std::unique_ptr<tk::Interp>& holder() {
  static std::unique_ptr<tk::Interp> i;
  return i;
}

class TkEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { holder().reset(); }
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new TkEnvironment);

}  // namespace

tk::Interp& interp() {
  if (!holder()) {
    holder() = std::make_unique<tk::Interp>();
    holder()->cmd("wm", "geometry", ".", "200x100+0+0");
  }
  return *holder();
}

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

void WindowTest::SetUp() {
  interp();
  // As a Widget: a Toplevel argument would move the root's handle instead of making a child.
  const tk::Toplevel root = tk::root();
  top_.emplace(static_cast<const tk::Widget&>(root));
  top_->geometry("800x600+100+100");
  interp().update();
}

void WindowTest::TearDown() {
  if (top_ && top_->exists()) top_->destroy();
  interp().update();
}

}  // namespace tvx::gui::testing
