#include <gtest/gtest.h>

#include <thread>

#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

TEST(gui_tk_interp, TclIsThreadedAndTtkUsesClam) {
  EXPECT_EQ(interp().call({"info", "exists", "tcl_platform(threaded)"}), "1");
  EXPECT_EQ(interp().cmd("ttk::style", "theme", "use").str(), "clam");
  EXPECT_TRUE(Interp::exists());
  EXPECT_EQ(&Interp::get(), &interp());
}

}  // namespace
}  // namespace tvx::tk::testing
