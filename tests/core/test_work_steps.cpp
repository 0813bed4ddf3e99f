// The bar's steps shared out by work: each piece completes its share of the steps, the count is
// monotone and never passes the bar's steps, and pieces told from several threads add up.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "core/work_steps.h"

namespace tvx {
namespace {

TEST(WorkSteps, EachPieceCompletesItsShareOfTheSteps) {
  // Pieces of 1, 3, 2 and 4 out of 10 over 100 steps: 10, 30, 20 and 40 steps.
  WorkSteps bar(100, 10.0);
  EXPECT_EQ(bar.add(1), 10);
  EXPECT_EQ(bar.add(3), 30);
  EXPECT_EQ(bar.add(2), 20);
  EXPECT_EQ(bar.add(4), 40);
  EXPECT_EQ(bar.rest(), 0);
  EXPECT_EQ(bar.steps(), 100);
}

TEST(WorkSteps, PiecesSmallerThanAStepAddUpToIt) {
  // A thousand pieces of one in a thousand over ten steps: a step every hundred pieces, counted
  // at the piece that completes it (so the fraction is the work done, to a step).
  WorkSteps bar(10, 1000.0);
  int counted = 0;
  for (int i = 1; i <= 1000; ++i) {
    counted += bar.add(1);
    EXPECT_EQ(counted, i / 100) << i;
  }
  EXPECT_EQ(bar.rest(), 0);
}

TEST(WorkSteps, NeverCountsMoreThanItsStepsAndGivesTheRestAtTheEnd) {
  // Work beyond the plan completes no step past the last.
  WorkSteps over(50, 1.0);
  EXPECT_EQ(over.add(0.5), 25);
  EXPECT_EQ(over.add(5.0), 25);
  EXPECT_EQ(over.add(1.0), 0);
  EXPECT_EQ(over.rest(), 0);
  // Work planned and not needed comes out at the end; no work, negative or none, moves nothing.
  WorkSteps under(50, 4.0);
  EXPECT_EQ(under.add(1.0), 12);
  EXPECT_EQ(under.add(-3.0), 0);
  EXPECT_EQ(under.add(0.0), 0);
  EXPECT_EQ(under.rest(), 38);
  EXPECT_EQ(under.rest(), 0);
  // A plan of no work gives every step at the end; at least one step.
  WorkSteps none(20, 0.0);
  EXPECT_EQ(none.add(1.0), 0);
  EXPECT_EQ(none.rest(), 20);
  WorkSteps zero(0, 1.0);
  EXPECT_EQ(zero.steps(), 1);
  EXPECT_EQ(zero.add(1.0), 1);
}

TEST(WorkSteps, PiecesToldFromSeveralThreadsAddUp) {
  WorkSteps bar(1000, 4 * 5000 * 0.25);
  std::vector<int> counted(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&bar, &counted, t] {
      for (int i = 0; i < 5000; ++i) counted[static_cast<std::size_t>(t)] += bar.add(0.25);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counted[0] + counted[1] + counted[2] + counted[3] + bar.rest(), 1000);
  EXPECT_GE(counted[0] + counted[1] + counted[2] + counted[3], 999);
}

}  // namespace
}  // namespace tvx
