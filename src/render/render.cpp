/*
 * Turns a figure document into pixels, encoded bytes or a file. Each entry point that takes a
 * document first goes through prepare, which checks the scale, resolves the document once and
 * enforces the size limits. The resolved figure is then painted through one callback onto a
 * raster, SVG or PDF canvas, chosen by the format. Writing to a file adds a temporary file and a
 * rename after the whole picture exists in memory. No state is shared between calls here, and
 * failures are reported as FigureError.
 */
#include "render/render.h"

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "render/backend.h"
#include "render/figure.h"

namespace tvx::render {
namespace {

// A picture beyond this many pixels (at its scale) is refused: it would need gigabytes.
constexpr double kMaxPixels = 100e6;

// The negated comparison also refuses NaN, which would pass a plain test for scale <= 0.
void check_scale(double scale) {
  if (!(scale > 0) || scale > 20) throw FigureError("scale: expected a number above 0 and at most 20");
}

// The scale is checked before the document is resolved, the sizes after, because the width and
// height are known only then. The caller owns the returned figure.
std::unique_ptr<detail::Figure> prepare(FigureRef fig, const RenderOptions& options) {
  const double scale = options.scale;
  check_scale(scale);
  auto f = detail::resolve(fig, options);
  // The layout's own size as `validate` takes it (at scale 1), when the picture is fitted elsewhere.
  if (options.size && options.check_layout_size && f->layout_width * f->layout_height > kMaxPixels)
    throw FigureError("layout.width: a picture of " + std::to_string(static_cast<long long>(f->layout_width)) + "x" +
                      std::to_string(static_cast<long long>(f->layout_height)) +
                      " pixels is too large (at most 100 megapixels)");
  // The scale counts twice, once per side: 4000 by 3000 is 48 million pixels at scale 2 and
  // passes, but 108 million at scale 3 and is refused.
  const double px = f->width * f->height * scale * scale;
  if (px > kMaxPixels)
    throw FigureError("layout.width: a picture of " + std::to_string(static_cast<long long>(f->width * scale)) + "x" +
                      std::to_string(static_cast<long long>(f->height * scale)) +
                      " pixels is too large (at most 100 megapixels)");
  if (f->width * scale < 10 || f->height * scale < 10)
    throw FigureError("layout.width: the picture must be at least 10 by 10 pixels at this scale");
  return f;
}

}  // namespace

Format format_from_path(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes outside ASCII.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return Format::png;
  if (ext == "svg") return Format::svg;
  if (ext == "pdf") return Format::pdf;
  if (ext == "jpg" || ext == "jpeg") return Format::jpeg;
  if (ext == "webp") return Format::webp;
  throw FigureError("unknown picture format '" + ext + "' of " + path + " (expected png, svg, pdf, jpg, jpeg or webp)");
}

std::string format_name(Format f) {
  switch (f) {
    case Format::png: return "png";
    case Format::svg: return "svg";
    case Format::pdf: return "pdf";
    case Format::jpeg: return "jpeg";
    case Format::webp: return "webp";
  }
  return "png";
}

// The number converts to RenderOptions at scale 1. The resolved figure is thrown away; only the
// exceptions matter.
void validate(FigureRef fig) { prepare(fig, 1.0); }

ResolveCounts resolve_counts() { return detail::resolves_so_far(); }

namespace {

Pixels pixels_of(const detail::Figure& f, double scale) {
  return detail::raster(f.width, f.height, scale, [&](Canvas& c) { detail::paint(f, c); });
}

// The picture of a prepared figure in a format.
std::string bytes_of(const detail::Figure& f, Format format, double scale) {
  const auto paint = [&](Canvas& c) { detail::paint(f, c); };
  switch (format) {
    // The PNG is encoded inside the callback, straight from the raster's own view, where JPEG and
    // WebP go through a Pixels value. The result comes out through the captured string.
    case Format::png: {
      std::string png;
      detail::raster_argb(f.width, f.height, scale, paint,
                          [&](const detail::ArgbView& v) { png = detail::encode_png(v); });
      return png;
    }
    case Format::jpeg: return detail::encode_jpeg(pixels_of(f, scale));
    case Format::webp: return detail::encode_webp(pixels_of(f, scale));
    case Format::svg: return detail::svg(f.width, f.height, scale, paint);
    case Format::pdf: return detail::pdf(f.width, f.height, scale, paint);
  }
  throw FigureError("unknown format");
}

}  // namespace

Pixels render_pixels(FigureRef fig, const RenderOptions& options) {
  // The temporary figure lives until the end of the full expression, so dereferencing it here is
  // valid while it is painted.
  return pixels_of(*prepare(fig, options), options.scale);
}

std::string render_png(FigureRef fig, const RenderOptions& options) {
  return bytes_of(*prepare(fig, options), Format::png, options.scale);
}

std::string render_bytes(FigureRef fig, Format format, const RenderOptions& options) {
  return bytes_of(*prepare(fig, options), format, options.scale);
}

RenderInfo render_to_file(FigureRef fig, const std::string& path, const RenderOptions& options) {
  const double scale = options.scale;
  // Taken first, so that an unknown extension fails before any costly work. The file is opened
  // only once the bytes are complete, so a failed rendering leaves the disk untouched.
  const Format fmt = format_from_path(path);
  // Resolved once: its size is reported, and it is what gets drawn.
  const auto f = prepare(fig, options);
  RenderInfo info;
  info.format = fmt;
  info.width = static_cast<int>(std::lround(f->width * scale));
  info.height = static_cast<int>(std::lround(f->height * scale));
  const std::string bytes = bytes_of(*f, fmt, scale);
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::random_device rd;
  // In the target's own folder, so that the rename does not have to cross file systems; the random
  // number keeps apart two writers of the same target.
  const fs::path tmp = target.parent_path() / (target.filename().string() + ".tmp" + std::to_string(rd()));
  {
    // The stream says only that it failed; the system's reason (no such folder, no permission,
    // the disk is full) is what the user needs to mend it.
    errno = 0;
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out)
      throw FigureError("cannot write " + path + ": " + (errno ? std::strerror(errno) : "the file cannot be created"));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test because buffered bytes may only reach the disk now, and a full disk
    // would show only here.
    out.close();
    if (!out) {
      // The reason is saved before the clean-up, which may change errno. The remove takes an error
      // code so that its own failure cannot replace this message.
      const std::string why = errno ? std::strerror(errno) : "the write failed";
      std::error_code ec;
      fs::remove(tmp, ec);
      throw FigureError("cannot write " + path + ": " + why);
    }
  }
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw FigureError("cannot write " + path + ": " + ec.message());
  }
  return info;
}

}  // namespace tvx::render
