// adjust and mcorr: the correction of a family given on the command line, and the Multiple
// Comparisons rows of a saved project, with a paired t test that applied its own Bonferroni option.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kCliMcorrData = std::string(TVX_SOURCE_DIR) + "/tests/data/datasets/";

std::string cli_mcorr_temp_path(const std::string& name) {
  return testing::TempDir() + "cli_mcorr_" + std::to_string(::getpid()) + "_" + name;
}

// Records a failed run and returns an empty object, so the caller carries on with something it can
// index. Used without its result, it still checks the exit status.
nlohmann::json ok(const CliRun& r) {
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

TEST(CliAdjust, TheFamilyOfThree) {
  // Holm multiplies the smallest p by 3, the next by 2 and the largest by 1, and never lets a
  // result fall below the one before. So 0.01 gives 0.03, 0.03 gives 0.06, and 0.04 is raised from
  // 0.04 to 0.06. The results come back in the order of the arguments, not sorted.
  const auto j = ok(run_cli("adjust --method holm 0.01 0.04 0.03"));
  EXPECT_EQ(j["m"], 3);
  ASSERT_EQ(j["adjusted"].size(), 3u);
  EXPECT_DOUBLE_EQ(j["adjusted"][0].get<double>(), 0.03);
  EXPECT_DOUBLE_EQ(j["adjusted"][1].get<double>(), 0.06);
  EXPECT_DOUBLE_EQ(j["adjusted"][2].get<double>(), 0.06);
  EXPECT_EQ(j["rejected"], (nlohmann::json{true, false, false}));
  // Šidák of 1e-20 among three: 3e-20, in full precision.
  const auto s = ok(run_cli("adjust --method sidak 1e-20 0.5 0.7"));
  // Compared as a ratio, because an absolute tolerance of 1e-12 would accept 0. Computed directly
  // as 1 - (1 - p)^3, the value would be 0 in a double, since 1 - 1e-20 rounds to 1.
  EXPECT_NEAR(s["adjusted"][0].get<double>() / 3e-20, 1.0, 1e-12);
}

TEST(CliAdjust, EntriesThatAreNoPValueAndAnUnknownMethod) {
  // Only 0.004 and 0.02 count as p-values, so m is 2 and they become 0.008 and 0.04; against alpha
  // 0.01 just the first is rejected. The four other entries keep their places as nulls, so result
  // i still belongs to argument i.
  const auto j = ok(run_cli("adjust --method bonferroni --alpha 0.01 0.004 nan -0.1 1.5 abc 0.02"));
  EXPECT_EQ(j["m"], 2);
  EXPECT_DOUBLE_EQ(j["adjusted"][0].get<double>(), 0.008);
  for (int i : {1, 2, 3, 4}) {
    EXPECT_TRUE(j["adjusted"][i].is_null()) << i;
    EXPECT_TRUE(j["rejected"][i].is_null()) << i;
  }
  EXPECT_EQ(j["rejected"][0], true);
  EXPECT_EQ(j["rejected"][5], false);
  // A method name the command doesn't know is not refused: the answer uses Holm and says so in its
  // method field. An alpha of 2 or a missing --method is refused.
  const auto fallback = ok(run_cli("adjust --method fdr_tsbh 0.01 0.04 0.03"));
  EXPECT_EQ(fallback["method"], "holm");
  EXPECT_DOUBLE_EQ(fallback["adjusted"][1].get<double>(), 0.06);
  EXPECT_EQ(run_cli("adjust --method holm --alpha 2 0.01").status, 2);
  EXPECT_EQ(run_cli("adjust 0.01").status, 2);
}

// A paired t test run with its own Bonferroni option over three tests and saved: its row holds the
// raw p, says so in its note, and is corrected from that p, never twice.
TEST(CliMcorr, APairedTTestSavedWithItsOwnBonferroniOption) {
  const std::string project = cli_mcorr_temp_path("paired.torvx");
  const auto run = ok(run_cli("analyze '" + kCliMcorrData +
                              "sleep.csv' --test 'Paired T-Test Analysis' --v1 extra --v2 group "
                              "--subject ID --multiple-test 3 --save '" +
                              project + "'"));
  ASSERT_EQ(run["success"], true) << run.dump();

  const auto rows = ok(run_cli("mcorr '" + project + "'"));
  ASSERT_EQ(rows["rows"].size(), 1u);
  const auto& row = rows["rows"][0];
  // A row's key joins the tab title, the test and the variables with bars and ends in a number. It
  // is what --select expects, and it needs quoting on the command line because of its bars and
  // spaces.
  EXPECT_EQ(row["key"], "Custom Statistics|Paired T-Test Analysis|extra and group#0");
  EXPECT_EQ(row["was_corrected"], true);
  EXPECT_EQ(row["selectable"], true);
  EXPECT_EQ(row["note"], "raw p shown; a Bonferroni option was used when this test ran · Custom Statistics");
  const double raw = row["raw"].get<double>();
  EXPECT_GT(raw, 0.0);
  EXPECT_LT(raw, 0.01);  // sleep: t = -4.06, p = 0.00283 before the test's own correction
  // Without a ticked row there is no family, so nothing is adjusted even though the row could be
  // selected.
  EXPECT_TRUE(row["adjusted"].is_null());
  EXPECT_EQ(rows["family_size"], 0);

  const auto ticked =
      ok(run_cli("mcorr '" + project + "' --method bonferroni --select '" + row["key"].get<std::string>() + "'"));
  const auto& t = ticked["rows"][0];
  EXPECT_EQ(ticked["family_size"], 1);
  EXPECT_DOUBLE_EQ(t["adjusted"].get<double>(), raw);  // a family of one: unchanged
  EXPECT_EQ(t["rejected"], true);
  EXPECT_EQ(t["verdict"], "Significant");
  EXPECT_EQ(t["colour"], "kept");
  EXPECT_EQ(ticked["sentence"],
            "P-values were adjusted for multiple comparisons using the Bonferroni method across the 1 comparisons in "
            "this family; an adjusted p-value below 0.05 was considered significant.");
  fs::remove(project);
}

TEST(CliMcorr, QuickResultsTicksLanguageAndExport) {
  const std::string project = cli_mcorr_temp_path("quick.torvx");
  ok(run_cli("project-new '" + kCliMcorrData + "mtcars.csv' --quick mpg,wt,am,vs '" + project + "'"));
  const auto all = ok(run_cli("mcorr '" + project + "'"));
  ASSERT_GE(all["rows"].size(), 4u);
  std::string selects;
  std::string adjust_args;
  // Collects the keys and the raw p-values of the selectable rows in the same order, so that mcorr
  // and adjust are given the same family.
  for (const auto& r : all["rows"]) {
    EXPECT_EQ(r["source"], "Quick Statistics");
    EXPECT_EQ(r["key"].get<std::string>().rfind("Quick Statistics|", 0), 0u);
    if (!r["selectable"].get<bool>()) continue;
    selects += " --select '" + r["key"].get<std::string>() + "'";
    // dump() writes a number with enough digits to read back as the same double, which is what
    // lets the results be compared for exact equality below.
    adjust_args += " " + r["raw"].dump();
  }
  const auto family = ok(run_cli("mcorr '" + project + "' --method hommel --alpha 0.01" + selects));
  const auto direct = ok(run_cli("adjust --method hommel --alpha 0.01" + adjust_args));
  // Counts selectable rows only. The adjust output has no entry for the skipped rows, so the row's
  // own index would drift away from it.
  std::size_t k = 0;
  for (const auto& r : family["rows"]) {
    if (!r["selectable"].get<bool>()) continue;
    EXPECT_EQ(r["adjusted"], direct["adjusted"][k]) << r["key"];
    EXPECT_EQ(r["rejected"], direct["rejected"][k]) << r["key"];
    ++k;
  }
  EXPECT_EQ(family["family_size"], direct["m"]);
  EXPECT_NE(family["summary"].get<std::string>().find("(α = 0.01)"), std::string::npos);

  // Keys carry the translated tab title, and English ticks tick the same German rows.
  const auto de = ok(run_cli("mcorr '" + project + "' --lang de" + selects));
  EXPECT_EQ(de["family_size"], direct["m"]);
  EXPECT_EQ(de["rows"][0]["key"].get<std::string>().find("Quick Statistics|"), std::string::npos);

  const std::string docx = cli_mcorr_temp_path("table.docx");
  const auto written = ok(run_cli("mcorr '" + project + "' --docx '" + docx + "'" + selects));
  EXPECT_EQ(written["docx"], docx);
  EXPECT_GT(fs::file_size(docx), 1000u);
  // Nothing ticked: no file; a folder that cannot be written: the reason, and nothing left.
  const std::string none = cli_mcorr_temp_path("none.docx");
  EXPECT_EQ(run_cli("mcorr '" + project + "' --docx '" + none + "'").status, 2);
  EXPECT_FALSE(fs::exists(none));
  // The folder in this path is the document just written. A file can't hold another file, so the
  // write fails whatever rights the user has; docx must therefore be removed only afterwards.
  const CliRun bad = run_cli("mcorr '" + project + "' --docx '" + docx + "/inside.docx'" + selects);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("cannot write the table"), std::string::npos) << bad.err;
  fs::remove(docx);
  fs::remove(project);
}

TEST(CliMcorr, RefusesWhatIsNoProject) {
  const std::string junk = cli_mcorr_temp_path("junk.torvx");
  {
    FILE* f = fopen(junk.c_str(), "w");
    fputs("not a project", f);
    fclose(f);
  }
  const CliRun r = run_cli("mcorr '" + junk + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot open the project"), std::string::npos);
  EXPECT_EQ(run_cli("mcorr '" + junk + "' --lang fr").status, 2);
  fs::remove(junk);
}

}  // namespace
