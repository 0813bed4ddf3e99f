// Reading a large CSV file into variables: FileLoader::load followed by parse_dataframe.
// The files are generated once into a temporary folder:
//  - numeric: 1,000,000 rows x 10 columns of numbers with six decimals (about 100 MB);
//  - text: 2,600,000 rows of an id, two text columns, a quoted comment with commas and a number
//    (about 200 MB).
// Compare with pandas: /usr/bin/python3 -c "import pandas, time; t = time.time();
//   pandas.read_csv('FILE'); print(time.time() - t)". Peak memory: run this program under
//   /usr/bin/time -v with --benchmark_filter=Numeric (or Text).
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

}  // namespace

BENCHMARK(BM_Numeric_1M_x10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Text_2_6M)->Unit(benchmark::kMillisecond)->Iterations(3);
TVX_BENCHMARK_MAIN();
