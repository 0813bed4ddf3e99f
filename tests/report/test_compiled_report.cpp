// The compiled report of the most prominent findings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "report/compiled_report.h"
#include "report_test_support.h"

namespace tvx::report {
namespace {

using namespace tvx::report::testing;
namespace fs = std::filesystem;

// Checks the path from finished test results to a Word report: a p-value is read out of free text,
// results are ranked by it, and the leading ones are written to a file. The tests build results
// with a hand-set significance flag and text, then reopen the written package and look at its XML,
// so wording, order and picture sizes are judged on the saved document. Pictures go through a
// callback, which lets a test inspect each drawing request or make it fail. Each test that writes
// files starts from its own emptied folder.
TEST(ReportExtractPValue, ReadsTheFirstStatedPValue) {
  struct Case {
    const char* text;
    double p;
  } cases[] = {
      {"t = 2.1, p < 0.001", 0.001},
      {"P = 0.034 (two-sided)", 0.034},
      {"p=1e-5", 1e-5},
      {"p = 2.5E-07 and p = 0.5", 2.5e-7},
      {"P-value: 0.03", 1.0},  // a colon is not "=" or "<"
      {"sp = 0.01", 1.0},      // "p" must start a word
      {"no p-value here", 1.0},
      {"p = 1.2.3", 1.0},  // not a number
      {"The difference is significant (p = 0.03).", 0.03},
      {"The difference is significant, p = 0.03.", 0.03},  // the sentence's point is not the number's
      {"p = .5", 0.5},
      {"", 1.0},
  };
  // 1.0 is the answer for text without a readable p-value, so such a result ranks as the least
  // convincing; "p = 1.2.3" gives 1.0, not 1.2.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(extract_p_value(c.text), c.p) << c.text;
}

// The flag and the p-value in the text are set independently, so a case can pair a tiny p with
// "not significant" and show which of the two decides.
std::shared_ptr<StatAnalysis> finding(const std::string& name, bool sig, const std::string& text) {
  auto s = result(std::string(StatAnalysis::TEST_TTEST), name, "g", text);
  s->sig_p = sig;
  return s;
}

TEST(ReportFindings, SignificantBySmallestPThenTheOthersInListOrder) {
  // Seven results, four significant; equal and unreadable p-values keep their list order.
  const std::vector<std::shared_ptr<StatAnalysis>> rs = {
      finding("a", false, "p = 0.0001"), finding("b", true, "p = 0.04"), finding("c", true, "no value"),
      finding("d", true, "p < 0.001"),   finding("e", false, "p = 0.9"), finding("f", true, "p = 0.04"),
      finding("g", false, "p = 0.2"),
  };
  // The significant ones are b 0.04, c 1.0 (unreadable), d 0.001 and f 0.04. Sorted, that is d, b,
  // f, c, and the cut at three drops c; a stays out despite its 0.0001.
  EXPECT_EQ(prominent_findings(rs), (std::vector<std::size_t>{3, 1, 5}));
  // Without a significant result the others fill the list. The numbers are positions in the list
  // passed in, so rs[4] comes back as 1.
  EXPECT_EQ(prominent_findings({rs[0], rs[4]}), (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(prominent_findings({}).empty());
}

// Joins the text runs of each paragraph and ends it with a newline, so a phrase split over several
// runs is still found, and a search ending in "\n" also proves that the paragraph stops there.
std::string body_text(const std::string& path) {
  const auto doc = document_of(path);
  std::string out;
  for (const auto& p : doc->select_nodes("//w:p")) {
    for (const auto& t : p.node().select_nodes(".//w:t")) out += t.node().text().get();
    out += "\n";
  }
  return out;
}

TEST(ReportCompiled, WordsAndHeadingsFollowTheCounts) {
  const fs::path dir = fresh_dir("compiled");
  struct Case {
    std::size_t n;
    const char* noun;
    const char* word;
  } cases[] = {{1, "analysis", "one"}, {2, "analyses", "two"}, {5, "analyses", "three"}};
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<StatAnalysis>> rs;
    // Only v1 is significant, so a single result has none and the longer lists have exactly one.
    for (std::size_t i = 0; i < c.n; ++i) rs.push_back(finding("v" + std::to_string(i), i == 1, "p = 0.01"));
    const std::string path = (dir / ("r" + std::to_string(c.n) + ".docx")).string();
    const CompiledReportOutcome r = compile_report(rs, path, [](const FigureJson&, const std::string&, double) {});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Report saved:\n" + path);
    const std::string text = body_text(path);
    EXPECT_NE(text.find("Statistical Analysis Report\n"), std::string::npos);
    const std::string sig = c.n > 1 ? "1" : "0";
    // The spaces around "<" are no-break spaces; ordinary ones would not match. With five results
    // the count says 5 but the word stays "three", the cap on findings shown.
    EXPECT_NE(text.find("summarises " + std::to_string(c.n) + " statistical " + c.noun +
                        " performed on the selected "
                        "variables. " +
                        sig + " out of " + std::to_string(c.n) +
                        " test(s) showed statistically significant results (p\u00A0<\u00A00.05). The " + c.word +
                        " most prominent finding(s) are presented below."),
              std::string::npos)
        << text;
  }
  // Reads the file left by the loop's last case. v1 moves ahead of v0 because it is significant,
  // although both have p = 0.01.
  const std::string text = body_text((dir / "r5.docx").string());
  EXPECT_NE(text.find("Finding 1 [Significant]: T-Test \u2014 v1 and g\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Finding 2: T-Test \u2014 v0 and g\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Report of v0 and g"), std::string::npos);
}

TEST(ReportCompiled, PicturesAreDrawnAt800By500AndAFailedOneIsLeftOut) {
  const fs::path dir = fresh_dir("compiled_pictures");
  std::vector<std::shared_ptr<StatAnalysis>> rs = {finding("a", true, "p = 0.01"), finding("b", true, "p = 0.02")};
  rs[0]->figure = blank_figure(300, 300);
  FigureJson broken = blank_figure(300, 300);
  broken["layout"]["broken"] = true;
  rs[1]->figure = std::move(broken);
  std::vector<std::string> folders;
  const auto writer = [&](const FigureJson& f, const std::string& path, double scale) {
    // Throws before the folder is recorded, so only the drawn picture adds an entry. contains() is
    // used because [] on a const json object must not be given a missing key.
    if (f["layout"].contains("broken")) throw std::runtime_error("cannot draw");
    EXPECT_EQ(f["layout"]["width"], 800);
    EXPECT_EQ(f["layout"]["height"], 500);
    EXPECT_EQ(scale, 2.0);
    EXPECT_EQ(fs::path(path).filename(), "plot_1.png");
    folders.push_back(fs::path(path).parent_path().string());
    std::ofstream(path, std::ios::binary) << png_of(1600, 1000);
  };
  const std::string path = (dir / "r.docx").string();
  const CompiledReportOutcome r = compile_report(rs, path, writer);
  ASSERT_TRUE(r.ok) << r.message;
  const auto doc = document_of(path);
  const auto extents = doc->select_nodes("//wp:extent");
  ASSERT_EQ(extents.size(), 1u);
  EXPECT_EQ(extents[0].node().attribute("cx").as_llong(), 6 * EMU_PER_INCH);
  // The 800 by 500 shape at 6 inches wide gives 3.75 inches of height. Multiplying before dividing
  // matters: 5 / 8 alone is 0 in integers.
  EXPECT_EQ(extents[0].node().attribute("cy").as_llong(), 6 * EMU_PER_INCH * 5 / 8);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_FALSE(fs::exists(folders[0]));  // the picture folder is gone afterwards
}

TEST(ReportCompiled, FailuresAreReportedNotThrown) {
  const fs::path dir = fresh_dir("compiled_fail");
  const CompiledReportOutcome none = compile_report({}, (dir / "x.docx").string());
  EXPECT_FALSE(none.ok);
  // rfind with position 0 is a prefix test; the reason after the first line is left open.
  EXPECT_EQ(none.message.rfind("Failed to generate report:\n", 0), 0u);
  const CompiledReportOutcome bad =
      compile_report({finding("a", true, "p = 0.01")}, (dir / "missing" / "x.docx").string());
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.message.rfind("Failed to generate report:\n", 0), 0u);
  // A missing target folder is an error and is not created along the way.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace tvx::report
