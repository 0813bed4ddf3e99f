/*
 * Checks that analyses survive being saved to a project file and read back by a separate run of
 * the driver. project-new writes the file, project prints it as JSON, and auto computes one pair
 * afresh for comparison with the stored result. A second test feeds the driver a text file, a
 * missing file and a wrong extension, and expects status 2 for them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

const std::string kCliProjectData = "'" + std::string(TVX_SOURCE_DIR) + "/tests/data/datasets/ToothGrowth.csv'";

// A project written by one process and read by another holds the same results as the analyses
// printed directly.
TEST(CliProject, SavedProjectReopensWithTheSameResults) {
  // The process id keeps test processes that run at the same time from writing the same file.
  const std::string path = testing::TempDir() + "cli_project_" + std::to_string(::getpid()) + ".torvx";
  const CliRun made = run_cli("project-new " + kCliProjectData + " --quick len,supp,dose '" + path + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  const CliRun shown = run_cli("project '" + path + "'");
  ASSERT_EQ(shown.status, 0) << shown.err;
  const auto doc = nlohmann::json::parse(shown.out);
  ASSERT_EQ(doc["variables"].size(), 3u);
  EXPECT_EQ(doc["variables"][0]["name"], "len");
  EXPECT_EQ(doc["variables"][0]["type"], "continuous");
  EXPECT_EQ(doc["variables"][0]["descriptives"]["N"], 60);
  EXPECT_EQ(doc["desc_vars"], nlohmann::json::array({"len", "supp", "dose"}));
  EXPECT_EQ(doc["gen_desc"], true);
  EXPECT_EQ(doc["gen_qstat"], true);
  EXPECT_EQ(doc["gen_cstat"], false);
  // Three variables make 3 x 2 / 2 = 3 unordered pairs. The first is len with supp, which is why
  // auto is run on that pair below.
  ASSERT_EQ(doc["qstats"].size(), 3u);  // len-supp, len-dose, supp-dose
  const CliRun direct = run_cli("auto " + kCliProjectData + " len supp");
  ASSERT_EQ(direct.status, 0) << direct.err;
  const auto fresh = nlohmann::json::parse(direct.out);
  const auto& saved = doc["qstats"][0];
  EXPECT_EQ(saved["test"], fresh["test"]);
  EXPECT_EQ(saved["result_text"], fresh["result_text"]);
  EXPECT_EQ(saved["numbers"], fresh["numbers"]);
  EXPECT_EQ(saved["sig_p"], fresh["sig_p"]);
  std::filesystem::remove(path);
}

TEST(CliProject, DamagedFilesAreRefusedWithStatusTwo) {
  const std::string dir = testing::TempDir();
  const std::string text = dir + "cli_project_text.torvx";
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // closed before the driver opens the file.
  std::ofstream(text) << "not a project\n";
  const CliRun r = run_cli("project '" + text + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not a project"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  const CliRun missing = run_cli("project '" + dir + "no_such_file.torvx'");
  EXPECT_EQ(missing.status, 2);
  const CliRun wrong_ext = run_cli("project-new " + kCliProjectData + " --quick len,supp '" + dir + "p.zip'");
  EXPECT_EQ(wrong_ext.status, 2);
  std::filesystem::remove(text);
}

}  // namespace
