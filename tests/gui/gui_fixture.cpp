#include "gui_fixture.h"

#include "workspace/background_job.h"

namespace tvx::gui::testing {

tk::Interp& interp() {
  tk::Interp& i = tk::testing::interp();
  static const bool placed = [&] {
    i.cmd("wm", "geometry", ".", "200x100+0+0");
    return true;
  }();
  (void)placed;
  return i;
}

bool pump_until(const std::function<bool()>& pred, int ms) {
  interp();
  return tk::testing::pump_until(pred, ms);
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
  // No worker of this test outlives it into the next one.
  JobPool::instance().shutdown();
  if (top_ && top_->exists()) top_->destroy();
  interp().update();
}

}  // namespace tvx::gui::testing
