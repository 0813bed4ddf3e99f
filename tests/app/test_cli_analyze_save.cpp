// analyze --save: the data file's variables and the one result, saved as a project file and read
// back with the project reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "../temp_dir.h"
#include "analysis/project_state.h"
#include "cli_run.h"

using namespace tvx;

namespace {

const std::string kCliAnalyzeData = "'" + std::string(TVX_SOURCE_DIR) + "/tests/data/datasets/ToothGrowth.csv'";

std::string cli_analyze_temp_path(const std::string& name) {
  return tvx_test::program_temp_dir().file("cli_save_" + name);
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CliAnalyzeSave, SavesTheVariablesWithTheResultUnderCustomStatistics) {
  const std::string path = cli_analyze_temp_path("ttest.torvx");
  const CliRun r = run_cli("analyze " + kCliAnalyzeData + " --test T-Test --v1 len --v2 supp --save '" + path + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto printed = nlohmann::json::parse(r.out);
  EXPECT_EQ(printed["project_file"], path);
  ASSERT_EQ(printed["success"], true) << printed["result_text"];

  const ProjectState back = load_project_file(path);
  ASSERT_EQ(back.variables.size(), 3u);
  EXPECT_EQ(back.variables[0]->name, "len");
  EXPECT_EQ(back.variables[1]->name, "supp");
  EXPECT_EQ(back.variables[2]->name, "dose");
  for (const auto& v : back.variables) {
    const auto* n = v->descriptives().find("N");
    ASSERT_NE(n, nullptr) << v->name;
    EXPECT_EQ(std::get<std::int64_t>(*n), 60) << v->name;
    ASSERT_NE(v->data(), nullptr);
    EXPECT_EQ(v->data()->size(), 60u);
  }
  EXPECT_EQ(back.desc_vars.size(), 3u);
  EXPECT_TRUE(back.gen_desc);
  EXPECT_TRUE(back.qstats.empty());
  EXPECT_FALSE(back.gen_qstat);
  EXPECT_TRUE(back.gen_cstat);
  ASSERT_EQ(back.cstats.size(), 1u);

  const StatAnalysis& saved = *back.cstats[0];
  EXPECT_EQ(saved.test, "T-Test");
  EXPECT_EQ(saved.success, true);
  EXPECT_EQ(saved.result_text, printed["result_text"].get<std::string>());
  // The result's slots are the project's own variables, not copies of them.
  ASSERT_EQ(saved.statvars.size(), 2u);
  EXPECT_EQ(std::get<StatvarPtr>(saved.statvars[0]), back.variables[0]);
  EXPECT_EQ(std::get<StatvarPtr>(saved.statvars[1]), back.variables[1]);
  ASSERT_TRUE(saved.figure.has_value());
  EXPECT_EQ(saved.fig_type, printed["fig_type"].get<std::string>());
  ASSERT_TRUE(saved.group_statistics.has_value());
  EXPECT_EQ(std::get<std::vector<GroupStat>>(*saved.group_statistics).size(), 2u);

  // Printed again from the file, the result is the one analyze printed, number for number.
  const CliRun shown = run_cli("project '" + path + "'");
  ASSERT_EQ(shown.status, 0) << shown.err;
  const auto doc = nlohmann::json::parse(shown.out);
  ASSERT_EQ(doc["cstats"].size(), 1u);
  for (const char* field : {"test", "result_text", "report_text", "sig_p", "group_statistics", "numbers", "fig_type"})
    EXPECT_EQ(doc["cstats"][0][field], printed[field]) << field;
  std::filesystem::remove(path);
}

// A switched figure is saved as switched, as the plot editor's Save keeps it.
TEST(CliAnalyzeSave, SavesTheFigureKindItWrote) {
  const std::string path = cli_analyze_temp_path("kind.torvx");
  const std::string figure = cli_analyze_temp_path("kind.json");
  const CliRun r = run_cli("analyze " + kCliAnalyzeData + " --test T-Test --v1 len --v2 supp --figure '" + figure +
                           "' --kind Multi-Boxplot --save '" + path + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const ProjectState back = load_project_file(path);
  ASSERT_EQ(back.cstats.size(), 1u);
  EXPECT_EQ(back.cstats[0]->fig_type, "Multi-Boxplot");
  std::filesystem::remove(path);
  std::filesystem::remove(figure);
}

// A run that cannot be saved writes nothing: an earlier file of that name stays as it was.
TEST(CliAnalyzeSave, RefusalsLeaveAnEarlierFileAsItWas) {
  const std::string path = cli_analyze_temp_path("kept.torvx");
  std::ofstream(path, std::ios::binary) << "earlier";
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      // dose has three values: the t test refuses it, so there is no result to keep.
      {"--test T-Test --v1 len --v2 dose --save '" + path + "'", "nothing to save, the analysis did not succeed"},
      {"--test T-Test --v1 len --v2 supp --save '" + cli_analyze_temp_path("kept.zip") + "'", "must end in .torvx"},
      {"--test T-Test --v1 len --v2 supp --save '" + testing::TempDir() + "no_such_dir/x.torvx'",
       "cannot save the project"},
  };
  for (const Case& c : cases) {
    const CliRun r = run_cli("analyze " + kCliAnalyzeData + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_TRUE(r.out.empty()) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_EQ(contents(path), "earlier");
  EXPECT_FALSE(std::filesystem::exists(cli_analyze_temp_path("kept.zip")));
  EXPECT_FALSE(std::filesystem::exists(testing::TempDir() + "no_such_dir"));
  std::filesystem::remove(path);
}

}  // namespace
