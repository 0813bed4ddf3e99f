/*
 * Encodes pixels as PNG, JPEG or WebP and decodes PNG into 8-bit RGBA. Both PNG encoders first
 * find out whether the picture is opaque, then hand write_png a callback that supplies one row at
 * a time; for JPEG and WebP the colours are blended onto white beforehand. Errors in libpng and
 * libjpeg come through callbacks that longjmp back into the calling function, which releases the
 * library's state and throws FigureError. WebP reports failure by its return value instead.
 */
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/backend.h"

namespace tvx::render::detail {
namespace {

void png_write_bytes(png_structp png, png_bytep data, png_size_t len) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), len);
}
void png_flush_noop(png_structp) {}

// libpng requires that an error handler does not return. The jump carries only a number, so the
// message is first stored in the string given as the error pointer when the struct was created.
[[noreturn]] void png_fail(png_structp png, png_const_charp msg) {
  auto* err = static_cast<std::string*>(png_get_error_ptr(png));
  if (err) *err = msg ? msg : "PNG error";
  std::longjmp(png_jmpbuf(png), 1);
}
void png_warn(png_structp, png_const_charp) {}

std::vector<std::uint8_t> on_white_rgb(const Pixels& px) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(px.width) * px.height * 3);
  for (std::size_t i = 0, n = static_cast<std::size_t>(px.width) * px.height; i < n; ++i) {
    const unsigned a = px.rgba[i * 4 + 3];
    // Blends each channel with white, the 127 rounding to the nearest value: black at alpha 128
    // gives (0 + 255 * 127 + 127) / 255 = 127.
    for (int c = 0; c < 3; ++c)
      rgb[i * 3 + c] = static_cast<std::uint8_t>((px.rgba[i * 4 + c] * a + 255 * (255 - a) + 127) / 255);
  }
  return rgb;
}

// Read position in a string that the reader does not own; the string has to outlive the decoding.
struct PngRead {
  const std::string* src;
  std::size_t pos = 0;
};
void png_read_bytes(png_structp png, png_bytep out, png_size_t len) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when enough bytes are left.
  if (r->pos + len > r->src->size()) png_error(png, "truncated PNG data");
  std::memcpy(out, r->src->data() + r->pos, len);
  r->pos += len;
}

}  // namespace

namespace {

// PNG bytes of rows handed out by `row(y, buffer)`: RGBA, or RGB when `opaque`.
template <class RowFn>
std::string write_png(int width, int height, bool opaque, RowFn row) {
  std::string out;
  // Room for a picture of average detail at once: growing the text by doubling copied and
  // faulted in fresh pages again and again (untouched reserved pages cost nothing).
  out.reserve(static_cast<std::size_t>(width) * height + 4096);
  std::string err;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, png_fail, png_warn);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(width) * 4);
  // Returns 0 when called directly and 1 when png_fail jumps back here; `png` and `info` are not
  // reassigned in between, so they can still be destroyed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw FigureError("PNG encoding failed: " + err);
  }
  png_set_write_fn(png, &out, png_write_bytes, png_flush_noop);
  // Fast deflate without row filters: figures are mostly flat areas of a few colours, which the
  // fastest level packs well as they are; measured, the filters only made the files larger and
  // the encoding slower.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // `row` may fill the buffer or return a pointer of its own. The one buffer serves all rows, with
  // 4 bytes a pixel as the larger of the two layouts.
  for (int y = 0; y < height; ++y) png_write_row(png, row(y, buf.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::string encode_png(const Pixels& px) {
  bool opaque = true;
  for (std::size_t i = 3; i < px.rgba.size() && opaque; i += 4) opaque = px.rgba[i] == 255;
  return write_png(px.width, px.height, opaque, [&](int y, std::uint8_t* buf) {
    const std::uint8_t* src = &px.rgba[static_cast<std::size_t>(y) * px.width * 4];
    // Source rows already have the RGBA layout and go out without a copy; the cast only fits the
    // callback's return type, as libpng does not write to the row.
    if (!opaque) return const_cast<png_bytep>(src);
    for (int x = 0; x < px.width; ++x) {
      buf[x * 3] = src[x * 4];
      buf[x * 3 + 1] = src[x * 4 + 1];
      buf[x * 3 + 2] = src[x * 4 + 2];
    }
    return static_cast<png_bytep>(buf);
  });
}

std::string encode_png(const ArgbView& px) {
  // A picture on an opaque background (nearly every figure) is written without its alpha.
  bool opaque = true;
  for (int y = 0; y < px.height && opaque; ++y) {
    // The stride counts bytes, so it is applied to the byte pointer before the cast to 32-bit
    // pixels.
    const auto* row = reinterpret_cast<const std::uint32_t*>(px.data + static_cast<std::ptrdiff_t>(y) * px.stride);
    for (int x = 0; x < px.width; ++x)
      if ((row[x] >> 24) != 255) {
        opaque = false;
        break;
      }
  }
  return write_png(px.width, px.height, opaque, [&](int y, std::uint8_t* buf) {
    const unsigned char* src = px.data + static_cast<std::ptrdiff_t>(y) * px.stride;
    if (!opaque) {
      argb_row_to_rgba(src, px.width, buf);
    } else {
      const auto* row = reinterpret_cast<const std::uint32_t*>(src);
      for (int x = 0; x < px.width; ++x) {
        // Alpha is the top byte, then red, green and blue: 0xFF112233 is written as 11 22 33.
        // Shifting the whole word keeps this independent of the machine's byte order.
        const std::uint32_t v = row[x];
        buf[x * 3] = static_cast<std::uint8_t>(v >> 16);
        buf[x * 3 + 1] = static_cast<std::uint8_t>(v >> 8);
        buf[x * 3 + 2] = static_cast<std::uint8_t>(v);
      }
    }
    return static_cast<png_bytep>(buf);
  });
}

Image decode_png(const std::string& bytes, const std::string& path) {
  // The length is tested first because png_sig_cmp reads 8 bytes.
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
    throw FigureError(path + ": the image data is not PNG");
  std::string err;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, png_fail, png_warn);
  png_infop info = png_create_info_struct(png);
  Image img;
  PngRead reader{&bytes};
  // Declared ahead of setjmp, like `img` and `reader`, so that a jump back does not skip the
  // destructor of anything created after it.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw FigureError(path + ": damaged PNG data (" + err + ")");
  }
  png_set_read_fn(png, &reader, png_read_bytes);
  // Wider or higher pictures fail while the header is read, before `img.rgba` is sized from their
  // dimensions.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  // These conversions bring every PNG colour type to 8-bit RGBA, with an opaque alpha where the
  // picture has none. The 4 bytes a pixel reserved below rely on that.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  img.rgba.resize(static_cast<std::size_t>(img.width) * img.height * 4);
  rows.resize(static_cast<std::size_t>(img.height));
  // The pointers lead into `img.rgba`, which must not be resized from here until the picture is
  // read.
  for (int y = 0; y < img.height; ++y) rows[y] = &img.rgba[static_cast<std::size_t>(y) * img.width * 4];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  img.png = bytes;
  return img;
}

namespace {
// `mgr` has to stay the first member: jpeg_fail gets a pointer to it and casts that back to the
// whole struct.
struct JpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char msg[JMSG_LENGTH_MAX];
};
[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegErr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->msg);
  std::longjmp(e->jump, 1);
}
}  // namespace

std::string encode_jpeg(const Pixels& px, int quality) {
  std::vector<std::uint8_t> rgb = on_white_rgb(px);
  jpeg_compress_struct cinfo;
  JpegErr jerr;
  cinfo.err = jpeg_std_error(&jerr.mgr);
  // Set after jpeg_std_error, which fills in the default handlers and would overwrite it. The
  // default error_exit ends the process.
  jerr.mgr.error_exit = jpeg_fail;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buf);
    throw FigureError(std::string("JPEG encoding failed: ") + jerr.msg);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = static_cast<JDIMENSION>(px.width);
  cinfo.image_height = static_cast<JDIMENSION>(px.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &rgb[static_cast<std::size_t>(cinfo.next_scanline) * px.width * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // `buf` and `size` hold the final result only once jpeg_finish_compress has run. The memory
  // comes from malloc and belongs to the caller, hence the free after copying.
  std::string out(reinterpret_cast<const char*>(buf), size);
  std::free(buf);
  return out;
}

std::string encode_webp(const Pixels& px, float quality) {
  std::vector<std::uint8_t> rgb = on_white_rgb(px);
  std::uint8_t* out = nullptr;
  // Rows lie without padding, so the stride is 3 bytes times the width.
  const std::size_t n = WebPEncodeRGB(rgb.data(), px.width, px.height, px.width * 3, quality, &out);
  if (n == 0 || !out) throw FigureError("WebP encoding failed");
  std::string s(reinterpret_cast<const char*>(out), n);
  WebPFree(out);
  return s;
}

}  // namespace tvx::render::detail

namespace tvx::render {

std::string png_from_pixels(const Pixels& px) { return detail::encode_png(px); }

Pixels pixels_from_png(const std::string& png) {
  // "PNG" takes the place of a document path at the start of error messages.
  Image img = detail::decode_png(png, "PNG");
  return {img.width, img.height, std::move(img.rgba)};
}

}  // namespace tvx::render
