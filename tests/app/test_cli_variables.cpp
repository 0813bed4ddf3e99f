#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include <sys/wait.h>
#include <unistd.h>
#include "../temp_dir.h"
#include "cli_run.h"

namespace {

const std::string kDir = std::string(TVX_SOURCE_DIR) + "/tests/data/loader/";

}  // namespace

TEST(CliVariables, ListsNamesHeadersTypesAndCounts) {
  const CliRun r = run_cli("variables '" + kDir + "utf8.csv'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["rows"], 3);
  const auto& vars = doc["variables"];
  ASSERT_EQ(vars.size(), 6u);
  EXPECT_EQ(vars[1]["name"], "Age");
  EXPECT_EQ(vars[1]["type"], "binary");
  EXPECT_EQ(vars[1]["kind"], "int");
  EXPECT_EQ(vars[1]["n"], 2);
  EXPECT_EQ(vars[1]["missing"], 1);
  EXPECT_EQ(vars[1]["unique"], 2);
  EXPECT_EQ(vars[4]["type"], "datetime");
  EXPECT_EQ(vars[5]["name"], "Gr_e");
  EXPECT_EQ(vars[5]["header"],
            "Gr\xC3\xB6\xC3\x9F"
            "e");
  EXPECT_EQ(vars[5]["values"][0], "gro\xC3\x9F");
  EXPECT_TRUE(doc["problems"].empty());
}

TEST(CliVariables, DecimalCommasAndInfinities) {
  const CliRun r = run_cli("variables '" + kDir + "semicolon_decimal.csv'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["variables"][1]["values"], nlohmann::json::parse("[1.5, -0.25, 3.0]"));
  const std::string tmp = tvx_test::program_temp_dir().file("cli_inf.csv");
  FILE* f = fopen(tmp.c_str(), "w");
  fputs("x\ninf\n-inf\n1.5\n", f);
  fclose(f);
  const CliRun i = run_cli("variables '" + tmp + "'");
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(nlohmann::json::parse(i.out)["variables"][0]["values"], nlohmann::json::parse(R"(["inf", "-inf", 1.5])"));
}

TEST(CliVariables, UnreadableInputExitsWithOneLine) {
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"data.CSV", "This file type is not allowed. At this moment we can load only:['csv', 'xls', 'xlsx', 'rtf']"},
      {"ragged_long.csv", "line 3 has 3 fields, but the header has 2"},
      {"empty.rtf", "RTF file appears empty after stripping formatting."},
      {"header_only.csv", "No data could be loaded from file!"},
      {"binary.csv", "binary data"},
      {"nonexistent.csv", "Cannot read"},
  };
  for (const Case& c : cases) {
    const CliRun r = run_cli("variables '" + kDir + c.file + "'");
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_TRUE(r.out.empty()) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
    // One line.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  EXPECT_EQ(run_cli("variables").status, 2);
}

// `variables` on a CSV file of the given text with one --type change that the values do not
// allow: refused as the window refuses it, with status 2 and nothing printed; the message.
namespace {
std::string refused_type_change(const std::string& csv, const std::string& change) {
  const std::string tmp = tvx_test::program_temp_dir().file("cli_variables_refused.csv");
  FILE* f = fopen(tmp.c_str(), "w");
  fputs(csv.c_str(), f);
  fclose(f);
  const CliRun r = run_cli("variables '" + tmp + "' --type " + change);
  std::remove(tmp.c_str());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  return r.err;
}
}  // namespace

// A column of numbers with stray texts reads as text; made continuous it is refused naming the
// values.
TEST(CliVariables, ATypeTheValuesDoNotAllowIsRefused) {
  const std::string err = refused_type_change("dose,n\n1.5,3\n<5,4\n2.5,5\n?,6\n", "dose=continuous");
  EXPECT_NE(err.find("'dose' cannot be made continuous: 2 of its values are not numbers (\"<5\", \"?\")"),
            std::string::npos)
      << err;
}

// A date column made continuous would describe days since 1970 as "nan": refused as the window
// (which offers no such change) would.
TEST(CliVariables, DatesMadeContinuousAreRefused) {
  const std::string err = refused_type_change("d,n\n2024-01-01,3\n2024-02-03,4\n2024-03-05,5\n", "d=continuous");
  EXPECT_NE(err.find("'d' holds dates, which cannot be made continuous."), std::string::npos) << err;
}
