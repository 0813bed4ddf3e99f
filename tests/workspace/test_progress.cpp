// The progress caption, its time estimate and the figure height of the descriptives run.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "workspace/progress_steps.h"

namespace tvx::gui {
namespace {

TEST(gui_progress_caption, CaptionCases) {
  struct Case {
    double done, total, elapsed;
    const char* want;
  };
  const std::vector<Case> cases{
      {4, 10, 8.0, "Loading file - 40% (ETA: 00m:12s)"},    {0, 10, 3.0, "Loading file - 0% (ETA: ...)"},
      {1, 2, 130.7, "Loading file - 50% (ETA: 02m:10s)"},    // 130.7 s left, truncated
      {1, 2, 6000.0, "Loading file - 50% (ETA: 100m:00s)"},  // minutes are not wrapped into hours
      {1, 8, 1.0, "Loading file - 12% (ETA: 00m:07s)"},      // 12.5 rounds to the even 12
      {3, 8, 3.0, "Loading file - 38% (ETA: 00m:05s)"},      // 37.5 rounds to the even 38
      {10, 10, 9.0, "Loading file - 100% (ETA: 00m:00s)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(progress_caption("Loading file", c.done, c.total, c.elapsed), c.want)
        << c.done << "/" << c.total << " after " << c.elapsed;
}

TEST(gui_progress_caption, NothingToCountReadsCompleteInsteadOfDividingByZero) {
  const std::string caption = progress_caption("Loading file", 0, 0, 5.0);
  EXPECT_EQ(caption, "Loading file - 100% (ETA: 00m:00s)");
  EXPECT_EQ(caption.find("nan"), std::string::npos);
}

TEST(gui_progress_caption, EtaNeverNegativeWhenMoreStepsThanCounted) {
  // A task that reports more steps than it announced must not show a negative time.
  EXPECT_EQ(eta_text(12, 10, 6.0), "ETA: 00m:00s");
}

// Counted on a made-up clock: ten steps of one second each, then a last step of 30 s. Between
// steps the estimate counts down; a step that outlasts the estimate gives no number instead of
// "0 s" for as long as it runs.
TEST(gui_progress_caption, TheTimeLeftCountsDownAndNeverReadsZeroWhileWorkIsLeft) {
  struct Case {
    double done, total, elapsed, since;
    std::optional<double> left;
  };
  for (const Case& c : {Case{4, 10, 4.0, 0.0, 6.0}, Case{4, 10, 4.5, 0.5, 5.5},  // a step half done
                        Case{0, 10, 3.0, 3.0, std::nullopt},                     // no step yet
                        Case{3, 10, 0.9, 0.0, std::nullopt},                     // under a second
                        Case{3, 10, 1.0, 0.0, 7.0 / 3.0},                        // a second
                        Case{10, 11, 10.0, 0.0, 1.0},                            // the last step starts
                        Case{10, 11, 10.9, 0.9, 0.1 + 1e-12},                    // nearly its share
                        Case{10, 11, 14.0, 4.0, std::nullopt},                   // it outlasts it
                        Case{11, 11, 40.0, 0.0, 0.0}}) {
    SCOPED_TRACE(testing::Message() << c.done << "/" << c.total << " at " << c.elapsed << " s");
    const auto left = time_left(c.done, c.total, c.elapsed, c.since);
    ASSERT_EQ(left.has_value(), c.left.has_value());
    if (left) {
      EXPECT_NEAR(*left, *c.left, 1e-9);
    }
  }
  EXPECT_EQ(eta_text(10, 11, 14.0, 4.0), "ETA: ...");
  EXPECT_EQ(progress_caption("Saving", 10, 11, 14.0, 4.0), "Saving - 91% (ETA: ...)");
}

TEST(gui_progress_figure, HeightFollowsWindowAndIsClamped) {
  EXPECT_DOUBLE_EQ(desc_figure_height(1000, 40), (1000 - 160 - 60) * 0.5);
  // A root that is not mapped yet reports 1 px; the figure still gets a readable height.
  EXPECT_DOUBLE_EQ(desc_figure_height(1, 1), kMinFigureHeight);
  EXPECT_DOUBLE_EQ(desc_figure_height(300, 40), kMinFigureHeight);
}

TEST(gui_progress_queue, StepsFromManyThreadsAllCounted) {
  // The poll drains while the workers still add: no step may be lost or counted twice.
  StepQueue q;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) q.put(1);
      ++finished;
    });
  int taken = 0;
  while (finished < 8) taken += q.take_all();
  for (auto& th : threads) th.join();
  taken += q.take_all();
  EXPECT_EQ(taken, 8000);
  EXPECT_EQ(q.take_all(), 0);
}

}  // namespace
}  // namespace tvx::gui
