// The background jobs: every thread is joined, cancelling stops a run between its steps, a body
// that throws ends its job without taking the pool down, and the hand-offs go through the job's
// post function only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "analysis/name_cleaner.h"
#include "core/log.h"
#include "posted_closures.h"
#include "workspace/background_job.h"
#include "workspace/descriptives_run.h"

namespace tvx::gui {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundJob, StepsAndHandOffReachTheTkSideAndTheThreadIsJoined) {
  JobPool pool;
  Posts posts;
  int delivered = 0;
  auto state = pool.start("count", posts.fn(), [&delivered](const JobContext& job) {
    for (int i = 0; i < 5; ++i) job.step();
    job.post([&delivered] { ++delivered; });
  });
  pool.join_all();
  EXPECT_TRUE(state->ended.load());
  EXPECT_EQ(pool.threads(), 0u);
  EXPECT_EQ(state->steps.take_all(), 5);
  EXPECT_EQ(delivered, 0) << "a hand-off runs only when the Tk side runs it";
  EXPECT_EQ(posts.run_all(), 1u);
  EXPECT_EQ(delivered, 1);
}

// A process that ends while a job runs: the process-wide pool joins it during the teardown of
// static state and says meanwhile which job it waits for. The job logs first, as the file loader
// does, so the logging's own state is made after the pool and torn down before it. Run in a fresh
// process, where nothing has logged before.
TEST(BackgroundJobDeathTest, ExitWhileAJobRunsJoinsItAndEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::atomic<bool> logged{false};
        start_job("still running at exit", {}, [](const JobContext&) {
          get_logger("late_job")->info("started");
          logged.store(true);
          std::this_thread::sleep_for(200ms);
        });
        while (!logged.load()) std::this_thread::sleep_for(1ms);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(BackgroundJob, ShutdownCancelsARunningJobAndJoinsIt) {
  JobPool pool;
  std::atomic<int> steps{0};
  std::atomic<bool> started{false};
  auto state = pool.start("endless", {}, [&](const JobContext& job) {
    started = true;
    for (;;) {
      ++steps;
      job.step();
      job.stop_if_cancelled();
      std::this_thread::sleep_for(1ms);
    }
  });
  while (!started) std::this_thread::yield();
  pool.shutdown();
  EXPECT_TRUE(state->cancel.load());
  EXPECT_TRUE(state->ended.load());
  EXPECT_EQ(pool.threads(), 0u);
  const int at_end = steps.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(steps.load(), at_end) << "the body must have returned";
  // The pool goes on serving after a shutdown.
  auto again = pool.start("after", {}, [](const JobContext& job) { job.step(3); });
  pool.join_all();
  EXPECT_EQ(again->steps.take_all(), 3);
}

TEST(BackgroundJob, AThrowingBodyEndsItsJobOnly) {
  JobPool pool;
  auto bad = pool.start("bad", {}, [](const JobContext&) { throw std::runtime_error("boom"); });
  auto good = pool.start("good", {}, [](const JobContext& job) { job.step(); });
  pool.join_all();
  EXPECT_TRUE(bad->ended.load());
  EXPECT_TRUE(good->ended.load());
  EXPECT_EQ(good->steps.take_all(), 1);
}

TEST(BackgroundJob, FinishedThreadsAreJoinedWhenTheNextJobStarts) {
  JobPool pool;
  for (int i = 0; i < 20; ++i) {
    auto s = pool.start("short", {}, [](const JobContext&) {});
    while (!s->ended.load()) std::this_thread::yield();
  }
  // Each start joined the ones that had ended: the last may still be returning.
  EXPECT_LE(pool.threads(), 1u);
  pool.join_all();
  EXPECT_EQ(pool.threads(), 0u);
}

TEST(BackgroundJob, TheDestructorJoinsWhatIsLeft) {
  std::atomic<bool> ended{false};
  {
    JobPool pool;
    pool.start("slow", {}, [&ended](const JobContext& job) {
      while (!job.cancelled()) std::this_thread::sleep_for(1ms);
      ended = true;
    });
  }
  EXPECT_TRUE(ended.load());
}

TEST(BackgroundJob, ACancelledDescriptivesRunStopsAndPostsNothingMore) {
  NameCleaner::instance().clear_used();
  std::vector<std::shared_ptr<Statvar>> vars;
  for (int i = 0; i < 4; ++i)
    vars.push_back(std::make_shared<Statvar>("v" + std::to_string(i), Column::floats({1, 2, 3, 4, 5, 6.5})));
  std::mutex m;
  std::condition_variable cv;
  int drawn = 0;
  bool go = false;
  std::vector<std::string> log;
  DescriptivesHandlers h;
  h.deliver = [&](std::shared_ptr<Statvar> v) { log.push_back("deliver " + v->name); };
  h.finish = [&](std::vector<std::string>) { log.push_back("finish"); };
  h.crashed = [&](std::string e) { log.push_back("crashed " + e); };
  // The first figure waits until the test has cancelled the job.
  const DescPlotFn draw = [&](Statvar&, double, double) {
    std::unique_lock lock(m);
    ++drawn;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
  };
  JobPool pool;
  Posts posts;
  auto state = pool.start("desc", posts.fn(), descriptives_job(vars, 300.0, draw, h));
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return drawn == 1; });
  }
  state->cancel = true;
  {
    std::lock_guard lock(m);
    go = true;
  }
  cv.notify_all();
  pool.join_all();
  posts.run_all();
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"deliver v0"}));
  EXPECT_EQ(state->steps.take_all(), 1);
}

}  // namespace
}  // namespace tvx::gui
