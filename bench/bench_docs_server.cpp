// The documentation server: the path rule over plain and hostile request targets (target: under
// 5 us a path), and a GET of a 20 KB page over one keep-alive connection with cpp-httplib's
// client (target: median under 1 ms). Run with one thread each side:
//   taskset -c 2,3 build/bin/bench_docs_server --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/docs_path.h"
#include "core/docs_server.h"

namespace {

namespace fs = std::filesystem;

// A documentation folder of a few pages in two languages, made once.
const fs::path& docs_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "tvx-bench-docs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    const fs::path d = fs::path(pattern) / "docs";
    for (const char* lang : {"en", "de"}) {
      fs::create_directories(d / lang);
      for (const char* page : {"index", "opening-files", "data-summary", "results", "analyses"})
        std::ofstream(d / lang / (std::string(page) + ".html")) << std::string(20 * 1024, 'p');
    }
    std::ofstream(d / "style.css") << "body{}";
    return d;
  }();
  return dir;
}

std::vector<std::string> targets() {
  const std::vector<std::string> plain = {
      "/en/", "/de/index.html", "/en/analyses.html", "/style.css", "/de/results.html?x=1#post-hoc", "/en/missing.html"};
  const std::vector<std::string> hostile = {"/../secret",   "/%2e%2e/secret", "/..%2fsecret", "/en\\..\\..\\x",
                                            "/en/%00.html", "//etc/passwd",   "/CON",         "/con.txt",
                                            "/a.md::$DATA", "/en/page.",      "/%zz",         "/en/./x"};
  std::vector<std::string> out;
  while (out.size() < 1000) {
    for (const auto& t : plain) out.push_back(t);
    for (const auto& t : hostile) out.push_back(t);
  }
  out.resize(1000);
  return out;
}

void BM_PathRule(benchmark::State& state) {
  const fs::path root = fs::canonical(docs_dir());
  const auto all = targets();
  for (auto _ : state) {
    for (const auto& t : all) benchmark::DoNotOptimize(tvx::resolve_docs_path(root, t));
  }
  // One iteration is 1,000 paths: its time in ms is the time per path in us.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_PathRule)->Unit(benchmark::kMillisecond);

void BM_GetPage(benchmark::State& state) {
  tvx::DocsServer server(docs_dir());
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(true);
  for (auto _ : state) {
    auto res = client.Get("/en/analyses.html");
    if (!res || res->status != 200 || res->body.size() != 20 * 1024) {
      state.SkipWithError("the page did not arrive");
      break;
    }
  }
  server.stop();
}
BENCHMARK(BM_GetPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
