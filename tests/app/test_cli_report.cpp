// The report commands of the driver write .docx files headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "../temp_dir.h"
#include "cli_run.h"

namespace {

namespace fs = std::filesystem;
const std::string kCliReportData = std::string(TVX_SOURCE_DIR) + "/tests/data/datasets/";

// Removes what an earlier run left under this name before creating the directory, so file checks
// see this run's output alone. Tests must use different names, or one would wipe the other's
// files.
fs::path fresh(const std::string& name) {
  const fs::path p = tvx_test::program_temp_dir().path() / ("tvx_cli_report_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// A .docx is a zip archive: it starts with a local file header.
bool looks_like_zip(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file or one shorter than four bytes puts the stream in a failed state, so the return
  // is false before the signature is compared.
  char sig[4] = {};
  in.read(sig, 4);
  return in && sig[0] == 'P' && sig[1] == 'K' && sig[2] == 3 && sig[3] == 4;
}

TEST(CliReport, DescriptivesReportOfChosenVariables) {
  const fs::path dir = fresh("desc");
  const std::string out = (dir / "desc.docx").string();
  const CliRun r = run_cli("report-desc '" + kCliReportData + "PlantGrowth.csv' '" + out +
                           "' --vars weight,group --temp '" + (dir / "tmp").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["status"], "Document saved as " + out);
  EXPECT_EQ(doc["files"], nlohmann::json::array({out}));
  EXPECT_TRUE(looks_like_zip(out));
  // The test does not create tmp itself, and is_empty throws for a path that does not exist. The
  // command must therefore create the directory and clear its working files from it.
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST(CliReport, StatisticsReportOfEveryPair) {
  const fs::path dir = fresh("stats");
  const std::string base = (dir / "run").string();
  // The target is given with .docx, but the command uses it as a base: the status names it without
  // the extension, and the file written begins with the base and an underscore.
  const CliRun r = run_cli("report-stats '" + kCliReportData + "PlantGrowth.csv' --vars weight,group '" + base +
                           ".docx' --temp '" + (dir / "tmp").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["status"], "Documents saved next to '" + base + "'");
  // Two variables form one pair, hence one result and one file.
  EXPECT_EQ(doc["results"], 1);
  ASSERT_EQ(doc["files"].size(), 1u);
  const std::string file = doc["files"][0];
  EXPECT_EQ(file.rfind(base + "_", 0), 0u) << file;
  EXPECT_TRUE(looks_like_zip(file));
}

TEST(CliReport, BadArgumentsAndUnwritableTargetsFail) {
  const fs::path dir = fresh("bad");
  // The first three rows are faults in the arguments. The last has valid arguments but a target in
  // a directory that does not exist, so it fails when saving.
  struct Case {
    std::string args, message;
  } cases[] = {
      {"report-desc '" + kCliReportData + "PlantGrowth.csv'", "report-desc takes FILE and OUT.docx"},
      {"report-stats '" + kCliReportData + "PlantGrowth.csv' out", "report-stats needs --vars A,B,..."},
      {"report-stats '" + kCliReportData + "PlantGrowth.csv' --vars weight out",
       "report-stats needs at least two variables"},
      {"report-desc '" + kCliReportData + "PlantGrowth.csv' '" + (dir / "no" / "x.docx").string() + "' --temp '" +
           (dir / "tmp").string() + "'",
       "Error Saving file: cannot write"},
  };
  for (const auto& c : cases) {
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A failed save must not create the missing target directory.
  EXPECT_FALSE(fs::exists(dir / "no"));
}

}  // namespace
