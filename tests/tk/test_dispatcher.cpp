/*
 * Checks how a Dispatcher carries calls from worker threads to the Tk thread. Workers only post;
 * the calls run later, when the test's own thread pumps the event loop, so the tests with workers
 * join them first and pump afterwards. The cases cover order across threads, calls tied to a
 * window that is destroyed before delivery, and a default-constructed dispatcher and token.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "tk/widgets.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

using gui_tk_dispatcher = TkTest;

TEST_F(gui_tk_dispatcher, PostsFromManyWorkersRunInPostOrderOnTkThread) {
  const Dispatcher d = tcl().dispatcher();
  const auto tk_thread = std::this_thread::get_id();
  constexpr int kThreads = 4, kEach = 250;
  std::mutex order_mutex;
  int next_seq = 0;
  // Filled without a lock, which is sound only if every posted call runs on the Tk thread; the
  // flag below checks exactly that.
  std::vector<int> ran;
  bool all_on_tk_thread = true;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // The sequence number is taken and posted under one lock, so the post order is known.
        std::lock_guard lock(order_mutex);
        const int seq = next_seq++;
        // The number is copied because the loop variable is gone when the call runs; the rest is
        // captured by reference and outlives the pumping.
        d.post([&, seq] {
          ran.push_back(seq);
          all_on_tk_thread = all_on_tk_thread && std::this_thread::get_id() == tk_thread;
        });
      }
    });
  for (auto& w : workers) w.join();
  ASSERT_TRUE(pump_until([&] { return ran.size() == kThreads * kEach; })) << ran.size();
  std::vector<int> expected(kThreads * kEach);
  for (int i = 0; i < kThreads * kEach; ++i) expected[i] = i;
  EXPECT_EQ(ran, expected);
  EXPECT_TRUE(all_on_tk_thread);
}

TEST_F(gui_tk_dispatcher, PostToDestroyedWindowDoesNothing) {
  const Widget top = Widget::from_path(top_);
  Frame gone(top), kept(top);
  const WindowToken gone_token = gone.token();
  const WindowToken kept_token = kept.token();
  EXPECT_TRUE(gone_token.alive());
  std::vector<std::string> ran;
  std::thread worker([&, d = tcl().dispatcher()] {
    d.post(gone_token, [&] { ran.push_back("gone"); });
    d.post(kept_token, [&] { ran.push_back("kept"); });
    d.post([&] { ran.push_back("plain"); });
  });
  worker.join();
  gone.destroy();  // after the posts, before they run
  EXPECT_FALSE(gone_token.alive());
  ASSERT_TRUE(pump_until([&] { return ran.size() == 2; }));
  // The wait above ends at two entries. Pumping on gives a wrongly delivered "gone" the chance to
  // show up.
  settle();
  EXPECT_EQ(ran, (std::vector<std::string>{"kept", "plain"}));
  // A new window under the same path is a different window: the old token stays dead.
  Frame again(top, {}, gone.path().substr(gone.path().rfind('.') + 1));
  // The new frame was given the text after the last dot of the old path as its name, so both paths
  // are equal and only the window differs.
  EXPECT_EQ(again.path(), gone.path());
  EXPECT_FALSE(gone_token.alive());
}

TEST(gui_tk_dispatcher_plain, EmptyDispatcherAndTokenAreInert) {
  const Dispatcher none;
  EXPECT_FALSE(none.open());
  bool ran = false;
  none.post([&] { ran = true; });
  EXPECT_FALSE(WindowToken().alive());
  EXPECT_TRUE(interp().dispatcher().open());
  interp().update();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tvx::tk::testing
