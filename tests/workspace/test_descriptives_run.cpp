// Reading a file on the worker and the descriptives run, with the hand-off queue in the test's
// hands instead of the Tk thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "analysis/name_cleaner.h"
#include "core/fileloader.h"
#include "workspace/descriptives_run.h"
#include "workspace/load_worker.h"

namespace tvx::gui {
namespace {

// The trailing slash lets the tests append a bare file name to this path.
const std::string kData = std::string(TVX_TEST_DATA_DIR) + "/guimain/";

// Collects posted closures so the test decides when the "Tk thread" runs them.
struct PostQueue {
  std::vector<std::function<void()>> items;
  PostFn fn() {
    // The closure holds a pointer to this queue, so the queue must stay in place and outlive each
    // PostFn taken from it.
    return [this](std::function<void()> f) { items.push_back(std::move(f)); };
  }
  void run_all() {
    for (std::size_t i = 0; i < items.size(); ++i) items[i]();
    items.clear();
  }
};

TEST(gui_load_read, CsvGivesVariablesAndSkipsTheEmptyColumn) {
  const LoadOutcome out = read_data_file(kData + "small.csv");
  ASSERT_TRUE(out.ok) << out.error;
  std::vector<std::string> names;
  for (const auto& v : out.data.variables) names.push_back(v->name);
  EXPECT_EQ(names, (std::vector<std::string>{"age", "group", "score"}));
  EXPECT_TRUE(out.data.problems.empty());
}

TEST(gui_load_read, RefusedExtensionsComeBackAsTextNotException) {
  const auto dir = std::filesystem::temp_directory_path() / "tvx_guimain_ext";
  std::filesystem::create_directories(dir);
  // Both files hold the same well-formed CSV text, so only their names can cause the refusal. The
  // capitals in data.CSV are enough for one.
  for (const char* name : {"data.CSV", "noextension"}) {
    const auto p = dir / name;
    std::ofstream(p) << "a,b\n1,2\n";
    const LoadOutcome out = read_data_file(p.string());
    EXPECT_FALSE(out.ok) << name;
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(out.error.rfind("File Type: This file type is not allowed.", 0), 0u) << out.error;
  }
  // The .csv extension is accepted, as small.csv shows, so the error here comes from the absent
  // file. Its wording is left open.
  const LoadOutcome missing = read_data_file((dir / "gone.csv").string());
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
  std::filesystem::remove_all(dir);
}

TEST(gui_load_read, WorkerPostsOneOutcome) {
  PostQueue posts;
  std::mutex m;
  std::condition_variable cv;
  bool posted = false;
  std::optional<LoadOutcome> got;
  start_load_worker(
      kData + "small.csv",
      [&](std::function<void()> f) {
        // This lambda is the hand-off from the worker, so the queue and the flag change under the
        // mutex that the waiting test also takes.
        std::lock_guard lock(m);
        posts.items.push_back(std::move(f));
        posted = true;
        cv.notify_all();
      },
      [&](LoadOutcome o) { got = std::move(o); });
  std::unique_lock lock(m);
  // The predicate covers a post that came before the wait began, and the time limit turns a
  // missing post into a failure instead of a hang.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return posted; }));
  EXPECT_FALSE(got) << "the outcome must wait for the Tk thread";
  posts.run_all();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data.variables.size(), 3u);
  // The worker may still be returning from the hand-off, which holds this test's mutex.
  lock.unlock();
  // The posting lambda refers to locals of this test, so the worker must be done before they go
  // out of scope.
  JobPool::instance().join_all();
}

std::vector<std::shared_ptr<Statvar>> make_vars() {
  // The cleaner is one instance for the whole process, so names used by earlier tests are cleared
  // before these variables are built.
  NameCleaner::instance().clear_used();
  std::vector<std::shared_ptr<Statvar>> vars;
  vars.push_back(std::make_shared<Statvar>("x", Column::floats({1, 2, 3, 4, 5.5, 6, 7, 8, 9, 10, 11, 12.5})));
  // The second list flags missing entries: with 1, 1, 1 no value is left to describe.
  vars.push_back(std::make_shared<Statvar>("allmissing", Column::floats({0, 0, 0}, {1, 1, 1})));
  vars.push_back(std::make_shared<Statvar>("g", Column::texts({"a", "b", "a", "b"})));
  return vars;
}

TEST(gui_desc_run, DeliversInOrderThenFinishesWithTheFailedNames) {
  auto steps = std::make_shared<StepQueue>();
  PostQueue posts;
  std::vector<std::string> log;
  std::vector<double> heights;
  DescriptivesHandlers h;
  h.deliver = [&](std::shared_ptr<Statvar> v) { log.push_back("deliver " + v->name); };
  h.finish = [&](std::vector<std::string> failed) { log.push_back("finish " + failed_names_text(failed)); };
  h.crashed = [&](std::string e) { log.push_back("crashed " + e); };
  const auto vars = make_vars();
  // The run is called directly on the test's thread, so figures are drawn before it returns while
  // deliver and finish wait in posts.
  run_descriptives(
      vars, 300.0,
      [&](Statvar&, double hgt, double aspect) {
        heights.push_back(hgt);
        EXPECT_DOUBLE_EQ(aspect, 0.75);
      },
      steps, posts.fn(), h);
  EXPECT_TRUE(log.empty()) << "nothing may run on the worker itself";
  // All three variables count as steps, the failed one included, and the count is there before any
  // posted closure has run.
  EXPECT_EQ(steps->take_all(), 3);
  posts.run_all();
  EXPECT_EQ(log, (std::vector<std::string>{"deliver x", "deliver allmissing", "deliver g", "finish allmissing"}));
  // The all-missing variable gets no figure; the other two do.
  EXPECT_EQ(heights, (std::vector<double>{300.0, 300.0}));
  EXPECT_EQ(vars[0]->type, "continuous");
  EXPECT_FALSE(vars[0]->descriptives().empty());
}

TEST(gui_desc_run, CrashStopsTheRunAndReportsInsteadOfFinishing) {
  auto steps = std::make_shared<StepQueue>();
  PostQueue posts;
  std::vector<std::string> log;
  DescriptivesHandlers h;
  h.deliver = [&](std::shared_ptr<Statvar> v) { log.push_back("deliver " + v->name); };
  h.finish = [&](std::vector<std::string>) { log.push_back("finish"); };
  h.crashed = [&](std::string e) { log.push_back("crashed " + e); };
  int calls = 0;
  run_descriptives(
      make_vars(), 300.0,
      [&](Statvar& v, double, double) {
        // The all-missing variable asks for no figure, so call 1 is x and call 2 is g, which
        // throws.
        if (++calls == 2) throw std::runtime_error("figure of " + v.name + " failed");
      },
      steps, posts.fn(), h);
  posts.run_all();
  // What was posted before the crash is still delivered; the crash report takes the place of both
  // g's delivery and finish.
  EXPECT_EQ(log, (std::vector<std::string>{"deliver x", "deliver allmissing", "crashed figure of g failed"}));
  EXPECT_EQ(steps->take_all(), 2);  // x and allmissing were counted; g was not finished
}

}  // namespace
}  // namespace tvx::gui
