#pragma once
// The back ends behind the canvas: Cairo (raster pixels and PDF) and the SVG writer, plus the
// encoders for the raster formats.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "render/canvas.h"
#include "render/render.h"

namespace tvx::render::detail {

// Draws through `paint` onto an ARGB32 image of width*scale by height*scale pixels and returns
// it as straight RGBA.
Pixels raster(double width, double height, double scale, const std::function<void(Canvas&)>& paint);
// Cairo's premultiplied ARGB32 pixels (native-endian words), valid only during `use`.
struct ArgbView {
  const unsigned char* data = nullptr;
  int width = 0, height = 0, stride = 0;
};
// Draws through `paint` into a per-thread pixel buffer and hands the pixels to `use`.
void raster_argb(double width, double height, double scale, const std::function<void(Canvas&)>& paint,
                 const std::function<void(const ArgbView&)>& use);
// One row of premultiplied ARGB32 as straight RGBA bytes.
void argb_row_to_rgba(const unsigned char* argb_row, int width, std::uint8_t* out);
std::string pdf(double width, double height, double scale, const std::function<void(Canvas&)>& paint);
std::string svg(double width, double height, double scale, const std::function<void(Canvas&)>& paint);

// Encoders. PNG keeps the alpha; JPEG and WebP lay the pixels on white first.
std::string encode_png(const Pixels& px);
std::string encode_png(const ArgbView& px);
std::string encode_jpeg(const Pixels& px, int quality = 92);
std::string encode_webp(const Pixels& px, float quality = 92);
// Decodes PNG bytes (layout images); throws FigureError with `path` on failure.
Image decode_png(const std::string& bytes, const std::string& path);

}  // namespace tvx::render::detail
