// torvenix-cli panel: the Variable Test window's offer, a set-up panel and a press of its run
// buttons, through the window's own code; a panel's run hands over exactly what `analyze` runs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "../test_data.h"
#include "cli_run.h"

namespace {

const std::string kCliPanelData = std::string(TVX_SOURCE_DIR) + "/tests/data/datasets/";

// A non-zero exit is recorded with EXPECT_EQ, because gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller then gets a null document instead of a parse of
// whatever was printed. Commands expected to fail must therefore go through run_cli directly.
nlohmann::json cli_panel_run_ok(const std::string& args) {
  const CliRun r = run_cli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// Reads the file anew at each call. A missing or malformed file makes parse throw, which fails the
// calling test.
nlohmann::json regression_reference() {
  std::ifstream in(std::string(TVX_SOURCE_DIR) + "/tests/data/stats/regression_reference.json");
  return nlohmann::json::parse(in);
}

TEST(CliPanel, OfferListsTheFittingTestsGraded) {
  const auto doc = cli_panel_run_ok("panel '" + kCliPanelData + "mtcars.csv' --select am,mpg");
  ASSERT_EQ(doc["selected"].size(), 2u);
  EXPECT_EQ(doc["selected"][0]["name"], "mpg");  // the table's order
  EXPECT_EQ(doc["selected"][1]["type"], "binary");
  // The expected order matters as much as the names, because the loop compares entry by entry. A
  // reordered offer fails even when it holds the same nine tests.
  const std::vector<std::string> want{"Multiple Logical Regression",  "Multiple Linear Regression",
                                      "ROC Curve Analysis",           "T-Test",
                                      "Mann-Whitney U Test",          "Kaplan-Meier Analysis",
                                      "Wilcoxon Signed-Rank Test",    "Paired T-Test Analysis",
                                      "Normality Test (Shapiro-Wilk)"};
  // Fatal, since the loop below indexes the offer up to want.size().
  ASSERT_EQ(doc["offer"].size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(doc["offer"][i]["test"], want[i]);
    const std::string grade = doc["offer"][i]["grade"];
    EXPECT_TRUE(grade == "green" || grade == "yellow") << grade;
    // The mark must follow the grade: a check mark for green, a warning sign for yellow. The line
    // above has already ruled out a third grade.
    EXPECT_EQ(doc["offer"][i]["mark"], grade == "green" ? "\u2713" : "\u26a0");
  }
  // Entry 4 is the Mann-Whitney U Test in the list above, so this reason changes place if the
  // order does.
  EXPECT_EQ(doc["offer"][4]["reason"], "Non-parametric \u2014 no normality assumption required.");
}

// The Theil-Sen panel fits the outcome on the predictor as its labels say.
TEST(CliPanel, TheilSenSlopeOfOutcomeOnPredictor) {
  // Run without --set to show the default roles: they are filled in table order, not in the order
  // of --select, so mpg lands in the predictor slot although wt was named first. The second run
  // below has to set both slots to get the regression of mpg on wt.
  const auto doc =
      cli_panel_run_ok("panel '" + kCliPanelData + "mtcars.csv' --select wt,mpg --test 'Theil-Sen Regression' --run 0");
  ASSERT_EQ(doc["frames"].size(), 2u);
  const auto& roles = doc["frames"][0]["runs"][0]["roles"];
  EXPECT_EQ(roles[0]["label"], "Predictor (X):");
  EXPECT_EQ(roles[0]["text"], "mpg");  // mpg is the earlier column
  EXPECT_EQ(roles[1]["label"], "Outcome (Y):");
  // Predictor wt, outcome mpg.
  const auto run = cli_panel_run_ok("panel '" + kCliPanelData +
                                    "mtcars.csv' --select wt,mpg --test 'Theil-Sen Regression' "
                                    "--set 0:0=wt --set 0:1=mpg --run 0");
  // The combination names the outcome first, although slot 0 of the panel is the predictor: 0:0=wt
  // and 0:1=mpg come out as ["mpg", "wt"]. Swapping the two would fit the inverse regression.
  ASSERT_EQ(run["run"]["combinations"], nlohmann::json::parse(R"([["mpg", "wt"]])"));
  ASSERT_EQ(run["run"]["results"].size(), 1u);
  const auto& result = run["run"]["results"][0];
  ASSERT_EQ(result["success"], true) << result["result_text"];
  // The reference entry is taken by position, so its label is checked before its numbers are used.
  // An entry inserted ahead of it then fails here rather than as a puzzling slope.
  const auto ref = regression_reference()["theil_sen"][0];
  ASSERT_EQ(ref["label"], "mtcars_wt_mpg");
  const double slope = result["numbers"]["slope"].get<double>();
  // Dividing by the reference makes the tolerance relative: a slope of 5 may be off by about
  // 0.000005. The reference must not be zero.
  EXPECT_NEAR(slope / ref["slope"].get<double>(), 1.0, 1e-6);
  EXPECT_NEAR(result["numbers"]["intercept"].get<double>() / ref["intercept"].get<double>(), 1.0, 1e-6);
}

// A panel's run hands the analysis the slots that `analyze` gets by hand: the same numbers to the
// last digit.
TEST(CliPanel, OneToOneRunsEqualAnalyze) {
  // One analysis asked for in two ways: file, select, test and sets build the panel command, while
  // file, test and analyze build the direct one.
  struct Case {
    std::string file, select, test;
    std::string sets;     // --set options of button 0
    std::string analyze;  // the slots of the same analysis
  };
  // The sets are empty throughout, so these rows pin down how a panel fills its slots by default.
  // Table order shows in the partial correlation, where wt is selected before hp but hp goes to
  // --v2. ANCOVA puts the outcome mpg last, in --v3, and a slot that takes several variables gets
  // them joined by a comma, as in wt,am.
  const Case cases[] = {
      {"sleep.csv", "extra,group", "T-Test", "", "--v1 extra --v2 group"},
      {"mtcars.csv", "am,vs", "Chi-Squared Test", "", "--v1 vs --v2 am"},  // vs is the earlier column
      {"mtcars.csv", "mpg,wt", "Pearson Correlation Test", "", "--v1 mpg --v2 wt"},
      {"mtcars.csv", "mpg,wt", "Simple Linear Regression", "", "--v1 mpg --v2 wt"},
      {"PlantGrowth.csv", "weight,group", "ANOVA (Analysis of Variance)", "", "--v1 weight --v2 group"},
      {"mtcars.csv", "mpg,wt,hp", "Partial Pearson Correlation Test", "", "--v1 mpg --v2 hp --v3 wt"},
      {"mtcars.csv", "mpg,wt,am", "Multiple Linear Regression", "", "--v1 mpg --v2 wt,am"},
      {"mtcars.csv", "mpg,wt,am", "ANCOVA (Analysis of Covariance)", "", "--v1 wt --v2 am --v3 mpg"},
      {"warpbreaks.csv", "breaks,wool,tension", "Two-Way ANOVA (Analysis of Variance)", "",
       "--v1 breaks --v2 wool --v3 tension"},
      {"warpbreaks.csv", "breaks,wool,tension", "MANOVA (Multivariate Analysis of Variance)", "",
       "--v1 breaks --v2 wool,tension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    const auto panel = cli_panel_run_ok("panel '" + kCliPanelData + c.file + "' --select " + c.select + " --test '" +
                                        c.test + "' " + c.sets + " --run 0 --width 1600");
    ASSERT_EQ(panel["run"]["results"].size(), 1u) << panel.dump();
    const auto by_hand =
        cli_panel_run_ok("analyze '" + kCliPanelData + c.file + "' --test '" + c.test + "' " + c.analyze);
    const auto& r = panel["run"]["results"][0];
    ASSERT_EQ(r["success"], true) << r["result_text"];
    // Compared without a tolerance, since both commands should reach the same computation with the
    // same slots. A difference in the last digit means that the inputs or their order differ.
    EXPECT_EQ(r["numbers"], by_hand["numbers"]);
    EXPECT_EQ(r["result_text"], by_hand["result_text"]);
    EXPECT_EQ(r["variables"], by_hand["variables"]);
  }
}

TEST(CliPanel, RefusalsChecksAndFailureLines) {
  // A refused run is still a successful command: the status is 0, and the reason stands under run
  // in place of the results. The slot index counts from 0 while the message counts from 1, so 0:1
  // is reported as Variable 2.
  const auto refused = cli_panel_run_ok("panel '" + kCliPanelData +
                                        "mtcars.csv' --select mpg,wt --test 'Pearson Correlation Test' "
                                        "--set '0:1=[exit]' --run 0");
  EXPECT_EQ(refused["run"]["refused"], "'[exit]' is not one of the selected variables for Variable 2");
  EXPECT_FALSE(refused["run"].contains("results"));

  // am is binary, which leaves mpg as the one continuous variable where the test needs two. The
  // panel answers with the check message and no frames, again with status 0.
  const auto check =
      cli_panel_run_ok("panel '" + kCliPanelData + "mtcars.csv' --select mpg,am --test 'Theil-Sen Regression'");
  EXPECT_EQ(check["check"], "Theil-Sen Regression requires at least 2 continuous variables.");
  EXPECT_TRUE(check["frames"].empty());

  // The ROC panel hands the score first and the two-class outcome second, as the driver's analyze takes them.
  const auto roc =
      cli_panel_run_ok("panel '" + kCliPanelData + "mtcars.csv' --select mpg,am --test 'ROC Curve Analysis' --run 0");
  EXPECT_TRUE(roc["run"]["failures"].empty()) << roc.dump();
  ASSERT_EQ(roc["run"]["results"].size(), 1u) << roc.dump();
  const auto roc_by_hand =
      cli_panel_run_ok("analyze '" + kCliPanelData + "mtcars.csv' --test 'ROC Curve Analysis' --v1 mpg --v2 am");
  EXPECT_EQ(roc["run"]["results"][0]["numbers"], roc_by_hand["numbers"]);

  // Multiple to Multiple with Bonferroni: every ordered pair, m the number of pairs run.
  const auto mm = cli_panel_run_ok("panel '" + kCliPanelData +
                                   "mtcars.csv' --select mpg,wt,hp --test 'Spearman Correlation Test' "
                                   "--run 3");
  // Three variables on both sides give 3 x 3 = 9 combinations, but 6 results: as many as there are
  // ordered pairs of two different variables, 3 x 2.
  EXPECT_EQ(mm["run"]["combinations"].size(), 9u);
  EXPECT_EQ(mm["run"]["results"].size(), 6u);
  // The command passes no --bonferroni, and m is null. The next test sets the option and gets a
  // number.
  EXPECT_EQ(mm["run"]["m"], nullptr);

  // Unlike the refusals above, a test name or run number that the command does not accept ends it
  // with status 2, so these two calls bypass cli_panel_run_ok.
  const auto bad = run_cli("panel '" + kCliPanelData + "mtcars.csv' --select mpg --test 'AutoPrediction'");
  EXPECT_EQ(bad.status, 2);
  const auto run_k =
      run_cli("panel '" + kCliPanelData + "mtcars.csv' --select mpg,wt --test 'Pearson Correlation Test' --run 9");
  EXPECT_EQ(run_k.status, 2);
}

TEST(CliPanel, BonferroniCountsTheComparisons) {
  // The options address button 1: --bonferroni 1 ticks its correction, --subject 1=ID gives its
  // subject column and --run 1 presses it. The correction is read back from the frame with the
  // same index.
  const auto doc = cli_panel_run_ok("panel '" + kCliPanelData +
                                    "sleep.csv' --select extra,group "
                                    "--test 'Wilcoxon Signed-Rank Test' --bonferroni 1 --subject 1=ID --run 1");
  ASSERT_EQ(doc["frames"][1]["runs"][0]["bonferroni"], true);
  // One outcome against one grouping variable is a single comparison, so m is 1, the value that
  // the direct call below passes as --multiple-test.
  EXPECT_EQ(doc["run"]["m"], 1);
  EXPECT_EQ(doc["run"]["subject"], "ID");
  ASSERT_EQ(doc["run"]["results"].size(), 1u);
  const auto by_hand = cli_panel_run_ok("analyze '" + kCliPanelData +
                                        "sleep.csv' --test 'Wilcoxon Signed-Rank Test' --v1 extra "
                                        "--v2 group --subject ID --multiple-test 1");
  EXPECT_EQ(doc["run"]["results"][0]["numbers"], by_hand["numbers"]);
}

}  // namespace
