// LibreOffice, a second independent reader, converts written reports to PDF without complaint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
                          " --headless --convert-to pdf --outdir '" + dir.string() + "' '" + docx.string() +
                          "' >'" + (dir / "soffice.log").string() + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return (dir / (docx.stem().string() + ".pdf")).string();
}

std::size_t pdf_pages(const std::string& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t n = 0;
  for (std::size_t at = 0; (at = s.find("/Type /Page", at)) != std::string::npos; ++at)
    if (s.compare(at, 12, "/Type /Pages") != 0) ++n;
  return n;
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

}  // namespace
}  // namespace tvx::report
