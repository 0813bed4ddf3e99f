/*
 * Checks the settings and window flags that the whole process shares: their initial values, their
 * setters, what the start-up steps do to them, and the open and close calls of three windows. The
 * values live outside the tests, so the fixture resets them around each one. Tests that run the
 * start-up steps also point the app folder at a temporary directory first and undo that themselves
 * at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/process_state.h"
#include "core/startup_sequence.h"
#include "settings_test_support.h"

namespace {

// Resets before as well as after a test, so that neither values left by other code in the process
// nor those set here carry over.
class ProcessState : public ::testing::Test {
 protected:
  void SetUp() override { tvx::reset_process_state_for_tests(); }
  void TearDown() override { tvx::reset_process_state_for_tests(); }
};

TEST_F(ProcessState, InitialValues) {
  EXPECT_EQ(tvx::get_min_nr_categ(), 5);
  EXPECT_EQ(tvx::get_max_nr_categ(), 20);
  EXPECT_EQ(tvx::get_label_threshold(), 30);
  EXPECT_EQ(tvx::get_icon_path(), "src/img/icon.ico");
  EXPECT_EQ(tvx::get_icon_png_path(), "src/img/icon.png");
  EXPECT_EQ(tvx::get_image_path(), "src/img/pelloran2_500x500.png");
  EXPECT_EQ(tvx::get_docs_port(), "8081");
  EXPECT_EQ(tvx::get_docs_dir(), "docs");
  EXPECT_FALSE(tvx::is_editor_window_open());
  EXPECT_FALSE(tvx::is_custom_stat_window_open());
  EXPECT_FALSE(tvx::is_find_predictor_window_open());
}

TEST_F(ProcessState, SettersAndReset) {
  tvx::set_min_nr_categ(3);
  tvx::set_max_nr_categ(12);
  tvx::set_label_threshold(50);
  tvx::set_icon_path("/p/icon.ico");
  tvx::set_icon_png_path("/p/icon.png");
  tvx::set_image_path("/p/splash.png");
  EXPECT_EQ(tvx::get_min_nr_categ(), 3);
  EXPECT_EQ(tvx::get_max_nr_categ(), 12);
  EXPECT_EQ(tvx::get_label_threshold(), 50);
  EXPECT_EQ(tvx::get_icon_path(), "/p/icon.ico");
  EXPECT_EQ(tvx::get_icon_png_path(), "/p/icon.png");
  EXPECT_EQ(tvx::get_image_path(), "/p/splash.png");
  tvx::reset_process_state_for_tests();
  EXPECT_EQ(tvx::get_label_threshold(), 30);
  EXPECT_EQ(tvx::get_image_path(), "src/img/pelloran2_500x500.png");
}

TEST_F(ProcessState, DocsPortGoesFromInitialToConfiguredToBound) {
  tvx_test::TempDir dir;
  tvx::set_app_dir_for_tests(dir.path());
  tvx::GUISettings::reset_for_tests();
  EXPECT_EQ(tvx::get_docs_port(), "8081");
  EXPECT_EQ(tvx::get_icon_path(), "src/img/icon.ico");  // relative before start-up
  // The app folder has to be set before this call, because the icon paths are joined to it here,
  // and the docs port changes from 8081 to the configured 8082.
  tvx::run_startup_steps({}, false);
  EXPECT_EQ(tvx::get_docs_port(), "8082");
  EXPECT_EQ(tvx::get_icon_path(), (dir.path() / "src/img/icon.ico").string());  // joined after
  EXPECT_EQ(tvx::get_icon_png_path(), (dir.path() / "src/img/icon.png").string());
  tvx::set_docs_port(53817);  // the port the server really bound
  EXPECT_EQ(tvx::get_docs_port(), "53817");
  tvx::set_docs_port(std::string("not-a-number"));  // kept as the text it is
  EXPECT_EQ(tvx::get_docs_port(), "not-a-number");
  // The settings and the app folder are put back explicitly, beside the fixture's reset of the
  // process state.
  tvx::GUISettings::reset_for_tests();
  tvx::set_app_dir_for_tests({});
}

TEST_F(ProcessState, ConfiguredDocsPortIsTakenUnchanged) {
  tvx_test::TempDir dir;
  tvx::set_app_dir_for_tests(dir.path());
  // Written before the start-up steps run, since they read it. The port has a leading space and a
  // trailing letter, so trimming it or parsing it as a number would show.
  tvx_test::write_file(dir.path() / "config.json", R"({"DOCS_PORT": " 9000x", "DOCS_DIR": "elsewhere"})");
  tvx::run_startup_steps({}, false);
  EXPECT_EQ(tvx::get_docs_port(), " 9000x");
  EXPECT_EQ(tvx::get_docs_dir(), "docs");  // the configured folder is accepted but not used
  tvx::GUISettings::reset_for_tests();
  tvx::set_app_dir_for_tests({});
}

TEST_F(ProcessState, SingleWindowFlagsAreIndependent) {
  struct Flag {
    bool (*is_open)();
    bool (*open)();
    void (*close)();
  };
  const Flag flags[] = {
      {tvx::is_editor_window_open, tvx::open_editor_window, tvx::close_editor_window},
      {tvx::is_custom_stat_window_open, tvx::open_custom_stat_window, tvx::close_custom_stat_window},
      {tvx::is_find_predictor_window_open, tvx::open_find_predictor_window, tvx::close_find_predictor_window},
  };
  for (std::size_t i = 0; i < std::size(flags); ++i) {
    EXPECT_TRUE(flags[i].open()) << i;   // was clear
    EXPECT_FALSE(flags[i].open()) << i;  // a second open finds it set
    // After flag i is opened, exactly the flags 0 to i are set: for i = 1 the first two are open
    // and the third is not.
    for (std::size_t j = 0; j < std::size(flags); ++j) EXPECT_EQ(flags[j].is_open(), j <= i) << i << " " << j;
  }
  flags[1].close();
  EXPECT_TRUE(flags[0].is_open());
  EXPECT_FALSE(flags[1].is_open());
  EXPECT_TRUE(flags[2].is_open());
  flags[1].close();  // closing twice is harmless
  EXPECT_FALSE(flags[1].is_open());
  EXPECT_TRUE(flags[1].open());  // and it can be opened again
}

// Testing and setting the flag must be one indivisible step; otherwise two threads could both find
// it clear and both be told that they opened the window.
TEST_F(ProcessState, OnlyOneOfManyConcurrentOpenersWins) {
  std::atomic<int> winners{0};
  std::vector<std::thread> openers;
  for (int i = 0; i < 8; ++i) openers.emplace_back([&] { winners += tvx::open_editor_window() ? 1 : 0; });
  // All threads have finished before the count is read, so no late winner is missed.
  for (auto& t : openers) t.join();
  EXPECT_EQ(winners.load(), 1);
}

}  // namespace
