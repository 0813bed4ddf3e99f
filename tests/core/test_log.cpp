#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <regex>
#include <sstream>

#include "core/log.h"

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
