/*
 * Checks Photo, a C++ handle on a Tk image, with images whose every pixel is known. The same six
 * pixels go in once as PNG bytes and once as a raw buffer, and are read back both through Photo
 * and through Tk's own image commands. The last test follows the image's lifetime, which ends with
 * the handle unless a widget keeps it.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "tk/photo.h"
#include "tk/widgets.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

// A minimal PNG writer (RGBA, 8 bits, filter 0), so the test knows every pixel it decodes.
std::vector<unsigned char> encode_png(const std::vector<unsigned char>& rgba, int w, int h) {
  std::vector<unsigned char> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Writes the highest byte first, as PNG requires: a width of 3 becomes 0, 0, 0, 3.
  auto be32 = [&](std::vector<unsigned char>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<unsigned char>(x >> s));
  };
  // The length counts the data alone while the checksum covers type and data, so those two are
  // joined in one buffer first.
  auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  std::vector<unsigned char> ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  std::vector<unsigned char> raw;
  for (int y = 0; y < h; ++y) {
    // Each row starts with its filter byte. For 3 x 2 pixels the raw data is 2 * (1 + 12) = 26
    // bytes.
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4);
  }
  // This is only an upper limit for the buffer. compress replaces it with the size really used,
  // and the resize below cuts the rest, which would otherwise count as chunk data.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> z(size);
  compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(size);
  chunk("IDAT", z);
  chunk("IEND", {});
  return out;
}

// 3 x 2 pixels: red, green, blue / white, transparent black, half-transparent grey.
const std::vector<unsigned char> kPixels = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                                            255, 255, 255, 255, 0, 0,   0, 0,   128, 128, 128, 128};

// Pixels are counted row by row, four bytes each: px(4) starts at byte 16 and is the transparent
// black one.
std::array<unsigned char, 4> px(int i) {
  return {kPixels[i * 4], kPixels[i * 4 + 1], kPixels[i * 4 + 2], kPixels[i * 4 + 3]};
}

using gui_tk_photo = TkTest;

TEST_F(gui_tk_photo, PngBytesDecodeToTheirPixels) {
  const Photo p = Photo::from_png(encode_png(kPixels, 3, 2));
  EXPECT_EQ(p.width(), 3);
  EXPECT_EQ(p.height(), 2);
  EXPECT_EQ(tcl().cmd(p.name(), "get", 0, 0).str(), "255 0 0");
  EXPECT_EQ(tcl().cmd(p.name(), "get", 2, 0).str(), "0 0 255");
  EXPECT_EQ(tcl().cmd(p.name(), "transparency", "get", 1, 1).str(), "1");
  EXPECT_EQ(tcl().cmd(p.name(), "transparency", "get", 0, 1).str(), "0");
  // Index 4 maps to x 1, y 1. The loop stops before the half-transparent pixel, for which only the
  // alpha is compared below.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.get_rgba(i % 3, i / 3), px(i)) << i;
  EXPECT_EQ(p.get_rgba(2, 1)[3], 128);
}

TEST_F(gui_tk_photo, RgbaBufferIsCopiedPixelForPixel) {
  const Photo p = Photo::from_rgba(kPixels.data(), 3, 2);
  EXPECT_EQ(tcl().cmd(p.name(), "get", 1, 0).str(), "0 255 0");
  EXPECT_EQ(tcl().cmd(p.name(), "get", 0, 1).str(), "255 255 255");
  EXPECT_EQ(p.rgba(), kPixels);
  // put_rgba replaces content and size.
  const std::vector<unsigned char> one = {10, 20, 30, 255};
  p.put_rgba(one.data(), 1, 1);
  EXPECT_EQ(p.width(), 1);
  EXPECT_EQ(p.rgba(), one);
  // Column 1 existed in the 3 x 2 image, so the bounds must follow the new size.
  EXPECT_THROW((void)p.get_rgba(1, 0), std::out_of_range);
}

TEST_F(gui_tk_photo, BadInputFailsWithMessage) {
  const std::vector<unsigned char> junk = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
  try {
    Photo::from_png(junk);
    FAIL() << "no exception";
  } catch (const TclError& e) {
    EXPECT_NE(std::string(e.what()).find("couldn't recognize image data"), std::string::npos) << e.what();
  }
  // A zero width is reported as a bad argument, not as a Tcl error.
  EXPECT_THROW(Photo::from_rgba(kPixels.data(), 0, 2), std::invalid_argument);
  EXPECT_THROW(Photo::from_file("/nonexistent/icon.png"), TclError);
}

TEST_F(gui_tk_photo, ImageLivesWhileHandledOrKeptByWindow) {
  auto images = [&] { return tcl().cmd("image", "names").to_strings(); };
  auto has = [&](const std::string& n) {
    const auto v = images();
    return std::find(v.begin(), v.end(), n) != v.end();
  };
  std::string name;
  {
    const Photo p = Photo::from_rgba(kPixels.data(), 3, 2);
    name = p.name();
    EXPECT_TRUE(has(name));
  }
  // The handle went out of scope and took the Tk image with it.
  EXPECT_FALSE(has(name));

  const Widget top = Widget::from_path(top_);
  Label label(top);
  {
    const Photo p = Photo::from_rgba(kPixels.data(), 3, 2);
    name = p.name();
    label.configure({{"-image", p.name()}});
    // The -image option holds just a name. Without this share in the lifetime the image would go
    // at the end of the block, as the one above did; with it, the image goes when the label is
    // destroyed.
    label.keep(p.lifetime());
  }
  EXPECT_TRUE(has(name));
  EXPECT_EQ(label.cget_str("-image"), name);
  label.destroy();
  EXPECT_FALSE(has(name));
}

}  // namespace
}  // namespace tvx::tk::testing
