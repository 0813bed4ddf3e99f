// The program as a user runs it: started as its own process on the test's display and closed
// through the window manager's close request (WM_DELETE_WINDOW, what the title bar's close
// button sends), it ends with status 0, with data open as well as from the welcome screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../temp_dir.h"
#include "core/app_dir.h"
#include "core/global_settings.h"
#include "core/language.h"
#include "gui/main_window.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "workspace/background_job.h"
#include "x_client.h"

extern char** environ;

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::pump_until;

const std::string kAirquality = std::string(TVX_TEST_DATA_DIR) + "/datasets/airquality.csv";

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class gui_program_exit : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::interp();
    // A folder of the test's own (a parameterised test's name holds a "/", so it is no folder name).
    tmp_.emplace("tvx_guiexit_");
    dir_ = tmp_->path();
    ASSERT_TRUE(x_.ok()) << "the test needs the display the window tests run on";
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    tmp_.reset();
  }

  // A project of the airquality data with its descriptives done, saved by a main window of this
  // process, so that the program opens it unmodified.
  std::string make_project() {
    const std::string top = testing::interp().cmd("toplevel", ".exitproj").str();
    // A window of fixed size, as the program's own is: a toplevel that takes whatever size its
    // content asks for lets the Data Summary's panes and rows ask again at every step, and the
    // layout took minutes to settle on a busy machine.
    testing::interp().cmd("wm", "geometry", top, "1000x700");
    set_app_dir_for_tests(dir_);
    GUISettings::reset_for_tests();
    set_language("en");
    auto dialogs = std::make_shared<tk::FakeDialogs>();
    tk::set_dialogs(dialogs);
    const std::string path = (dir_ / "air.torvx").string();
    {
      KestrovaGUI::Options o;
      o.window = tk::Widget::from_path(top);
      o.size_window = false;
      o.show_message = [](const ShownMessage&) {};
      KestrovaGUI gui("9.9", std::nullopt, o);
      dialogs->answer_open(kAirquality);
      gui.select_file();
      EXPECT_TRUE(pump_until([&] { return gui.generated_descriptive() && !gui.progressbar().shown(); }));
      gui.save_project(path);
      EXPECT_TRUE(pump_until([&] { return !gui.project_job_running(); }));
      EXPECT_TRUE(fs::exists(path));
    }
    JobPool::instance().shutdown();
    tk::set_dialogs(nullptr);
    testing::interp().cmd("destroy", top);
    // Flushed to the display: this process's own window, titled like the program's, must be gone
    // before the program's window is looked for.
    testing::interp().update();
    set_app_dir_for_tests({});
    GUISettings::reset_for_tests();
    return path;
  }

  // The program keeps its settings, recent files and log beside its executable, so it runs from
  // a program folder of the test's own: a copy of the executable (its folder is where it was
  // started from, whatever link led there) beside links to what the build staged next to it.
  // The build's own folder is left as it was, and its settings do not reach the test.
  fs::path own_program_folder() {
    const fs::path built(TVX_PROGRAM);
    const fs::path folder = dir_ / "program";
    fs::create_directories(folder);
    const fs::path program = folder / built.filename();
    fs::copy_file(built, program);
    fs::permissions(program, fs::perms::owner_all);
    for (const char* staged : {"config.json", "docs", "plotly", "src"}) {
      const fs::path from = built.parent_path() / staged;
      if (fs::exists(from)) fs::create_symlink(from, folder / staged);
    }
    return program;
  }

  void start_program(const std::vector<std::string>& args) {
    const std::string program = own_program_folder().string();
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    log_ = dir_ / "program.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Polls `done` while the program runs until it holds (true), the program ended, or a limit
  // passed that only a hung program reaches.
  bool wait_for(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      int status = 0;
      if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return done();
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The exit status once the program has ended, or none when it still runs after `limit`.
  std::optional<int> wait_exit(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  std::optional<tvx_test::TempDir> tmp_;
  fs::path dir_, log_;
  testing::XClient x_;
  pid_t pid_ = -1;
};

// The program's title (its version comes from its configuration).
std::string program_title_prefix() { return "Torvenix V"; }

struct ExitCase {
  const char* name;
  bool with_data;
  // A recent file and a command-line project behind a loop of symbolic links and a name too
  // long: paths the program cannot check.
  bool uncheckable_paths = false;
};

class gui_program_exit_cases : public gui_program_exit, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(gui_program_exit_cases, ClosingTheWindowEndsTheProgramWithStatusZero) {
  std::vector<std::string> args;
  std::string stem;
  if (GetParam().with_data) {
    args.push_back(make_project());
    stem = " - air";
  }
  if (GetParam().uncheckable_paths) {
    fs::create_directory_symlink(dir_ / "loop", dir_ / "loop");
    args.push_back((dir_ / "loop" / "work.torvx").string());
    const fs::path folder = dir_ / "program";
    fs::create_directories(folder);
    std::ofstream(folder / "gui_config.json")
        << "{\"RECENT_FILES\": [\"" << (dir_ / "loop" / "a.csv").string() << "\", \""
        << (dir_ / (std::string(300, 'n') + ".torvx")).string() << "\"]}";
  }
  start_program(args);
  // The title names the open project once it is loaded; the version comes from the program.
  unsigned long w = 0;
  std::string title;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!w && pid_ > 0 && std::chrono::steady_clock::now() < end) {
    w = x_.find_toplevel(program_title_prefix(), stem, &title);
    if (w) break;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(w, 0u) << "the main window never showed; program output:\n" << read_all(log_);
  // The project's tabs and the Data Summary are built while the bar shows: the close comes once
  // the program has logged the end of that build.
  if (GetParam().with_data) {
    const fs::path program_log = dir_ / "program" / "demo.log";
    ASSERT_TRUE(wait_for([&] {
      return read_all(program_log).find("load_project: UI update complete") != std::string::npos;
    })) << "the project was never shown whole; program output:\n"
        << read_all(log_);
  }
  ASSERT_EQ(x_.find_toplevel(title, ""), w) << "the program ended early:\n" << read_all(log_);
  x_.request_close(w);
  const std::optional<int> status = wait_exit(60s);
  ASSERT_TRUE(status) << "the program still runs after the close request; output:\n" << read_all(log_);
  EXPECT_EQ(*status, 0) << read_all(log_);
  EXPECT_EQ(read_all(log_).find("TclError"), std::string::npos) << read_all(log_);
  if (GetParam().uncheckable_paths) {
    // The window was built whole: its own start lines reached the log, and the paths' reasons.
    const std::string log = read_all(dir_ / "program" / "demo.log");
    EXPECT_NE(log.find("Windows Done"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot be checked: Too many levels of symbolic links"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot be checked: File name too long"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be built"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(WhatIsOpen, gui_program_exit_cases,
                         ::testing::Values(ExitCase{"Welcome", false}, ExitCase{"DataOpen", true},
                                           ExitCase{"UncheckablePaths", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::gui
