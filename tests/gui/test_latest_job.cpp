// Work of which only the latest request counts, on a real Tk: one job at a time, the requests made
// meanwhile reduced to the last, which starts after the running job's hand-offs.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/job_host.h"
#include "gui_fixture.h"
#include "workspace/background_job.h"

namespace tvx::gui {
namespace {

using testing::pump_until;
using testing::settle;

class gui_latest_job : public testing::WindowTest {
 protected:
  void TearDown() override {
    gate_.release();
    JobPool::instance().join_all();
    testing::WindowTest::TearDown();
  }

  // A body that records its start and its hand-off, the first one held at the gate.
  JobBody body(const std::string& name, bool held = false) {
    return [this, name, held](const JobContext& job) {
      {
        std::lock_guard lock(m_);
        started_.push_back(name);
      }
      if (held) gate_.pass();
      job.post([this, name] { delivered_.push_back(name); });
    };
  }

  std::vector<std::string> started() {
    std::lock_guard lock(m_);
    return started_;
  }

  testing::Gate gate_;
  std::mutex m_;
  std::vector<std::string> started_;
  std::vector<std::string> delivered_;  // Tk thread only
};

TEST_F(gui_latest_job, RequestsWhileOneRunsComeDownToTheLast) {
  JobHost host(top());
  LatestJob latest(host);
  latest.start("first", body("first", true));
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));
  latest.start("second", body("second"));
  latest.start("third", body("third"));
  EXPECT_TRUE(latest.busy());
  EXPECT_EQ(started(), std::vector<std::string>{"first"});

  gate_.release();
  ASSERT_TRUE(pump_until([&] { return !latest.busy(); }));
  EXPECT_EQ(started(), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(delivered_, (std::vector<std::string>{"first", "third"}));

  // Idle again: the next request starts at once.
  latest.start("fourth", body("fourth"));
  EXPECT_TRUE(latest.busy());
  ASSERT_TRUE(pump_until([&] { return !latest.busy(); }));
  EXPECT_EQ(delivered_.back(), "fourth");
}

TEST_F(gui_latest_job, AJobThatThrowsLetsTheWaitingOneStart) {
  JobHost host(top());
  LatestJob latest(host);
  latest.start("failing", [this](const JobContext&) {
    gate_.pass();
    throw std::runtime_error("the drawing failed");
  });
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));
  latest.start("next", body("next"));
  gate_.release();
  ASSERT_TRUE(pump_until([&] { return !latest.busy(); }));
  EXPECT_EQ(delivered_, std::vector<std::string>{"next"});
}

TEST_F(gui_latest_job, NothingStartsOrRunsAfterItsOwnerIsGone) {
  auto host = std::make_unique<JobHost>(top());
  auto latest = std::make_unique<LatestJob>(*host);
  latest->start("first", body("first", true));
  ASSERT_TRUE(pump_until([&] { return gate_.arrived() == 1; }));
  latest->start("second", body("second"));
  latest.reset();
  host.reset();
  gate_.release();
  JobPool::instance().join_all();
  settle();
  EXPECT_EQ(started(), std::vector<std::string>{"first"});
  EXPECT_TRUE(delivered_.empty());
}

}  // namespace
}  // namespace tvx::gui
