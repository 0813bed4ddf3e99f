#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "render/backend.h"

namespace tvx::render {
PangoFontDescription* font_description(const FontSpec& f);  // text.cpp
}

namespace tvx::render::detail {
namespace {

class CairoCanvas final : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, opts);
    cairo_font_options_destroy(opts);
    context_ = pango_cairo_create_context(cr_);
  }
  ~CairoCanvas() override {
    for (auto& [k, l] : layouts_) g_object_unref(l);
    g_object_unref(context_);
  }
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void fill(const Path& path, const Color& c) override {
    if (!c.visible() || path.empty()) return;
    set_path(path);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  }
  void stroke(const Path& path, const Stroke& s) override {
    if (!s.color.visible() || s.width <= 0 || path.empty()) return;
    set_path(path);
    cairo_set_source_rgba(cr_, s.color.r, s.color.g, s.color.b, s.color.a);
    cairo_set_line_width(cr_, s.width);
    cairo_set_line_join(cr_, s.round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    if (!s.dash.empty()) cairo_set_dash(cr_, s.dash.data(), static_cast<int>(s.dash.size()), 0);
    cairo_stroke(cr_);
    if (!s.dash.empty()) cairo_set_dash(cr_, nullptr, 0, 0);
  }
  void text(const TextRun& run) override {
    if (run.text.empty() || !run.color.visible()) return;
    cairo_save(cr_);
    if (run.angle != 0) {
      cairo_translate(cr_, run.px, run.py);
      cairo_rotate(cr_, run.angle * M_PI / 180);
      cairo_translate(cr_, -run.px, -run.py);
    }
    auto [layout, baseline] = shaped(run);
    cairo_move_to(cr_, run.x, run.y - baseline);
    cairo_set_source_rgba(cr_, run.color.r, run.color.g, run.color.b, run.color.a);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
  }
  void image(const Image& img, const Rect& where) override {
    if (img.width <= 0 || img.height <= 0) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
      for (int x = 0; x < img.width; ++x) {
        const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
        const unsigned a = p[3];
        const unsigned r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
        row[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
    cairo_surface_mark_dirty(s);
    cairo_save(cr_);
    cairo_rectangle(cr_, where.x, where.y, where.w, where.h);
    cairo_clip(cr_);
    cairo_translate(cr_, where.x, where.y);
    cairo_scale(cr_, where.w / img.width, where.h / img.height);
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(s);
  }
  void push_clip(const Rect& r) override {
    cairo_save(cr_);
    // Clips on whole device pixels: Cairo composites every later operation through a mask the
    // size of the clip when its edges fall between pixels, which made each box or heatmap cell
    // as dear as a full-area fill. The clip moves by less than a pixel.
    double x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    x0 = std::floor(x0);
    y0 = std::floor(y0);
    x1 = std::ceil(x1);
    y1 = std::ceil(y1);
    cairo_device_to_user(cr_, &x0, &y0);
    cairo_device_to_user(cr_, &x1, &y1);
    cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr_);
  }
  void pop_clip() override { cairo_restore(cr_); }

 private:
  void set_path(const Path& path) {
    cairo_new_path(cr_);
    const auto& c = path.coords();
    std::size_t k = 0;
    for (Path::Op op : path.ops()) {
      switch (op) {
        case Path::Op::move: cairo_move_to(cr_, c[k], c[k + 1]); k += 2; break;
        case Path::Op::line: cairo_line_to(cr_, c[k], c[k + 1]); k += 2; break;
        case Path::Op::curve:
          cairo_curve_to(cr_, c[k], c[k + 1], c[k + 2], c[k + 3], c[k + 4], c[k + 5]);
          k += 6;
          break;
        case Path::Op::close: cairo_close_path(cr_); break;
      }
    }
  }
  // One shaped layout per font and text for the canvas's life: tick labels, legend texts and
  // cell texts repeat, and shaping costs far more than drawing the glyphs.
  std::pair<PangoLayout*, double> shaped(const TextRun& run) {
    PangoFontDescription* desc = font_description(run.font);
    std::string key(reinterpret_cast<const char*>(&desc), sizeof desc);
    key += run.text;
    if (auto it = layouts_.find(key); it != layouts_.end()) return {it->second, baselines_[key]};
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, run.text.c_str(), static_cast<int>(run.text.size()));
    const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    layouts_.emplace(key, layout);
    baselines_.emplace(std::move(key), baseline);
    return {layout, baseline};
  }
  cairo_t* cr_;
  PangoContext* context_;
  std::unordered_map<std::string, PangoLayout*> layouts_;
  std::unordered_map<std::string, double> baselines_;
};

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Pixels raster(double width, double height, double scale, const std::function<void(Canvas&)>& paint) {
  const int w = static_cast<int>(std::lround(width * scale));
  const int h = static_cast<int>(std::lround(height * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw FigureError("layout: cannot allocate a picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels");
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  try {
    CairoCanvas canvas(cr);
    paint(canvas);
  } catch (...) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  Pixels px;
  px.width = w;
  px.height = h;
  px.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    std::uint8_t* out = &px.rgba[static_cast<std::size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = row[x];
      const unsigned a = v >> 24;
      unsigned r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
      if (a != 0 && a != 255) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      out[x * 4 + 0] = static_cast<std::uint8_t>(std::min(r, 255u));
      out[x * 4 + 1] = static_cast<std::uint8_t>(std::min(g, 255u));
      out[x * 4 + 2] = static_cast<std::uint8_t>(std::min(b, 255u));
      out[x * 4 + 3] = static_cast<std::uint8_t>(a);
    }
  }
  cairo_surface_destroy(surface);
  return px;
}

std::string pdf(double width, double height, double scale, const std::function<void(Canvas&)>& paint) {
  std::string out;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(append_bytes, &out, width * scale, height * scale);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  try {
    CairoCanvas canvas(cr);
    paint(canvas);
  } catch (...) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) throw FigureError(std::string("PDF output failed: ") + cairo_status_to_string(st));
  return out;
}

}  // namespace tvx::render::detail
