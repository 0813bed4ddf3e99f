/*
 * Runs the driver's variables command on one small CSV file and checks the JSON it prints. The
 * first test takes the column types as loaded, the second overrides two of them with --type and
 * compares the statistics with stored reference values, and the third feeds it bad overrides. Each
 * test starts its own driver run, and a helper finds a column's entry by name, so the tests don't
 * depend on column order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include <sys/wait.h>
#include "cli_run.h"

namespace {

const std::string kFile = std::string(TVX_SOURCE_DIR) + "/tests/data/statvar/three_values.csv";

nlohmann::json reference() {
  std::ifstream in(std::string(TVX_SOURCE_DIR) + "/tests/data/statvar/reference.json");
  return nlohmann::json::parse(in);
}

// Returns a reference into doc, so doc must outlive the result; a temporary document would leave
// it dangling. A missing name throws, which fails the test with that name.
const nlohmann::json& variable(const nlohmann::json& doc, const std::string& name) {
  for (const auto& v : doc["variables"])
    if (v["name"] == name) return v;
  throw std::runtime_error("no variable " + name);
}

}  // namespace

TEST(CliDescriptives, TypesAsLoadedWithDescriptives) {
  const CliRun r = run_cli("variables '" + kFile + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  const auto& score = variable(doc, "score");
  // With three distinct values the column loads as categorical, and a categorical column gets no
  // normality verdict, hence the null below.
  EXPECT_EQ(score["type"], "categorical");
  EXPECT_EQ(score["descriptives"]["nr_categ"], 3);
  EXPECT_EQ(score["descriptives"]["top_categ"], 2);
  EXPECT_TRUE(score["normality"].is_null());
  const auto& day = variable(doc, "day");
  EXPECT_EQ(day["type"], "datetime");
  EXPECT_EQ(day["descriptives"]["missing"], 1);
  EXPECT_EQ(day["descriptives"]["min"], "2021-03-01 00:00:00");
  EXPECT_EQ(day["descriptives"]["max"], "2021-03-09 00:00:00");
  EXPECT_EQ(variable(doc, "grp")["descriptives"]["c1c"], 10);
}

TEST(CliDescriptives, RetypedAsContinuousGivesTheVerdictWithShapiroWilk) {
  const CliRun r = run_cli("variables '" + kFile + "' --type score=continuous --type grp=categorical");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  const auto& score = variable(doc, "score");
  EXPECT_EQ(score["type"], "continuous");
  const auto ref = reference()["three_values"];
  EXPECT_NEAR(score["descriptives"]["mean"].get<double>(), ref["mean"]["value"].get<double>(), 1e-12);
  EXPECT_NEAR(score["descriptives"]["STD"].get<double>(), ref["sd"]["value"].get<double>(), 1e-12);
  // The Shapiro-Wilk values get a wider tolerance than the mean and standard deviation, which must
  // agree to 1e-12.
  EXPECT_NEAR(score["normality"]["shapiro_w"].get<double>(), ref["shapiro_w"]["value"].get<double>(), 1e-6);
  EXPECT_NEAR(score["normality"]["shapiro_p"].get<double>(), ref["shapiro_p"]["value"].get<double>(), 1e-5);
  EXPECT_EQ(score["descriptives"]["normal_distribution"], score["normality"]["normal"]);
  EXPECT_EQ(variable(doc, "grp")["type"], "categorical");
  EXPECT_EQ(variable(doc, "grp")["descriptives"]["nr_categ"], 2);
}

TEST(CliDescriptives, UnknownVariableOrTypeExitsTwoWithOneLine) {
  for (const std::string args : {"--type nosuch=continuous", "--type score=ordinal", "--type score"}) {
    const CliRun r = run_cli("variables '" + kFile + "' " + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args;
    // Must stop here on empty text: find would give npos and size() - 1 would wrap round to the
    // same value, so the next check would pass.
    ASSERT_FALSE(r.err.empty()) << args;
    // The first newline must also be the last character, which means exactly one line: "abc\n" has
    // size 4 and its newline at 3.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
  }
}
