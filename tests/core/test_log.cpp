#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "../temp_dir.h"
#include "core/log.h"
#include "core/log_file_sink.h"

TEST(Log, LineLayoutAndLevelNames) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  tvx::add_log_sink(sink);
  auto log = tvx::get_logger("fileloader");
  log->info("load_file: reading '{}'", "a.csv");
  log->warn("careful");
  log->error("broken");
  log->debug("not shown at INFO");
  tvx::remove_log_sink(sink);
  const std::string text = out.str();
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - fileloader - (INFO|WARNING|ERROR) - .*)");
  std::istringstream lines(text);
  std::string l;
  int n = 0;
  while (std::getline(lines, l)) {
    EXPECT_TRUE(std::regex_match(l, line)) << l;
    ++n;
  }
  EXPECT_EQ(n, 3);
  EXPECT_NE(text.find(" - INFO - load_file: reading 'a.csv'"), std::string::npos);
  EXPECT_NE(text.find(" - WARNING - careful"), std::string::npos);
  EXPECT_NE(text.find(" - ERROR - broken"), std::string::npos);
  EXPECT_EQ(tvx::get_logger("fileloader").get(), log.get());
}

TEST(Log, TheLogFileStaysWithinItsBounds) {
  // Each Help request once added a line to demo.log and nothing ever trimmed it.
  namespace fs = std::filesystem;
  tvx_test::TempDir dir;
  const fs::path file = dir.path() / "demo.log";
  ASSERT_TRUE(tvx::init_logging(file, {.max_bytes = 4096, .backups = 2}));
  auto log = tvx::get_logger("docs_server");
  // About 110 KB of lines, 27 times the bound.
  for (int i = 0; i < 1000; ++i) log->info("HTTP: 127.0.0.1 \"GET /en/page-{} HTTP/1.1\" 200", i);
  tvx::close_log_file();
  log->info("HTTP: after the file was closed");

  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    names.insert(e.path().filename().string());
    EXPECT_LE(fs::file_size(e.path()), 4096u) << e.path();
  }
  EXPECT_EQ(names, (std::set<std::string>{"demo.2.log", "demo.1.log", "demo.log"}));
  // The files hold the newest lines, oldest file first, without a gap, the last line in demo.log.
  std::vector<int> numbers;
  for (const char* name : {"demo.2.log", "demo.1.log", "demo.log"}) {
    std::ifstream in(dir.path() / name);
    const std::regex page(R"(GET /en/page-(\d+) )");
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(l, m, page)) << l;
      numbers.push_back(std::stoi(m[1]));
    }
  }
  ASSERT_GT(numbers.size(), 40u);
  EXPECT_EQ(numbers.back(), 999);
  for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);

  // A new start appends to demo.log, within the same bounds.
  ASSERT_TRUE(tvx::init_logging(file, {.max_bytes = 4096, .backups = 2}));
  log->info("Start main");
  tvx::close_log_file();
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("page-999 "), std::string::npos);
  EXPECT_NE(text.str().find(" - INFO - Start main"), std::string::npos);
  EXPECT_LE(fs::file_size(file), 4096u);
}

namespace {

// Two programs started from one folder, as two sinks of one process: each holds the file open on
// its own, as a second program would.
struct SharedLogWriter {
  std::shared_ptr<spdlog::sinks::sink> sink;
  void line(const std::string& text) const {
    sink->log(spdlog::details::log_msg("docs_server", spdlog::level::info, text));
  }
};

SharedLogWriter shared_writer(const std::filesystem::path& file, std::size_t max_bytes, std::size_t backups) {
  SharedLogWriter w{tvx::make_log_file_sink(file, max_bytes, backups)};
  tvx::apply_log_pattern(*w.sink);
  return w;
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(Log, AProgramWhoseFileAnotherRotatedWritesIntoTheNewFile) {
  namespace fs = std::filesystem;
  tvx_test::TempDir dir;
  const fs::path file = dir.path() / "demo.log";
  const SharedLogWriter first = shared_writer(file, 1000, 3), second = shared_writer(file, 1000, 3);
  second.line("second: before");
  int i = 0;
  while (!fs::exists(dir.path() / "demo.1.log")) {
    ASSERT_LT(i, 100) << "the first program never rotated the file";
    first.line("first: line " + std::to_string(i++));
  }
  second.line("second: after the rotation");
  EXPECT_NE(read_text(file).find("second: after the rotation"), std::string::npos) << read_text(file);
  EXPECT_NE(read_text(dir.path() / "demo.1.log").find("second: before"), std::string::npos);
}

TEST(Log, TwoProgramsSharingTheFileKeepEveryRecentLine) {
  // The files kept hold an unbroken run of the newest lines of both programs, in the order they
  // were written, and each stays within its bound: a program that rotates away the other's file,
  // or writes into a file already rotated away, breaks the run.
  namespace fs = std::filesystem;
  tvx_test::TempDir dir;
  const fs::path file = dir.path() / "demo.log";
  const SharedLogWriter a = shared_writer(file, 2000, 3), b = shared_writer(file, 2000, 3);
  constexpr int kLines = 400;
  for (int i = 0; i < kLines; ++i) (i % 3 == 0 ? b : a).line("line " + std::to_string(i) + " of the two programs");

  std::vector<int> numbers;
  for (std::size_t n = 3;; --n) {
    const fs::path f = tvx::rotated_log_name(file, n);
    if (fs::exists(f)) {
      EXPECT_LE(fs::file_size(f), 2000u) << f;
      std::istringstream lines(read_text(f));
      const std::regex numbered(R"( - line (\d+) of the two programs$)");
      for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(l, m, numbered)) << l;
        numbers.push_back(std::stoi(m[1]));
      }
    }
    if (n == 0) break;
  }
  EXPECT_FALSE(fs::exists(tvx::rotated_log_name(file, 4)));
  ASSERT_GT(numbers.size(), 50u);
  EXPECT_EQ(numbers.back(), kLines - 1);
  for (std::size_t i = 1; i < numbers.size(); ++i)
    ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "after line " << numbers[i - 1];
}
