// The browser opener: a fake xdg-open first on PATH records what it was started with.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>

#include "core/url_opener.h"
#include "net_test_support.h"
#include "settings_test_support.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes an opener script that records its argument count and each argument in brackets, then
// leaves a ".done" file beside the record (the test reads the record only after that).
void write_fake_opener(const fs::path& dir, const fs::path& record) {
  // The script takes the name open_url looks for, so a PATH holding only this directory leads to
  // it.
  const fs::path script = dir / system_opener_program();
  // For the single argument x the record reads "1", then "[x]", each on its own line. The .done
  // file comes from a separate command after the braces have ended, so the record is complete once
  // that file exists. Both paths stand in single quotes in the script, so they must not contain
  // one.
  tvx_test::write_file(script,
                       "#!/bin/sh\n"
                       "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" +
                           record.string() + "'\n: > '" + record.string() + ".done'\n");
  // The script needs its execute bit, or it could not be started as a program.
  fs::permissions(script, fs::perms::owner_all);
}

// Polls up to 300 times, 10 ms apart, so for about three seconds. On timeout the result is empty,
// which cannot equal an expected record, since that starts with the argument count.
std::string wait_for(const fs::path& record) {
  for (int i = 0; i < 300; ++i) {
    if (fs::exists(record.string() + ".done")) return tvx_test::read_file(record);
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

TEST(UrlOpener, TheAddressArrivesAsOneArgumentAndRunsNothing) {
  tvx_test::TempDir dir;
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  const fs::path record = dir.path() / "args";
  write_fake_opener(bin, record);
  tvx_test::ScopedEnv path("PATH", bin.string());
  const fs::path pwned = dir.path() / "pwned";
  // A space, both kinds of quote, semicolons, $( ) and backticks: a shell given this text as part
  // of a command line would split it or run the touch commands, and the file pwned would appear.
  const std::string url = "http://127.0.0.1:1/a b\"c'd;touch " + pwned.string() + ";$(touch " + pwned.string() +
                          ")`touch " + pwned.string() + "`";
  const OpenResult r = open_url(url);
  ASSERT_TRUE(r.ok) << r.error;
  // The count of 1 and the single pair of brackets show that the address was not split. Waiting
  // here also places the check for pwned after the opener's work.
  EXPECT_EQ(wait_for(record), "1\n[" + url + "]\n");
  EXPECT_FALSE(fs::exists(pwned));
}

TEST(UrlOpener, NoOpenerOnPathIsLoggedAndReturned) {
  tvx_test::TempDir dir;
  // The directory is empty, so the lookup finds no opener.
  tvx_test::ScopedEnv path("PATH", dir.path().string());
  tvx_test::LineCapture log;
  const OpenResult r = open_url("http://127.0.0.1:1/\nforged line");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(system_opener_program()), std::string::npos) << r.error;
  bool logged = false;
  // The line break in the address must appear in the log as a backslash and an n, so that the
  // address cannot begin a log line of its own.
  for (const auto& l : log.lines())
    if (l.starts_with("The web browser could not be opened for http://127.0.0.1:1/\\nforged line: ")) logged = true;
  EXPECT_TRUE(logged);
}

TEST(UrlOpener, AnOpenerThatEndsWithAFailureIsReportedWhenItEnds) {
  tvx_test::TempDir dir;
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  const fs::path script = bin / system_opener_program();
  tvx_test::write_file(script, "#!/bin/sh\nexit 4\n");
  fs::permissions(script, fs::perms::owner_all);
  tvx_test::ScopedEnv path("PATH", bin.string());
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::string> reported;
  const OpenResult r = open_url("http://127.0.0.1:1/", [&](const std::string& error) {
    std::lock_guard lock(m);
    reported = error;
    cv.notify_all();
  });
  // A true ok says only that the opener was started; its exit status 4 comes later, through the
  // callback.
  ASSERT_TRUE(r.ok) << "the opener started";
  std::unique_lock lock(m);
  // The predicate is tested before the first wait, so a report that arrived earlier is not missed.
  ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return reported.has_value(); }));
  EXPECT_EQ(*reported, system_opener_program() + " ended with status 4");
}

// The program's exit stops the reapers: an opener that waits for its browser (here, for a line
// on a pipe) does not hold the exit up, and openers started afterwards are reported as before.
TEST(UrlOpener, StoppingTheReapersDoesNotWaitForARunningOpener) {
  tvx_test::TempDir dir;
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  const fs::path release = dir.path() / "release";
  // Opening a pipe for reading blocks until a writer opens it, which keeps the script running
  // until the test writes to it.
  ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
  const fs::path script = bin / system_opener_program();
  tvx_test::write_file(script, "#!/bin/sh\nread line < '" + release.string() + "'\nexit 4\n");
  fs::permissions(script, fs::perms::owner_all);
  tvx_test::ScopedEnv path("PATH", bin.string());
  ASSERT_TRUE(open_url("http://127.0.0.1:1/").ok) << "the opener started";
  stop_url_openers();                // returns with the opener still waiting on the pipe
  // Opening the pipe for writing likewise blocks until the script has opened it for reading, so
  // the line cannot be lost.
  std::ofstream(release) << "go\n";  // lets it end

  const fs::path failing = dir.path() / "failing";
  fs::create_directories(failing);
  tvx_test::write_file(failing / system_opener_program(), "#!/bin/sh\nexit 4\n");
  fs::permissions(failing / system_opener_program(), fs::perms::owner_all);
  tvx_test::ScopedEnv failing_path("PATH", failing.string());
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::string> reported;
  ASSERT_TRUE(open_url("http://127.0.0.1:1/", [&](const std::string& error) {
                std::lock_guard lock(m);
                reported = error;
                cv.notify_all();
              }).ok);
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return reported.has_value(); });
  EXPECT_EQ(*reported, system_opener_program() + " ended with status 4");
}

TEST(UrlOpener, TestsCanReplaceTheSystemOpener) {
  std::vector<std::string> seen;
  set_url_opener_for_tests([&](const std::string& u) {
    seen.push_back(u);
    return OpenResult{false, "no browser here"};
  });
  const OpenResult r = open_url("http://127.0.0.1:2/en/");
  // The replacement refers to the local seen, so it must be removed before this test returns.
  set_url_opener_for_tests(nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "no browser here");
  EXPECT_EQ(seen, std::vector<std::string>{"http://127.0.0.1:2/en/"});
}

}  // namespace
}  // namespace tvx
