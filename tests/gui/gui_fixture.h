#pragma once
// The tk layer's one-interpreter fixture (Tk cannot be restarted reliably), with the root kept
// small in a corner, and a fresh toplevel per window test.
#include <functional>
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

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  tk::Toplevel& top() { return *top_; }
  std::optional<tk::Toplevel> top_;
};

}  // namespace tvx::gui::testing
