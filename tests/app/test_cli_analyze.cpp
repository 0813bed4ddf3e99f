/*
 * Starts the command-line driver as a process and checks the JSON it prints for analyze and auto,
 * the figure files it writes and the way it refuses bad requests. Runs that should succeed go
 * through run_ok, which parses stdout; the tests then compare its fields with R results, given as
 * literals or read from factorial_reference.json. Refused runs call run_cli directly and expect
 * exit status 2. Figure tests hand the driver a path from temp_path and read the file back with
 * read_text. An analysis that fails still counts as a successful run when only its JSON is wanted,
 * but not when a figure is requested.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../temp_dir.h"
#include "../test_data.h"
#include "analysis/test_spec.h"
#include "cli_run.h"

namespace {

// Ends in a slash so a file name can be appended directly. It holds no quotes: each command opens
// a single quote before it and closes it after the file name, because the arguments pass through a
// shell.
const std::string kData = std::string(TVX_SOURCE_DIR) + "/tests/data/datasets/";

// A non-zero exit records a failure but does not stop the calling test, which then gets a null
// document. Reading a key of a const null document throws, so a test that wants a clear failure
// asserts is_object() first.
nlohmann::json run_ok(const std::string& args) {
  // Stdout must be one JSON document and nothing else, since the whole text is parsed; run_cli
  // keeps stderr apart for this reason.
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
  // The document is const, and nlohmann's const operator[] requires the key to exist. Presence is
  // therefore asserted before the value is read, which ends the test here instead of inside the
  // lookup.
  ASSERT_TRUE(doc.contains("success"));
  ASSERT_TRUE(doc.contains("numbers"));
  EXPECT_TRUE(doc["numbers"].is_object());
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  EXPECT_EQ(doc["fig_type"], "Means Bar");
  // An ASSERT, because the next line indexes the first row.
  ASSERT_EQ(doc["group_statistics"].size(), 2u);
  EXPECT_EQ(doc["group_statistics"][0]["n"], 10);
  EXPECT_EQ(doc["sig_p"]["alpha"], 0.05);
  // The expected p of about 0.0794 is above the alpha of 0.05, so the verdict is false.
  EXPECT_EQ(doc["sig_p"]["verdict"], false);
  // R: t.test(extra ~ group, data = sleep) gives t = -1.860813, p = 0.07939414.
  EXPECT_NEAR(doc["sig_p"]["p"].get<double>(), 0.07939414, 1e-8);
  EXPECT_NEAR(doc["numbers"]["statistic"].get<double>(), -1.860813, 1e-6);
}

TEST(CliAnalyze, FailingAnalysisPrintsItsMessage) {
  // No --v3 is given, so the covariate is missing. run_ok still expects status 0: the failure is
  // reported inside the document, not through the exit code.
  const auto doc = run_ok("analyze '" + kData +
                          "PlantGrowth.csv' --test 'ANCOVA (Analysis of Covariance)' --v1 weight "
                          "--v2 group");
  EXPECT_EQ(doc["result_text"], "Analysis failed: ANCOVA requires a third variable (covariate).");
  EXPECT_FALSE(doc.contains("success"));
  // The test key is present and holds null, while success and fig_type are left out altogether.
  EXPECT_EQ(doc["test"], nullptr);
  EXPECT_FALSE(doc.contains("fig_type"));
}

// The R values come from tools/r-reference/factorial.R (car::Anova(lm(breaks ~ wool * tension),
// type = 2) on warpbreaks; the cell means are mean(breaks) per wool and tension).
TEST(CliAnalyze, TwoWayAnovaPrintsItsEffectsCellsAndTables) {
  const auto doc = run_ok("analyze '" + kData +
                          "warpbreaks.csv' --test 'Two-Way ANOVA (Analysis of Variance)' "
                          "--v1 breaks --v2 wool --v3 tension");
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  EXPECT_EQ(doc["test"], "Two-Way ANOVA (Analysis of Variance)");
  EXPECT_EQ(doc["fig_type"], "Grouped Mean Bars");
  const auto& numbers = doc["numbers"];
  // Stays null when no reference entry has the wanted name, which the is_object assertion below
  // turns into a failure before anything is compared.
  nlohmann::json want;
  for (const auto& c : tvx::test_data::reference("factorial_reference.json")["two_way"])
    if (c["name"] == "warpbreaks") want = c;
  ASSERT_TRUE(want.is_object());
  // The order must match the reference's effects array, because the same index i picks the name
  // here and the expected row there.
  const char* terms[] = {"C(wool)", "C(tension)", "C(wool):C(tension)", "Residual"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& row = numbers["anova_table"][terms[i]];
    EXPECT_NEAR(row["ss"].get<double>(), want["effects"][i]["ss"].get<double>(), 1e-9) << terms[i];
    // Degrees of freedom are whole numbers, so they are compared exactly, while sums of squares
    // and p values get a tolerance.
    EXPECT_EQ(row["df"].get<double>(), want["effects"][i]["df"].get<double>()) << terms[i];
    // The residual row, at index 3, is the error term the other three are tested against and has
    // no p value to compare.
    if (i < 3) {
      EXPECT_NEAR(row["p"].get<double>(), want["effects"][i]["p"].get<double>(), 1e-9) << terms[i];
    }
  }
  // Cells are nested by the first factor's level and then the second's, so both names from the
  // reference are needed to reach a mean.
  for (const auto& cell : want["cells"])
    EXPECT_NEAR(
        numbers["cells"][cell["first"].get<std::string>()][cell["second"].get<std::string>()]["mean"].get<double>(),
        cell["mean"].get<double>(), 1e-12);
  ASSERT_TRUE(doc["anova_analysis"].is_object() || doc["anova_analysis"].is_array());
  ASSERT_TRUE(doc["pairwise_table"].is_object());
  EXPECT_TRUE(doc["pairwise_table"].contains("tension"));
  // Besides the comparisons over all the data, the table holds comparisons of one factor inside a
  // single level of the other, keyed by this phrase.
  EXPECT_TRUE(doc["pairwise_table"].contains("tension within wool = A"));
}

// The R values come from tools/r-reference/factorial.R (car::Anova(lm(mpg ~ factor(cyl) + wt),
// type = 2) and emmeans(m, ~ cyl) with Bonferroni-adjusted pairs on mtcars).
TEST(CliAnalyze, AncovaPrintsItsEffectsAdjustedMeansAndContrasts) {
  const auto doc = run_ok("analyze '" + kData +
                          "mtcars.csv' --test 'ANCOVA (Analysis of Covariance)' --v1 mpg "
                          "--v2 cyl --v3 wt");
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  EXPECT_EQ(doc["test"], "ANCOVA (Analysis of Covariance)");
  EXPECT_EQ(doc["fig_type"], "Group Scatter");
  nlohmann::json want;
  for (const auto& c : tvx::test_data::reference("factorial_reference.json")["ancova"])
    if (c["name"] == "mtcars_cyl_wt") want = c;
  ASSERT_TRUE(want.is_object());
  const auto& numbers = doc["numbers"];
  // The top-level f and p belong to the grouping factor, the reference's effect 0; effect 1 is the
  // covariate wt.
  EXPECT_NEAR(numbers["f"].get<double>(), want["effects"][0]["f"].get<double>(), 1e-9);
  EXPECT_NEAR(numbers["p"].get<double>(), want["effects"][0]["p"].get<double>(), 1e-12);
  EXPECT_NEAR(numbers["anova_table"]["wt"]["ss"].get<double>(), want["effects"][1]["ss"].get<double>(), 1e-9);
  EXPECT_NEAR(numbers["power"].get<double>(), want["power"].get<double>(), 1e-6);
  for (const auto& [level, mean] : want["adjusted_means"].items())
    EXPECT_NEAR(numbers["adjusted_means"][level].get<double>(), mean.get<double>(), 1e-10) << level;
  const auto& k = want["contrasts"];
  // The contrasts are parallel arrays in the reference, whereas the driver keys them by pair.
  // Levels 4 and 6 at the same index, for example, give the key "4 - 6", so the order inside a
  // pair matters as well.
  for (std::size_t i = 0; i < k["p"].size(); ++i) {
    const std::string key = k["group1"][i].get<std::string>() + " - " + k["group2"][i].get<std::string>();
    EXPECT_NEAR(numbers["contrasts"][key]["estimate"].get<double>(), k["estimate"][i].get<double>(), 1e-10) << key;
    EXPECT_NEAR(numbers["contrasts"][key]["p"].get<double>(), k["p"][i].get<double>(), 1e-9) << key;
  }
  ASSERT_TRUE(doc["pairwise_table"].is_object());
  EXPECT_EQ(doc["pairwise_test"], "Pairwise Comparisons of Adjusted Means (Bonferroni correction):");
}

// Each case must be refused with status 2, the given message on stderr and nothing on stdout, so a
// caller reading stdout never gets partial JSON.
TEST(CliAnalyze, UsageErrors) {
  struct Case {
    std::string args;
    std::string message;
  };
  // Messages are matched as substrings, so a case may give only the start of a longer text: the
  // unknown-test case stops after the first name in the list of tests.
  const Case cases[] = {
      {"analyze '" + kData + "sleep.csv' --test T-Test --v1 extra --v2 grp",
       "unknown variable 'grp'; available: extra, group, ID"},
      {"analyze '" + kData + "sleep.csv' --test 'T Test' --v1 extra",
       "unknown test 'T Test'; tests: Chi-Squared Test;"},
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

// Every row's slots through the driver's parser: one name is taken by a slot the test has, two
// names only by a slot that takes a list (or may), and the names taken reach the run; anything else
// is refused with the slot's option named, before anything runs.
TEST(CliAnalyze, EachSlotTakesWhatItsRowSays) {
  using tvx::SlotShape;
  // Holds the argument for one slot in its two forms, a single name and a comma-separated pair.
  struct Names {
    const char* one;
    const char* two;
  };
  // The single names differ from slot to slot, so a command that fills several slots does not
  // repeat a variable. The third pair has to reuse extra, as sleep.csv has only the variables
  // extra, group and ID.
  const Names names[] = {{"extra", "extra,ID"}, {"group", "group,ID"}, {"ID", "ID,extra"}};
  const char* options[] = {"--v1", "--v2", "--v3"};
  std::set<SlotShape> shapes_seen;
  for (const tvx::TestSpec* spec : tvx::test_specs()) {
    for (std::size_t slot = 0; slot < 3; ++slot) {
      const SlotShape shape = spec->slots[slot];
      // Collected so the check after the loops can show that the table of tests still covers all
      // four shapes; without it, a shape that no row uses would go untested unnoticed.
      shapes_seen.insert(shape);
      for (const bool several : {false, true}) {
        // The slots before this one hold one name each, as every row's first two slots take one.
        std::string args = "analyze '" + kData + "sleep.csv' --test \"" + std::string(spec->name) + "\"";
        // Builds the text expected in the variables field alongside the arguments: " and " joins
        // the second slot and ", " the third. Three single names give "extra and group, ID", while
        // a pair in the second slot gives "extra and group,ID", since a list keeps its own comma
        // without a space.
        std::string shown;
        for (std::size_t before = 0; before < slot; ++before) {
          // An earlier slot that takes nothing would get the command refused for that slot instead
          // of the one being tried.
          ASSERT_NE(spec->slots[before], SlotShape::none) << spec->name;
          args += std::string(" ") + options[before] + " " + names[before].one;
          shown += std::string(before == 0 ? "" : before == 1 ? " and " : ", ") + names[before].one;
        }
        const char* given = several ? names[slot].two : names[slot].one;
        args += std::string(" ") + options[slot] + " " + given;
        shown += std::string(slot == 0 ? "" : slot == 1 ? " and " : ", ") + given;
        // A slot for one variable accepts the single name and refuses the pair; a list slot
        // accepts both, as one name is a list of length one; a slot of shape none refuses both.
        const bool accepted =
            several ? shape == SlotShape::list || shape == SlotShape::one_or_list : shape != SlotShape::none;
        const CliRun r = run_cli(args);
        if (accepted) {
          // The success field is not looked at: an analysis that cannot cope with these columns
          // still exits with 0, and only the handling of the slots is judged here.
          ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
          EXPECT_EQ(nlohmann::json::parse(r.out)["variables"], shown) << args;
        } else {
          EXPECT_EQ(r.status, 2) << args;
          // For a third slot of shape none this gives "--v3 takes no variable", completed below
          // with " for this test".
          const std::string message =
              std::string(options[slot]) + (shape == SlotShape::none ? " takes no variable" : " takes one variable");
          EXPECT_NE(r.err.find(message + " for this test"), std::string::npos) << args << "\n" << r.err;
          EXPECT_TRUE(r.out.empty()) << args;
        }
      }
    }
  }
  // Every shape stands in some row, so each is tried both ways.
  EXPECT_EQ(shapes_seen,
            (std::set<SlotShape>{SlotShape::none, SlotShape::one, SlotShape::list, SlotShape::one_or_list}));
}

TEST(CliAnalyze, ScheirerRayHarePrintsItsEffectsAndCells) {
  const auto doc = run_ok("analyze '" + kData +
                          "warpbreaks.csv' --test 'Scheirer-Ray-Hare Test' --v1 breaks --v2 wool "
                          "--v3 tension");
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  EXPECT_EQ(doc["test"], "Scheirer-Ray-Hare Test");
  EXPECT_EQ(doc["fig_type"], "Grouped Mean Bars");
  // This test gives a plain boolean here, unlike the T-Test, whose sig_p is an object with p,
  // alpha and verdict.
  EXPECT_EQ(doc["sig_p"], true);
  EXPECT_EQ(doc["pairwise_test"], "Post-hoc: Dunn test with Bonferroni correction");
  EXPECT_TRUE(doc["pairwise_table"].contains("tension"));
  EXPECT_TRUE(doc["pairwise_table"].contains("wool within tension = L"));
  // Two wool types times three tension levels make six cells.
  ASSERT_EQ(doc["group_statistics"].size(), 6u);
  EXPECT_EQ(doc["group_statistics"][0]["first"], "A");
  // H comes first, which fits levels ordered by name (H, L, M) and not by strength.
  EXPECT_EQ(doc["group_statistics"][0]["second"], "H");
  const auto& n = doc["numbers"];
  // R (tools/r-reference/factorial_b.R): r <- rank(breaks); Anova(lm(r ~ wool * tension), type = 2);
  // H = SS / (sum((r - mean(r))^2) / 53); pchisq(H, df, lower.tail = FALSE).
  EXPECT_NEAR(n["h_a"].get<double>(), 1.32605888301897, 1e-10);
  EXPECT_NEAR(n["h_b"].get<double>(), 10.8092652706172, 1e-10);
  EXPECT_NEAR(n["h_ab"].get<double>(), 3.6426700330271, 1e-10);
  EXPECT_NEAR(n["p_a"].get<double>(), 0.249507558598005, 1e-10);
  // With 2 degrees of freedom the chi-squared upper tail is exp(-H / 2), so 10.80927 gives
  // exp(-5.40463), about 0.0044957.
  EXPECT_NEAR(n["p_b"].get<double>(), 0.00449570566138047, 1e-12);
  EXPECT_NEAR(n["p_ab"].get<double>(), 0.161809588203276, 1e-10);
  EXPECT_EQ(n["df_b"], 2.0);
  // R: median(breaks[wool == "A" & tension == "L"]) = 51
  EXPECT_EQ(n["cells"]["A"]["L"]["median"], 51.0);
  // Nine values in each of the six cells make 54 rows, hence the divisor 53 in the R formula
  // above.
  EXPECT_EQ(n["cells"]["A"]["L"]["n"], 9.0);
}

TEST(CliAnalyze, NWayAnovaPrintsItsEffectsTable) {
  // The option --v2 takes three factors here as one comma-separated list, and the variables field
  // repeats that list unchanged.
  const auto doc = run_ok("analyze '" + kData +
                          "mtcars.csv' --test 'MANOVA (Multivariate Analysis of Variance)' "
                          "--v1 mpg --v2 cyl,am,gear");
  ASSERT_EQ(doc["success"], true) << doc["result_text"];
  EXPECT_EQ(doc["fig_type"], "Multi-Group Mean Bars");
  EXPECT_EQ(doc["sig_p"], true);
  EXPECT_EQ(doc["variables"], "mpg and cyl,am,gear");
  ASSERT_TRUE(doc.contains("anova_analysis"));
  ASSERT_EQ(doc["group_statistics"].size(), 8u);  // 3 + 2 + 3 levels
  EXPECT_TRUE(doc["pairwise_table"].contains("gear within am = 0"));
  const auto& t = doc["numbers"]["anova_table"];
  // R: car::Anova(lm(mpg ~ cyl * am * gear, data = mtcars with the three as factors), type = 2).
  EXPECT_NEAR(t["cyl"]["ss"].get<double>(), 312.243863078376, 1e-9);
  // The cyl mean square is 312.24386 / 2 = 156.12193 and the residual one 233.38833 / 22 =
  // 10.60856; their ratio is 14.7166.
  EXPECT_NEAR(t["cyl"]["f"].get<double>(), 14.7165989182356, 1e-9);
  EXPECT_NEAR(t["cyl"]["p"].get<double>(), 8.7694163447435e-05, 1e-12);
  EXPECT_NEAR(t["am"]["ss"].get<double>(), 33.489, 1e-9);
  // A full crossing of three cylinder levels with two am levels would have 2 degrees of freedom.
  // Some combinations of the three factors have no cars, which leaves 1 here and none for am:gear.
  EXPECT_EQ(t["cyl:am"]["df"], 1.0);
  EXPECT_EQ(t["am:gear"]["df"], 0.0);
  // JSON has no number for NaN, so the driver prints it as the string "nan"; reading this field as
  // a double would throw.
  EXPECT_EQ(t["am:gear"]["ss"], "nan");
  // The 32 cars fall into 10 filled combinations of the three factors, and 32 - 10 = 22.
  EXPECT_EQ(t["Residual"]["df"], 22.0);
  EXPECT_NEAR(t["Residual"]["ss"].get<double>(), 233.388333333333, 1e-9);
  // R: mean(mtcars$mpg[mtcars$cyl == 4]) = 26.66364 (11 cars)
  EXPECT_NEAR(doc["numbers"]["cells"]["cyl"]["4"]["mean"].get<double>(), 26.6636363636364, 1e-12);
}

TEST(CliAuto, ChoosesByTypeAndNormality) {
  // The choice follows the verdict the descriptives give the value variable.
  const auto vars = run_ok("variables '" + kData + "PlantGrowth.csv'");
  ASSERT_TRUE(vars.is_object());
  // Entry 0 is the file's first column, taken here as the value variable weight. Comparing with
  // true makes any other value, null included, count as not normal, and the test then expects
  // Kruskal-Wallis.
  const bool normal = vars["variables"][0]["normality"]["normal"] == true;
  const auto doc = run_ok("auto '" + kData + "PlantGrowth.csv' group weight");
  // The k-group tests name themselves before their own verdict, so this holds for a failed run too.
  EXPECT_EQ(doc["test"], normal ? "ANOVA (Analysis of Variance)" : "Kruskal-Wallis H Test");
  // The names appear in the order given on the command line, with the group first, even though
  // weight is the variable being measured.
  EXPECT_EQ(doc["variables"], "group and weight");
}

namespace {

// The prefix keeps these names apart from those of other tests that use the same temporary folder.
std::string temp_path(const std::string& name) { return tvx_test::program_temp_dir().file("cli_analyze_" + name); }

// Opened in binary because it also reads a PNG. A file that cannot be opened gives an empty
// string, so a missing figure shows up in the caller's parse or comparison.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives one entry per trace in document order, so comparing the result with a list checks the
// number of traces as well as their types.
std::vector<std::string> trace_types(const nlohmann::json& fig) {
  std::vector<std::string> out;
  for (const auto& t : fig["data"]) out.push_back(t["type"]);
  return out;
}

}  // namespace

TEST(CliAnalyzeFigure, WritesTheDefaultFigureOfTheResult) {
  const std::string out = temp_path("default.json");
  // Clears any file left by an earlier run, so what is parsed below can only come from this one.
  std::remove(out.c_str());
  const auto doc =
      run_ok("analyze '" + kData + "sleep.csv' --test T-Test --v1 extra --v2 group --width 500 --figure '" + out + "'");
  EXPECT_EQ(doc["fig_type"], "Means Bar");
  EXPECT_EQ(doc["figure_file"], out);
  const auto fig = nlohmann::json::parse(read_text(out));
  EXPECT_EQ(trace_types(fig), std::vector<std::string>{"bar"});
  EXPECT_EQ(fig["layout"]["width"], 500);
  // Only the width was given on the command line; the driver sets the height itself.
  EXPECT_EQ(fig["layout"]["height"], 300);
  EXPECT_EQ(fig["layout"]["xaxis"]["title"]["text"], "Categories of group");
  // No file with .tmp added to the output's name may stay behind after a successful write.
  EXPECT_FALSE(std::ifstream(out + ".tmp").good());
}

TEST(CliAnalyzeFigure, KindSwitchesTheFigure) {
  const std::string out = temp_path("kind.json");
  const auto doc = run_ok("analyze '" + kData +
                          "PlantGrowth.csv' --test 'ANOVA (Analysis of Variance)' --v1 weight "
                          "--v2 group --figure '" +
                          out + "' --kind Multi-Boxplot");
  // Reports the kind that was drawn, not the default the analysis would have chosen.
  EXPECT_EQ(doc["fig_type"], "Multi-Boxplot");
  const auto fig = nlohmann::json::parse(read_text(out));
  // One box per group: PlantGrowth has a control and two treatments.
  EXPECT_EQ(trace_types(fig), (std::vector<std::string>{"box", "box", "box"}));
  EXPECT_EQ(fig["layout"]["title"]["text"], "Box Plot of weight by group");
  // The automatic choice takes --figure and --kind the same way.
  const std::string pair = temp_path("auto.json");
  const auto chosen = run_ok("auto '" + kData + "mtcars.csv' am vs --figure '" + pair + "' --kind 'Mosaic Plot'");
  EXPECT_EQ(chosen["test"], "Chi-Squared Test");
  EXPECT_EQ(chosen["fig_type"], "Mosaic Plot");
  // Both variables have two values, so the mosaic consists of 2 x 2 = 4 rectangles.
  EXPECT_EQ(nlohmann::json::parse(read_text(pair))["layout"]["shapes"].size(), 4u);
  // The written document is one the renderer draws.
  // Fontconfig and Pango keep process-wide caches they never free; in a sanitizer build the
  // driver's leak check is told so, as the test programs' own is, and our allocations stay checked.
  const std::string suppressions = temp_path("lsan.supp");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the driver is started and reads it.
  std::ofstream(suppressions) << "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n"
                                 "leak:libpangocairo-1.0.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
                                 "leak:libharfbuzz.so\nleak:libcairo.so\n";
  const char* before = std::getenv("LSAN_OPTIONS");
  // Copied into a string because the setenv below may invalidate the pointer getenv returned. The
  // pointer itself is used afterwards only to tell whether the variable was set.
  const std::string saved = before ? before : "";
  ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
  const std::string png = temp_path("auto.png");
  const CliRun r = run_cli("render '" + pair + "' '" + png + "'");
  // The driver inherits this process's environment, so the old state is restored before other
  // tests start it. A variable that was unset is removed again, not left behind as an empty one.
  if (before) ::setenv("LSAN_OPTIONS", saved.c_str(), 1);
  else ::unsetenv("LSAN_OPTIONS");
  EXPECT_EQ(r.status, 0) << r.err;
  // A PNG file begins with the byte 0x89 followed by the letters PNG, hence the offset of 1. If no
  // file was written the text is empty and substr throws, which also fails the test.
  EXPECT_EQ(read_text(png).substr(1, 3), "PNG");
}

TEST(CliAnalyzeFigure, KindsThatCannotBeDrawnWriteNothing) {
  const std::string out = temp_path("refused.json");
  struct Case {
    std::string args;
    std::string message;
  };
  // Ends with a space so that each case can append its options directly.
  const std::string t_test = "analyze '" + kData + "sleep.csv' --test T-Test --v1 extra --v2 group ";
  // The cases cover an unknown kind, kinds that need data this result lacks, --kind without
  // --figure, a failed analysis, and a pair of variables for which auto runs no test.
  const Case cases[] = {
      {t_test + "--figure '" + out + "' --kind Histogram", "Unknown plot type: 'Histogram'; result kinds: Stack Bar"},
      {t_test + "--figure '" + out + "' --kind 'Mosaic Plot'",
       "'Mosaic Plot' needs a contingency table, which this result does not have."},
      {t_test + "--figure '" + out + "' --kind 'Kaplan-Meier'",
       "'Kaplan-Meier' needs survival estimates, which this result does not have."},
      // A model kind the result's outcome does not suit: a continuous outcome for a logistic figure.
      {t_test + "--figure '" + out + "' --kind 'Model ROC Curve'",
       "Dependent variable must be binary (two categories)."},
      {t_test + "--kind Raincloud", "--kind needs --figure OUT.json"},
      {"analyze '" + kData +
           "PlantGrowth.csv' --test 'ANCOVA (Analysis of Covariance)' --v1 weight --v2 group "
           "--figure '" +
           out + "'",
       "no figure to write, the analysis did not succeed: Analysis failed: ANCOVA requires a third variable "
       "(covariate)."},
      // A label variable pairs with nothing: no test runs.
      {"auto '" + kData + "mtcars.csv' model mpg --figure '" + out + "'",
       "no figure to write: no test was run for these variables"},
  };
  for (const auto& c : cases) {
    // A document from an earlier run stays as it was.
    { std::ofstream(out) << "earlier"; }
    // The stream above is already closed by its braces, so the earlier text is on disk when the
    // driver starts.
    const CliRun r = run_cli(c.args);
    // The failed ANCOVA exits with 2 here, while the same analysis without --figure exits with 0,
    // because the requested file cannot be produced.
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(read_text(out), "earlier") << c.args;
  }
}

// A figure file that cannot be written is refused with the system's reason.
TEST(CliAnalyzeFigure, AFileThatCannotBeWrittenSaysWhy) {
  const std::string plain = temp_path("plain.txt");
  { std::ofstream(plain) << "a file, not a folder"; }
  // The path goes through a regular file as though it were a folder. The system refuses that for
  // every user, root included, which a test based on file permissions could not rely on.
  const std::string out = plain + "/figure.json";
  const CliRun r =
      run_cli("analyze '" + kData + "sleep.csv' --test T-Test --v1 extra --v2 group --figure '" + out + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot write " + out + ": Not a directory"), std::string::npos) << r.err;
  std::remove(plain.c_str());
}

// The predictor search through the driver: its table, figure data and numbers, the same digits on
// one and on three threads, and a saved project that keeps the result.
TEST(CliAnalyze, AutoPredictionPrintsTheSameNumbersOnAnyThreadCount) {
  // Carries its own quotes, unlike kData, so it can be placed in a command as it stands.
  const std::string file = "'" + std::string(TVX_SOURCE_DIR) + "/tests/data/stats/predictor_search_small.csv'";
  const auto one = run_ok("analyze " + file + " --test AutoPrediction --v1 y --v2 x1,x2,grp --threads 1");
  ASSERT_EQ(one["success"], true) << one["result_text"];
  EXPECT_EQ(one["fig_type"], "Predictor Forest Plot");
  EXPECT_EQ(one["forest_data"]["task"], "classification");
  EXPECT_EQ(one["summary_table"]["column_labels"][1], "Predictor");
  for (const char* key : {"methods", "consensus", "performance", "folds", "univariate", "tests", "vif"})
    EXPECT_TRUE(one["numbers"].contains(key)) << key;
  EXPECT_EQ(one["numbers"]["performance"]["k"], 5);
  const auto three = run_ok("analyze " + file + " --test AutoPrediction --v1 y --v2 x1,x2,grp --threads 3");
  // Comparing the dumped text demands identical digits with no tolerance. Any sum whose rounding
  // depended on how the work was split among threads would show up here.
  EXPECT_EQ(one["numbers"].dump(), three["numbers"].dump());
  EXPECT_EQ(one["result_text"], three["result_text"]);
  // A thread count of zero is refused as a usage error, like a width of zero.
  EXPECT_EQ(run_cli("analyze " + file + " --test AutoPrediction --v1 y --v2 x1 --threads 0").status, 2);
  const std::string out = testing::TempDir() + "auto_prediction.torvx";
  // Runs without --threads, so saving is checked with the driver's own default count.
  const auto saved = run_ok("analyze " + file + " --test AutoPrediction --v1 y --v2 x1,x2,grp --save '" + out + "'");
  EXPECT_EQ(saved["project_file"], out);
  std::remove(out.c_str());
}
