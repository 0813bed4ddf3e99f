// The driver's figure-model command: the layers after edits, the edited document, bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

std::string gallery(const std::string& name) {
  return "'" + std::string(TVX_SOURCE_DIR) + "/tests/render/gallery/" + name + "'";
}

}  // namespace

// The operations touch different parts of the figure, and the result is checked twice: in the
// model printed on standard output and in the document written by --out.
TEST(CliFigureModel, EditsApplyInOrderAndTheDocumentIsWritten) {
  const std::string out = testing::TempDir() + "figure_model_" + std::to_string(::getpid()) + ".json";
  const CliRun r = run_cli("figure-model " + gallery("subplots.json") +
                           " --op set_series_name group=0 name='Left <b>'"
                           " --op set_series_color group=1 color=#E69F00 alpha=0.5"
                           " --op set_title text=New bold=true --out '" +
                           out + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["panels"].size(), 2u);
  EXPECT_EQ(doc["panels"][0]["title"], "Panel A");
  // Display names count panels from 1, so index 1 is Panel 2.
  EXPECT_EQ(doc["panels"][1]["display_name"], "Panel 2 — Panel B");
  EXPECT_EQ(doc["series"][0]["name"], "Left <b>");
  // The model gives the colour in lower case and keeps alpha apart. The written document joins
  // them in one rgba value: E6 is 230, 9F is 159 and 00 is 0.
  EXPECT_EQ(doc["series"][1]["color"], "#e69f00");
  EXPECT_EQ(doc["series"][1]["alpha"], 0.5);
  // Bold is stored as markup inside the title text, not as a separate property.
  EXPECT_EQ(doc["title"], "<b>New</b>");
  EXPECT_EQ(doc["operations"], 3);
  std::ifstream in(out);
  const auto edited = nlohmann::json::parse(in);
  EXPECT_EQ(edited["data"][0]["name"], "Left <b>");
  EXPECT_EQ(edited["data"][1]["marker"]["color"], "rgba(230, 159, 0, 0.5)");
  std::filesystem::remove(out);
}

TEST(CliFigureModel, BadInputWritesNothing) {
  const std::string out = testing::TempDir() + "figure_model_bad_" + std::to_string(::getpid()) + ".json";
  struct Case {
    std::string args, message;
  };
  // Every case is run with a usable --out path, so a missing file afterwards shows that the
  // refusal came before anything was written. The cases range from unknown names to known
  // operations with a bad value, such as a group that isn't there or a zero factor.
  const std::vector<Case> cases = {
      {"--preset x", "unknown preset 'x'"},
      {"--palette neon", "unknown palette 'neon'"},
      {"--op set_series_color group=0 color=#zzzzzz", "not a colour"},
      {"--op set_series_name group=99 name=x", "no series group 99"},
      {"--op frobnicate", "unknown operation 'frobnicate'"},
      {"--op set_title align=middle", "align"},
      {"--op scale_fonts factor=0", "factor"},
  };
  for (const Case& c : cases) {
    const CliRun r = run_cli("figure-model " + gallery("subplots.json") + " " + c.args + " --out '" + out + "'");
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
  }
}
