/*
 * Runs the driver's figure and analyze commands with --plot-types and checks which plot kinds are
 * offered, in which order, and which one is current. A table of commands covers single variables,
 * grouped variables and a normality test result, each run through one helper that parses the JSON
 * reply. A second test draws a grouped figure for real and checks that an unknown grouping
 * variable is refused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

const std::string kCliPlotFile = "'" + std::string(TVX_SOURCE_DIR) + "/tests/data/figvar/variables.csv'";
using Kinds = std::vector<std::string>;

// The arguments go into the failure message because many commands share this helper. After a
// failed command the caller receives a null document, which the is_object check in the loop
// catches.
nlohmann::json cli_plot_run_ok(const std::string& args) {
  const CliRun r = run_cli(args);
  EXPECT_EQ(r.status, 0) << args << ": " << r.err;
  return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

TEST(CliPlotTypes, VariableGroupedPaneAndResultPrintTheKindsOffered) {
  struct Case {
    std::string args;
    std::string fig_type;
    Kinds kinds;
  };
  const Kinds time{"Time-Area Plot", "Time-Histogram", "Time-Line Plot", "Box per Period"};
  // Asking for a kind changes fig_type but not the list: Pie Chart becomes current and stays
  // second. A label variable has a figure type yet offers no kinds.
  const std::vector<Case> cases = {
      {"figure " + kCliPlotFile + " Weight_kg_ --plot-types",
       "Histogram",
       {"Histogram", "Area Plot", "Boxplot", "Violin", "ECDF Plot", "Strip Plot"}},
      {"figure " + kCliPlotFile + " Group --kind 'Pie Chart' --plot-types",
       "Pie Chart",
       {"Bar Plot", "Pie Chart", "Treemap", "Lollipop Plot"}},
      {"figure " + kCliPlotFile + " Note --type label --plot-types", "Label Top-10 Bar", {}},
      {"figure " + kCliPlotFile + " Weight_kg_ --group Group --plot-types",
       "Multi-Boxplot",
       {"Multi-Boxplot", "Multi-Violin", "Multi-Histogram Plot", "Multi-Distribution Plot", "Multi-Strip Plot",
        "ECDF per Group", "Raincloud", "Box + Points", "Violin + Points"}},
      {"figure " + kCliPlotFile + " Visit --group Group --plot-types", "Time-Area Plot", time},
      {"analyze " + kCliPlotFile + " --test 'Normality Test (Shapiro-Wilk)' --v1 Weight_kg_ --plot-types",
       "Q-Q Plot",
       {"Q-Q Plot", "Histogram + Normal Curve"}},
      {"analyze " + kCliPlotFile + " --test 'Normality Test (Shapiro-Wilk)' --v1 Weight_kg_ --v2 Group --plot-types",
       "Q-Q Plot",
       {"Q-Q Plot", "Histogram + Normal Curve", "Multi-Boxplot", "Multi-Distribution Plot"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto doc = cli_plot_run_ok(c.args);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["fig_type"], c.fig_type);
    EXPECT_EQ(doc["plot_types"].get<Kinds>(), c.kinds);
    // rfind with position 0 tests for a prefix, so this check applies to the figure commands and
    // skips the analyze ones.
    if (c.args.rfind("figure", 0) == 0) {
      EXPECT_FALSE(doc.contains("figure"));
    }  // the kinds instead of the figure
  }
}

TEST(CliPlotTypes, GroupedFigureIsDrawnAndBadGroupingIsRefused) {
  const auto doc = cli_plot_run_ok("figure " + kCliPlotFile + " Weight_kg_ --group Group --kind Raincloud");
  EXPECT_EQ(doc["group"], "Group");
  EXPECT_EQ(doc["fig_type"], "Raincloud");
  EXPECT_FALSE(doc["figure"]["data"].empty());
  // The grouping is checked even when just the kinds are asked for, and nothing may reach standard
  // output.
  const CliRun bad = run_cli("figure " + kCliPlotFile + " Weight_kg_ --group Nosuch --plot-types");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("unknown grouping variable 'Nosuch'"), std::string::npos) << bad.err;
  EXPECT_TRUE(bad.out.empty());
}

}  // namespace
