#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

const std::string kData = std::string(TVX_SOURCE_DIR) + "/tests/data/datasets/";

nlohmann::json run_ok(const std::string& args) {
  const CliRun r = run_cli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

}  // namespace

TEST(CliAnalyze, RunsANamedTestOnCleanedNames) {
  const auto doc = run_ok("analyze '" + kData + "sleep.csv' --test T-Test --v1 extra --v2 group --width 500");
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["test"], "T-Test");
  EXPECT_EQ(doc["variables"], "extra and group");
  ASSERT_TRUE(doc.contains("success"));
  ASSERT_TRUE(doc.contains("numbers"));
  EXPECT_TRUE(doc["numbers"].is_object());
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  EXPECT_EQ(doc["fig_type"], "Means Bar");
  ASSERT_EQ(doc["group_statistics"].size(), 2u);
  EXPECT_EQ(doc["group_statistics"][0]["n"], 10);
  EXPECT_EQ(doc["sig_p"]["alpha"], 0.05);
  EXPECT_EQ(doc["sig_p"]["verdict"], false);
  // R: t.test(extra ~ group, data = sleep) gives t = -1.860813, p = 0.07939414.
  EXPECT_NEAR(doc["sig_p"]["p"].get<double>(), 0.07939414, 1e-8);
  EXPECT_NEAR(doc["numbers"]["statistic"].get<double>(), -1.860813, 1e-6);
}

TEST(CliAnalyze, FailingAnalysisPrintsItsMessage) {
  const auto doc = run_ok("analyze '" + kData + "PlantGrowth.csv' --test 'ANCOVA (Analysis of Covariance)' --v1 weight "
                          "--v2 group");
  EXPECT_EQ(doc["result_text"], "Analysis failed: ANCOVA requires a third variable (covariate).");
  EXPECT_FALSE(doc.contains("success"));
  EXPECT_EQ(doc["test"], nullptr);
  EXPECT_FALSE(doc.contains("fig_type"));
}

TEST(CliAnalyze, UsageErrors) {
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"analyze '" + kData + "sleep.csv' --test T-Test --v1 extra --v2 grp",
       "unknown variable 'grp'; available: extra, group, ID"},
      {"analyze '" + kData + "sleep.csv' --test 'T Test' --v1 extra", "unknown test 'T Test'; tests: Chi-Squared Test;"},
      {"analyze '" + kData + "sleep.csv' --test T-Test --v1 extra,ID --v2 group",
       "--v1 takes one variable for this test"},
      {"analyze '" + kData + "sleep.csv' --v1 extra", "analyze needs --test NAME"},
      {"analyze '" + kData + "sleep.csv' --test T-Test --v1 extra --width 0", "--width needs a positive whole number"},
      {"auto '" + kData + "sleep.csv' extra", "auto takes FILE and two variable names"},
      {"auto '" + kData + "sleep.csv' extra nothing", "unknown variable 'nothing'; available: extra, group, ID"},
  };
  for (const auto& c : cases) {
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(CliAuto, ChoosesByTypeAndNormality) {
  // The choice follows the verdict the descriptives give the value variable.
  const auto vars = run_ok("variables '" + kData + "PlantGrowth.csv'");
  ASSERT_TRUE(vars.is_object());
  const bool normal = vars["variables"][0]["normality"]["normal"] == true;
  const auto doc = run_ok("auto '" + kData + "PlantGrowth.csv' group weight");
  // The k-group tests name themselves before their own verdict, so this holds for a failed run too.
  EXPECT_EQ(doc["test"], normal ? "ANOVA (Analysis of Variance)" : "Kruskal-Wallis H Test");
  EXPECT_EQ(doc["variables"], "group and weight");

}
