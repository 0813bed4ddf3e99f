// The driver's render command: picture files of a figure document, at a scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_run.h"

namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height from a PNG's header chunk (big-endian words after the signature and the
// chunk's length and name).
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& b) {
  // 24 bytes reach to the end of the height: 8 of signature, 4 of length, 4 of name, then two
  // words of 4. Anything else gives 0 by 0, which matches no expected size and so fails the
  // caller's checks.
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
  // The cast to unsigned char comes first because char may be signed, and a byte of 0x80 or more
  // would then spread ones over the higher bits. The bytes 00 00 02 80 give 2 x 256 + 128 = 640.
  auto word = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
  };
  return {word(16), word(20)};
}

// Each test gets the directory with a fresh figure document and loses it afterwards, so no picture
// is left over from another test.
class CliRender : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) / ("cli_render_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The layout size is the base that the scales multiply. The extra braces around the bar trace
    // make data an array of one object.
    const nlohmann::json fig = {{"data", {{{"type", "bar"}, {"x", {"a", "b"}}, {"y", {1, 3}}}}},
                                {"layout", {{"width", 320}, {"height", 240}}}};
    std::ofstream(doc()) << fig.dump();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string doc() const { return (dir_ / "fig.json").string(); }
  std::string out(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(CliRender, ScaleMultipliesThePixelSize) {
  struct Case {
    std::string scale_arg;
    std::uint32_t w, h;
  };
  const Case cases[] = {{"", 320, 240}, {"--scale 2", 640, 480}, {"--scale 0.5", 160, 120}};
  for (const auto& c : cases) {
    // The cases overwrite one file, so the size read back also shows that an existing picture is
    // replaced.
    const std::string png = out("fig.png");
    const CliRun r = run_cli("render '" + doc() + "' '" + png + "' " + c.scale_arg);
    ASSERT_EQ(r.status, 0) << c.scale_arg << ": " << r.err;
    const auto [w, h] = png_size(read_bytes(png));
    EXPECT_EQ(w, c.w) << c.scale_arg;
    EXPECT_EQ(h, c.h) << c.scale_arg;
    const auto reply = nlohmann::json::parse(r.out);
    EXPECT_EQ(reply["width"], c.w) << c.scale_arg;
    EXPECT_EQ(reply["height"], c.h) << c.scale_arg;
  }
}

TEST_F(CliRender, BadScaleIsRefusedAndWritesNothing) {
  // "2x" starts with a valid number, so it checks that the whole argument must be numeric. Zero
  // and negative scales are numbers, but give no usable size.
  for (const std::string bad : {"--scale abc", "--scale 0", "--scale -1", "--scale 2x"}) {
    const std::string png = out("bad.png");
    const CliRun r = run_cli("render '" + doc() + "' '" + png + "' " + bad);
    EXPECT_NE(r.status, 0) << bad;
    EXPECT_NE(r.err.find("scale"), std::string::npos) << bad << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(png)) << bad;
  }
}

}  // namespace
