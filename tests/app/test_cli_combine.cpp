// The driver's combine and html commands on the combiner's fixture documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

// The single quotes are part of the returned text: run_cli takes one argument string, and they
// keep a path with spaces together as one argument.
std::string fixture(const std::string& name) {
  return "'" + std::string(TVX_TEST_DATA_DIR) + "/combiner/" + name + "'";
}

}  // namespace

// The order of the files on the command line fixes the indices in labels, profiles and grades: 0
// is scatter, 1 heatmap, 2 two_axes. Reordering the arguments would shift the expectations below.
TEST(CliCombine, GridPrintsFigureProfilesGradesAndLabels) {
  const CliRun r = run_cli("combine --mode grid --title 'Two <b>' --set columns=1 " + fixture("scatter.json") + " " +
                           fixture("heatmap.json") + " " + fixture("two_axes.json"));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["fig_type"], "Combined Grid");
  EXPECT_EQ(doc["figure"]["layout"]["width"], 520);
  EXPECT_EQ(doc["figure"]["layout"]["height"], 1260);
  // The title is escaped on its way into the figure, so typed angle brackets show as text instead
  // of turning the heading bold.
  EXPECT_EQ(doc["figure"]["layout"]["title"]["text"], "Two &lt;b&gt;");
  EXPECT_EQ(doc["labels"], (nlohmann::json{"scatter", "heatmap", "two_axes"}));
  EXPECT_EQ(doc["profiles"][0]["x_title"], "Age");
  EXPECT_EQ(doc["profiles"][1]["has_colorbar"], true);
  EXPECT_EQ(doc["profiles"][2]["kind"], "multi_xy");
  EXPECT_EQ(doc["grades"][0]["reason"], "pcomb_reason_base");
  EXPECT_EQ(doc["grades"][1]["status"], "red");
  EXPECT_EQ(doc["grades"][1]["reason"], "pcomb_reason_heatmap");
  EXPECT_EQ(doc["figure"]["layout"]["images"].size(), 1u);
}

TEST(CliCombine, OverlayOfKaplanMeierFigures) {
  const CliRun r =
      run_cli("combine --mode overlay --set palette=safe " + fixture("km_a.json") + " " + fixture("km_b.json"));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["grades"][1]["reason"], "pcomb_reason_same_axes");
  EXPECT_EQ(doc["figure"]["data"][1]["legendgrouptitle"]["text"], "km_a");
  EXPECT_EQ(doc["figure"]["data"][2]["marker"]["color"], "#E69F00");
  EXPECT_EQ(doc["figure"]["layout"]["width"], 780);
}

TEST(CliCombine, BadInputGetsItsMessageAndExitStatusTwo) {
  struct Case {
    std::string args, message;
  };
  // Messages are matched as substrings, so a fragment such as "columns" or "neon" is enough. The
  // two commands without a file pass the mode check and are refused by the builder they name.
  const std::vector<Case> cases = {
      {"combine --mode stack " + fixture("scatter.json"), "Unknown combine mode: 'stack'"},
      {"combine --mode grid", "build_grid: no sources"},
      {"combine --mode overlay", "build_overlay: no sources"},
      {"combine " + fixture("scatter.json"), "--mode"},
      {"combine --mode grid --set columns=9 " + fixture("scatter.json"), "columns"},
      {"combine --mode grid --set palette=neon " + fixture("scatter.json"), "neon"},
      {"combine --mode grid --set share_x=yes " + fixture("scatter.json"), "true or false"},
      {"combine --mode grid --set colour=red " + fixture("scatter.json"), "unknown option 'colour'"},
      {"combine --mode grid /no/such/file.json", "cannot read"},
  };
  for (const Case& c : cases) {
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    // A refused run must leave standard output empty, so a program reading it never gets part of a
    // document.
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
}

// The expected outcome depends on the build tree. With plotly.min.js in a plotly folder beside the
// driver a page is written; without it the run must fail, say so and leave no file.
TEST(CliHtml, WritesAPageOrSaysWhatIsMissing) {
  // The process id keeps test processes that run at the same time from sharing one output file.
  const std::string out = testing::TempDir() + "cli_page_" + std::to_string(::getpid()) + ".html";
  const CliRun r = run_cli("html " + fixture("roc_a.json") + " '" + out + "'");
  const bool bundled =
      std::filesystem::exists(std::filesystem::path(TVX_CLI_PATH).parent_path() / "plotly" / "plotly.min.js");
  if (!bundled) {
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("plotly.js is missing"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    return;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(out);
  // The extra parentheses around the first iterator stop the compiler from reading this line as a
  // function declaration.
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(page.find("Plotly.newPlot"), std::string::npos);
  EXPECT_NE(page.find("ROC: marker A"), std::string::npos);
  std::filesystem::remove(out);
}
