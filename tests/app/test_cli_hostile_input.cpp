// Documents and data files made to break the driver's readers: each is refused with its reason,
// within a bounded memory, and the driver ends normally with its usage status.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "../waiting_pipe.h"
#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

std::string nested_objects(std::size_t levels, const std::string& leaf) {
  std::string s;
  for (std::size_t i = 0; i < levels; ++i) s += "{\"a\":";
  s += leaf;
  s.append(levels, '}');
  return s;
}

class CliHostileInput : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("cli_hostile_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string file(const std::string& name, const std::string& text) const {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(CliHostileInput, DeepDocumentsAndNonFilesAreRefusedWithTheirReason) {
  // A figure whose layout nests 100,000 objects, and 200,000 bare nested objects, once ended the
  // driver on a full stack; a pipe named like a document blocked it for ever.
  const std::string deep_figure = file("deep.json", "{\"data\":[],\"layout\":" + nested_objects(100'000, "{}") + "}");
  const std::string bare = file("bare.json", nested_objects(200'000, "1"));
  // Behind the pipe a writer waits with a whole figure: a driver that opened it would draw it.
  const std::string fifo = path("pipe.json");
  const tvx_test::WaitingPipe pipe(fifo, R"({"data":[],"layout":{}})");
  const std::string too_deep = "nests objects and arrays deeper than 256 levels";
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"render " + deep_figure + " " + path("out.png"), too_deep},
      {"html " + deep_figure + " " + path("out.html"), too_deep},
      {"combine --mode grid " + deep_figure, too_deep},
      {"figure-model " + bare, too_deep},
      {"render " + fifo + " " + path("out.png"), "cannot read " + fifo + ": it is a pipe, not a file"},
  };
  for (const Case& c : cases) {
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_FALSE(fs::exists(path("out.png")) || fs::exists(path("out.html"))) << c.args;
  }
  // The largest of the driver's runs held a few times what drawing a small figure takes (some
  // 26 MB): a refusal that came only after the whole document was built and copied, or after
  // the driver read a device behind a name, would hold more.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_LT(children.ru_maxrss, 128 << 10);
}

}  // namespace
