// The documentation server: the path rule over plain and hostile request targets (target: under
// 5 us a path), a GET of a 20 KB page over one keep-alive connection with libcurl (target:
// median under 1 ms), and a GET of that page on a new connection, as Help's first request,
// while 300 connected clients never read their replies (a 4 MB file each) and 20 send their
// head a byte a second (target: every request under 100 ms). Run with one thread each side:
//   taskset -c 2,3 build/bin/bench_docs_server --benchmark_repetitions=5
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/docs_path.h"
#include "core/docs_server.h"

namespace {

namespace fs = std::filesystem;

// A documentation folder of a few pages in two languages and one large file, made once.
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
    std::ofstream(d / "big.bin") << std::string(4 << 20, 'b');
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

std::size_t collect(char* d, std::size_t s, std::size_t n, void* u) {
  static_cast<std::string*>(u)->append(d, s * n);
  return s * n;
}

// One GET of the page on `curl` (a new connection when the handle is new); true when it arrived.
bool get_page(CURL* curl, int port, std::string& body) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/en/analyses.html";
  body.clear();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  long status = 0;
  const bool ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return ok && status == 200 && body.size() == 20 * 1024;
}

void BM_GetPage(benchmark::State& state) {
  tvx::DocsServer server(docs_dir());
  CURL* curl = curl_easy_init();
  std::string body;
  for (auto _ : state) {
    if (!get_page(curl, server.port(), body)) {
      state.SkipWithError("the page did not arrive");
      break;
    }
  }
  curl_easy_cleanup(curl);
  server.stop();
}
BENCHMARK(BM_GetPage)->Unit(benchmark::kMicrosecond);

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

void BM_GetPageBesideStalledClients(benchmark::State& state) {
  tvx::DocsServer server(docs_dir());
  const int port = server.port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::vector<int> unread, slow;
  const std::string ask_big = "GET /big.bin HTTP/1.1\r\n" + host + "\r\n";
  for (int i = 0; i < 300; ++i) {
    const int fd = connect_to(port);
    if (fd < 0) continue;
    (void)::send(fd, ask_big.data(), ask_big.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    unread.push_back(fd);
  }
  const std::string head = "GET /en/ HTTP/1.1\r\n" + host + "X-Slow: " + std::string(1000, 's');
  for (int i = 0; i < 20; ++i) {
    const int fd = connect_to(port);
    if (fd >= 0) slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (std::size_t at = 0; !done; ++at) {
      for (const int fd : slow) (void)::send(fd, head.data() + at % head.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  double worst_ms = 0;
  std::string body;
  for (auto _ : state) {
    // A new connection each time, as a browser's first request to the guide.
    CURL* curl = curl_easy_init();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = get_page(curl, port, body);
    worst_ms =
        std::max(worst_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    curl_easy_cleanup(curl);
    if (!ok) {
      state.SkipWithError("the page did not arrive");
      break;
    }
    // Help is asked now and then, not in a flood: the stalled clients keep their hold meanwhile.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst_ms;
  state.counters["unread_clients"] = static_cast<double>(unread.size());
  state.counters["slow_clients"] = static_cast<double>(slow.size());
  done = true;
  trickle.join();
  for (const int fd : unread) ::close(fd);
  for (const int fd : slow) ::close(fd);
  server.stop();
}
BENCHMARK(BM_GetPageBesideStalledClients)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
