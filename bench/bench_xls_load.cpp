// Reading a large .xls workbook written by LibreOffice: 65,535 rows (the most a BIFF8 sheet
// holds below its header row) x 10 columns: an id, six numbers with three decimals, a text of ten
// values, a whole-number category and a date. The workbook is made once in a temporary folder
// from a generated CSV by LibreOffice Calc (`soffice`, needed only for this; the benchmark is
// skipped without it). Set TVX_BENCH_DIR to keep the file elsewhere.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/workbook_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 65'535;

fs::path bench_dir() {
  const char* env = std::getenv("TVX_BENCH_DIR");
  fs::path d = env ? fs::path(env) : fs::temp_directory_path() / "tvx_bench_xls";
  fs::create_directories(d);
  return d;
}

// The workbook's path, or empty when LibreOffice could not make it.
const fs::path& workbook() {
  static const fs::path path = []() -> fs::path {
    const fs::path dir = bench_dir();
    const fs::path xls = dir / "table_65535_x10.xls";
    if (fs::exists(xls)) return xls;
    const fs::path csv = dir / "table_65535_x10.csv";
    {
      std::ofstream out(csv);
      std::mt19937_64 rng(5);
      std::uniform_int_distribution<int> milli(0, 999'999);
      std::uniform_int_distribution<int> pick(0, 9);
      const char* cities[] = {"Berlin",    "Hamburg", "Munich",  "Cologne",  "Frankfurt",
                              "Stuttgart", "Dresden", "Leipzig", "Dortmund", "Essen"};
      out << "id,a,b,c,d,e,f,city,group,visit\n";
      char buf[32];
      for (int r = 0; r < kRows; ++r) {
        out << r + 1;
        for (int j = 0; j < 6; ++j) {
          const int m = milli(rng);
          std::snprintf(buf, sizeof buf, ",%d.%03d", m / 1000, m % 1000);
          out << buf;
        }
        std::snprintf(buf, sizeof buf, ",%d-%02d-%02d", 2000 + r % 20, 1 + r % 12, 1 + r % 28);
        out << ',' << cities[pick(rng)] << ',' << pick(rng) << buf << '\n';
      }
    }
    const std::string cmd = "soffice --headless -env:UserInstallation=file://" + (dir / "lo").string() +
                            " --infilter=CSV:44,34,76,1,,1033,false,true --convert-to 'xls:MS Excel 97' --outdir '" +
                            dir.string() + "' '" + csv.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(xls)) return {};
    return xls;
  }();
  return path;
}

void BM_XlsLoad(benchmark::State& state) {
  if (workbook().empty()) {
    state.SkipWithError("LibreOffice (soffice) is needed to write the workbook");
    return;
  }
  for (auto _ : state) {
    tvx::Table t = tvx::read_xls(workbook());
    benchmark::DoNotOptimize(t);
  }
  state.counters["cells"] = 10.0 * kRows;
}
BENCHMARK(BM_XlsLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
