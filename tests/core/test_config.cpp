/*
 * Checks the path from config.json and the command line to a started program. A Config begins with
 * built-in defaults, an overlay replaces them key by key or is refused whole, and the start-up
 * load turns a refusal into a logged warning. The start-up tests then run the complete sequence in
 * a temporary program folder and read its effects from the returned state, the log and the files.
 * Settings and paths are process-wide, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app_dir.h"
#include "core/config.h"
#include "core/global_settings.h"
#include "core/gzip_file.h"
#include "core/process_state.h"
#include "core/startup_sequence.h"
#include "settings_test_support.h"

namespace {

using tvx::Config;
using tvx_test::LogCapture;
using tvx_test::TempDir;

// The entries are compared as a list, so their order counts as well as their values.
TEST(Config, DefaultsInOrder) {
  const std::vector<Config::Entry> expected = {
      {"DOMAIN", ""},
      {"VERSION", "1.0"},
      {"IMAGE_PATH", "src/img/pelloran2_500x500.png"},
      {"ICON_PATH", "src/img/icon.ico"},
      {"ICON_PNG_PATH", "src/img/icon.png"},
      {"SERVER_CHECK_VERSION_p", "/check_version"},
      {"DOCS_PORT", "8082"},
      {"DOCS_DIR", "docs"},
      {"UPDATE_PUBLISHER", ""},
  };
  EXPECT_EQ(Config::defaults(), expected);
  EXPECT_EQ(Config().entries(), expected);
}

TEST(Config, OverlayReplacesKeyByKeyAndKeepsUnknownKeys) {
  Config c;
  c.overlay(R"({"VERSION": "2.3"})");
  EXPECT_EQ(c.get("VERSION"), "2.3");
  for (const auto& d : Config::defaults()) {
    if (d.key != "VERSION") {
      EXPECT_EQ(c.get(d.key), d.value) << d.key;
    }
  }

  c.overlay(R"({"ZETA": {"deep": [1, 2]}, "DOMAIN": "http://localhost:9000", "ALPHA": "x"})");
  EXPECT_EQ(c.get("DOMAIN"), "http://localhost:9000");
  EXPECT_EQ(c.get("VERSION"), "2.3");  // an earlier overlay stays
  // Nine defaults and two unknown keys make 11, so the added ones sit at 9 and 10. The nested
  // object comes back as compact JSON text, without the spaces of the input.
  ASSERT_EQ(c.entries().size(), 11u);
  // Unknown keys are appended in the file's order and kept as they were written.
  EXPECT_EQ(c.entries()[9], (Config::Entry{"ZETA", R"({"deep":[1,2]})"}));
  EXPECT_EQ(c.entries()[10], (Config::Entry{"ALPHA", "x"}));
  EXPECT_EQ(c.entries()[0].key, "DOMAIN");  // known keys keep their place
}

// A known key takes a JSON number as well as a string, and get returns text for both. Other kinds
// of value are refused, as BadFilesChangeNothing shows.
TEST(Config, NumbersAreTakenAsTheirText) {
  Config c;
  c.overlay(R"({"DOCS_PORT": 8083, "VERSION": 2.5})");
  EXPECT_EQ(c.get("DOCS_PORT"), "8083");
  EXPECT_EQ(c.get("VERSION"), "2.5");
}

TEST(Config, LeadingByteOrderMarkIsAllowed) {
  Config c;
  // These three bytes are the UTF-8 byte order mark, which some editors put before the text.
  c.overlay("\xEF\xBB\xBF{\"VERSION\": \"3.0\"}");
  EXPECT_EQ(c.get("VERSION"), "3.0");
}

TEST(Config, BadFilesChangeNothing) {
  // The cases are broken or empty text, a top level that is not an object, and known keys holding
  // something other than text or a number. A valid VERSION before a bad IMAGE_PATH must not
  // remain, so overlay may not leave a partial change behind when it throws.
  for (const char* bad : {R"({"VERSION": "2.3",)", "", "[1, 2]", "\"text\"", "null",
                          R"({"VERSION": "2.3", "IMAGE_PATH": true})",  // refused whole, VERSION too
                          R"({"DOCS_PORT": null})", R"({"ICON_PATH": ["a"]})", R"({"DOMAIN": {"a": "b"}})"}) {
    Config c;
    EXPECT_THROW(c.overlay(bad), tvx::ConfigError) << bad;
    EXPECT_EQ(c.entries(), Config::defaults()) << bad;
  }
  Config c;
  c.overlay(R"({"EXTRA": true})");  // unknown keys may hold anything
  EXPECT_EQ(c.get("EXTRA"), "true");
}

TEST(Config, PathJoining) {
  const std::filesystem::path app = "/opt/torvenix";
  Config c;
  EXPECT_EQ(c.path("IMAGE_PATH", app), "/opt/torvenix/src/img/pelloran2_500x500.png");
  c.overlay(R"({"IMAGE_PATH": "/srv/pictures/splash.png", "ICON_PATH": "art/icon.ico"})");
  EXPECT_EQ(c.path("IMAGE_PATH", app), "/srv/pictures/splash.png");  // absolute replaces the folder
  EXPECT_EQ(c.path("ICON_PATH", app), "/opt/torvenix/art/icon.ico");
  EXPECT_EQ(tvx::join_path("/a/b/", "c"), "/a/b/c");
  // Asking for an unknown key is an error of the caller and throws; it does not give an empty
  // path.
  EXPECT_THROW(c.path("NO_SUCH_KEY", app), std::out_of_range);
}

TEST(Config, StartupLoadLogsEachCase) {
  TempDir dir;
  const auto path = dir.path() / "config.json";
  // LogCapture cuts each line after the logger's name, so what remains starts with the level. This
  // line is logged whether or not the file exists.
  const std::string first = "INFO - Config file: " + path.string();
  {
    // Each case has its own capture in its own block, so the lines of one load do not show up in
    // the next.
    LogCapture logs;
    const Config c = tvx::load_startup_config(path);
    EXPECT_EQ(c.entries(), Config::defaults());
    // A missing file is a normal start: the defaults apply and no warning is logged.
    EXPECT_EQ(logs.lines("torvenix"), std::vector<std::string>{first});
  }
  tvx_test::write_file(path, R"({"VERSION": "2.3"})");
  {
    LogCapture logs;
    EXPECT_EQ(tvx::load_startup_config(path).get("VERSION"), "2.3");
    EXPECT_EQ(logs.lines("torvenix"), (std::vector<std::string>{first, "INFO - Config loaded: " + path.string()}));
  }
  tvx_test::write_file(path, R"({"VERSION": "2.3", )");
  {
    LogCapture logs;
    EXPECT_EQ(tvx::load_startup_config(path).entries(), Config::defaults());
    const auto lines = logs.lines("torvenix");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1].rfind("INFO - Warning: Failed to load config.json: ", 0), 0u) << lines[1];
    // Something must follow the prefix: the warning has to give a reason.
    EXPECT_GT(lines[1].size(), std::string("INFO - Warning: Failed to load config.json: ").size());
  }
  std::filesystem::remove(path);
  // A folder under the file's name exists but cannot be read as a file, so it has to take the
  // warning path and not the silent one for a missing file.
  std::filesystem::create_directory(path);
  {
    LogCapture logs;
    EXPECT_EQ(tvx::load_startup_config(path).entries(), Config::defaults());
    const auto lines = logs.lines("torvenix");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("INFO - Warning: Failed to load config.json: ", 0), 0u) << lines[1];
  }
}

TEST(Config, DeepOrEndlessFilesLeaveTheDefaults) {
  // 100,000 nested objects once ended the program at start, and a pipe named config.json held it.
  TempDir dir;
  const auto path = dir.path() / "config.json";
  // The brackets are balanced, so the text is valid JSON and its depth is what the reader must
  // stop at. The expected reason below tells this apart from a refusal for the value's type.
  tvx_test::write_file(path, R"({"VERSION": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}");
  const std::string fifo = (dir.path() / "fifo.json").string();
  // Nobody writes to this pipe, so an ordinary blocking open for reading would wait forever. The
  // load has to notice the file type instead of waiting for content.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {path, "deeper than 256 levels"},
      {fifo, "it is a pipe, not a file"},
  };
  for (const auto& [file, reason] : cases) {
    LogCapture logs;
    EXPECT_EQ(tvx::load_startup_config(file).entries(), Config::defaults());
    const auto lines = logs.lines("torvenix");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("INFO - Warning: Failed to load config.json: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(reason), std::string::npos) << lines[1];
  }
}

// The ending is compared with its dot and its case: ".torvx" alone is accepted, while "torvx" and
// "study.TORVX" are not. A later argument is not considered even when the first one does not fit.
TEST(CommandLine, ProjectPathOnlyFromAFirstArgumentEndingInTorvx) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(tvx::project_path_from_args({}), std::nullopt);
  EXPECT_EQ(tvx::project_path_from_args(Args{"study.torvx"}), "study.torvx");
  EXPECT_EQ(tvx::project_path_from_args(Args{"/home/u/a b/study.torvx", "x.torvx"}), "/home/u/a b/study.torvx");
  EXPECT_EQ(tvx::project_path_from_args(Args{".torvx"}), ".torvx");
  EXPECT_EQ(tvx::project_path_from_args(Args{"study.TORVX"}), std::nullopt);
  EXPECT_EQ(tvx::project_path_from_args(Args{"data.csv"}), std::nullopt);
  EXPECT_EQ(tvx::project_path_from_args(Args{"study.torvx.bak"}), std::nullopt);
  EXPECT_EQ(tvx::project_path_from_args(Args{"torvx"}), std::nullopt);
  EXPECT_EQ(tvx::project_path_from_args(Args{""}), std::nullopt);
  EXPECT_EQ(tvx::project_path_from_args(Args{"data.csv", "study.torvx"}), std::nullopt);  // only the first counts
}

// Gives each test its own program folder and clears the process-wide settings before and after it,
// so tests do not depend on the order they run in.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    tvx::set_app_dir_for_tests(dir.path());
    tvx::GUISettings::reset_for_tests();
    tvx::reset_process_state_for_tests();
  }
  // Runs while dir still exists, since members are destroyed after it. It lets go of the global
  // state that refers to this folder before the folder is removed.
  void TearDown() override {
    tvx::GUISettings::reset_for_tests();
    tvx::reset_process_state_for_tests();
    tvx::set_app_dir_for_tests({});
    tvx::set_temporary_file_journal({});
  }
  TempDir dir;
};

TEST_F(Startup, StepsRunInOrderWithTheirLogLines) {
  tvx_test::write_file(dir.path() / "config.json",
                       R"({"VERSION": "2.3", "DOMAIN": "https://example.test", "ICON_PATH": "/abs/icon.ico"})");
  tvx_test::write_file(dir.path() / "gui_config.json", R"({"LARGE_TEXT": 18, "LANGUAGE": "de"})");
  LogCapture logs;
  // The second argument decides whether the log file is written; the tests that read demo.log pass
  // true.
  const tvx::StartupState s = tvx::run_startup_steps({"x.torvx"}, false);

  const std::string cfg = (dir.path() / "config.json").string();
  const std::string gui = (dir.path() / "gui_config.json").string();
  EXPECT_EQ(logs.lines("torvenix"),
            (std::vector<std::string>{"INFO - Start main", "INFO - Make display_fig", "INFO - Config file: " + cfg,
                                      "INFO - Config loaded: " + cfg}));
  EXPECT_EQ(logs.lines("global_settings"),
            std::vector<std::string>{"INFO - GUISettings.load: loaded settings from '" + gui + "'"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "display_fig"));

  EXPECT_EQ(s.app_dir, dir.path());
  EXPECT_EQ(s.version, "2.3");
  EXPECT_EQ(s.domain, "https://example.test");
  // The address is the domain from the file followed by the default of SERVER_CHECK_VERSION_p,
  // which this file does not replace.
  EXPECT_EQ(s.update_check_url, "https://example.test/check_version");
  // IMAGE_PATH is left out of the file, so its relative default is joined to the program folder;
  // the absolute ICON_PATH below is taken as it is.
  EXPECT_EQ(s.image_path, (dir.path() / "src/img/pelloran2_500x500.png").string());
  EXPECT_EQ(s.icon_path, "/abs/icon.ico");
  EXPECT_EQ(s.project_path, "x.torvx");
  EXPECT_TRUE(s.settings_loaded);

  EXPECT_EQ(tvx::get_icon_path(), "/abs/icon.ico");
  EXPECT_EQ(tvx::get_icon_png_path(), (dir.path() / "src/img/icon.png").string());
  EXPECT_EQ(tvx::get_image_path(), s.image_path);
  EXPECT_EQ(tvx::get_docs_port(), "8082");
  EXPECT_EQ(tvx::GUISettings::large_text(), 18);
  // The text size of 18 from gui_config.json has to reach the fonts in use, not just the stored
  // setting.
  EXPECT_EQ(tvx::AppSettings::setting().at("title_font").size, 18);
}

TEST_F(Startup, BrokenFilesNeverStopTheStart) {
  tvx_test::write_file(dir.path() / "config.json", "not json");
  tvx_test::write_file(dir.path() / "gui_config.json", "[");
  LogCapture logs;
  const tvx::StartupState s = tvx::run_startup_steps({"data.csv"}, false);
  EXPECT_EQ(s.version, "1.0");
  EXPECT_EQ(s.project_path, std::nullopt);
  EXPECT_FALSE(s.settings_loaded);
  const auto lines = logs.lines("torvenix");
  // The start, the display_fig step and the config path come first, so the warning is the fourth
  // line, at index 3.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].rfind("INFO - Warning: Failed to load config.json: ", 0), 0u);
  // The settings file fails on its own, under its own logger, after the broken config.json has
  // already been passed over.
  ASSERT_EQ(logs.lines("global_settings").size(), 1u);
  EXPECT_EQ(logs.lines("global_settings")[0].rfind("ERROR - GUISettings.load: failed", 0), 0u);
}

TEST_F(Startup, WritesTheLogFileIntoTheProgramFolder) {
  tvx::run_startup_steps({}, true);
  const std::string log = tvx_test::read_file(dir.path() / "demo.log");
  const auto start = log.find(" - torvenix - INFO - Start main");
  const auto fig = log.find(" - torvenix - INFO - Make display_fig");
  const auto settings = log.find(" - global_settings - INFO - GUISettings.load: config file not found at '");
  // These stop the test when a line is missing. find would return npos, the largest value, and a
  // missing settings line would then pass the order check below.
  ASSERT_NE(start, std::string::npos) << log;
  ASSERT_NE(fig, std::string::npos) << log;
  ASSERT_NE(settings, std::string::npos) << log;
  EXPECT_LT(start, fig);
  EXPECT_LT(fig, settings);
}

TEST_F(Startup, TheStartRemovesWhatAKilledSaveLeftWhereverItWrote) {
  // The save of a program killed earlier, in a folder of the user's: its journal entry beside
  // the log names its temporary file.
  TempDir work;
  // The child ends at once and is reaped, which gives a process id whose process is gone. _exit
  // keeps it from running the exit handlers it inherited from the test program.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The temporary file and its journal entry carry the same mark: for child 1234 it is
  // "1234-4242".
  const std::string mark = std::to_string(child) + "-4242";
  const auto temp = work.path() / ("study.torvx.tvx-save-" + mark + "-a1B2c3.tmp");
  tvx_test::write_file(temp, std::string(4096, 'x'));
  std::filesystem::create_directories(dir.path() / "unfinished-saves");
  // The entry holds the full path, because the temporary file lies in a folder that has nothing to
  // do with the program folder.
  tvx_test::write_file(dir.path() / "unfinished-saves" / ("save-" + mark + "-a1B2c3"), temp.string() + "\n");
  tvx::run_startup_steps({}, true);
  EXPECT_FALSE(std::filesystem::exists(temp));
  // The journal entry has to go together with the file it names, or the next start would find it
  // again.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "unfinished-saves" / ("save-" + mark + "-a1B2c3")));
  EXPECT_NE(tvx_test::read_file(dir.path() / "demo.log").find("Removed 1 temporary file(s) of saves that did not end"),
            std::string::npos);
}

TEST_F(Startup, UnwritableProgramFolderFallsBackToPerUserFolders) {
  TempDir home;
  tvx_test::ScopedEnv state("XDG_STATE_HOME", (home.path() / "state").string());
  tvx_test::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "config").string());
  // A program folder the process cannot create files in (a folder that does not exist behaves
  // the same for every user, root included).
  const auto app = dir.path() / "installed";
  // Replaces the folder set by the fixture with one that is never created.
  tvx::set_app_dir_for_tests(app);
  EXPECT_TRUE(tvx::writable_dir_is_fallback());
  EXPECT_EQ(tvx::get_writable_dir(), home.path() / "state" / "torvenix");
  EXPECT_EQ(tvx::GUISettings::config_path(), home.path() / "config" / "torvenix" / "gui_config.json");

  LogCapture logs;
  tvx::run_startup_steps({}, false);
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "state" / "torvenix" / "display_fig"));
  // Falling back must not create the missing program folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(app));
  const auto lines = logs.lines("torvenix");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "INFO - Start main");
  // The notice comes before display_fig is made, so the log says where the folder goes before it
  // appears there.
  EXPECT_EQ(lines[1], "INFO - Program folder '" + app.string() +
                          "' is not writable: demo.log and display_fig are kept in '" +
                          (home.path() / "state" / "torvenix").string() + "', gui_config.json in '" +
                          (home.path() / "config" / "torvenix").string() + "'");
  EXPECT_EQ(lines[2], "INFO - Make display_fig");
  // config.json is still read from the program folder.
  EXPECT_EQ(lines[3], "INFO - Config file: " + (app / "config.json").string());

  // The settings are saved to, and read from, the per-user folder.
  tvx::GUISettings::add_recent_file("/data/a.csv");
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "config" / "torvenix" / "gui_config.json"));
  // Forgets the settings held in memory, so the recent file found after load must have come from
  // the saved file.
  tvx::GUISettings::reset_for_tests();
  EXPECT_TRUE(tvx::GUISettings::load());
  EXPECT_EQ(tvx::GUISettings::recent_files(), std::vector<std::string>{"/data/a.csv"});
}

TEST_F(Startup, PerUserFoldersDefaultUnderHome) {
  TempDir home;
  tvx_test::ScopedEnv h("HOME", home.path().string());
  tvx_test::ScopedEnv state("XDG_STATE_HOME", std::nullopt);
  // A relative path in this variable is not accepted, so the settings folder falls back to .config
  // under HOME, just as the unset state variable falls back to .local/state.
  tvx_test::ScopedEnv config("XDG_CONFIG_HOME", "relative/is/ignored");
  tvx::set_app_dir_for_tests(dir.path() / "missing");
  EXPECT_EQ(tvx::get_writable_dir(), home.path() / ".local/state/torvenix");
  EXPECT_EQ(tvx::get_settings_dir(), home.path() / ".config/torvenix");
  EXPECT_EQ(tvx::log_file_path(), home.path() / ".local/state/torvenix/demo.log");

  // Back on a folder that can be written, the same process must stop using the per-user folders,
  // and the notice becomes empty.
  tvx::set_app_dir_for_tests(dir.path());
  EXPECT_FALSE(tvx::writable_dir_is_fallback());
  EXPECT_EQ(tvx::fallback_notice(), "");
  EXPECT_EQ(tvx::get_settings_dir(), dir.path());
  EXPECT_EQ(tvx::display_fig_dir(), dir.path() / "display_fig");
}

}  // namespace
