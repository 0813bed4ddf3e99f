// LibreOffice, a second independent reader, converts written reports to PDF without complaint.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../test_data.h"
#include "analysis/stat_analysis.h"
#include "report/file_exporter.h"
#include "report_test_support.h"

namespace tvx::report {
namespace {

using namespace tvx::report::testing;
namespace fs = std::filesystem;

bool soffice_available() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// Converts the file to PDF in its folder with a private LibreOffice profile; returns the PDF path.
std::string to_pdf(const fs::path& docx) {
  const fs::path dir = docx.parent_path();
  const std::string cmd = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                          "' soffice -env:UserInstallation=file://" + (dir / "lo-profile").string() +
                          " --headless --convert-to pdf --outdir '" + dir.string() + "' '" + docx.string() + "' >'" +
                          (dir / "soffice.log").string() + "' 2>&1";
  // A fresh profile's first start now and then aborts while it sets itself up; a second start
  // uses the profile it left.
  int status = std::system(cmd.c_str());
  if (status != 0) status = std::system(cmd.c_str());
  EXPECT_EQ(status, 0);
  return (dir / (docx.stem().string() + ".pdf")).string();
}

// The page count as poppler's pdfinfo reads it (0 when it cannot read the file).
std::size_t pdf_pages(const std::string& pdf) {
  FILE* p = popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r");
  if (!p) return 0;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  const std::size_t at = out.find("Pages:");
  return at == std::string::npos ? 0 : std::stoul(out.substr(at + 6));
}

TEST(ReportLibreOffice, StatisticsReportConvertsToPdf) {
  if (!soffice_available()) GTEST_SKIP() << "soffice is not installed";
  const fs::path dir = fresh_dir("libreoffice");
  FileExporter ex("docx", (dir / "temp").string());
  ex.set_picture_writer(render_picture);
  std::vector<std::shared_ptr<StatAnalysis>> rs;
  for (int i = 0; i < 3; ++i) {
    auto s = result(std::string(StatAnalysis::TEST_ANOVA), "Score <&>" + std::to_string(i), "Group",
                    std::string("F = 4.2\np = 0.01\x01"));
    s->figure = blank_figure(300, 200);
    tvx::Table t;
    t.add_column("F", Column::floats({4.2, std::nan("")}));
    t.set_row_labels(std::make_shared<const Column>(Column::texts({"Group", "Residual"})));
    s->anova_analysis = t;
    rs.push_back(s);
  }
  const ExportOutcome r = ex.export_statistics_to_docx(rs, nullptr, (dir / "stats").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const std::string pdf = to_pdf(r.files.at(0));
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_GE(pdf_pages(pdf), 3u);  // one page break per result
}

// The text poppler finds on one page (counted from 1).
std::string pdf_page_text(const std::string& pdf, std::size_t page) {
  const std::string cmd =
      "pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A correlation result (its text, scatter figure and summary) fills its page almost exactly: the
// page break written after it then began a page of its own, which LibreOffice showed blank.
TEST(ReportLibreOffice, CorrelationResultsLeaveNoBlankPage) {
  if (!soffice_available()) GTEST_SKIP() << "soffice is not installed";
  const auto var = [](const std::string& name) {
    auto v = std::make_shared<Statvar>(name, test_data::col("mtcars", name));
    v->name = name;
    v->type = Statvar::TYPE_CONTINUOUS;
    return v;
  };
  std::vector<std::shared_ptr<StatAnalysis>> rs;
  for (const auto& [a, b] : {std::pair{"mpg", "wt"}, std::pair{"mpg", "qsec"}, std::pair{"wt", "qsec"}}) {
    auto s = std::make_shared<StatAnalysis>(var(a), var(b));
    ASSERT_EQ(s->run_specifc_test(StatAnalysis::TEST_PEARSONCORRELATION, 800, 0.6), true) << s->result_text;
    rs.push_back(s);
  }
  const fs::path dir = fresh_dir("libreoffice_corr");
  FileExporter ex("docx", (dir / "temp").string());
  ex.set_picture_writer(render_picture);
  const ExportOutcome r = ex.export_statistics_to_docx(rs, nullptr, (dir / "corr").string(), 100);
  ASSERT_TRUE(r.ok) << r.status;
  const std::string pdf = to_pdf(r.files.at(0));
  const std::size_t pages = pdf_pages(pdf);
  ASSERT_GE(pages, 3u);
  std::size_t result_starts = 0;
  for (std::size_t page = 1; page <= pages; ++page) {
    const std::string text = pdf_page_text(pdf, page);
    EXPECT_NE(text.find_first_not_of(" \t\r\n\f"), std::string::npos)
        << "page " << page << " of " << pages << " is blank";
    if (text.rfind("Results ", 0) == 0) ++result_starts;
  }
  // Each result begins a page.
  EXPECT_EQ(result_starts, 3u);
}

}  // namespace
}  // namespace tvx::report
