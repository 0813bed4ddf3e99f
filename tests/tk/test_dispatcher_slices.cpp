// A fast worker must not starve the window: posted calls run in time slices with idle passes
// (redraws, geometry) between them, and still in the order they were posted.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tk/dispatcher.h"
#include "tk/widgets.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

using gui_tk_dispatcher_slices = TkTest;
using Clock = std::chrono::steady_clock;

void spin(std::chrono::microseconds d) {
  const auto end = Clock::now() + d;
  while (Clock::now() < end) {
  }
}

TEST_F(gui_tk_dispatcher_slices, IdleCallbacksRunWhileAFloodOfPostsIsDelivered) {
  const Dispatcher d = tcl().dispatcher();
  constexpr int kPosts = 150;
  std::vector<int> ran;
  // Posted from a worker all at once, each call taking 1 ms: 150 ms of work in the queue.
  std::thread worker([&] {
    for (int i = 0; i < kPosts; ++i)
      d.post([&ran, i] {
        spin(std::chrono::milliseconds(1));
        ran.push_back(i);
      });
  });
  worker.join();
  // Idle work asked for before and during the flood is served, as a redraw would be: each idle
  // pass records how many posted calls had run by then. (The watch asks again from a 1 ms timer:
  // an idle callback that re-arms itself at once would never let an idle-only update end.)
  std::vector<std::size_t> idle_at;
  bool stop = false;
  std::function<void()> watch = [&] {
    idle_at.push_back(ran.size());
    if (!stop) tcl().after(1, [&] { tcl().after_idle(watch); });
  };
  tcl().after_idle(watch);
  ASSERT_TRUE(pump_until([&] { return ran.size() == kPosts; })) << ran.size();
  stop = true;
  settle();

  std::vector<int> expected(kPosts);
  for (int i = 0; i < kPosts; ++i) expected[i] = i;
  EXPECT_EQ(ran, expected) << "the slices must keep the post order";
  // There were idle passes in the middle of the delivery, not only before and after it, and
  // none waited for much more than one slice of work.
  std::size_t during = 0, longest_gap = 0, last = 0;
  for (std::size_t n : idle_at) {
    if (n > 0 && n < kPosts) ++during;
    longest_gap = std::max(longest_gap, n - last);
    last = n;
  }
  EXPECT_GE(during, 3u) << "the window never got an idle pass while the posts ran";
  const auto slice_ms = static_cast<std::size_t>(kDrainSlice.count());
  EXPECT_LE(longest_gap, slice_ms + 3) << "one slice ran far longer than its budget";
}

TEST_F(gui_tk_dispatcher_slices, TimersAreNotHeldBackBehindTheFlood) {
  const Dispatcher d = tcl().dispatcher();
  int ran = 0;
  for (int i = 0; i < 200; ++i)
    d.post([&ran] {
      spin(std::chrono::microseconds(500));
      ++ran;
    });
  int ran_when_timer_fired = -1;
  tcl().after(5, [&] { ran_when_timer_fired = ran; });
  ASSERT_TRUE(pump_until([&] { return ran == 200; }));
  settle();
  // A poll timer (the progress bar's) gets its turn during the delivery.
  EXPECT_GE(ran_when_timer_fired, 0);
  EXPECT_LT(ran_when_timer_fired, 200);
}

TEST_F(gui_tk_dispatcher_slices, DeferredPostsToADestroyedWindowStillDoNothing) {
  const Widget top = Widget::from_path(top_);
  Frame target(top);
  const WindowToken token = target.token();
  const Dispatcher d = tcl().dispatcher();
  std::vector<std::string> ran;
  // The first calls use up a slice, so the targeted ones are held back past an idle pass...
  for (int i = 0; i < 40; ++i)
    d.post([&ran] {
      spin(std::chrono::milliseconds(1));
      ran.push_back("busy");
    });
  d.post(token, [&ran] { ran.push_back("target"); });
  d.post([&ran] { ran.push_back("last"); });
  // ...and the window goes in an idle pass before their turn comes.
  tcl().after_idle([&] { target.destroy(); });
  ASSERT_TRUE(pump_until([&] { return !ran.empty() && ran.back() == "last"; }));
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "target"), 0);
  EXPECT_EQ(ran.size(), 41u);
}

}  // namespace
}  // namespace tvx::tk::testing
