// Reading a large .xlsx workbook (`read_xlsx`): 259,738 rows x 48 columns of small whole numbers
// below a row of labels, 12.5 million cells, the sheet's XML some 340 MB, as a workbook of a few
// tens of MB. The workbook is written once with libzip into a temporary folder (TVX_BENCH_DIR to
// keep it elsewhere). Besides the time it reports the process's peak resident memory after the
// read (peak_rss_mb) against the table's own values (table_mb, 8 bytes a cell).
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/workbook_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 259'738;  // the label row included
constexpr int kCols = 48;

std::string column_name(int c) {
  std::string s;
  for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

std::string sheet_xml() {
  std::string x =
      R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  x += "<dimension ref=\"A1:" + column_name(kCols - 1) + std::to_string(kRows) + "\"/><sheetData><row r=\"1\">";
  for (int c = 0; c < kCols; ++c) x += "<c t=\"inlineStr\"><is><t>v" + std::to_string(c) + "</t></is></c>";
  x += "</row>";
  for (int r = 2; r <= kRows; ++r) {
    x += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < kCols; ++c)
      x += "<c r=\"" + column_name(c) + std::to_string(r) + "\"><v>" + std::to_string(c % 7) + "</v></c>";
    x += "</row>";
  }
  return x + "</sheetData></worksheet>";
}

const fs::path& workbook() {
  static const fs::path path = [] {
    const char* env = std::getenv("TVX_BENCH_DIR");
    const fs::path dir = env ? fs::path(env) : fs::temp_directory_path() / "tvx_bench_xlsx";
    fs::create_directories(dir);
    const fs::path p = dir / "table_259738_x48.xlsx";
    if (fs::exists(p)) return p;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string parts[][2] = {
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
             rel + R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" +
             rel + R"("><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
             rel + R"(worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", sheet_xml()},
    };
    int err = 0;
    zip_t* z = zip_open((p.string() + ".part").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& part : parts) {
      zip_source_t* s = zip_source_buffer(z, part[1].data(), part[1].size(), 0);
      zip_file_add(z, part[0].c_str(), s, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
    fs::rename(p.string() + ".part", p);
    return p;
  }();
  return path;
}

// The peak resident memory since the last reset (Linux's VmHWM), in MiB.
double peak_rss_mb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_XlsxLoad(benchmark::State& state) {
  const fs::path& p = workbook();
  // The workbook's making is not counted: the peak starts again here.
  std::ofstream("/proc/self/clear_refs") << "5";
  for (auto _ : state) {
    tvx::Table t = tvx::read_xlsx(p);
    benchmark::DoNotOptimize(t);
    if (t.rows() != kRows - 1 || t.cols() != kCols) state.SkipWithError("wrong table shape");
  }
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.counters["table_mb"] = static_cast<double>(kRows - 1) * kCols * 8 / (1 << 20);
}
BENCHMARK(BM_XlsxLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
