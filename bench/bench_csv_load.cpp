// Reading a large CSV file into variables: FileLoader::load followed by parse_dataframe.
// The files are generated once into a temporary folder:
//  - numeric: 1,000,000 rows x 10 columns of numbers with six decimals (about 100 MB);
//  - text: 2,600,000 rows of an id, two text columns, a quoted comment with commas and a number
//    (about 200 MB);
//  - mixed: 1,000,000 rows of an id, two decimals with 5 % and 3 % empty cells, a group of four
//    levels, an ISO date, a quoted "Name, X." field, a count with empty cells, a decimal, a quoted
//    comment with commas and doubled quotes, and yes/no (about 110 MB).
// Compare with pandas: /usr/bin/python3 -c "import pandas, time; t = time.time();
//   pandas.read_csv('FILE'); print(time.time() - t)". Peak memory: run this program under
//   /usr/bin/time -v with --benchmark_filter=Numeric (or Text, Mixed). tools/bench-fread-csv.py
//   compares the numeric and mixed files with data.table's fread.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "analysis/parse_dataframe.h"
#include "core/fileloader.h"
#include "tuned_main.h"

namespace {

namespace fs = std::filesystem;

fs::path bench_dir() {
  static const fs::path dir = [] {
    const char* env = std::getenv("TVX_BENCH_DIR");
    fs::path d = env ? fs::path(env) : fs::temp_directory_path() / "tvx_bench_csv";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void append_fixed(std::string& out, double x) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 6);
  out.append(buf, r.ptr);
}

const fs::path& numeric_file() {
  static const fs::path path = [] {
    fs::path p = bench_dir() / "numeric_1m_x10.csv";
    if (fs::exists(p)) return p;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::string chunk = "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9\n";
    for (int r = 0; r < 1'000'000; ++r) {
      for (int j = 0; j < 10; ++j) {
        if (j) chunk.push_back(',');
        append_fixed(chunk, u(rng));
      }
      chunk.push_back('\n');
      if (chunk.size() > (1 << 20)) {
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        chunk.clear();
      }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

const fs::path& text_file() {
  static const fs::path path = [] {
    fs::path p = bench_dir() / "text_2_6m.csv";
    if (fs::exists(p)) return p;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::mt19937_64 rng(11);
    const char* cities[] = {"Berlin",    "Hamburg",           "M\xC3\xBCnchen", "K\xC3\xB6ln", "Frankfurt",
                            "Stuttgart", "D\xC3\xBCsseldorf", "Leipzig",        "Dortmund",    "Essen"};
    const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    std::string chunk = "id,name,city,comment,value\n";
    for (int r = 0; r < 2'600'000; ++r) {
      const auto x = rng();
      chunk += std::to_string(r);
      chunk += ",Name";
      chunk += std::to_string(x % 100000);
      chunk += ',';
      chunk += cities[(x >> 20) % 10];
      chunk += ",\"";
      for (int w = 0; w < 6; ++w) {
        if (w) chunk += (w == 3) ? ", " : " ";
        chunk += words[(x >> (24 + 3 * w)) % 8];
      }
      chunk += "\",";
      append_fixed(chunk, static_cast<double>(x % 1000000) / 7.0);
      chunk.push_back('\n');
      if (chunk.size() > (1 << 20)) {
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        chunk.clear();
      }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

const fs::path& mixed_file() {
  static const fs::path path = [] {
    fs::path p = bench_dir() / "mixed_1m_x10.csv";
    if (fs::exists(p)) return p;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::mt19937_64 rng(13);
    const char* groups[] = {"control", "low", "medium", "high"};
    const char* names[] = {"Meyer", "Schmidt", "Novak", "Garcia", "Okafor", "Lindqvist", "Tanaka", "Rossi"};
    const char* words[] = {"stable", "improved", "no change", "follow-up", "dose", "reported", "visit", "late"};
    std::string chunk = "id,weight,height,group,visit,name,count,score,comment,smoker\n";
    char date[16];
    for (int r = 0; r < 1'000'000; ++r) {
      const auto x = rng();
      const auto z = rng();
      chunk += std::to_string(r);
      chunk += ',';
      if (x % 100 >= 5) append_fixed(chunk, 40.0 + static_cast<double>(z % 600000) / 10000.0);
      chunk += ',';
      if ((x >> 7) % 100 >= 3) append_fixed(chunk, 140.0 + static_cast<double>((z >> 20) % 600000) / 10000.0);
      chunk += ',';
      chunk += groups[(x >> 14) % 4];
      const auto day = (x >> 16) % 3650;
      std::snprintf(date, sizeof date, ",%04d-%02d-%02d,", static_cast<int>(2010 + day / 365),
                    static_cast<int>(1 + day % 365 / 31 % 12), static_cast<int>(1 + day % 28));
      chunk += date;
      chunk += '"';
      chunk += names[(x >> 28) % 8];
      chunk += ", ";
      chunk += static_cast<char>('A' + (x >> 31) % 26);
      chunk += ".\",";
      if ((x >> 36) % 100 >= 4) chunk += std::to_string((z >> 40) % 50);
      chunk += ',';
      append_fixed(chunk, static_cast<double>((z >> 8) % 1000000) / 1000.0 - 500.0);
      chunk += ",\"";
      for (int w = 0; w < 4; ++w) {
        if (w) chunk += (w == 2) ? ", " : " ";
        if (w == 1 && (x >> 42) % 5 == 0) chunk += "\"\"quoted\"\" ";
        chunk += words[(x >> (45 + 3 * w)) % 8];
      }
      chunk += "\",";
      chunk += (x >> 60) % 3 == 0 ? "yes" : "no";
      chunk.push_back('\n');
      if (chunk.size() > (1 << 20)) {
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        chunk.clear();
      }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

void load_into_variables(benchmark::State& state, const fs::path& file) {
  state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
  for (auto _ : state) {
    tvx::ParsedData p = tvx::parse_dataframe(tvx::FileLoader().load(file));
    benchmark::DoNotOptimize(p.variables.data());
    if (p.variables.empty()) state.SkipWithError("no variables");
  }
}

void BM_Numeric_1M_x10(benchmark::State& state) { load_into_variables(state, numeric_file()); }
void BM_Text_2_6M(benchmark::State& state) { load_into_variables(state, text_file()); }
void BM_Mixed_1M_x10(benchmark::State& state) { load_into_variables(state, mixed_file()); }

}  // namespace

BENCHMARK(BM_Numeric_1M_x10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Text_2_6M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mixed_1M_x10)->Unit(benchmark::kMillisecond)->Iterations(5);
TVX_BENCHMARK_MAIN();
