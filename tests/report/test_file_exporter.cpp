// The descriptives and statistics reports: naming and chunking, what each block writes, progress,
// failures, and two exports at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "analysis/parse_dataframe.h"
#include "core/fileloader.h"
#include "core/language.h"
#include "core/process_mark.h"
#include "figures/combined_plot.h"
#include "report/file_exporter.h"
#include "report_test_support.h"

namespace tvx::report {
namespace {

using namespace tvx::report::testing;
namespace fs = std::filesystem;

// A fixed clock, so that file names can be compared exactly. tm_year counts from 1900 and tm_mon
// from 0, so this is 1 March 2025, 09:00:00, which the names show as 20250301.
std::tm march_first() {
  std::tm t{};
  t.tm_year = 2025 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 9;
  return t;
}

// Writes a blank PNG of the figure's own size (times the scale), without the renderer's cost.
void fake_writer(const FigureJson& fig, const std::string& path, double scale) {
  // Width and height take the same scale, so the blank picture keeps the figure's aspect ratio.
  // The tests use that ratio to tell which figure a placed picture came from.
  const int w = static_cast<int>(fig["layout"]["width"].get<double>() * scale);
  const int h = static_cast<int>(fig["layout"]["height"].get<double>() * scale);
  // The stream is a temporary and closes at the end of the statement, so the file is complete when
  // the writer returns. Binary mode keeps the PNG bytes unchanged.
  std::ofstream(path, std::ios::binary) << png_of(w, h);
}

// Finds paragraphs by style id, such as "Heading2", not by display name. The texts of all runs are
// joined, so a paragraph split into several runs reads as one string; one without text gives an
// empty string.
std::vector<std::string> texts_with_style(const pugi::xml_document& doc, const std::string& style) {
  std::vector<std::string> out;
  for (const auto& p : doc.select_nodes(("//w:p[w:pPr/w:pStyle/@w:val='" + style + "']").c_str())) {
    std::string t;
    for (const auto& r : p.node().select_nodes(".//w:t")) t += r.node().text().get();
    out.push_back(t);
  }
  return out;
}

// The texts of a table's rows, cell by cell.
std::vector<std::vector<std::string>> table_texts(pugi::xml_node tbl) {
  std::vector<std::vector<std::string>> rows;
  // Only direct child rows and cells are walked, so the rows of a nested table do not become rows
  // of this one. The text search inside a cell does go down into nested tables and joins what it
  // finds.
  for (pugi::xml_node tr : tbl.children("w:tr")) {
    auto& row = rows.emplace_back();
    for (pugi::xml_node tc : tr.children("w:tc")) {
      std::string t;
      for (const auto& r : tc.select_nodes(".//w:t")) t += r.node().text().get();
      row.push_back(t);
    }
  }
  return rows;
}

TEST(ReportFileNames, ChunksAndAttemptsFollowTheNamingRule) {
  // The existence check is passed in as a function, so these cases need no files on disk.
  const auto none = [](const std::string&) { return false; };
  struct Case {
    std::size_t n;
    std::vector<std::string> files;
  } cases[] = {
      {0, {}},
      {1, {"/reports/run_20250301.docx"}},
      {100, {"/reports/run_20250301.docx"}},
      {101, {"/reports/run_20250301_part_1.docx", "/reports/run_20250301_part_2.docx"}},
      {250,
       {"/reports/run_20250301_part_1.docx", "/reports/run_20250301_part_2.docx", "/reports/run_20250301_part_3.docx"}},
  };
  // The number of files is n / 100 rounded up, and the part suffix appears only from two files on:
  // 100 gives one plain name, 101 gives part_1 and part_2, and 0 gives an empty list.
  for (const auto& c : cases)
    EXPECT_EQ(statistics_file_names("/reports/run", c.n, 100, "20250301", "20250301_090000", none), c.files) << c.n;

  const std::set<std::string> taken1 = {"/reports/run_20250301.docx"};
  // The plain name is the first attempt and carries no number, so the attempt after it is "_2".
  EXPECT_EQ(statistics_file_names("/reports/run", 100, 100, "20250301", "x",
                                  [&](const std::string& p) { return taken1.count(p) > 0; }),
            std::vector<std::string>{"/reports/run_20250301_2.docx"});
  // Any one part that exists moves the attempt on.
  const std::set<std::string> taken2 = {"/reports/run_20250301_part_2.docx", "/reports/run_20250301_2_part_1.docx"};
  // 150 results need two parts. The first attempt fails on its part_2 and the second on its
  // part_1, so both parts move to attempt 3 together and the files of one export share one number.
  EXPECT_EQ(statistics_file_names("/reports/run", 150, 100, "20250301", "x",
                                  [&](const std::string& p) { return taken2.count(p) > 0; }),
            (std::vector<std::string>{"/reports/run_20250301_3_part_1.docx", "/reports/run_20250301_3_part_2.docx"}));
  // After 9999 taken attempts the dated stem with the time; when that is taken too, nothing.
  const auto all_dated = [](const std::string& p) { return p.find("_090000") == std::string::npos; };
  // The check calls every path without "_090000" taken, so all numbered attempts fail and the name
  // with the time is the first free one.
  EXPECT_EQ(statistics_file_names("/r/run", 5, 100, "20250301", "20250301_090000", all_dated),
            std::vector<std::string>{"/r/run_20250301_090000.docx"});
  // No value at all means that no free name was found. That differs from the empty list returned
  // for zero results.
  EXPECT_FALSE(
      statistics_file_names("/r/run", 5, 100, "20250301", "20250301_090000", [](const std::string&) { return true; }));
}

// Doubles keep a decimal, so 2.0 reads "2.0" while the integer 7 reads "7". A small negative that
// rounds to zero loses its sign, NaN and a missing value both read "nan", and text is not escaped
// at this stage. With round false the digits stay as they are.
TEST(ReportCellText, RoundsToThreeDecimalsInTheSharedNumberForm) {
  struct Case {
    Value v;
    bool round;
    std::string text;
  } cases[] = {
      {0.123456, true, "0.123"},         {2.0, true, "2.0"},
      {0.0005, true, "0.001"},           {-0.0001, true, "0.0"},
      {1234.56789, true, "1234.568"},    {std::nan(""), true, "nan"},
      {Missing{}, true, "nan"},          {std::int64_t{7}, true, "7"},
      {std::string("a&b"), true, "a&b"}, {0.123456, false, "0.123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::cell_text(c.v, c.round), c.text) << c.text;
}

// Gives each test a folder and exporters with a cheap picture writer and a fixed clock. The
// pictures' temporary folder lies inside the test's folder, so checks that count files in it must
// expect "temp_images".
class ReportExporterTest : public ::testing::Test {
 protected:
  // The folder is named after the running test, which keeps tests apart. The temporary folder is
  // only named here and not created, so an export must be able to make it.
  void SetUp() override {
    dir = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    temp = (dir / "temp_images").string();
  }
  // The test's folder goes with it.
  void TearDown() override {
    // The error_code overload does not throw, so a folder that cannot be removed does not fail a
    // test that has passed.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  FileExporter exporter() const {
    FileExporter e("docx", temp);
    e.set_picture_writer(fake_writer);
    e.set_clock(march_first);
    // More than one worker lets pictures finish out of order, which the order and separation tests
    // depend on.
    e.set_max_workers(3);
    return e;
  }
  // The temporary folder holds nothing once an export has ended.
  void expect_temp_empty() const {
    // The folder itself must survive the export. This is asserted first because fs::is_empty
    // throws on a path that does not exist.
    ASSERT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(fs::is_empty(temp));
  }
  fs::path dir;
  std::string temp;
};

TEST_F(ReportExporterTest, DescriptivesKeepEntryOrderWhateverOrderPicturesFinish) {
  std::vector<DescriptiveEntry> entries;
  for (int i = 0; i < 12; ++i) {
    DescriptiveEntry e;
    e.entry_name = "var" + std::to_string(i);
    // The markup characters in "N <&>" must come back unchanged from the saved table, which shows
    // that labels are escaped on writing.
    e.stats_labels = {{"Mean", std::to_string(i)}, {"N <&>", "3"}};
    // Every third entry has no figure; the others have a figure 100 wide and 10 * (i + 1) high.
    if (i % 3 != 1) e.desc_figure = std::make_shared<const FigureJson>(blank_figure(100, 10 * (i + 1)));
    entries.push_back(std::move(e));
  }
  FileExporter ex = exporter();
  std::mt19937 rng(7);
  // The generator is shared by writer calls that can run on several workers, and std::mt19937 is
  // not safe to use from two threads at once.
  std::mutex rng_mutex;
  ex.set_picture_writer([&](const FigureJson& f, const std::string& p, double s) {
    int ms;
    {
      std::lock_guard lock(rng_mutex);
      ms = static_cast<int>(rng() % 15);
    }
    // The sleep is outside the lock. Inside it the waits would run one after another and the
    // pictures would tend to finish in the order they started.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    fake_writer(f, p, s);
  });
  // Atomic, because the step callback may be called from worker threads.
  std::atomic<int> steps{0};
  const std::string out = (dir / "desc.docx").string();
  const ExportOutcome r = ex.export_descriptive_data(
      entries, [&] { ++steps; }, out);
  ASSERT_TRUE(r.ok) << r.status;
  EXPECT_EQ(r.status, "Document saved as " + out);
  // Two steps for each of the 12 entries. Only 8 entries have a figure, so progress counts entries
  // and not pictures, and the total is known before any drawing.
  EXPECT_EQ(steps, 24);
  expect_temp_empty();

  const auto doc = document_of(out);
  const auto h2 = texts_with_style(*doc, "Heading2");
  ASSERT_EQ(h2.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(h2[i], "Variable: var" + std::to_string(i));
  EXPECT_EQ(texts_with_style(*doc, "Heading1"), std::vector<std::string>{"Descriptives"});
  // Layout tables in order: the right cell holds the entry's own picture (its aspect ratio tells
  // which figure it is), or nothing.
  const auto layouts = doc->select_nodes("/w:document/w:body/w:tbl");
  // The path names body-level tables only; the statistics table nested in each left cell would
  // otherwise double the count.
  ASSERT_EQ(layouts.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const pugi::xml_node right = layouts[i].node().child("w:tr").last_child();
    const pugi::xml_node extent = right.select_node(".//wp:extent").node();
    if (i % 3 == 1) {
      EXPECT_FALSE(extent) << i;
      continue;
    }
    ASSERT_TRUE(extent) << i;
    EXPECT_EQ(extent.attribute("cx").as_llong(), 5 * EMU_PER_INCH);
    // For i = 2 the figure is 100 by 30, so the ratio must be 0.3. The tolerance covers the
    // rounding of the height to whole EMU.
    EXPECT_NEAR(extent.attribute("cy").as_double() / extent.attribute("cx").as_double(), (i + 1) / 10.0, 1e-6) << i;
    const auto stats = table_texts(layouts[i].node().select_node(".//w:tbl").node());
    EXPECT_EQ(stats, (std::vector<std::vector<std::string>>{
                         {"Metric", "Value"}, {"Mean", std::to_string(i)}, {"N <&>", "3"}}));
  }
  // Landscape, half-inch margins, Normal in Times New Roman 12 pt.
  const pugi::xml_node pg = doc->select_node("//w:sectPr/w:pgSz").node();
  EXPECT_STREQ(pg.attribute("w:orient").value(), "landscape");
  // Word takes the page shape from the two sizes, so the orientation attribute alone would not
  // make the page landscape.
  EXPECT_GT(pg.attribute("w:w").as_int(), pg.attribute("w:h").as_int());
  const pugi::xml_node mar = doc->select_node("//w:sectPr/w:pgMar").node();
  for (const char* side : {"w:top", "w:bottom", "w:left", "w:right"}) EXPECT_EQ(mar.attribute(side).as_int(), 720);
  const auto styles = parse_xml(read_part(out, "word/styles.xml"));
  const pugi::xml_node normal = styles->select_node("//w:style[@w:styleId='Normal']/w:rPr").node();
  EXPECT_STREQ(normal.child("w:rFonts").attribute("w:ascii").value(), "Times New Roman");
  // Font sizes are in half-points, so 24 is 12 pt.
  EXPECT_STREQ(normal.child("w:sz").attribute("w:val").value(), "24");
}

// An export killed while it drew its pictures leaves its folder; the next export removes the
// folders of programs no longer running, and keeps those of programs that run.
TEST_F(ReportExporterTest, AnExportRemovesThePictureFoldersOfKilledExports) {
  fs::create_directories(temp);
  // The child exits at once and is then reaped, which yields a process id that belonged to a real
  // process and is no longer running. _exit leaves out the exit handlers and buffered output
  // inherited from the test program.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The parent of the test process stands in for another running program: its id is in use and
  // differs from this process's own.
  const ProcessMark parent{static_cast<long>(::getppid()), process_start_time(::getppid()).value_or(0)};
  // The folder name carries the owner's process id, its start time and a random-looking ending.
  // Here the id is that of the dead child, so the owner is gone whatever the start time says.
  const fs::path killed = fs::path(temp) / ("export-" + std::to_string(child) + "-4242-a1B2c3");
  // The process id is in use, but the start time is off by one. Such a folder belongs to an
  // earlier process whose id was given out again, so it must be removed too; comparing ids alone
  // would keep it forever.
  const fs::path reused =
      fs::path(temp) / ("export-" + std::to_string(parent.pid) + "-" + std::to_string(parent.start + 1) + "-a1B2c3");
  // Id and start time both match a running process, so this folder may still be in use and must be
  // kept.
  const fs::path running = fs::path(temp) / ("export-" + process_mark_text(parent) + "-a1B2c3");
  const fs::path unknown = fs::path(temp) / "export-a1B2c3";  // no owner named: left alone
  for (const auto& f : {killed, reused, running, unknown}) {
    fs::create_directories(f);
    std::ofstream(f / "pic_1.png") << "png";
  }
  std::vector<DescriptiveEntry> entries(1);
  entries[0].entry_name = "x";
  entries[0].desc_figure = std::make_shared<const FigureJson>(blank_figure(10, 10));
  // Filled without a lock, which is enough because the single entry has one figure and the writer
  // is therefore called once.
  std::vector<fs::path> seen;
  FileExporter ex = exporter();
  ex.set_picture_writer([&](const FigureJson& f, const std::string& p, double s) {
    // The writer sees the full picture path while the export runs, the only moment at which the
    // export's own folder can be observed.
    seen.push_back(fs::path(p).parent_path());
    fake_writer(f, p, s);
  });
  ASSERT_TRUE(ex.export_descriptive_data(
                    entries, [] {}, (dir / "d.docx").string())
                  .ok);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(reused));
  EXPECT_TRUE(fs::exists(running / "pic_1.png"));
  EXPECT_TRUE(fs::exists(unknown / "pic_1.png"));
  // The export's own folder carried this process's mark, and is gone.
  ASSERT_EQ(seen.size(), 1u);
  // The mark in the name is what a later export would use to decide whether this folder still has
  // a living owner.
  EXPECT_TRUE(seen[0].filename().string().starts_with("export-" + process_mark_text(own_process_mark()) + "-"));
  EXPECT_FALSE(fs::exists(seen[0]));
}

TEST_F(ReportExporterTest, DescriptivesFailureIsAnErrorOutcomeAndWritesNothing) {
  std::vector<DescriptiveEntry> entries(3);
  for (auto& e : entries) e.desc_figure = std::make_shared<const FigureJson>(blank_figure(10, 10));
  FileExporter ex = exporter();
  ex.set_picture_writer(
      [](const FigureJson&, const std::string&, double) { throw std::runtime_error("renderer broke"); });
  const std::string out = (dir / "desc.docx").string();
  // The step callback may be null, in which case no progress is reported.
  const ExportOutcome r = ex.export_descriptive_data(entries, nullptr, out);
  EXPECT_FALSE(r.ok);
  // All three pictures fail, yet the status holds one message: the text of the exception after a
  // fixed prefix. The exception itself must not leave the export.
  EXPECT_EQ(r.status, "Error Saving file: renderer broke");
  EXPECT_FALSE(fs::exists(out));
  expect_temp_empty();
}

// Makes n small t-test results whose first variable is numbered a0, a1 and so on, so a heading
// tells which result it belongs to. Results with an even index have a figure, so n results hold (n
// + 1) / 2 pictures.
std::vector<std::shared_ptr<StatAnalysis>> many_results(std::size_t n) {
  std::vector<std::shared_ptr<StatAnalysis>> out;
  for (std::size_t i = 0; i < n; ++i) {
    auto s = result(std::string(StatAnalysis::TEST_TTEST), "a" + std::to_string(i), "b", "t = 1, p = 0.5");
    if (i % 2 == 0) s->figure = blank_figure(60, 30);
    out.push_back(std::move(s));
  }
  return out;
}

TEST_F(ReportExporterTest, StatisticsAreCutIntoFilesOfAtMostOneHundred) {
  const auto stats = many_results(250);
  std::atomic<int> steps{0};
  const std::string base = (dir / "run").string();
  const ExportOutcome r = exporter().export_statistics_to_docx(
      stats, [&] { ++steps; }, base, 100);
  ASSERT_TRUE(r.ok) << r.status;
  EXPECT_EQ(r.status, "Documents saved next to '" + base + "'");
  // Two steps per result over 250 results, counted across all three files and not restarted for
  // each.
  EXPECT_EQ(steps, 500);
  ASSERT_EQ(r.files, (std::vector<std::string>{base + "_20250301_part_1.docx", base + "_20250301_part_2.docx",
                                               base + "_20250301_part_3.docx"}));
  const std::size_t sizes[] = {100, 100, 50};
  // The index of the first result in the current file: 0, 100, then 200. Comparing it with the
  // heading shows that no result is lost or repeated at a cut.
  std::size_t first = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto doc = document_of(r.files[k]);
    const auto h1 = texts_with_style(*doc, "Heading1");
    ASSERT_EQ(h1.size(), sizes[k]);
    EXPECT_EQ(h1.front(), "Results T-Test: a" + std::to_string(first) + " and b");
    // Each result after the first of its file starts a new page at its heading.
    EXPECT_EQ(doc->select_nodes("//w:p[w:pPr/w:pageBreakBefore]").size(), sizes[k] - 1);
    // The same count as above with the heading style added to the condition: together they prove
    // that no other paragraph starts a page.
    EXPECT_EQ(doc->select_nodes("//w:p[w:pPr/w:pStyle/@w:val='Heading1' and w:pPr/w:pageBreakBefore]").size(),
              sizes[k] - 1);
    // Every second result has a figure, so every second one has a picture block.
    EXPECT_EQ(doc->select_nodes("//wp:inline").size(), (sizes[k] + 1) / 2);
    first += sizes[k];
  }
  expect_temp_empty();
  // A second export the same day does not overwrite the first.
  const ExportOutcome again = exporter().export_statistics_to_docx(stats, nullptr, base, 100);
  ASSERT_TRUE(again.ok);
  // The fixed clock gives the same date again, so the new files can differ only by the attempt
  // number.
  EXPECT_EQ(again.files.front(), base + "_20250301_2_part_1.docx");
}

// Puts every kind of block into two results. The first has a contingency table and an ANOVA table,
// the second a pairwise table and a figure, so block order and the absence of blocks are checked
// in one document.
TEST_F(ReportExporterTest, StatisticsBlocksOfOneResult) {
  auto s = result(std::string(StatAnalysis::TEST_CHISQUARE), "Sex", "Smoker", "chi2 = 3.2\np = 0.07");
  tvx::Table ct;
  ct.add_column("No", Column::ints({10, 20}));
  ct.add_column("Yes", Column::ints({5, 7}));
  ct.set_row_labels(std::make_shared<const Column>(Column::texts({"f", "m"})));
  s->contingency_table = ct;
  tvx::Table anova;
  anova.add_column("F", Column::floats({1.23456, std::nan("")}));
  // 0.00001 would round to 0.0 at three decimals, so p-values that small are written as "<0.001".
  // A NaN in the same column must stay "nan" and not be taken for a small value.
  anova.add_column("PR(>F)", Column::floats({0.00001, std::nan("")}));
  anova.set_row_labels(std::make_shared<const Column>(Column::texts({"group", "Residual"})));
  s->anova_analysis = anova;
  // The post-hoc field without a table still gets its heading and explanation.
  s->pairwise_test = "tukey";
  auto p = result(std::string(StatAnalysis::TEST_ANOVA), "Score", "Group", "F = 5");
  tvx::Table pw;
  pw.add_column("Group1", Column::texts({"A"}));
  pw.add_column("Group2", Column::texts({"B"}));
  pw.add_column("Mean Diff.", Column::floats({0.12345}));
  pw.add_column("P-Value", Column::floats({0.0000123}));
  p->pairwise_table = PairwiseTable(pw);
  p->figure = blank_figure(100, 50);
  p->fig_type = "Multi-Boxplot";

  const ExportOutcome r = exporter().export_statistics_to_docx({s, p}, nullptr, (dir / "one").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const auto doc = document_of(r.files.at(0));
  const auto h2 = texts_with_style(*doc, "Heading2");
  // The list covers both results in order. The first has no figure, so no heading stands between
  // its tables and its summary; the second has one, headed by its fig_type.
  EXPECT_EQ(h2, (std::vector<std::string>{"Detailed Results", "Pairwise Comparison Table", "Anova Analysis",
                                          "Contingency Table", "Report Summary", "Detailed Results",
                                          "Pairwise Comparison Table", "Multi-Boxplot", "Report Summary"}));
  EXPECT_EQ(texts_with_style(*doc, "Heading3"), std::vector<std::string>{"Category: Score"});
  const auto tables = doc->select_nodes("/w:document/w:body/w:tbl");
  // Two tables come from the first result and one from the second. The first result's pairwise
  // heading adds none, as it has no pairwise table.
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(table_texts(tables[0].node()),
            (std::vector<std::vector<std::string>>{
                {"Analysis", "F", "PR(>F)"}, {"group", "1.235", "<0.001"}, {"Residual", "nan", "nan"}}));
  // The Sum column and row are added on writing and are not in the input: 10 + 5 = 15 for f, 20 +
  // 7 = 27 for m, 10 + 20 = 30 and 5 + 7 = 12 below, and 42 in the corner.
  EXPECT_EQ(
      table_texts(tables[1].node()),
      (std::vector<std::vector<std::string>>{
          {"Group", "No", "Yes", "Sum"}, {"f", "10", "5", "15"}, {"m", "20", "7", "27"}, {"Sum", "30", "12", "42"}}));
  // This table was given no row labels, so its rows are numbered from 0 under the heading "Group".
  EXPECT_EQ(table_texts(tables[2].node()),
            (std::vector<std::vector<std::string>>{{"Group", "Group1", "Group2", "Mean Diff.", "P-Value"},
                                                   {"0", "A", "B", "0.123", "<0.001"}}));
  // The result text keeps its line break.
  bool found_break = false;
  // The predicate matches a paragraph with a text element that is exactly the first line. If the
  // break had been written as a plain character, the element would hold both lines and nothing
  // would match.
  for (const auto& n : doc->select_nodes("//w:p[w:r/w:t='chi2 = 3.2']")) found_break = n.node().select_node(".//w:br");
  EXPECT_TRUE(found_break);
  // Header cells bold at 12 pt, centred.
  const pugi::xml_node header = tables[1].node().child("w:tr").child("w:tc");
  EXPECT_TRUE(header.select_node(".//w:rPr/w:b"));
  EXPECT_STREQ(header.select_node(".//w:rPr/w:sz").node().attribute("w:val").value(), "24");
  EXPECT_STREQ(header.select_node(".//w:pPr/w:jc").node().attribute("w:val").value(), "center");
}

// The explanation above a pairwise table names the procedure that made it: after a switch to
// another procedure the report says so, as python-docx reads it.
TEST_F(ReportExporterTest, ThePairwiseExplanationNamesTheProcedureShown) {
  if (!python_docx_available()) GTEST_SKIP() << "python3 with python-docx is not installed";
  set_language("en");
  std::vector<double> y;
  std::vector<std::string> g;
  for (int i = 0; i < 30; ++i) {
    // Gives three groups of ten with levels near 10, 13 and 16. The remainder by 7 varies within a
    // group, so no group has zero variance.
    y.push_back(10.0 + 3.0 * (i % 3) + 0.1 * (i % 7));
    g.push_back(std::string(1, static_cast<char>('a' + i % 3)));
  }
  auto v1 = std::make_shared<Statvar>("score", Column::floats(y));
  auto v2 = std::make_shared<Statvar>("group", Column::texts(g));
  v1->type = "continuous";
  v2->type = "categorical";
  auto s = std::make_shared<StatAnalysis>(v1, v2);
  ASSERT_TRUE(s->run_specifc_test(StatAnalysis::TEST_ANOVA, 400, 0.6).value_or(false));
  // Replaces the comparisons that came with the ANOVA. The export after it must describe this
  // later choice and not the first one.
  ASSERT_TRUE(s->recompute_pairwise("games_howell"));
  // The drawing is not under test here, so the figure is dropped and the report has no picture
  // block.
  s->figure.reset();
  const ExportOutcome r = exporter().export_statistics_to_docx({s}, nullptr, (dir / "posthoc").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const nlohmann::json read = read_with_python_docx(r.files.at(0));
  ASSERT_TRUE(read.is_object());
  const std::string expected = s->pairwise_description();
  // The expected text comes from the analysis itself, so it is first checked to name the
  // procedure. Without this, a stale text in both places would still compare equal below.
  EXPECT_NE(expected.find("Currently showing: Games-Howell (unequal variances)."), std::string::npos) << expected;
  bool found = false;
  for (const auto& p : read["paragraphs"]) found = found || p["text"].get<std::string>() == expected;
  EXPECT_TRUE(found) << "no paragraph reads: " << expected;
}

// A repeated-measures ANOVA whose sphericity Mauchly's test rejects (OBrienKaiser's pre.1-5, in the
// long form) writes its sphericity lines and the corrected test into the report, in its detailed
// results and in its summary.
TEST_F(ReportExporterTest, ARepeatedAnovaReportsItsSphericity) {
  set_language("en");
  const double pre[16][5] = {{1, 2, 4, 2, 1}, {4, 4, 5, 3, 4}, {5, 6, 5, 7, 7}, {5, 4, 7, 5, 4},
                             {3, 4, 6, 4, 3}, {7, 8, 7, 9, 9}, {5, 5, 6, 4, 5}, {2, 3, 5, 3, 2},
                             {3, 3, 4, 6, 4}, {4, 4, 5, 3, 4}, {3, 3, 4, 2, 3}, {6, 7, 8, 6, 3},
                             {5, 5, 6, 8, 6}, {2, 2, 3, 1, 2}, {2, 2, 3, 4, 4}, {4, 5, 7, 5, 4}};
  std::vector<double> y;
  std::vector<std::string> phase, id;
  // Long form, one condition after another: rows 0 to 15 are pre.1 for s1 to s16, rows 16 to 31
  // are pre.2, and so on to 80 rows. Each subject id appears once per condition, which is what
  // links the repeated measurements.
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 16; ++i) {
      y.push_back(pre[i][j]);
      phase.push_back("pre." + std::to_string(j + 1));
      id.push_back("s" + std::to_string(i + 1));
    }
  auto score = std::make_shared<Statvar>("score", Column::floats(y));
  auto cond = std::make_shared<Statvar>("phase", Column::texts(phase));
  auto subject = std::make_shared<Statvar>("id", Column::texts(id));
  score->type = "continuous";
  cond->type = "categorical";
  subject->type = "categorical";
  auto s = std::make_shared<StatAnalysis>(score, cond);
  // The subject variable is passed apart from the two analysed ones, as the last argument. A
  // result without a value counts as a failure, like false.
  ASSERT_TRUE(s->run_specifc_test(StatAnalysis::TEST_REPEATEDANOVA, 400, 0.6, std::nullopt, subject).value_or(false))
      << s->result_text;
  s->figure.reset();
  const ExportOutcome r = exporter().export_statistics_to_docx({s}, nullptr, (dir / "sphericity").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const auto doc = document_of(r.files.at(0));
  // Whole run texts go into the set for lines that must match exactly; the joined text serves the
  // sentence that is only part of a longer one.
  std::set<std::string> runs;
  std::string all;
  for (const auto& t : doc->select_nodes("//w:t")) {
    runs.insert(t.node().text().get());
    all += t.node().text().get();
  }
  // The numbers hang together: 5 conditions and 16 subjects give degrees of freedom 4 and 4 * 15 =
  // 60. Multiplied by the epsilon 0.5225 they become 2.09 and 31.35, as in the corrected line.
  for (const std::string line : {"P-value: 0.0070340054 (Greenhouse-Geisser corrected)", "Sphericity:",
                                 "  - Mauchly's test: W = 0.1184, p = 0.0008200605 (sphericity rejected)",
                                 "  - Greenhouse-Geisser: ε = 0.5225, df = (2.09, 31.35), p = 0.0070340054",
                                 "  - Uncorrected: df = (4, 60), p = 0.0005829872"})
    EXPECT_EQ(runs.count(line), 1u) << line;
  EXPECT_NE(all.find("so this p-value is Greenhouse-Geisser corrected (ε = 0.523, F(2.09, 31.35))."),
            std::string::npos);
}

// A predictor search, run for real: its ranking table and its forest figure reach the report.
TEST_F(ReportExporterTest, APredictorSearchShowsItsRankingTableAndFigure) {
  tvx::Table t = load_csv(std::string(TVX_TEST_DATA_DIR) + "/stats/predictor_search_small.csv");
  auto vars = parse_dataframe(std::move(t)).variables;
  for (auto& v : vars) v->generate_descriptives();
  // The first slot holds the outcome and the second a list of three candidate predictors, which is
  // why the ranking has three rows below its header.
  auto s = std::make_shared<StatAnalysis>(std::vector<Slot>{vars[0], StatvarList{vars[1], vars[2], vars[3]}});
  ASSERT_TRUE(s->run_specifc_test(StatAnalysis::TEST_AUTOPREDICTORSELECTION, 600, 0.6).value_or(false))
      << s->result_text;
  // The analysis is real but the pictures still come from the fake writer, so the figure must
  // carry a width and a height in its layout.
  const ExportOutcome r = exporter().export_statistics_to_docx({s}, nullptr, (dir / "auto").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const auto doc = document_of(r.files.at(0));
  const auto h2 = texts_with_style(*doc, "Heading2");
  EXPECT_NE(std::find(h2.begin(), h2.end(), "Predictor Forest Plot"), h2.end());
  const auto tables = doc->select_nodes("/w:document/w:body/w:tbl");
  ASSERT_EQ(tables.size(), 1u);
  const auto rows = table_texts(tables[0].node());
  ASSERT_EQ(rows.size(), 4u);  // header and three candidates
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Rank", "Predictor", "ROC AUC alone", "P-Value", "Effect", "95% CI",
                                               "Direction (y = 1)"}));
}

// A logistic regression whose outcome x separates (every x above 10 has outcome 1): the report
// names the separating predictor and writes "not estimable" where the fit left numbers that mean
// nothing (an odds ratio of 1e17 before), in the texts and in the summary table.
TEST_F(ReportExporterTest, ASeparatedLogisticModelReportsNoNumberForTheSeparatingPredictor) {
  set_language("en");
  std::vector<double> x, y;
  for (int i = 1; i <= 20; ++i) {
    x.push_back(i);
    // x from 1 to 10 gives 0 and from 11 to 20 gives 1, with no overlap. The likelihood then has
    // no finite maximum, and the slope would grow without limit.
    y.push_back(i > 10 ? 1 : 0);
  }
  auto outcome = std::make_shared<Statvar>("y", Column::floats(y));
  auto predictor = std::make_shared<Statvar>("x", Column::floats(x));
  outcome->type = "binary";
  predictor->type = "continuous";
  auto s = std::make_shared<StatAnalysis>(std::vector<Slot>{outcome, StatvarList{predictor}});
  // Separation is not a failed run: the test must still return true and explain itself in its
  // texts.
  ASSERT_TRUE(s->run_specifc_test(StatAnalysis::TEST_MULTIPLELOGREG, 400, 0.6).value_or(false)) << s->result_text;
  const ExportOutcome r = exporter().export_statistics_to_docx({s}, nullptr, (dir / "separated").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const auto doc = document_of(r.files.at(0));
  std::string all;
  // The line break after each text keeps digits at the end of one run from joining those at the
  // start of the next, which would spoil the digit count below.
  for (const auto& t : doc->select_nodes("//w:t")) all += std::string(t.node().text().get()) + "\n";
  EXPECT_NE(all.find("completely separated by x"), std::string::npos) << all;
  EXPECT_NE(all.find("x: not estimable"), std::string::npos) << all;
  // No coefficient has an estimate, so there is no power to print and no predictor to call best.
  EXPECT_NE(all.find("Power: not computable"), std::string::npos) << all;
  EXPECT_NE(all.find("The power could not be computed."), std::string::npos) << all;
  EXPECT_EQ(all.find("strongest"), std::string::npos) << all;
  EXPECT_EQ(all.find("Intercept ("), std::string::npos) << all;
  std::size_t run = 0, longest = 0;
  // Finds the longest unbroken row of digits: run grows on a digit and falls back to 0 on anything
  // else, so "0.1234" counts as 4. A huge coefficient written out in full would pass the limit of
  // 6 whatever its label.
  for (char c : all) longest = std::max(longest, run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0);
  EXPECT_LE(longest, 6u) << all;
  const auto tables = doc->select_nodes("/w:document/w:body/w:tbl");
  // Needed before the last table is taken, since size() - 1 on an empty set would wrap around.
  ASSERT_FALSE(tables.empty());
  bool row_of_x = false;
  for (const auto& row : table_texts(tables[tables.size() - 1].node()))
    if (!row.empty() && row[0] == "x") {
      row_of_x = true;
      ASSERT_GE(row.size(), 6u);
      for (std::size_t j = 1; j <= 5; ++j) EXPECT_EQ(row[j], "not estimable") << j;
    }
  // Without this, a summary table that had lost the row of x would pass, as the checks in the loop
  // would not run.
  EXPECT_TRUE(row_of_x) << all;
}

// The picture's heading names the kind of figure drawn, whatever it is, in either language.
TEST_F(ReportExporterTest, APictureIsHeadedByTheKindOfItsFigure) {
  std::vector<std::shared_ptr<StatAnalysis>> rs;
  for (const char* kind : {"ScatterPlot + Trendline", "Multi-Boxplot", "Stack Bar - (%)"}) {
    auto s = result(std::string(StatAnalysis::TEST_ANOVA), "y", "g", "F = 1");
    s->figure = blank_figure(100, 50);
    s->fig_type = kind;
    rs.push_back(s);
  }
  // A result without a figure has no picture block at all.
  rs.push_back(result(std::string(StatAnalysis::TEST_ANOVA), "y", "g", "F = 1"));
  for (const char* lang : {"en", "de"}) {
    SCOPED_TRACE(lang);
    // The language is global to the program. It is put back right after the export and before the
    // first assertion, because a failing ASSERT leaves the test at once and later tests would run
    // in the wrong language.
    const std::string saved = get_language();
    set_language(lang);
    const ExportOutcome r = exporter().export_statistics_to_docx(rs, nullptr, (dir / lang).string(), 100);
    set_language(saved);
    ASSERT_TRUE(r.ok) << r.status;
    const auto doc = document_of(r.files.at(0));
    std::vector<std::string> picture_headings;
    // The heading right before each picture's paragraph.
    for (const auto& pic : doc->select_nodes("//w:p[.//wp:inline]")) {
      // Takes the nearest paragraph before the picture, so a paragraph put between heading and
      // picture would show up as a wrong heading.
      const pugi::xml_node heading = pic.node().previous_sibling("w:p");
      std::string t;
      for (const auto& r : heading.select_nodes(".//w:t")) t += r.node().text().get();
      picture_headings.push_back(t);
    }
    // The same three names are expected for both languages, so the kind of figure is written as
    // given and not translated. A fourth entry would mean a picture for the result without a
    // figure.
    EXPECT_EQ(picture_headings,
              (std::vector<std::string>{"ScatterPlot + Trendline", "Multi-Boxplot", "Stack Bar - (%)"}));
  }
}

// A page break in a paragraph of its own after each result spilled onto a blank page whenever a
// result filled its page, and left a blank page at the end: the next result's heading breaks the
// page instead, and nothing follows the last result.
TEST_F(ReportExporterTest, ResultsStartTheirPagesAtTheirHeadingsWithNoBreakLeftOver) {
  const auto rs = many_results(3);
  const ExportOutcome r = exporter().export_statistics_to_docx(rs, nullptr, (dir / "pages").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const auto doc = document_of(r.files.at(0));
  const auto h1 = doc->select_nodes("//w:p[w:pPr/w:pStyle/@w:val='Heading1']");
  ASSERT_EQ(h1.size(), 3u);
  // The first result already stands at the top of page one, so its heading needs no break.
  EXPECT_FALSE(h1[0].node().select_node("w:pPr/w:pageBreakBefore"));
  EXPECT_TRUE(h1[1].node().select_node("w:pPr/w:pageBreakBefore"));
  EXPECT_TRUE(h1[2].node().select_node("w:pPr/w:pageBreakBefore"));
  EXPECT_TRUE(doc->select_nodes("//w:br[@w:type='page']").empty());
  // No paragraph is left empty between results or at the end: the body ends with the last
  // result's summary, then the section.
  const pugi::xml_node body = doc->select_node("/w:document/w:body").node();
  // The last child of the body is the section's properties, so the last written paragraph is the
  // one before it.
  const pugi::xml_node last = body.last_child().previous_sibling();
  std::string t;
  for (const auto& run : last.select_nodes(".//w:t")) t += run.node().text().get();
  EXPECT_EQ(t, "Report of a2 and b");
  for (const auto& p : body.children("w:p")) {
    std::string text;
    for (const auto& run : p.select_nodes(".//w:t")) text += run.node().text().get();
    // A picture's paragraph has no text, so it is allowed to read as empty.
    EXPECT_TRUE(!text.empty() || p.select_node(".//wp:inline")) << "an empty paragraph in the body";
  }
  // A plain return and not a skip: the checks above have run by now and their result should count.
  if (!python_docx_available()) return;
  // python-docx, an independent reader, sees the same page starts.
  const nlohmann::json read = read_with_python_docx(r.files.at(0));
  ASSERT_TRUE(read.is_object());
  std::vector<std::string> starts;
  for (const auto& p : read["paragraphs"])
    if (p.value("page_break_before", false)) starts.push_back(p["text"].get<std::string>());
  EXPECT_EQ(starts, (std::vector<std::string>{"Results T-Test: a1 and b", "Results T-Test: a2 and b"}));
}

// A result computed on data that changed since says so right under its heading, naming the
// variables; a result without the mark has no such line.
TEST_F(ReportExporterTest, AResultWhoseDataChangedSaysSoUnderItsHeading) {
  set_language("en");
  auto changed = result(std::string(StatAnalysis::TEST_TTEST), "Ozone", "Month", "t = 2");
  auto kept = result(std::string(StatAnalysis::TEST_TTEST), "Wind", "Month", "t = 1");
  // Only this result is marked; the other one is built by the same helper, so the mark is the only
  // reason for a note.
  ASSERT_TRUE(changed->mark_data_changed("Ozone"));
  const ExportOutcome r =
      exporter().export_statistics_to_docx({changed, kept}, nullptr, (dir / "marked").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const auto doc = document_of(r.files.at(0));
  const std::string note = "The data of Ozone changed after this result was computed; it was not computed again.";
  std::vector<std::string> after_heading;
  // Looks at the one paragraph right after each heading, so a note placed further down would not
  // be found.
  for (const auto& h : doc->select_nodes("//w:p[w:pPr/w:pStyle/@w:val='Heading1']")) {
    std::string t;
    for (const auto& run : h.node().next_sibling("w:p").select_nodes(".//w:t")) t += run.node().text().get();
    after_heading.push_back(t);
  }
  ASSERT_EQ(after_heading.size(), 2u);
  EXPECT_EQ(after_heading[0], note);
  EXPECT_NE(after_heading[1], note);
  // The comparison above would also pass for a note naming another variable; searching for its
  // wording rules out a note of any kind.
  EXPECT_EQ(after_heading[1].find("changed after"), std::string::npos);
}

TEST_F(ReportExporterTest, SurvivalTablesAreCutAndShowANamedOrIrregularIndex) {
  auto s = result(std::string(StatAnalysis::TEST_KAPLANMEIER), "Time", "Event", "km");
  std::vector<double> v(300);
  // Row i holds 1 / (i + 1), so a cell tells which row it came from: 0.5 is row 1 and 0.333 is row
  // 2.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.0 / double(i + 1);
  tvx::Table plain;
  plain.add_column("survival", Column::floats(v));
  // Both tables hold the same values and differ only in their row labels, so any difference in the
  // output comes from the index.
  tvx::Table named = plain;
  std::vector<double> times(300);
  // The steps between times grow: 0, 0.5, 2, 4.5. Such an index cannot be mistaken for plain row
  // numbers.
  for (std::size_t i = 0; i < 300; ++i) times[i] = 0.5 * double(i * i);
  Column tcol = Column::floats(times);
  tcol.set_name("timeline");
  named.set_row_labels(std::make_shared<const Column>(tcol));
  s->survival_tables = TableMap{{"A", plain}, {"B", named}};
  const ExportOutcome r = exporter().export_statistics_to_docx({s}, nullptr, (dir / "km").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const auto doc = document_of(r.files.at(0));
  EXPECT_EQ(texts_with_style(*doc, "Heading3"), (std::vector<std::string>{"Survival Table: A", "Survival Table: B"}));
  const auto tables = doc->select_nodes("/w:document/w:body/w:tbl");
  ASSERT_EQ(tables.size(), 2u);
  const auto a = table_texts(tables[0].node());
  const auto b = table_texts(tables[1].node());
  // The 300 rows are cut to 250, and the header makes 251.
  EXPECT_EQ(a.size(), 251u);
  // The plain numbering of rows says nothing here, so no index column is written.
  EXPECT_EQ(a[0], std::vector<std::string>{"survival"});
  EXPECT_EQ(a[2], std::vector<std::string>{"0.5"});
  EXPECT_EQ(b.size(), 251u);
  EXPECT_EQ(b[0], (std::vector<std::string>{"timeline", "survival"}));
  EXPECT_EQ(b[3], (std::vector<std::string>{"2.0", "0.333"}));
}

TEST_F(ReportExporterTest, StatisticsFailureMidwayKeepsEarlierFilesAndReportsAnError) {
  const auto stats = many_results(150);
  FileExporter ex = exporter();
  // Atomic, because the writer can be called from several workers at once.
  std::atomic<int> calls{0};
  // The second file's pictures fail.
  ex.set_picture_writer([&](const FigureJson& f, const std::string& p, double s) {
    // Of the first 100 results 50 have a figure, so call 51 is the first of the second file. This
    // works because all pictures of one file are drawn before those of the next.
    if (++calls > 50) throw std::runtime_error("disk full");
    fake_writer(f, p, s);
  });
  const std::string base = (dir / "run").string();
  const ExportOutcome r = ex.export_statistics_to_docx(stats, nullptr, base, 100);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, "Error saving files: disk full");
  // The outcome lists the files that were finished, even though the export as a whole failed, so a
  // caller can still point to them.
  EXPECT_EQ(r.files, std::vector<std::string>{base + "_20250301_part_1.docx"});
  EXPECT_TRUE(fs::exists(base + "_20250301_part_1.docx"));
  EXPECT_FALSE(fs::exists(base + "_20250301_part_2.docx"));
  expect_temp_empty();
}

TEST_F(ReportExporterTest, EmptyListWritesNothingAndIsNotASuccess) {
  const ExportOutcome r = exporter().export_statistics_to_docx({}, nullptr, (dir / "run").string(), 100);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.files.empty());
  // fs::is_empty throws when the path is missing, so the temporary folder must exist even though
  // there was nothing to export.
  EXPECT_TRUE(fs::is_empty(temp));
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "temp_images");
}

TEST_F(ReportExporterTest, TwoExportsAtOnceKeepTheirPicturesApart) {
  // Export A has wide figures, export B tall ones, both with the same picture names in the same
  // temporary folder; every placed picture must have its own export's shape.
  std::vector<std::shared_ptr<StatAnalysis>> wide, tall;
  for (int i = 0; i < 30; ++i) {
    wide.push_back(result(std::string(StatAnalysis::TEST_TTEST), "w", "x", ""));
    wide.back()->figure = blank_figure(80, 20);
    tall.push_back(result(std::string(StatAnalysis::TEST_TTEST), "t", "x", ""));
    tall.back()->figure = blank_figure(20, 80);
  }
  // One exporter serves both threads, so anything it keeps for a single export must not be shared
  // between calls.
  FileExporter ex = exporter();
  ex.set_picture_writer([](const FigureJson& f, const std::string& p, double s) {
    fake_writer(f, p, s);
    // Widen the window in which a shared name would be overwritten by the other export.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  // Each outcome is written by one thread and read only after both joins, so no lock is needed.
  ExportOutcome ra, rb;
  std::thread ta([&] { ra = ex.export_statistics_to_docx(wide, nullptr, (dir / "wide").string(), 100); });
  std::thread tb([&] { rb = ex.export_statistics_to_docx(tall, nullptr, (dir / "tall").string(), 100); });
  ta.join();
  tb.join();
  ASSERT_TRUE(ra.ok) << ra.status;
  ASSERT_TRUE(rb.ok) << rb.status;
  // Checks every picture and not just one, since a mix-up could hit any of the 30. Height over
  // width is 20 / 80 = 0.25 for the wide export and 80 / 20 = 4 for the tall one.
  const auto check = [](const std::string& file, double ratio) {
    const auto doc = document_of(file);
    const auto extents = doc->select_nodes("//wp:extent");
    ASSERT_EQ(extents.size(), 30u);
    for (const auto& e : extents)
      EXPECT_NEAR(e.node().attribute("cy").as_double() / e.node().attribute("cx").as_double(), ratio, 1e-6);
  };
  check(ra.files.at(0), 0.25);
  check(rb.files.at(0), 4.0);
  expect_temp_empty();
}

TEST_F(ReportExporterTest, UnwritableTemporaryFolderIsAnErrorOutcome) {
  { std::ofstream(dir / "blocker") << "a file, not a folder"; }
  // A path that runs through a regular file cannot be created, whatever the rights of the user.
  // Constructing the exporter must still succeed, and the failure shows only as the outcome of the
  // export.
  FileExporter ex("docx", (dir / "blocker" / "temp").string());
  ex.set_picture_writer(fake_writer);
  const ExportOutcome r = ex.export_statistics_to_docx(many_results(2), nullptr, (dir / "run").string(), 100);
  EXPECT_FALSE(r.ok);
  // rfind from position 0 is a test for the prefix. The rest of the message comes from the system
  // and is not compared.
  EXPECT_EQ(r.status.rfind("Error saving files: ", 0), 0u) << r.status;
}

// The order of the labels is kept. The integer 12 has no decimals, while the double 3.0 keeps its
// ".0", so whole means still look like measured values.
TEST(ReportStatsLabels, NumbersBecomeTextsInTheSharedForm) {
  const Statvar::StatLabels labels = {
      {"Entries", std::int64_t{12}}, {"Mean", 2.5}, {"Whole", 3.0}, {"Note", std::string("x")}};
  EXPECT_EQ(stats_labels_text(labels), (std::vector<std::pair<std::string, std::string>>{
                                           {"Entries", "12"}, {"Mean", "2.5"}, {"Whole", "3.0"}, {"Note", "x"}}));
}

// The combined-figures report as python-docx reads it: the report's title, per figure its title
// (data texts as given), how it was made, its sources as a bulleted list and its picture, each
// figure on a page of its own; no picture is left behind, and a path that cannot be written is an
// error that leaves no file.
TEST_F(ReportExporterTest, CombinedFiguresReportReadsBackPerFigure) {
  set_language("en");
  const auto scatter = [](const std::string& name) {
    return FigureJson{{"data", {{{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {2, 1, 3}}, {"name", name}}}},
                      {"layout",
                       {{"width", 400},
                        {"height", 300},
                        {"xaxis", {{"title", {{"text", "Age"}}}}},
                        {"yaxis", {{"title", {{"text", name}}}}}}}};
  };
  // Fills one source by hand. The profile is computed last, as it is read from the figure set
  // before it, and the key joins test and variables so that the sources of one plot stay distinct.
  const auto source = [&](const std::string& variables, const std::string& test) {
    pcomb::SourceFigure s;
    s.figure = scatter(variables);
    s.variables = variables;
    s.test = test;
    s.label = variables;
    s.plot_type = "Scatter";
    s.key = "qstat|" + test + "|" + variables + "#0";
    s.profile = pcomb::profile(s.figure);
    return s;
  };
  // The first plot has a title with markup characters, which must come back unchanged; the second
  // has none, so its heading falls back to the name of its mode.
  std::vector<std::shared_ptr<pcomb::CombinedPlot>> plots = {
      std::make_shared<pcomb::CombinedPlot>("grid", std::vector{source("Weight", "T-Test"), source("Height", "ANOVA")},
                                            nullptr, "Body <size> & [shape]"),
      std::make_shared<pcomb::CombinedPlot>("overlay",
                                            std::vector{source("Weight", "T-Test"), source("Height", "T-Test")})};
  const std::string out = (dir / "combined.docx").string();
  // A successful export returns the path it was given. Unlike the other reports, this one signals
  // failure by an exception and not by an outcome.
  EXPECT_EQ(exporter().export_combined_plots_to_docx(plots, out), out);
  expect_temp_empty();
  if (!python_docx_available()) {
    std::cout << "python-docx (Debian's python3-docx) is not installed: the file is not read back\n";
  } else {
    const nlohmann::json read = read_with_python_docx(out);
    ASSERT_TRUE(read.is_object());
    std::vector<std::pair<std::string, std::string>> paragraphs;
    for (const auto& p : read["paragraphs"])
      // The page breaks stand in paragraphs of their own.
      if (p["text"].get<std::string>().find_first_not_of(" \n") != std::string::npos)
        paragraphs.push_back({p["style"], p["text"]});
    // describe_sources() gives one line per source. The text before its line break is the first
    // bullet and the text after it the second, so two sources must become two list paragraphs.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Title", "Combined Figures"},
        {"Heading 1", "Body <size> & [shape]"},
        {"Normal", "Made as: Grid of panels, from 2 source figure(s)."},
        {"Heading 2", "Sources"},
        {"List Bullet", plots[0]->describe_sources().substr(0, plots[0]->describe_sources().find('\n'))},
        {"List Bullet", plots[0]->describe_sources().substr(plots[0]->describe_sources().find('\n') + 1)},
        {"Heading 1", "Overlay on shared axes"},  // no title: the mode names it
        {"Normal", "Made as: Overlay on shared axes, from 2 source figure(s)."},
        {"Heading 2", "Sources"},
        {"List Bullet", plots[1]->describe_sources().substr(0, plots[1]->describe_sources().find('\n'))},
        {"List Bullet", plots[1]->describe_sources().substr(plots[1]->describe_sources().find('\n') + 1)}};
    // The whole list is compared in order, so an extra, missing or moved paragraph fails as well
    // as a wrong text.
    EXPECT_EQ(paragraphs, want);
    ASSERT_EQ(read["pictures"].size(), 2u);
    // 6.5 inches wide, in EMU.
    EXPECT_EQ(read["pictures"][0]["width"], 6.5 * 914400);
  }

  // The parent folder does not exist and must not be created by the failed export.
  const std::string bad = (dir / "missing" / "combined.docx").string();
  EXPECT_THROW(exporter().export_combined_plots_to_docx(plots, bad), std::exception);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  expect_temp_empty();
}

}  // namespace
}  // namespace tvx::report
