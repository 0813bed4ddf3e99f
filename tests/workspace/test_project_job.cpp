// Saving and opening a project as background jobs: the copy written is the state when the save
// began, a save stopped part-way or failing leaves the old file, a damaged file comes back as
// its message, and the bar's count always reaches its end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "../drawn_project.h"
#include "../temp_dir.h"
#include "analysis/parse_dataframe.h"
#include "posted_closures.h"
#include "workspace/project_job.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;

// Holds the worker inside the file work until the test lets it go.
struct Hold {
  std::mutex m;
  std::condition_variable cv;
  bool arrived = false, go = false;
  void pass() {
    std::unique_lock lock(m);
    arrived = true;
    cv.notify_all();
    cv.wait(lock, [this] { return go; });
  }
  void wait_arrival() {
    std::unique_lock lock(m);
    cv.wait(lock, [this] { return arrived; });
  }
  void release() {
    std::lock_guard lock(m);
    go = true;
    cv.notify_all();
  }
  // The program's saver, held here before it starts.
  ProjectSaver saver() {
    return [this](const fs::path& p, const ProjectState& s, const ProjectProgress& progress) {
      pass();
      default_project_saver()(p, s, progress);
    };
  }
};

using tvx_test::drawn_project;

// Long enough for the file's table of shared arrays and figures read from it (each built on a
// thread of its own when the file is opened).
ProjectState small_project() {
  std::vector<double> x;
  std::vector<std::string> g;
  for (int i = 0; i < 80; ++i) {
    x.push_back(1.5 + 0.25 * i + (i % 3));
    g.push_back(i % 2 ? "a" : "b");
  }
  Table t;
  t.add_column("x", Column::floats(x));
  t.add_column("g", Column::texts(g));
  ProjectState s = drawn_project(std::move(t));
  s.qstats.push_back(std::make_shared<StatAnalysis>(s.variables[0], s.variables[1]));
  s.qstats.back()->result_text = "first";
  s.mcorr_state = PlainMap{{"filter", "p<0.05"}};
  s.gen_desc = true;
  return s;
}

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t files_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(ProjectJob, TheSaveWritesTheStateAsItWasWhenItBegan) {
  const tvx_test::TempDir dir("tvx_project_job_");
  const fs::path path = dir.path() / "work.torvx";
  ProjectState live = small_project();
  const std::string expected = encode_project(live);
  Hold hold;
  const ProjectSaver save = hold.saver();
  JobPool pool;
  Posts posts;
  std::optional<ProjectSaveOutcome> outcome;
  auto state = pool.start("save", posts.fn(),
                          save_project_job(path, std::make_shared<const ProjectState>(project_snapshot(live)), save,
                                           [&](ProjectSaveOutcome o) { outcome = o; }));
  hold.wait_arrival();
  live.variables[0]->name = "changed meanwhile";
  live.qstats[0]->result_text = "changed meanwhile";
  hold.release();
  pool.join_all();
  posts.run_all();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->ok) << outcome->error;
  EXPECT_EQ(encode_project(load_project_file(path)), expected);
  EXPECT_EQ(state->steps.take_all(), kProjectJobSteps - 1);
}

// The bar moves while the payload is encoded, not only once it is compressed: every column and
// figure written counts. Counted as the increments the job's bar takes, not by time.
TEST(ProjectJob, TheSaveCountsStepsWhileItEncodes) {
  const tvx_test::TempDir dir("tvx_project_job_");
  Table t;
  for (int c = 0; c < 6; ++c) {
    std::vector<double> x;
    for (int i = 0; i < 200; ++i) x.push_back(c + 0.5 * i + (i % 7));
    t.add_column("x" + std::to_string(c), Column::floats(x));
  }
  const ProjectState s = drawn_project(std::move(t));

  // The share of the encoding done, as it is told; and the bar's increments meanwhile.
  std::vector<double> told;
  ASSERT_FALSE(encode_project(s, [&](double d) { told.push_back(d); }).empty());
  ASSERT_GE(told.size(), 12u) << "six columns and six figures";
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_GT(told.front(), 0.0);
  EXPECT_EQ(told.back(), 1.0);
  EXPECT_GE(std::count_if(told.begin(), told.end(), [](double d) { return d > 0.0 && d < 1.0; }), 10);

  JobPool pool;
  Posts posts;
  std::shared_ptr<JobState> state;
  std::mutex started;
  int increments = 0, steps = 0;
  const ProjectSaver counting = [&](const fs::path& p, const ProjectState& st, const ProjectProgress& progress) {
    default_project_saver()(p, st, [&](double d) {
      progress(d);
      std::lock_guard lock(started);
      if (const int now = state->steps.take_all(); now > 0) {
        ++increments;
        steps += now;
      }
    });
  };
  std::optional<ProjectSaveOutcome> outcome;
  {
    std::lock_guard lock(started);
    state = pool.start("save", posts.fn(),
                       save_project_job(dir.path() / "six.torvx", std::make_shared<const ProjectState>(s), counting,
                                        [&](ProjectSaveOutcome o) { outcome = o; }));
  }
  pool.join_all();
  posts.run_all();
  ASSERT_TRUE(outcome && outcome->ok);
  EXPECT_GE(increments, 10) << "the bar moved " << increments << " times";
  EXPECT_EQ(steps + state->steps.take_all(), kProjectJobSteps - 1);
}

TEST(ProjectJob, AStoppedOrFailedSaveLeavesTheOldFileAndSaysWhy) {
  const tvx_test::TempDir dir("tvx_project_job_");
  const fs::path path = dir.path() / "work.torvx";
  save_project_file(path, small_project());
  const std::string old_bytes = bytes_of(path);
  ProjectState other = small_project();
  other.qstats.clear();
  const auto snapshot = std::make_shared<const ProjectState>(project_snapshot(other));

  // The program closes while the save runs: the pool cancels the job at its next step.
  Hold hold;
  const ProjectSaver held = hold.saver();
  JobPool pool;
  Posts posts;
  std::vector<ProjectSaveOutcome> outcomes;
  auto state = pool.start("save", posts.fn(),
                          save_project_job(path, snapshot, held, [&](ProjectSaveOutcome o) { outcomes.push_back(o); }));
  hold.wait_arrival();
  state->cancel.store(true);
  hold.release();
  pool.join_all();
  // A save that fails: the folder it would write into does not exist.
  const fs::path nowhere = dir.path() / "gone" / "work.torvx";
  pool.start("save", posts.fn(),
             save_project_job(nowhere, snapshot, default_project_saver(),
                              [&](ProjectSaveOutcome o) { outcomes.push_back(o); }));
  pool.join_all();
  posts.run_all();

  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].stopped);
  EXPECT_FALSE(outcomes[0].ok);
  EXPECT_FALSE(outcomes[1].ok || outcomes[1].stopped);
  EXPECT_FALSE(outcomes[1].error.empty());
  EXPECT_EQ(bytes_of(path), old_bytes);
  EXPECT_EQ(files_in(dir.path()), 1u) << "no temporary file is left beside it";
  EXPECT_EQ(state->steps.take_all(), kProjectJobSteps - 1) << "the bar ends also for a stopped save";
}

TEST(ProjectJob, AnOpenGivesTheWholeProjectOrTheMessageOfItsFault) {
  const tvx_test::TempDir dir("tvx_project_job_");
  const fs::path good = dir.path() / "good.torvx", bad = dir.path() / "bad.torvx";
  save_project_file(good, small_project());
  std::string damaged = bytes_of(good);
  damaged.resize(damaged.size() / 2);
  std::ofstream(bad, std::ios::binary) << damaged;

  JobPool pool;
  Posts posts;
  std::vector<ProjectOpenOutcome> outcomes;
  std::vector<std::shared_ptr<JobState>> states;
  for (const fs::path& p : {good, bad}) {
    states.push_back(pool.start("open", posts.fn(),
                                open_project_job(p, default_project_opener(),
                                                 [&](ProjectOpenOutcome o) { outcomes.push_back(std::move(o)); })));
    pool.join_all();
    posts.run_all();
  }
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_TRUE(outcomes[0].ok) << outcomes[0].error;
  EXPECT_EQ(encode_project(outcomes[0].project.state), encode_project(small_project()));
  EXPECT_EQ(outcomes[0].project.mcorr_state, nlohmann::json({{"filter", "p<0.05"}}));
  EXPECT_FALSE(outcomes[1].ok);
  EXPECT_NE(outcomes[1].error.find("the file is not a project"), std::string::npos) << outcomes[1].error;
  EXPECT_TRUE(outcomes[1].project.state.variables.empty());
  for (const auto& s : states) EXPECT_EQ(s->steps.take_all(), kProjectJobSteps - 1);
}

// A save first removes what killed saves left in its folder, before it spends its time encoding.
TEST(ProjectJob, ASaveStartsByRemovingWhatKilledSavesLeftInItsFolder) {
  const tvx_test::TempDir dir("tvx_project_job_");
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const fs::path stale = dir.path() / ("work.torvx.tvx-save-" + std::to_string(child) + "-4242-a1B2c3.tmp");
  std::ofstream(stale) << std::string(1000, 'x');
  bool stale_at_start = true;
  const ProjectSaver saver = [&](const fs::path& p, const ProjectState& s, const ProjectProgress& progress) {
    stale_at_start = fs::exists(stale);
    save_project_file(p, s, progress);
  };
  JobPool pool;
  Posts posts;
  std::optional<ProjectSaveOutcome> outcome;
  pool.start("save", posts.fn(),
             save_project_job(dir.path() / "work.torvx", std::make_shared<const ProjectState>(small_project()), saver,
                              [&](ProjectSaveOutcome o) { outcome = o; }));
  pool.join_all();
  posts.run_all();
  ASSERT_TRUE(outcome && outcome->ok);
  EXPECT_FALSE(stale_at_start);
  EXPECT_FALSE(fs::exists(stale));
}

}  // namespace
}  // namespace tvx::gui
