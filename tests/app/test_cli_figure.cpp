/*
 * Runs the driver's figure command on one CSV file and checks the figure JSON it prints, or the
 * message when it refuses. The successful runs go through a helper that checks the exit status and
 * parses the output, while the refusals call the driver directly because they need its error text.
 * Together the tests cover the default figure for three variable types, requested kinds and sizes,
 * retyped columns, a column too short to plot, and bad arguments.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

// Already wrapped in single quotes, so it goes into a command line as it stands.
const std::string kCliFigureFile = "'" + std::string(TVX_SOURCE_DIR) + "/tests/data/figvar/variables.csv'";

// A failed run is recorded with EXPECT and comes back as null JSON. ASSERT can't be used here,
// because it returns without a value and needs a void function.
nlohmann::json figure_of(const std::string& args) {
  const CliRun r = run_cli("figure " + kCliFigureFile + " " + args);
  EXPECT_EQ(r.status, 0) << args << ": " << r.err;
  return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

TEST(CliFigure, DefaultFigureOfEachType) {
  struct Case {
    std::string var;
    std::string type;
    std::string kind;
    std::string title;
  };
  const Case cases[] = {
      {"Weight_kg_", "continuous", "Histogram", "Histogram of Weight_kg_ with Outliers"},
      {"Group", "categorical", "Bar Plot", "Bar Plot of Group"},
      {"Visit", "datetime", "Time-Area Plot", "Frequency of Visit with D-based Intervals"},
  };
  for (const auto& c : cases) {
    const auto doc = figure_of(c.var);
    // Looking up a key in a const null document throws, so a failed run has to stop the test here.
    ASSERT_TRUE(doc.is_object()) << c.var;
    EXPECT_EQ(doc["variable"], c.var);
    EXPECT_EQ(doc["type"], c.type);
    EXPECT_EQ(doc["fig_type"], c.kind);
    EXPECT_EQ(doc["figure"]["layout"]["title"]["text"], c.title);
    // The descriptives run's proportions: 600 x 450.
    EXPECT_EQ(doc["figure"]["layout"]["width"], 600);
    EXPECT_EQ(doc["figure"]["layout"]["height"], 450);
    EXPECT_FALSE(doc["figure"]["data"].empty());
  }
  EXPECT_EQ(figure_of("Weight_kg_")["has_outliers"], true);
  EXPECT_EQ(figure_of("Group")["has_outliers"], false);
}

TEST(CliFigure, KindsSizesAndRetyping) {
  const auto violin = figure_of("Weight_kg_ --kind Violin --width 700 --height 500");
  EXPECT_EQ(violin["fig_type"], "Violin");
  EXPECT_EQ(violin["figure"]["data"][0]["type"], "violin");
  EXPECT_EQ(violin["figure"]["layout"]["width"], 700);
  EXPECT_EQ(violin["figure"]["layout"]["height"], 500);
  // The outlier flag is true or false for the default figures of the test above, but null for a
  // violin: null means that the flag does not apply, not that there are no outliers.
  EXPECT_TRUE(violin["has_outliers"].is_null());
  // An odd size for the default figure keeps its exact width.
  const auto odd = figure_of("Group --width 701 --height 333");
  EXPECT_EQ(odd["figure"]["layout"]["width"], 701);
  EXPECT_EQ(odd["figure"]["layout"]["height"], 333);
  // Retyped as the Data Summary would: the figure follows the new type.
  const auto label = figure_of("Note --type label");
  EXPECT_EQ(label["type"], "label");
  EXPECT_EQ(label["fig_type"], "Label Top-10 Bar");
  // The kinds on offer follow the new type, not the stored numbers: once retyped, a column of
  // weights can be drawn as a pie.
  const auto pie = figure_of("Weight_kg_ --type categorical --kind 'Pie Chart'");
  EXPECT_EQ(pie["fig_type"], "Pie Chart");
  EXPECT_EQ(pie["figure"]["data"][0]["type"], "pie");
}

// Too little data is not an error: the run succeeds and keeps the Histogram type, but has no
// traces and carries its message as an annotation.
TEST(CliFigure, OneValueGivesThePlaceholder) {
  const auto doc = figure_of("Lonely");
  EXPECT_EQ(doc["fig_type"], "Histogram");
  EXPECT_TRUE(doc["figure"]["data"].empty());
  EXPECT_EQ(doc["figure"]["layout"]["annotations"][0]["text"],
            "<b>Lonely</b><br><br>Not enough data to plot<br>(1 value available)");
}

TEST(CliFigure, RefusalsSayWhy) {
  struct Case {
    std::string args;
    std::string message;
  };
  // A known kind that doesn't suit the variable's type and an unknown kind get different messages.
  // Kind names are case-sensitive, so "histogram" is unknown. For the sizes, 0 lies just below the
  // range and "12x" has text after its digits. The empty entry leaves the command with a file but
  // no variable name.
  const Case cases[] = {
      {"Group --kind Histogram",
       "the categorical variable 'Group' cannot be drawn as 'Histogram'; its kinds are: Bar Plot, Pie Chart, "
       "Treemap, Lollipop Plot"},
      {"Visit --kind 'Strip Plot'", "the datetime variable 'Visit' cannot be drawn as 'Strip Plot'"},
      {"Weight_kg_ --kind Raincloud", "Unknown descriptive plot type: 'Raincloud'"},
      {"Weight_kg_ --kind histogram", "Unknown descriptive plot type: 'histogram'"},
      {"'Weight (kg)'", "unknown variable 'Weight (kg)' (the file has: Weight_kg_, Group, Visit, Note, Lonely)"},
      {"Group --width 0", "--width needs a whole number of pixels from 1 to 20000, got '0'"},
      {"Group --height 12x", "--height needs a whole number of pixels from 1 to 20000, got '12x'"},
      {"Group --type numeric", "unknown variable type 'numeric'"},
      {"", "figure takes a FILE and a variable name"},
  };
  for (const auto& c : cases) {
    const CliRun r = run_cli("figure " + kCliFigureFile + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_TRUE(r.out.empty()) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  const CliRun missing = run_cli("figure /nonexistent/file.csv x");
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.out.empty());
}

}  // namespace
