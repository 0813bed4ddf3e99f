// The driver's post-hoc options: analyze --posthoc KEY [--control G] recomputes after the run (and
// --save keeps the recomputed result), posthoc PROJECT --result ... --method KEY recomputes a stored
// result without changing the file; and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis/project_state.h"
#include "cli_run.h"

using namespace tvx;

namespace {

const std::string kCliPosthocData = "'" + std::string(TVX_SOURCE_DIR) + "/tests/data/datasets/PlantGrowth.csv'";
const std::string kAnova = " --test 'ANOVA (Analysis of Variance)' --v1 weight --v2 group";

std::string cli_posthoc_temp_path(const std::string& name) {
  return testing::TempDir() + "cli_posthoc_" + std::to_string(::getpid()) + "_" + name;
}

std::string cli_posthoc_contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

nlohmann::json cli_posthoc_run_ok(const std::string& args) {
  const CliRun r = run_cli(args);
  EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
  return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

TEST(CliPosthoc, AnalyzeRecomputesWithTheProcedureAndControlAndSavesIt) {
  const std::string project = cli_posthoc_temp_path("dunnett.torvx");
  const auto doc = cli_posthoc_run_ok("analyze " + kCliPosthocData + kAnova +
                                      " --posthoc dunnett --control trt1 --save '" + project + "'");
  ASSERT_TRUE(doc.contains("posthoc"));
  const auto& ph = doc["posthoc"];
  EXPECT_EQ(ph["applied"], true);
  EXPECT_EQ(ph["current"], "dunnett");
  EXPECT_EQ(ph["control"], "trt1");
  EXPECT_EQ(ph["heading"], "Pairwise Comparisons (Dunnett (vs control)):");
  EXPECT_EQ(ph["control_choices"], nlohmann::json::array({"ctrl", "trt1", "trt2"}));
  EXPECT_EQ(ph["available"].size(), 9u);
  EXPECT_EQ(ph["assessment"].size(), 9u);
  EXPECT_EQ(ph["assessment"]["dunnett"].size(), 2u);  // [status, reason]
  EXPECT_NE(ph["description"].get<std::string>().find("Dunnett (vs control)"), std::string::npos);
  // Every row compares one group with the control, at full precision.
  const auto& rows = doc["numbers"]["pairwise"];
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(rows.contains("ctrl - trt1"));
  ASSERT_TRUE(rows.contains("trt2 - trt1"));
  const double p = rows["trt2 - trt1"]["p"].get<double>();
  EXPECT_GT(p, 0.0);
  EXPECT_LT(p, 0.05);  // trt2 against trt1 is the clear difference in these data

  // The saved result is the recomputed one.
  const ProjectState back = load_project_file(project);
  ASSERT_EQ(back.cstats.size(), 1u);
  EXPECT_EQ(back.cstats[0]->current_posthoc(), "dunnett");
  EXPECT_EQ(back.cstats[0]->posthoc_control, "trt1");
  std::filesystem::remove(project);
}

TEST(CliPosthoc, PosthocRecomputesAStoredResultAndLeavesTheFile) {
  const std::string project = cli_posthoc_temp_path("stored.torvx");
  cli_posthoc_run_ok("analyze " + kCliPosthocData + kAnova + " --save '" + project + "'");
  const std::string before = cli_posthoc_contents(project);
  ASSERT_FALSE(before.empty());

  const auto doc = cli_posthoc_run_ok("posthoc '" + project + "' --result cstats:0 --method tukey");
  EXPECT_EQ(doc["posthoc"]["applied"], true);
  EXPECT_EQ(doc["posthoc"]["current"], "tukey");
  EXPECT_TRUE(doc["posthoc"]["control"].is_null());
  EXPECT_EQ(doc["pairwise_test"], "Pairwise Comparisons (Tukey HSD):");
  EXPECT_EQ(doc["numbers"]["pairwise"].size(), 3u);
  EXPECT_EQ(cli_posthoc_contents(project), before);  // the file is not changed

  // Refusals name what is wrong, with status 2.
  struct Case {
    std::string args, message;
  } cases[] = {
      {"posthoc '" + project + "' --result cstats:0", "posthoc needs --result and --method"},
      {"posthoc '" + project + "' --result qstats:0 --method tukey", "the project holds 0 qstats results, no 0"},
      {"posthoc '" + project + "' --result cstats:x --method tukey", "N a whole number"},
      {"posthoc '" + project + "' --result other:0 --method tukey", "--result takes qstats:N or cstats:N"},
      {"posthoc '" + project + ".missing' --result cstats:0 --method tukey", "cannot open the project"},
      {"analyze " + kCliPosthocData + kAnova + " --control trt1", "--control needs --posthoc KEY"},
      // A control the data do not hold is refused with the groups they do, after the run and in a
      // stored result alike.
      {"analyze " + kCliPosthocData + kAnova + " --posthoc dunnett --control zz",
       "the control 'zz' is not a group of the data; its groups are: ctrl, trt1, trt2"},
      {"posthoc '" + project + "' --result cstats:0 --method dunnett --control zz",
       "the control 'zz' is not a group of the data; its groups are: ctrl, trt1, trt2"},
      // A procedure the test does not offer is refused with the ones it does, before anything runs.
      {"posthoc '" + project + "' --result cstats:0 --method wilcoxon_holm",
       "'wilcoxon_holm' is not a post-hoc procedure of 'ANOVA (Analysis of Variance)'; it offers: welch_bonferroni, "
       "welch_holm, welch_sidak, welch_fdr_bh, tukey, games_howell, scheffe, tamhane, dunnett"},
      {"analyze '" + std::string(TVX_SOURCE_DIR) +
           "/tests/data/datasets/sleep.csv' --test 'Repeated Measures ANOVA' "
           "--v1 extra --v2 group --subject ID --posthoc nemenyi_friedman",
       "'nemenyi_friedman' is not a post-hoc procedure of 'Repeated Measures ANOVA'; it offers: "},
  };
  for (const auto& c : cases) {
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  std::filesystem::remove(project);
}

}  // namespace
