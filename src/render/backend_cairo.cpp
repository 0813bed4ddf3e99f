/*
 * Draws figures with Cairo, into an ARGB32 pixel buffer or a PDF byte string. `raster_argb` and
 * `pdf` each set up a Cairo context scaled by `scale`, wrap it in a `CairoCanvas`, run the
 * caller's `paint` on it, and then hand over the pixels or the bytes. With a pixel surface, text
 * is cached as glyphs and simple markers are drawn once and then blended by hand into the
 * surface's memory; without one, both go through Pango and ordinary paths. Because Cairo and the
 * hand blending share that memory, `begin_direct` and `end_direct` must bracket each switch
 * between them. The clip and group stacks tell `stamp` when hand blending is possible.
 */
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/backend.h"

namespace tvx::render {
// The canvas's text caches use the returned pointer as part of their key and don't free it, so
// equal fonts must keep giving the same live pointer.
PangoFontDescription* font_description(const FontSpec& f);  // text.cpp
}

namespace tvx::render::detail {
namespace {

// Whole device pixels: a clip rectangle and the picture's bounds. `shaped`: a path clip lies
// within it, which the hand-composited markers cannot follow.
struct IRect {
  // Half-open: x1 and y1 are the first column and row outside, so x0 >= x1 or y0 >= y1 means
  // empty.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool shaped = false;
};

// A shape drawn once into premultiplied ARGB pixels, placed by its origin pixel.
struct Sprite {
  // (ox, oy) is where the shape's own origin falls inside the sprite. A width of 0 marks a sprite
  // with nothing to draw.
  int w = 0, h = 0, ox = 0, oy = 0;
  // Row after row with no padding, w * h words in all.
  std::vector<std::uint32_t> px;
};

// Glyphs of a shaped text, ready for cairo_show_glyphs: one entry per font run.
struct GlyphRun {
  // The canvas's destructor drops this reference. A copied GlyphRun takes no further one, so only
  // the copy kept in the cache may be released.
  cairo_scaled_font_t* font = nullptr;  // referenced
  std::vector<cairo_glyph_t> glyphs;    // positions from the left end of the baseline
};

// Borrows the context and the surface; the caller destroys both after the canvas is gone. Only the
// Pango objects, scaled fonts and cached sprites belong to it. Any method that draws or changes
// state through `cr_` has to call `end_direct()` first.
class CairoCanvas final : public Canvas {
 public:
  // `surface` is the image surface drawn on for pixel output (markers are then composited
  // straight into its pixels), or null for a vector surface.
  CairoCanvas(cairo_t* cr, cairo_surface_t* surface) : cr_(cr), surface_(surface) {
    // The whole picture goes in as the first clip, so `clips_.back()` is valid for as long as a
    // pixel canvas lives.
    if (surface_) {
      data_ = cairo_image_surface_get_data(surface_);
      stride_ = cairo_image_surface_get_stride(surface_);
      bounds_ = {0, 0, cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
      clips_.push_back(bounds_);
    }
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, opts);
    cairo_font_options_destroy(opts);
    context_ = pango_cairo_create_context(cr_);
  }
  ~CairoCanvas() override {
    // The last thing drawn may have been markers; Cairo has to learn of those pixels before the
    // caller flushes the surface and reads it.
    end_direct();
    for (auto& [k, l] : layouts_) g_object_unref(l);
    for (auto& [k, runs] : glyphs_)
      for (auto& r : runs) cairo_scaled_font_destroy(r.font);
    g_object_unref(context_);
  }
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void fill(const Path& path, const Color& c) override {
    if (!c.visible() || path.empty()) return;
    // Does nothing unless markers were blended since the last Cairo call.
    end_direct();
    set_path(path);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  }
  void stroke(const Path& path, const Stroke& s) override {
    if (!s.color.visible() || s.width <= 0 || path.empty()) return;
    end_direct();
    set_path(path);
    cairo_set_source_rgba(cr_, s.color.r, s.color.g, s.color.b, s.color.a);
    cairo_set_line_width(cr_, s.width);
    cairo_set_line_join(cr_, s.round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    if (!s.dash.empty()) cairo_set_dash(cr_, s.dash.data(), static_cast<int>(s.dash.size()), 0);
    cairo_stroke(cr_);
    // The dash pattern stays set in the context, and solid strokes don't touch it, so without this
    // reset the next solid line would come out dashed.
    if (!s.dash.empty()) cairo_set_dash(cr_, nullptr, 0, 0);
  }
  void text(const TextRun& run) override {
    if (run.text.empty() || !run.color.visible()) return;
    end_direct();
    cairo_save(cr_);
    if (run.angle != 0) {
      // Turns about (px, py): the pivot is moved to the origin, the axes are rotated, and the
      // pivot is moved back. With y pointing down a positive angle turns clockwise, so at 90
      // degrees a point 10 right of the pivot lands 10 below it.
      cairo_translate(cr_, run.px, run.py);
      cairo_rotate(cr_, run.angle * M_PI / 180);
      cairo_translate(cr_, -run.px, -run.py);
    }
    cairo_set_source_rgba(cr_, run.color.r, run.color.g, run.color.b, run.color.a);
    if (surface_) {
      // Pixels: the glyphs Pango placed, shown straight through Cairo. Going through Pango's
      // renderer again for every repeated tick label and cell text cost more than the drawing.
      for (const GlyphRun& g : glyph_runs(run)) {
        if (g.glyphs.empty()) continue;
        std::vector<cairo_glyph_t>& buf = glyph_buf_;
        // The cached glyphs serve every place this text appears, so the offset is added to a copy.
        // The buffer is a member to spare an allocation per run.
        buf.assign(g.glyphs.begin(), g.glyphs.end());
        for (auto& gl : buf) {
          gl.x += run.x;
          gl.y += run.y;
        }
        cairo_set_scaled_font(cr_, g.font);
        cairo_show_glyphs(cr_, buf.data(), static_cast<int>(buf.size()));
      }
    } else {
      // Vector output keeps Pango's text clusters, so that the text stays searchable.
      auto [layout, baseline] = shaped(run);
      // Pango places a layout by its top left corner while `run.y` is the baseline: with y = 100
      // and a baseline 12 below the top, the layout starts at 88.
      cairo_move_to(cr_, run.x, run.y - baseline);
      pango_cairo_show_layout(cr_, layout);
    }
    cairo_restore(cr_);
  }
  void image(const Image& img, const Rect& where) override {
    if (img.width <= 0 || img.height <= 0) return;
    end_direct();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
      for (int x = 0; x < img.width; ++x) {
        const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
        const unsigned a = p[3];
        // Cairo wants colours already multiplied by alpha. The division rounds down: 200 at alpha
        // 128 gives 25600 / 255 = 100. No channel can end up above its alpha.
        const unsigned r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
        row[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
    // The pixels were written without Cairo's knowledge, so it is told before the surface serves
    // as a source.
    cairo_surface_mark_dirty(s);
    cairo_save(cr_);
    // This clip keeps the smoothed edge of a scaled image inside `where`. It is undone before
    // returning, so `clips_` need not record it.
    cairo_rectangle(cr_, where.x, where.y, where.w, where.h);
    cairo_clip(cr_);
    cairo_translate(cr_, where.x, where.y);
    // Each direction is scaled on its own, so the image is stretched to fill the rectangle
    // whatever its proportions.
    cairo_scale(cr_, where.w / img.width, where.h / img.height);
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(s);
  }
  void push_clip(const Rect& r) override {
    end_direct();
    cairo_save(cr_);
    // Clips on whole device pixels: Cairo composites every later operation through a mask the
    // size of the clip when its edges fall between pixels, which made each box or heatmap cell
    // as dear as a full-area fill. The clip moves by less than a pixel.
    double x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    // Rounded outwards in device space, then taken back to user space. At scale 2, an x range of
    // 10.3 to 15.2 is 20.6 to 30.4 on the device, widens to 20 to 31, and becomes 10 to 15.5.
    x0 = std::floor(x0);
    y0 = std::floor(y0);
    x1 = std::ceil(x1);
    y1 = std::ceil(y1);
    cairo_device_to_user(cr_, &x0, &y0);
    cairo_device_to_user(cr_, &x1, &y1);
    if (surface_) {
      // The same rectangle in device pixels, for markers composited by hand.
      double dx0 = x0, dy0 = y0, dx1 = x1, dy1 = y1;
      cairo_user_to_device(cr_, &dx0, &dy0);
      cairo_user_to_device(cr_, &dx1, &dy1);
      const IRect& top = clips_.back();
      // These values are whole numbers but for the error of the trip through user space, so they
      // are rounded to the nearest; a floor could turn 19.9999 into 19.
      IRect c{static_cast<int>(std::lround(std::min(dx0, dx1))), static_cast<int>(std::lround(std::min(dy0, dy1))),
              static_cast<int>(std::lround(std::max(dx0, dx1))), static_cast<int>(std::lround(std::max(dy0, dy1)))};
      // Cairo intersects nested clips, and the recorded rectangle must do the same. Clips that
      // don't overlap leave x0 >= x1 or y0 >= y1, which `composite` takes as nothing to draw.
      c.x0 = std::max(c.x0, top.x0);
      c.y0 = std::max(c.y0, top.y0);
      c.x1 = std::min(c.x1, top.x1);
      c.y1 = std::min(c.y1, top.y1);
      // A plain rectangle inside a path clip is still bounded by that path.
      c.shaped = top.shaped;
      clips_.push_back(c);
    }
    cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr_);
  }
  void push_clip(const Path& area) override {
    end_direct();
    cairo_save(cr_);
    set_path(area);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
    if (surface_) {
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      // Gives the bounding box of the clip in user space, with the outer clips already taken into
      // account. The last field set to true below makes `stamp` leave markers to Cairo until this
      // clip is popped.
      cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
      cairo_user_to_device(cr_, &x0, &y0);
      cairo_user_to_device(cr_, &x1, &y1);
      const IRect& top = clips_.back();
      IRect c{static_cast<int>(std::floor(std::min(x0, x1))), static_cast<int>(std::floor(std::min(y0, y1))),
              static_cast<int>(std::ceil(std::max(x0, x1))), static_cast<int>(std::ceil(std::max(y0, y1))), true};
      c.x0 = std::max(c.x0, top.x0);
      c.y0 = std::max(c.y0, top.y0);
      c.x1 = std::min(c.x1, top.x1);
      c.y1 = std::min(c.y1, top.y1);
      clips_.push_back(c);
    }
  }
  void pop_clip() override {
    end_direct();
    // The first entry is the picture itself and stays. The `cairo_restore` below undoes the
    // `cairo_save` of the matching push, so pushes and pops have to pair up.
    if (surface_ && clips_.size() > 1) clips_.pop_back();
    cairo_restore(cr_);
  }

  void begin_group(double opacity) override {
    end_direct();
    // Cairo saves its state here and restores it when the group is popped, so clips pushed inside
    // a group must be popped before it ends.
    cairo_push_group(cr_);
    groups_.push_back(opacity);
  }
  void end_group() override {
    if (groups_.empty()) return;
    end_direct();
    // The finished layer becomes the source and is painted once with the group's opacity, so
    // shapes overlapping within the group don't show through each other.
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, groups_.back());
    groups_.pop_back();
  }

  void stamp(const Path& shape, double x, double y, const Color& fill_color, const Stroke& outline) override {
    const bool do_fill = fill_color.visible();
    const bool do_stroke = outline.color.visible() && outline.width > 0;
    if (!do_fill && !do_stroke) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Inside a group the drawing goes to the group's layer, not to the surface's pixels.
    if (!surface_ || !groups_.empty() || clips_.back().shaped || m.xy != 0 || m.yx != 0 || !outline.dash.empty() ||
        !std::isfinite(x) || !std::isfinite(y)) {
      // A sprite can't stand in for these cases: there are no reachable pixels, the clip isn't a
      // plain rectangle, the matrix rotates or skews while sprites are only scaled, dashes are
      // neither in the key nor drawn by `make_sprite`, or the position can't become a pixel
      // number.
      Canvas::stamp(shape, x, y, fill_color, outline);
      return;
    }
    // Device position, its fraction kept to a quarter pixel: the sprite for that fraction is
    // drawn once by Cairo and copied for every marker that lands on the same fraction.
    const double dx = m.xx * x + m.x0, dy = m.yy * y + m.y0;
    // Also keeps the conversions to int below within range.
    if (std::abs(dx) > 1e7 || std::abs(dy) > 1e7) return;  // far outside the picture
    double ix = std::floor(dx), iy = std::floor(dy);
    // The fraction becomes 0 to 4 quarters: 20.3 gives 0.3 * 4 = 1.2, so 1, and the marker is
    // drawn at 20.25.
    int qx = static_cast<int>(std::lround((dx - ix) * 4)), qy = static_cast<int>(std::lround((dy - iy) * 4));
    // A fraction that rounds up to a full pixel moves on to the next one: 20.9 gives 3.6, rounded
    // to 4, which becomes pixel 21 with fraction 0.
    if (qx == 4) {
      qx = 0;
      ix += 1;
    }
    if (qy == 4) {
      qy = 0;
      iy += 1;
    }
    // The key is the raw bytes of everything that shapes the sprite. A new input to `make_sprite`
    // has to be added here too, or markers that differ in it would share one picture.
    key_.clear();
    auto put = [&](const void* p, std::size_t n) { key_.append(static_cast<const char*>(p), n); };
    const double head[] = {m.xx,
                           m.yy,
                           fill_color.r,
                           fill_color.g,
                           fill_color.b,
                           do_fill ? fill_color.a : 0,
                           outline.color.r,
                           outline.color.g,
                           outline.color.b,
                           do_stroke ? outline.color.a : 0,
                           outline.width,
                           outline.round_join ? 1.0 : 0.0};
    put(head, sizeof head);
    const int q[] = {qx, qy};
    put(q, sizeof q);
    // The number of ops is passed as the number of bytes, which relies on an op being one byte
    // wide.
    put(shape.ops().data(), shape.ops().size());
    put(shape.coords().data(), shape.coords().size() * sizeof(double));
    const Sprite* sp = nullptr;
    if (auto it = sprites_.find(key_); it != sprites_.end()) {
      sp = &it->second;
    } else {
      // Nothing is evicted: once the cache is full, sprites already in it are still used and only
      // new kinds of marker take the slower way.
      if (sprites_.size() >= 4096) {  // per-point colours or sizes without end: draw as paths
        Canvas::stamp(shape, x, y, fill_color, outline);
        return;
      }
      // References to elements of an unordered_map survive rehashing, so this pointer stays good.
      sp = &sprites_
                .emplace(key_,
                         make_sprite(shape, m.xx, m.yy, qx / 4.0, qy / 4.0, fill_color, do_fill, outline, do_stroke))
                .first->second;
    }
    composite(*sp, static_cast<int>(ix), static_cast<int>(iy));
  }

 private:
  void set_path(const Path& path) {
    cairo_new_path(cr_);
    const auto& c = path.coords();
    // Index of the next unread coordinate. A move or line takes two, a curve six and a close none,
    // so the coordinates must match the ops exactly; nothing checks it here.
    std::size_t k = 0;
    for (Path::Op op : path.ops()) {
      switch (op) {
        case Path::Op::move:
          cairo_move_to(cr_, c[k], c[k + 1]);
          k += 2;
          break;
        case Path::Op::line:
          cairo_line_to(cr_, c[k], c[k + 1]);
          k += 2;
          break;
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
    // The pointer's bytes come first and have a fixed length, so font and text can't run into each
    // other in the key.
    std::string key(reinterpret_cast<const char*>(&desc), sizeof desc);
    key += run.text;
    if (auto it = layouts_.find(key); it != layouts_.end()) return {it->second, baselines_[key]};
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, run.text.c_str(), static_cast<int>(run.text.size()));
    // Pango counts in units of 1/1024: 12288 is 12. For a text of several lines this is the first
    // line's baseline.
    const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    // The map keeps the only reference to the layout; callers borrow it and must not release it.
    layouts_.emplace(key, layout);
    baselines_.emplace(std::move(key), baseline);
    return {layout, baseline};
  }
  // The shaped text as glyph runs relative to its baseline's left end.
  const std::vector<GlyphRun>& glyph_runs(const TextRun& run) {
    PangoFontDescription* desc = font_description(run.font);
    key_.assign(reinterpret_cast<const char*>(&desc), sizeof desc);
    key_ += run.text;
    if (auto it = glyphs_.find(key_); it != glyphs_.end()) return it->second;
    // `key_` is scratch space shared with `stamp`, so the entry gets a key of its own that can be
    // moved into the map.
    std::string key = key_;
    auto [layout, baseline] = shaped(run);
    std::vector<GlyphRun> runs;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      PangoLayoutRun* r = pango_layout_iter_get_run_readonly(iter);
      // Pango ends each line with a null run. In a do-while, `continue` goes to the condition, so
      // the iterator still advances.
      if (!r) continue;
      PangoRectangle logical;
      pango_layout_iter_get_run_extents(iter, nullptr, &logical);
      const double run_x = static_cast<double>(logical.x) / PANGO_SCALE;
      // Zero on the first line. If the first baseline is at 12 and the second at 30, glyphs of the
      // second line get 18.
      const double base = static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE - baseline;
      GlyphRun g;
      // The cache takes its own reference, so the font stays valid whatever Pango does with its
      // copy.
      g.font = cairo_scaled_font_reference(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(r->item->analysis.font)));
      int x = 0;
      for (int i = 0; i < r->glyphs->num_glyphs; ++i) {
        const PangoGlyphInfo& gi = r->glyphs->glyphs[i];
        // Empty and unknown glyphs aren't drawn, but their width is still added below so that what
        // follows keeps its place.
        if (gi.glyph != PANGO_GLYPH_EMPTY && !(gi.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) {
          cairo_glyph_t cg;
          cg.index = gi.glyph;
          cg.x = run_x + static_cast<double>(x + gi.geometry.x_offset) / PANGO_SCALE;
          cg.y = base + static_cast<double>(gi.geometry.y_offset) / PANGO_SCALE;
          g.glyphs.push_back(cg);
        }
        x += gi.geometry.width;
      }
      runs.push_back(std::move(g));
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return glyphs_.emplace(std::move(key), std::move(runs)).first->second;
  }

  Sprite make_sprite(const Path& shape, double sx, double sy, double fx, double fy, const Color& fill_color,
                     bool do_fill, const Stroke& outline, bool do_stroke) {
    double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
    const auto& c = shape.coords();
    // Control points of curves count as well. A curve stays within the hull of its control points,
    // so the box may be too large but never too small.
    for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
      lo_x = std::min(lo_x, c[i] * sx);
      hi_x = std::max(hi_x, c[i] * sx);
      lo_y = std::min(lo_y, c[i + 1] * sy);
      hi_y = std::max(hi_y, c[i + 1] * sy);
    }
    Sprite sp;
    if (!std::isfinite(lo_x)) return sp;
    // Room for the outline (a mitred corner reaches further than half the width) and the
    // anti-aliased edge.
    const double grow = (do_stroke ? outline.width * std::max(std::abs(sx), std::abs(sy)) * 5 : 0) + 2;
    const int x0 = static_cast<int>(std::floor(std::min(lo_x, hi_x) - grow));
    const int y0 = static_cast<int>(std::floor(std::min(lo_y, hi_y) - grow));
    // The extra pixel makes room for the shift by the fraction, which is below one pixel.
    const int x1 = static_cast<int>(std::ceil(std::max(lo_x, hi_x) + grow)) + 1;
    const int y1 = static_cast<int>(std::ceil(std::max(lo_y, hi_y) + grow)) + 1;
    sp.w = x1 - x0;
    sp.h = y1 - y0;
    // With x from -6 to 6 and a margin of 2, x0 is -8 and x1 is 9, so the sprite is 17 wide and
    // its origin sits in column 8.
    sp.ox = -x0;
    sp.oy = -y0;
    if (sp.w <= 0 || sp.h <= 0 || sp.w > 2048 || sp.h > 2048) {
      sp.w = sp.h = 0;
      return sp;
    }
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sp.w, sp.h);
    cairo_t* cr = cairo_create(surf);
    // Translation comes before scaling, so the origin and the fraction are in device pixels and
    // aren't multiplied by the scale.
    cairo_translate(cr, sp.ox + fx, sp.oy + fy);
    cairo_scale(cr, sx, sy);
    // `set_path` draws on `cr_`, so the sprite's context takes its place for a while. It must be
    // swapped back before `cr` is destroyed, or the canvas would lose its own context.
    std::swap(cr, cr_);
    if (do_fill) {
      set_path(shape);
      cairo_set_source_rgba(cr_, fill_color.r, fill_color.g, fill_color.b, fill_color.a);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr_);
    }
    if (do_stroke) {
      set_path(shape);
      cairo_set_source_rgba(cr_, outline.color.r, outline.color.g, outline.color.b, outline.color.a);
      cairo_set_line_width(cr_, outline.width);
      cairo_set_line_join(cr_, outline.round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
      cairo_stroke(cr_);
    }
    std::swap(cr, cr_);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    const unsigned char* d = cairo_image_surface_get_data(surf);
    const int st = cairo_image_surface_get_stride(surf);
    sp.px.resize(static_cast<std::size_t>(sp.w) * sp.h);
    // Copied row by row because Cairo's rows may be longer than w * 4 bytes.
    for (int yy = 0; yy < sp.h; ++yy)
      std::memcpy(&sp.px[static_cast<std::size_t>(yy) * sp.w], d + static_cast<std::ptrdiff_t>(yy) * st,
                  static_cast<std::size_t>(sp.w) * 4);
    cairo_surface_destroy(surf);
    return sp;
  }

  // Premultiplied "over" of a sprite onto the surface within the current clip, with the same
  // rounding as Cairo's own compositing.
  void composite(const Sprite& sp, int ix, int iy) {
    if (sp.w == 0) return;
    const IRect& clip = clips_.back();
    // For example, ix = 100, ox = 8 and w = 17 cover columns 92 to 108; a clip starting at 95
    // leaves 95 to 108, read from the sprite's column 3 on.
    const int x0 = std::max(ix - sp.ox, clip.x0), x1 = std::min(ix - sp.ox + sp.w, clip.x1);
    const int y0 = std::max(iy - sp.oy, clip.y0), y1 = std::min(iy - sp.oy + sp.h, clip.y1);
    if (x0 >= x1 || y0 >= y1) return;
    begin_direct();
    for (int yy = y0; yy < y1; ++yy) {
      auto* dst = reinterpret_cast<std::uint32_t*>(data_ + static_cast<std::ptrdiff_t>(yy) * stride_);
      const std::uint32_t* src = sp.px.data() + static_cast<std::size_t>(yy - (iy - sp.oy)) * sp.w;
      const int left = ix - sp.ox;  // picture column of the sprite's first column
      for (int xx = x0; xx < x1; ++xx) {
        const std::uint32_t s = src[xx - left];
        if (s == 0) continue;
        const std::uint32_t ia = 255 - (s >> 24);
        // An opaque source pixel hides what is below, so it is copied without blending.
        if (ia == 0) {
          dst[xx] = s;
          continue;
        }
        const std::uint32_t d = dst[xx];
        // Two channels at a time: (d * ia + 128) / 255, rounded as pixman does.
        std::uint32_t rb = (d & 0x00ff00ffu) * ia + 0x00800080u;
        // A channel times `ia` plus 128 is at most 65153, which fits 16 bits, so the two channels
        // don't disturb each other. Channel 200 with ia = 127 gives 25528; adding its high byte 99
        // makes 25627, and the high byte of that is 100.
        rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
        std::uint32_t ag = ((d >> 8) & 0x00ff00ffu) * ia + 0x00800080u;
        // No final shift here: alpha and green are left in the upper byte of each half, which is
        // where they belong in the pixel.
        ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
        const std::uint32_t scaled = rb | ag;
        // Saturating add per channel.
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          // The cap keeps an excess from carrying into the neighbouring channel.
          const std::uint32_t v = ((scaled >> sh) & 255u) + ((s >> sh) & 255u);
          out |= std::min(v, 255u) << sh;
        }
        dst[xx] = out;
      }
    }
  }

  // Cairo is told before and after pixels are written behind its back.
  void begin_direct() {
    // The flush makes Cairo finish pending drawing before the memory is touched. The flag lets a
    // run of markers pay for it once.
    if (direct_) return;
    cairo_surface_flush(surface_);
    direct_ = true;
  }
  void end_direct() {
    if (!direct_) return;
    // Makes Cairo drop whatever it assumed about the surface's content.
    cairo_surface_mark_dirty(surface_);
    direct_ = false;
  }

  cairo_t* cr_;
  cairo_surface_t* surface_ = nullptr;
  unsigned char* data_ = nullptr;
  int stride_ = 0;
  IRect bounds_;
  // Each entry is already intersected with those below it, so the last one alone bounds a marker.
  // Stays empty on a vector surface.
  std::vector<IRect> clips_;
  bool direct_ = false;
  std::vector<double> groups_;  // the opacity of each open group, innermost last
  PangoContext* context_;
  std::unordered_map<std::string, PangoLayout*> layouts_;
  std::unordered_map<std::string, double> baselines_;
  std::unordered_map<std::string, std::vector<GlyphRun>> glyphs_;
  std::unordered_map<std::string, Sprite> sprites_;
  // Reused between calls to avoid allocating for each lookup.
  std::string key_;
  std::vector<cairo_glyph_t> glyph_buf_;
};

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  // `closure` is the string that `pdf` returns, so it has to outlive the surface's last write.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

namespace {

// One pixel buffer per thread, kept between pictures: a fresh buffer of a few megabytes costs
// more in zero-filled pages than drawing a simple figure.
struct RasterBuffer {
  std::unique_ptr<std::uint32_t[]> data;
  // The capacity, which may exceed the picture being drawn.
  std::size_t size = 0;  // in pixels
  // Set while a picture uses the buffer, so that a second one begun on the same thread from
  // `paint` or `use` gets a buffer of its own.
  bool busy = false;
};
constexpr std::size_t kKeepPixels = 4u << 20;  // buffers up to 16 MB stay for the next picture

}  // namespace

void raster_argb(double width, double height, double scale, const std::function<void(Canvas&)>& paint,
                 const std::function<void(const ArgbView&)>& use) {
  // Rounded to whole pixels: 333 at scale 1.5 is 499.5 and gives 500.
  const int w = static_cast<int>(std::lround(width * scale));
  const int h = static_cast<int>(std::lround(height * scale));
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  thread_local RasterBuffer kept;
  RasterBuffer local;
  RasterBuffer& buf = n <= kKeepPixels && !kept.busy ? kept : local;
  struct Busy {
    RasterBuffer& b;
    explicit Busy(RasterBuffer& r) : b(r) { b.busy = true; }
    ~Busy() { b.busy = false; }
  } busy(buf);
  if (buf.size < n) {
    // The old buffer is freed first so that the two never take up memory together. If the
    // allocation fails, size becomes 0 and agrees with the missing data.
    buf.data.reset();
    buf.data.reset(new (std::nothrow) std::uint32_t[n]);
    buf.size = buf.data ? n : 0;
    if (!buf.data)
      throw FigureError("layout: cannot allocate a picture of " + std::to_string(w) + "x" + std::to_string(h) +
                        " pixels");
  }
  // A kept buffer still holds the previous picture; zero is a fully transparent pixel. Only the
  // part in use is cleared.
  std::memset(buf.data.get(), 0, n * 4);
  const int stride = w * 4;  // a multiple of 4: what Cairo asks of ARGB32 rows
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(buf.data.get()),
                                                                 CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw FigureError("layout: cannot allocate a picture of " + std::to_string(w) + "x" + std::to_string(h) +
                      " pixels");
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  try {
    // The canvas ends with this block, while the context and surface it borrows still exist.
    CairoCanvas canvas(cr, surface);
    paint(canvas);
  } catch (...) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_destroy(cr);
  // Completes any drawing Cairo still holds back before the buffer is read directly.
  cairo_surface_flush(surface);
  ArgbView view{reinterpret_cast<const unsigned char*>(buf.data.get()), w, h, stride};
  try {
    // The buffer still counts as busy here. Once this function returns, the next picture on the
    // thread may overwrite it, so `use` has to copy what it wants to keep.
    use(view);
  } catch (...) {
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_surface_destroy(surface);
}

void argb_row_to_rgba(const unsigned char* argb_row, int w, std::uint8_t* out) {
  const auto* row = reinterpret_cast<const std::uint32_t*>(argb_row);
  for (int x = 0; x < w; ++x) {
    const std::uint32_t v = row[x];
    const unsigned a = v >> 24;
    unsigned r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
    // Divides the alpha back out, rounding to the nearest: 100 at alpha 128 gives (25500 + 64) /
    // 128 = 199. Alpha 255 needs no change, and alpha 0 would divide by zero.
    if (a != 0 && a != 255) {
      r = (r * 255 + a / 2) / a;
      g = (g * 255 + a / 2) / a;
      b = (b * 255 + a / 2) / a;
    }
    // A colour value above its alpha would come out over 255 and wrap in a byte.
    out[x * 4 + 0] = static_cast<std::uint8_t>(std::min(r, 255u));
    out[x * 4 + 1] = static_cast<std::uint8_t>(std::min(g, 255u));
    out[x * 4 + 2] = static_cast<std::uint8_t>(std::min(b, 255u));
    out[x * 4 + 3] = static_cast<std::uint8_t>(a);
  }
}

Pixels raster(double width, double height, double scale, const std::function<void(Canvas&)>& paint) {
  Pixels px;
  // Converts inside the callback because the view's memory is valid only there.
  raster_argb(width, height, scale, paint, [&](const ArgbView& v) {
    px.width = v.width;
    px.height = v.height;
    px.rgba.resize(static_cast<std::size_t>(v.width) * v.height * 4);
    for (int y = 0; y < v.height; ++y)
      argb_row_to_rgba(v.data + static_cast<std::ptrdiff_t>(y) * v.stride, v.width,
                       &px.rgba[static_cast<std::size_t>(y) * v.width * 4]);
  });
  return px;
}

std::string pdf(double width, double height, double scale, const std::function<void(Canvas&)>& paint) {
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &out, width * scale, height * scale);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  try {
    // With no pixel surface, markers are drawn as paths and text goes through Pango.
    CairoCanvas canvas(cr, nullptr);
    paint(canvas);
  } catch (...) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Writes the rest of the document through `append_bytes`. It has to come before the status is
  // read, or a late failure would be missed and `out` would be incomplete.
  cairo_surface_finish(surface);
  const cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) throw FigureError(std::string("PDF output failed: ") + cairo_status_to_string(st));
  return out;
}

}  // namespace tvx::render::detail
