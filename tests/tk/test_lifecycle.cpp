// The end of the interpreter: pending work is dropped, late posts are ignored, C++ objects that
// outlive it are harmless.
#include <gtest/gtest.h>

#include <thread>

#include "tk/photo.h"
#include "tk/variable.h"
#include "tk/widgets.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

TEST(gui_tk_lifecycle, EndDropsPendingWorkAndLaterPosts) {
  Interp& tcl = interp();
  const Dispatcher d = tcl.dispatcher();
  auto ran = std::make_shared<int>(0);
  Toplevel top(root(), {});
  ttk::Button b(top);
  b.on_command([ran] { ++*ran; });
  const WindowToken token = top.token();
  d.post([ran] { ++*ran; });  // queued, never run
  tcl.after(0, [ran] { ++*ran; });
  auto photo = std::make_unique<Photo>(Photo::blank(2, 2));
  auto var = std::make_unique<Variable>("x");
  end_interp();
  EXPECT_FALSE(Interp::exists());
  EXPECT_FALSE(d.open());
  EXPECT_FALSE(token.alive());
  std::thread late([d, ran] { d.post([ran] { ++*ran; }); });
  late.join();
  photo.reset();  // after the end: must not touch Tcl
  var.reset();
  // A new interpreter does not run anything left from the old one.
  Interp& again = interp();
  settle();
  EXPECT_EQ(*ran, 0);
  EXPECT_TRUE(again.dispatcher().open());
  EXPECT_EQ(again.call({"winfo", "exists", b.path()}), "0");
}

}  // namespace
}  // namespace tvx::tk::testing
