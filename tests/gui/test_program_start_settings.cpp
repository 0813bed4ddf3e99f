// The program started as its own process with a settings file holding values the settings dialog
// never writes (text sizes of 910 and 920 once ended every start at the first drawing): it starts
// with the defaults for those values, logs each refused key, shows its main window and ends with
// status 0 at the close request. The program runs from a copy in a folder of the test's own, so
// the settings file, the log and everything the program writes stay there.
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
#include "x_client.h"

extern char** environ;

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string file_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program as a child process whose program folder is `dir`.
class ProgramInFolder {
 public:
  explicit ProgramInFolder(const fs::path& dir) : dir_(dir) {
    const fs::path built = fs::path(TVX_PROGRAM).parent_path();
    fs::copy_file(TVX_PROGRAM, dir / "torvenix");
    // What the program reads from its folder (pictures, the guide), read where the build put it.
    for (const char* sub : {"src", "docs"})
      if (fs::exists(built / sub)) fs::create_directory_symlink(built / sub, dir / sub);
  }
  ~ProgramInFolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ProgramInFolder(const ProgramInFolder&) = delete;
  ProgramInFolder& operator=(const ProgramInFolder&) = delete;

  bool start() {
    const std::string program = (dir_ / "torvenix").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    const std::string out = output().string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    const bool ok = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
  }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return pid_ > 0;
  }
  // Polls `done` (and whether the program still runs) until it holds, or the program ended, or
  // a generous limit passed that only a hung program reaches.
  bool wait_for(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      if (!running() && !done()) return false;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::optional<int> exit_status() const { return status_; }
  fs::path output() const { return dir_ / "program.out"; }
  fs::path log() const { return dir_ / "demo.log"; }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

TEST(gui_program_start, SettingsTheDialogNeverWritesKeepTheirDefaultsAndTheProgramRuns) {
  testing::XClient x;
  ASSERT_TRUE(x.ok()) << "the test needs the display the window tests run on";
  tvx_test::TempDir dir("tvx_guistart_");
  ProgramInFolder program(dir.path());
  const std::string settings =
      R"({"SMALL_TEXT": 910, "LARGE_TEXT": 920, "FONTS_CUSTOM": true, "FONT_SCREEN": "1600x1000",)"
      R"( "COLOR_SCHEME": "No Such Theme", "DEFAULT_PLOTS": {"T-Test": "Pie Chart"}})";
  std::ofstream(dir.path() / "gui_config.json") << settings;
  ASSERT_TRUE(program.start());

  unsigned long w = 0;
  ASSERT_TRUE(program.wait_for([&] { return (w = x.find_toplevel("Torvenix V", "")) != 0; }))
      << "the main window never showed; program output:\n"
      << file_text(program.output());
  // The main window is built: the welcome screen is drawn in the refused sizes' defaults.
  ASSERT_TRUE(program.wait_for([&] { return file_text(program.log()).find("Close Splash") != std::string::npos; }))
      << file_text(program.log());
  ASSERT_TRUE(program.running()) << file_text(program.output());
  const std::string log = file_text(program.log());
  for (const char* key : {"LARGE_TEXT refused: 920 is outside 10-40", "SMALL_TEXT refused: 910 is outside 8-24",
                          "COLOR_SCHEME refused", "DEFAULT_PLOTS[T-Test] refused"})
    EXPECT_NE(log.find(key), std::string::npos) << key << "\n" << log;
  // The hand-chosen sizes stay hand-chosen: no refit wrote the file.
  EXPECT_EQ(file_text(dir.path() / "gui_config.json"), settings);

  x.request_close(w);
  ASSERT_TRUE(program.wait_for([&] { return program.exit_status().has_value(); }))
      << "the program still runs after the close request; output:\n"
      << file_text(program.output());
  EXPECT_EQ(*program.exit_status(), 0) << file_text(program.output());
  EXPECT_EQ(file_text(program.output()).find("BadAlloc"), std::string::npos) << file_text(program.output());
}

}  // namespace
}  // namespace tvx::gui
