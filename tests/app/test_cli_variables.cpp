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

// A space-separated table reads as one column, as in the window, and the driver says what the
// window's "Load Data" message says: under `warnings` in the listing (empty for a file read with
// its columns and no missing words), and after the names there are when a command names a column the file lacks.
TEST(CliVariables, AOneColumnReadIsSaidAsTheWindowSaysIt) {
  const std::string notice =
      "The file was read as one column, although each of its lines splits evenly on spaces. Columns are read at "
      "a tab, \",\", \";\" or \"|\" used throughout the file; save it with one of these separators to read its "
      "columns.";
  const CliRun r = run_cli("variables '" + kDir + "space_delimited.csv'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["variables"].size(), 1u);
  EXPECT_EQ(doc["warnings"], nlohmann::json::array({notice}));
  const CliRun plain = run_cli("variables '" + kDir + "tab.csv'");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(nlohmann::json::parse(plain.out)["warnings"], nlohmann::json::array());

  // A project made of the file says it too.
  const std::string project = tvx_test::program_temp_dir().file("cli_one_column.torvx");
  const CliRun made = run_cli("project-new '" + kDir + "space_delimited.csv' '" + project + "'");
  std::remove(project.c_str());
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(nlohmann::json::parse(made.out)["warnings"], nlohmann::json::array({notice}));

  // The commands that name columns: the error names the one column there is, then the notice, on
  // one line.
  for (const std::string& args : {std::string("auto '") + kDir + "space_delimited.csv' a b",
                                  std::string("analyze '") + kDir + "space_delimited.csv' --test T-Test --v1 a --v2 b",
                                  std::string("figure '") + kDir + "space_delimited.csv' a"}) {
    const CliRun e = run_cli(args);
    EXPECT_EQ(e.status, 2) << args;
    EXPECT_NE(e.err.find("a_b_c"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("; " + notice + "\n"), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << e.err;
  }
  // A file read with its columns names what it has and says nothing more.
  const CliRun ok = run_cli("auto '" + kDir + "utf8.csv' nope Age");
  EXPECT_EQ(ok.status, 2);
  EXPECT_EQ(ok.err.find("read as one column"), std::string::npos) << ok.err;
}

// Cars93's AirBags keeps its cars without airbags ("None" is a category of a text column), and the
// cells of a number column read as missing from a word are said under `warnings`.
TEST(CliVariables, WordsOfATextColumnAreCategoriesAndMissingWordsAreSaid) {
  const std::string tmp = tvx_test::program_temp_dir().file("cli_airbags.csv");
  FILE* f = fopen(tmp.c_str(), "w");
  fputs("AirBags,Price\nNone,12.5\nDriver only,NA\nDriver & Passenger,15\nNone,None\nDriver only,9\n", f);
  fclose(f);
  const CliRun r = run_cli("variables '" + tmp + "' --values 10");
  std::remove(tmp.c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["variables"][0]["type"], "categorical");
  EXPECT_EQ(doc["variables"][0]["values"],
            nlohmann::json::parse(R"(["None", "Driver only", "Driver & Passenger", "None", "Driver only"])"));
  ASSERT_EQ(doc["warnings"].size(), 1u);
  EXPECT_NE(doc["warnings"][0].get<std::string>().find("read as missing: Price (2 cells)."), std::string::npos)
      << doc["warnings"];
}
