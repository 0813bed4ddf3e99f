// The NIST StRD one-way analysis-of-variance sets run through `analyze`: the ANOVA table in the
// driver's `numbers` object against the certified values, by the log relative error (the number
// of correct significant digits). The required digits depend on the set's difficulty; the three
// "higher" sets carry 13 constant leading digits that a double cannot hold beside the varying
// ones (the parsed values themselves allow about 3.9 digits).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

const std::string kNist = std::string(TVX_SOURCE_DIR) + "/tests/data/nist/";

double lre(double x, double certified) {
  if (x == certified) return 15.0;
  return std::min(15.0, -std::log10(std::fabs(x - certified) / std::fabs(certified)));
}

double required_digits(const std::string& difficulty) {
  if (difficulty == "lower") return 12.0;
  if (difficulty == "average") return 9.0;
  return 3.5;
}

class NistAnova : public testing::TestWithParam<std::string> {};

TEST_P(NistAnova, TableMatchesTheCertifiedValues) {
  const std::string name = GetParam();
  std::ifstream in(kNist + "certified.json");
  ASSERT_TRUE(in);
  const auto cert = nlohmann::json::parse(in)[name];
  const CliRun r = run_cli("analyze '" + kNist + name +
                           ".csv' --test 'ANOVA (Analysis of Variance)' --v1 Response "
                           "--v2 Treatment");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  const auto& t = doc["numbers"]["anova_table"];
  const double need = required_digits(cert["difficulty"]);
  auto check = [&](const nlohmann::json& got, const nlohmann::json& want, const char* what) {
    ASSERT_TRUE(got.is_number()) << what << ": " << got;
    const double c = std::stod(want.get<std::string>());
    EXPECT_GE(lre(got.get<double>(), c), need) << name << " " << what << " = " << got << ", certified " << c;
  };
  EXPECT_EQ(t["between"]["df"], cert["between"]["df"].get<double>());
  EXPECT_EQ(t["within"]["df"], cert["within"]["df"].get<double>());
  check(t["between"]["ss"], cert["between"]["ss"], "between SS");
  check(t["between"]["ms"], cert["between"]["ms"], "between MS");
  check(t["between"]["f"], cert["between"]["f"], "F");
  check(t["within"]["ss"], cert["within"]["ss"], "within SS");
  check(t["within"]["ms"], cert["within"]["ms"], "within MS");
  check(t["r_squared"], cert["r_squared"], "R squared");
  check(t["residual_sd"], cert["residual_sd"], "residual SD");
}

INSTANTIATE_TEST_SUITE_P(Sets, NistAnova,
                         testing::Values("SiRstv", "SmLs01", "SmLs02", "SmLs03", "SmLs04", "SmLs05", "SmLs06", "SmLs07",
                                         "SmLs08", "SmLs09", "AtmWtAg"));

}  // namespace
