// Shapes, layout images and annotations, placed on paper, axis data or axis domains; the
// auto-range extents of shapes on axis data.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "render/backend.h"
#include "render/figure.h"
#include "render/paint_parts.h"

namespace tvx::render::detail {
namespace {

// Where a shape or annotation gives no coordinate.
const nlohmann::json kZero(0), kHalf(0.5);

// Where one coordinate is measured, as parse_ref reads it from an "xref" or "yref". A null axis
// makes the coordinate a fraction of the plot area; `domain` makes it a fraction of the axis's
// length; otherwise it is a value on the axis itself.
struct RefPos {
  const Axis* axis = nullptr;  // null: paper
  bool domain = false;
};

// An empty reference counts as "paper". "x2 domain" gives the axis "x2" with `domain` set, plain
// "x2" the same axis on its data. `path` is used for the error text.
RefPos parse_ref(const Figure& fig, const std::string& ref, char letter, const std::string& path) {
  RefPos r;
  if (ref == "paper" || ref.empty()) return r;
  std::string id = ref;
  if (id.size() > 7 && id.substr(id.size() - 7) == " domain") {
    r.domain = true;
    id = id.substr(0, id.size() - 7);
  }
  // The letter check stops an x coordinate from being tied to a y axis. Both checks rely on fail
  // not returning, since callers take a null axis to mean paper.
  if (id.empty() || id[0] != letter) fail(path, "unknown reference '" + ref + "'");
  r.axis = fig.find_axis(id);
  if (!r.axis) fail(path, "unknown axis '" + id + "'");
  return r;
}

// A coordinate in pixels. `v` is a JSON value (number, date text, category text).
double ref_to_px(const Figure& fig, const RefPos& r, char letter, const Val& v, const std::string& path,
                 bool log_units_are_data) {
  double f = NAN;
  // Paper and domain positions are plain fractions, so date or category text is refused here and
  // accepted on an axis's data alone.
  if (!r.axis || r.domain) {
    if (!v.is_number()) fail(path, "expected a number");
    f = v.get<double>();
    // Fractions count upwards from the bottom while pixels count downwards, hence 1 - f for y:
    // with the plot area at y = 100 and 400 high, 0.25 gives 100 + 0.75 * 400 = 400.
    if (!r.axis) return letter == 'x' ? fig.plot.x + f * fig.plot.w : fig.plot.y + (1 - f) * fig.plot.h;
    const Axis& a = *r.axis;
    return letter == 'x' ? a.offset + f * a.length : a.offset + (1 - f) * a.length;
  }
  Axis& a = const_cast<Axis&>(*r.axis);
  double lin;
  // On a log axis, shapes and images give data values and annotations give exponents: 1000 with
  // the flag set and 3 with it clear reach the same pixel. Zero or a negative data value becomes
  // NAN and ends in the failure below.
  if (a.type == AxisType::log && v.is_number()) {
    const double d = v.get<double>();
    lin = log_units_are_data ? (d > 0 ? std::log10(d) : NAN) : d;
  } else {
    lin = a.value_to_lin(v, false);
  }
  if (!std::isfinite(lin)) fail(path, "not a position on axis " + a.id);
  return a.l2p(lin);
}

// Decodes by hand the base64 that follows the fixed prefix. The prefix must match exactly, letter
// case included; whether the bytes are a PNG is left to decode_png.
std::string image_bytes_from_uri(const std::string& src, const std::string& path) {
  const std::string prefix = "data:image/png;base64,";
  if (src.compare(0, prefix.size(), prefix) != 0)
    fail(path, "only PNG data URIs (data:image/png;base64,...) are accepted as image sources");
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  // `buf` collects 6 bits per character, and a byte is taken from its top once 8 are waiting.
  // "TWFu" gives 'M' after two characters (12 bits, 4 kept), then 'a' and 'n'. Padding and line
  // breaks add no bits, and fewer than 8 left at the end are dropped.
  for (std::size_t i = prefix.size(); i < src.size(); ++i) {
    const char ch = src[i];
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else if (ch == '=' || ch == '\n' || ch == '\r' || ch == ' ') continue;
    else fail(path, "bad base64 data in the image source");
    // Bits already written out stay in `buf` and are shifted off its top in time, which is well
    // defined because it is unsigned; the mask below keeps them out of the byte.
    buf = (buf << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buf >> bits) & 0xFF);
    }
  }
  return out;
}

// A filled triangle with its tip at (x, y), pointing along `ang`, which is in radians on the page
// with y downwards.
void draw_arrowhead(Canvas& c, double x, double y, double ang, const Color& col, double w, double size) {
  const double L = 3 * size * std::max(w, 1.0), W = 1.5 * size * std::max(w, 1.0);
  Path p;
  p.move_to(x, y);
  p.line_to(x - L * std::cos(ang) + W * std::sin(ang), y - L * std::sin(ang) - W * std::cos(ang));
  p.line_to(x - L * std::cos(ang) - W * std::sin(ang), y - L * std::sin(ang) + W * std::cos(ang));
  p.close();
  c.fill(p, col);
}

// A shape's own label, placed as plotly.js places it. A line takes "start", "middle" or "end"
// (its middle for any other position), turned along the line unless `textangle` says otherwise,
// and by default stands on the line; other shapes take the nine "top left" ... "bottom right"
// positions inside their box, `padding` (3 pixels by default) plus 3 pixels in from the side
// named. (x0, y0) and (x1, y1) are the shape's corners in pixels.
void draw_shape_label(Canvas& c, const Figure& fig, const Obj& s, const std::string& type, double x0, double y0,
                      double x1, double y1) {
  const Obj lab = s.obj("label");
  const std::string text = lab.label("text", "");
  if (text.empty()) return;
  const bool line = type == "line";
  const std::string pos =
      lab.choice("textposition", line ? "middle" : "middle center",
                 {"top left", "top center", "top right", "middle left", "middle center", "middle right", "bottom left",
                  "bottom center", "bottom right", "start", "middle", "end"});
  // Looks for a word inside the position, so "top left" answers to both "top" and "left". "start",
  // "middle" and "end" hold none of the side words and land in the centre of a box.
  const auto names = [&](const char* side) { return pos.find(side) != std::string::npos; };
  std::string xa = lab.choice("xanchor", "auto", {"auto", "left", "center", "right"});
  const std::string ya = lab.choice("yanchor",
                                    line              ? "bottom"
                                    : names("top")    ? "top"
                                    : names("bottom") ? "bottom"
                                                      : "middle",
                                    {"top", "middle", "bottom"});
  const double pad = std::max(0.0, lab.num("padding", 3));
  // A numeric `textangle` fixes the angle, even on a line; leaving it out or giving "auto" keeps
  // the automatic one, which is 0 for shapes other than lines.
  bool auto_angle = true;
  double angle = 0;
  if (const auto ta = lab.get("textangle")) {
    if (ta->is_number()) {
      auto_angle = false;
      angle = ta->get<double>();
    } else if (!ta->is_string() || ta->get<std::string>() != "auto") {
      fail(lab.sub("textangle"), "expected an angle or 'auto'");
    }
  }
  if (auto_angle && line) {
    // The line's own angle on the page, from its left end to its right end.
    const double dy = x1 >= x0 ? y0 - y1 : y1 - y0;
    // Taking the ends from left to right keeps the angle within -90 to 90 degrees, so the text is
    // not upside down. A line rising from (0, 100) to (100, 0) gives -45, and so does the same
    // line drawn from its other end.
    angle = -180 / M_PI * std::atan2(dy, std::abs(x1 - x0));
  }
  double x, y;
  if (line) {
    const bool start = pos == "start", end = pos == "end";
    x = start ? x0 : end ? x1 : (x0 + x1) / 2;
    y = start ? y0 : end ? y1 : (y0 + y1) / 2;
    if (xa == "auto") {
      // Towards the line's inside at its ends: a label turned with the line reads into it.
      const char* forward = x1 > x0 ? "left" : x1 < x0 ? "right" : "center";
      const char* backward = x1 > x0 ? "right" : x1 < x0 ? "left" : "center";
      // With a fixed angle the choice is reversed: the label then lies beyond the line's end, not
      // over the line.
      xa = start ? (auto_angle ? forward : backward) : end ? (auto_angle ? backward : forward) : "center";
    }
    const double along = xa == "left" ? 1 : xa == "right" ? -1 : 0;
    const double up = ya == "bottom" ? -1 : ya == "top" ? 1 : 0;
    const double rad = angle * M_PI / 180;
    // A turned label is moved at right angles to the line. At -45 degrees with padding 3 and a
    // bottom anchor it goes about 2.1 pixels left and 2.1 up, straight off the line. A label with
    // its own angle is moved along the page's axes instead.
    if (auto_angle) {
      x += -pad * std::sin(rad) * up;
      y += pad * std::cos(rad) * up;
    } else {
      x += pad * along;
      y += pad * up;
    }
  } else {
    // An explicit xanchor changes which part of the text stands at x, but not x itself, which
    // follows the side named in the position.
    const double inset = pad + 3;
    if (names("right")) {
      x = std::max(x0, x1) - inset;
      if (xa == "auto") xa = "right";
    } else if (names("left")) {
      x = std::min(x0, x1) + inset;
      if (xa == "auto") xa = "left";
    } else {
      x = (x0 + x1) / 2;
      if (xa == "auto") xa = "center";
    }
    // Pixel corners may come in either order, so min is the upper edge and max the lower. The
    // vertical padding then follows the anchor, not the side: a middle anchor gets none.
    y = names("top") ? std::min(y0, y1) : names("bottom") ? std::max(y0, y1) : (y0 + y1) / 2;
    if (ya == "bottom") y -= pad;
    else if (ya == "top") y += pad;
  }
  Color col = fig.font_color;
  const FontSpec f = lab.font("font", fig.font, col);
  const TextBlock tb = layout_text(text, f, col);
  // One value serves twice: it places the block against x and aligns the lines of a multi-line
  // label within it.
  const HAlign h = halign_of(xa);
  draw_text(c, tb, x, y, h, valign_of(ya), h, angle);
}

}  // namespace

// paint calls this twice, before the grid with `below` set and after the axes with it clear. Each
// visible shape passes the layer test in exactly one of the calls.
void draw_shapes(Canvas& c, const Figure& fig, bool below) {
  for (const Obj& s : fig.layout.objects("shapes", "shape")) {
    if (!s.present()) continue;
    if (!s.flag("visible", true)) continue;
    const std::string layer = s.choice("layer", "above", {"above", "below", "between"});
    // "between" is drawn in the same pass as "below", under the grid and the traces.
    if ((layer != "above") != below) continue;
    const std::string type = s.choice("type", "rect", {"rect", "line", "circle", "path"});
    const RefPos xr = parse_ref(fig, s.str("xref", "x"), 'x', s.sub("xref"));
    const RefPos yr = parse_ref(fig, s.str("yref", "y"), 'y', s.sub("yref"));
    auto coord = [&](const char* k, const RefPos& r, char l) {
      const auto v = s.get(k);
      if (!v)
        return l == 'x' ? ref_to_px(fig, r, l, kZero, s.sub(k), true) : ref_to_px(fig, r, l, kZero, s.sub(k), true);
      return ref_to_px(fig, r, l, *v, s.sub(k), true);
    };
    if (type == "path") continue;  // SVG path shapes: not drawn
    // A shape placed on an axis's data is cut at that axis's ends (plotly.js clips it to the
    // axis's span; paper and domain positions are not clipped).
    const bool clip_x = xr.axis && !xr.domain, clip_y = yr.axis && !yr.domain;
    if (clip_x || clip_y) {
      // Starts from the whole figure, so a shape tied to data in one direction is cut in that
      // direction and left free in the other.
      Rect r{0, 0, fig.width, fig.height};
      if (clip_x) {
        r.x = xr.axis->offset;
        r.w = xr.axis->length;
      }
      if (clip_y) {
        r.y = yr.axis->offset;
        r.h = yr.axis->length;
      }
      c.push_clip(r);
    }
    // Pops the clip when the loop body is left, also if a coordinate below fails by throwing. `on`
    // must repeat the condition of the push, or the canvas's clip stack gets out of step.
    struct ClipGuard {
      Canvas& c;
      bool on;
      ~ClipGuard() {
        if (on) c.pop_clip();
      }
    } guard{c, clip_x || clip_y};
    double x0 = coord("x0", xr, 'x'), x1 = coord("x1", xr, 'x');
    double y0 = coord("y0", yr, 'y'), y1 = coord("y1", yr, 'y');
    const double op = std::clamp(s.num("opacity", 1), 0.0, 1.0);
    Obj ln = s.obj("line");
    const Color lc = ln.color("color", *parse_color("#444")).with_alpha(op);
    const double lw = ln.num("width", 2);
    Stroke st;
    st.color = lc;
    st.width = lw;
    st.dash = dash_pattern(ln.str("dash", "solid"), lw, ln.sub("dash"));
    const Color fc = s.color("fillcolor", Color{0, 0, 0, 0}).with_alpha(op);
    Path p;
    if (type == "line") {
      p.move_to(x0, y0);
      p.line_to(x1, y1);
      c.stroke(p, st);
    } else if (type == "rect") {
      // Corners may be given in any order, and a larger data value usually means a smaller pixel
      // y, so the corner and size are put in order first.
      p.rect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
      c.fill(p, fc);
      c.stroke(p, st);
    } else {
      const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = std::abs(x1 - x0) / 2, ry = std::abs(y1 - y0) / 2;
      // The usual factor, 4/3 * (sqrt(2) - 1), for drawing a quarter circle as one cubic curve.
      // Four such quarters, scaled by rx and ry, make the ellipse that fills the shape's box.
      const double k = 0.5522847498;
      p.move_to(cx + rx, cy);
      p.curve_to(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
      p.curve_to(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
      p.curve_to(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
      p.curve_to(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
      p.close();
      c.fill(p, fc);
      c.stroke(p, st);
    }
    // Drawn while the clip is still in force, so a label is cut at the axis's ends together with
    // its shape.
    draw_shape_label(c, fig, s, type, x0, y0, x1, y1);
  }
}

// Like draw_shapes, called once for each layer: images below go under the shapes below, images
// above go over the shapes above.
void draw_images(Canvas& c, const Figure& fig, bool below) {
  for (const Obj& o : fig.layout.objects("images", "image")) {
    if (!o.present() || !o.flag("visible", true)) continue;
    const std::string layer = o.choice("layer", "above", {"above", "below"});
    if ((layer == "below") != below) continue;
    const std::string src = o.str("source", "");
    if (src.empty()) continue;
    // Decoded before the size is known, so a bad source is reported even for an image that would
    // be skipped for having no size.
    Image img = decode_png(image_bytes_from_uri(src, o.sub("source")), o.sub("source"));
    const RefPos xr = parse_ref(fig, o.str("xref", "x"), 'x', o.sub("xref"));
    const RefPos yr = parse_ref(fig, o.str("yref", "y"), 'y', o.sub("yref"));
    const double x = ref_to_px(fig, xr, 'x', o.get("x") ? o.get("x") : Val(kZero), o.sub("x"), true);
    const double y = ref_to_px(fig, yr, 'y', o.get("y") ? o.get("y") : Val(kZero), o.sub("y"), true);
    const double sx = o.num("sizex", 0), sy = o.num("sizey", 0);
    // Sizes use the same reference as the position. On data, a size of 2 on a range of 0 to 10
    // over 500 pixels is 100 pixels; abs keeps it positive on a reversed range.
    auto size_px = [&](const RefPos& r, char l, double s) {
      if (!r.axis) return s * (l == 'x' ? fig.plot.w : fig.plot.h);
      if (r.domain) return s * r.axis->length;
      return std::abs(s / (r.axis->r1 - r.axis->r0) * r.axis->length);
    };
    const double w = size_px(xr, 'x', sx), h = size_px(yr, 'y', sy);
    // sizex and sizey default to 0, so an image without both sizes is left out, not drawn at its
    // own size.
    if (w <= 0 || h <= 0) continue;
    const std::string xa = o.choice("xanchor", "left", {"left", "center", "right"});
    const std::string ya = o.choice("yanchor", "top", {"top", "middle", "bottom"});
    const std::string sizing = o.choice("sizing", "contain", {"contain", "fill", "stretch"});
    double left = xa == "left" ? x : xa == "center" ? x - w / 2 : x - w;
    double top = ya == "top" ? y : ya == "middle" ? y - h / 2 : y - h;
    Rect where{left, top, w, h};
    // Fits the whole image in the box with its proportions kept, and holds it to the anchored
    // side. A 50 by 50 image in a 200 by 100 box is scaled by 2 to 100 by 100; centred, it starts
    // 50 pixels in from the left.
    if (sizing == "contain") {
      const double s = std::min(w / img.width, h / img.height);
      const double iw = img.width * s, ih = img.height * s;
      where.x = xa == "left" ? left : xa == "center" ? left + (w - iw) / 2 : left + w - iw;
      where.y = ya == "top" ? top : ya == "middle" ? top + (h - ih) / 2 : top + h - ih;
      where.w = iw;
      where.h = ih;
    }
    const double op = std::clamp(o.num("opacity", 1), 0.0, 1.0);
    // Every fourth byte from index 3 is a pixel's alpha. The product is cut to a whole number, so
    // 255 at opacity 0.5 becomes 127. The image was decoded for this pass, so changing it in place
    // touches nothing shared.
    if (op < 1)
      for (std::size_t k = 3; k < img.rgba.size(); k += 4) img.rgba[k] = static_cast<std::uint8_t>(img.rgba[k] * op);
    c.image(img, where);
  }
}

// plotly.js leaves out an annotation whose point lies outside the range of a data axis it is
// placed on (unless its arrow's tail, placed on that axis too, lies inside).
bool outside_its_axes(const Figure& fig, const Obj& a, const RefPos& xr, double px, const RefPos& yr, double py) {
  // The small margin keeps a point exactly on an axis's end from being lost to rounding. With
  // offset 50 and length 400, pixel 460 is at 1.025 and so outside.
  auto off = [](const Axis& ax, double pixel) {
    const double f = (pixel - ax.offset) / ax.length;
    return f < -1e-9 || f > 1 + 1e-9;
  };
  for (const auto& [r, pixel, tail_ref, tail] :
       {std::tuple{xr, px, "axref", "ax"}, std::tuple{yr, py, "ayref", "ay"}}) {
    // The length test must come before off, which divides by it. Paper and domain positions are
    // not tested at all.
    if (!r.axis || r.domain || !(r.axis->length > 0) || !off(*r.axis, pixel)) continue;
    // The tail counts when it is given on this very axis; a tail in pixels, or on another axis,
    // cannot keep the annotation.
    const bool tail_on_axis = a.flag("showarrow", true) && a.str(tail_ref, "pixel") == r.axis->id && a.get(tail);
    if (!tail_on_axis) return true;
    const double t = ref_to_px(fig, r, r.axis->letter, *a.get(tail), a.sub(tail), false);
    if (off(*r.axis, t)) return true;
  }
  return false;
}

// Each annotation is placed in steps: its point in pixels, then its box centre (from the arrow's
// tail or from the anchors), then arrow, box and text, so that the text ends up on top.
void draw_annotations(Canvas& c, const Figure& fig) {
  for (const Obj& a : fig.layout.objects("annotations", "annotation")) {
    if (!a.present() || !a.flag("visible", true)) continue;
    const std::string text = a.label("text", "");
    const RefPos xr = parse_ref(fig, a.str("xref", "x"), 'x', a.sub("xref"));
    const RefPos yr = parse_ref(fig, a.str("yref", "y"), 'y', a.sub("yref"));
    const Val xv = a.get("x") ? a.get("x") : Val(kHalf);
    const Val yv = a.get("y") ? a.get("y") : Val(kHalf);
    // Annotations on log axes are placed in log10 units (the schema's convention).
    const double px = ref_to_px(fig, xr, 'x', xv, a.sub("x"), false);
    const double py = ref_to_px(fig, yr, 'y', yv, a.sub("y"), false);
    if (outside_its_axes(fig, a, xr, px, yr, py)) continue;
    Color fc = fig.font_color;
    FontSpec f = a.font("font", fig.font, fc);
    const double op = std::clamp(a.num("opacity", 1), 0.0, 1.0);
    TextBlock tb = layout_text(text, f, fc.with_alpha(op));
    const double bw = a.num("borderwidth", 1), bpad = a.num("borderpad", 1);
    const Color bc = a.color("bordercolor", Color{0, 0, 0, 0});
    const Color bg = a.color("bgcolor", Color{0, 0, 0, 0});
    // Border and padding lie outside the text on both sides: text 40 wide with the defaults of 1
    // and 1 gives a box 44 wide.
    const double box_w = tb.width + 2 * (bw + bpad), box_h = tb.height() + 2 * (bw + bpad);
    const bool arrow = a.flag("showarrow", true);
    std::string xa = a.choice("xanchor", "auto", {"auto", "left", "center", "right"});
    std::string ya = a.choice("yanchor", "auto", {"auto", "top", "middle", "bottom"});
    double cx = px, cy = py;  // the box centre
    if (arrow) {
      const double ax = a.num("ax", -10), ay = a.num("ay", -30);
      const std::string axref = a.str("axref", "pixel"), ayref = a.str("ayref", "pixel");
      // By default the tail is an offset in pixels from the point, with y downwards: -10 and -30
      // put it to the upper left. An axref or ayref other than "pixel" makes it a position of its
      // own.
      double tx = px + ax, ty = py + ay;
      if (axref != "pixel")
        tx = ref_to_px(fig, parse_ref(fig, axref, 'x', a.sub("axref")), 'x', *a.get("ax"), a.sub("ax"), false);
      if (ayref != "pixel")
        ty = ref_to_px(fig, parse_ref(fig, ayref, 'y', a.sub("ayref")), 'y', *a.get("ay"), a.sub("ay"), false);
      cx = tx;
      cy = ty;
      if (xa == "auto") xa = "center";
      if (ya == "auto") ya = "middle";
      // The anchor names the part of the box that stands at the tail, so a left anchor moves the
      // centre half a width to the right.
      const double off_x = xa == "left" ? box_w / 2 : xa == "right" ? -box_w / 2 : 0;
      const double off_y = ya == "top" ? box_h / 2 : ya == "bottom" ? -box_h / 2 : 0;
      cx += off_x;
      cy += off_y;
      const Color acol = a.color("arrowcolor", fc).with_alpha(op);
      const double aw = a.num("arrowwidth", 1);
      const double standoff = a.num("standoff", 0);
      // From the box edge to the point.
      const double dx = px - cx, dy = py - cy;
      const double len = std::hypot(dx, dy);
      // With the point at the box's centre the arrow has no direction, and the divisions by `len`
      // below would fail, so no arrow is drawn.
      if (len > 1e-6) {
        // The share of the way from centre to point at which the line leaves the box. For a box 40
        // by 20 and a point 100 right and 25 down, the sides give 0.2 and 0.4; the smaller wins
        // and the line starts 20 right and 5 down.
        double tbox = 1;
        if (std::abs(dx) > 1e-9) tbox = std::min(tbox, (box_w / 2) / std::abs(dx));
        if (std::abs(dy) > 1e-9) tbox = std::min(tbox, (box_h / 2) / std::abs(dy));
        const double sx = cx + dx * tbox, sy = cy + dy * tbox;
        const double ex = px - dx / len * standoff, ey = py - dy / len * standoff;
        const double ang = std::atan2(ey - sy, ex - sx);
        const double head = a.num("arrowsize", 1);
        const int hstyle = static_cast<int>(a.num("arrowhead", 1));
        // The line stops short of the tip by two thirds of the head's length, so its blunt end is
        // hidden inside the triangle and does not show past the point.
        const double back = hstyle > 0 ? 2 * head * std::max(aw, 1.0) : 0;
        stroke_line(c, sx, sy, ex - back * std::cos(ang), ey - back * std::sin(ang), acol, aw);
        if (hstyle > 0) draw_arrowhead(c, ex, ey, ang, acol, aw, head);
      }
    } else {
      if (xa == "auto") {
        // On paper or a domain the box grows inwards from the nearer edge: x = 0.9 takes a right
        // anchor, y = 0.1 a bottom one. Between one third and two thirds it is centred, as it is
        // on axis data.
        if (!xr.axis || xr.domain) {
          const double fx = xv.is_number() ? xv.get<double>() : 0.5;
          xa = fx < 1.0 / 3 ? "left" : fx > 2.0 / 3 ? "right" : "center";
        } else {
          xa = "center";
        }
      }
      if (ya == "auto") {
        if (!yr.axis || yr.domain) {
          const double fy = yv.is_number() ? yv.get<double>() : 0.5;
          ya = fy < 1.0 / 3 ? "bottom" : fy > 2.0 / 3 ? "top" : "middle";
        } else {
          ya = "middle";
        }
      }
      cx = xa == "left" ? px + box_w / 2 : xa == "right" ? px - box_w / 2 : px;
      cy = ya == "top" ? py + box_h / 2 : ya == "bottom" ? py - box_h / 2 : py;
      cx += a.num("xshift", 0);
      // yshift counts upwards and pixels downwards, hence the minus.
      cy -= a.num("yshift", 0);
    }
    Path box;
    // A stroke lies half on each side of its path, so the path is drawn in by half the border to
    // keep the border's outer edge on the box.
    box.rect(cx - box_w / 2 + bw / 2, cy - box_h / 2 + bw / 2, box_w - bw, box_h - bw);
    c.fill(box, bg.with_alpha(op));
    if (bw > 0 && bc.visible()) {
      Stroke s;
      s.color = bc.with_alpha(op);
      s.width = bw;
      c.stroke(box, s);
    }
    const std::string align = a.choice("align", "center", {"left", "center", "right"});
    const double angle = a.num("textangle", 0);
    draw_text(c, tb, cx, cy, HAlign::center, VAlign::middle, halign_of(align), angle);
  }
}

// Adds each shape's span to the extents of the axes it is placed on, for the automatic range. The
// entries are appended, so a second call on the same figure would add them again.
void shape_extents(Figure& fig) {
  const auto shapes = fig.layout.get("shapes");
  if (!shapes || !shapes->is_array() || fig.traces.empty()) return;
  for (std::size_t i = 0; i < shapes->size(); ++i) {
    const std::string path = "layout.shapes[" + std::to_string(i) + "]";
    Obj s((*shapes)[i], path);
    if (!s.present() || !s.flag("visible", true)) continue;
    const std::string type = s.choice("type", "rect", {"rect", "line", "circle", "path"});
    if (type == "path") continue;
    // Half the outline's width in pixels, as plotly.js pads the axis for a shape.
    const double pad = s.obj("line").num("width", 2) / 2;
    for (char l : {'x', 'y'}) {
      const std::string lk(1, l);
      const RefPos r = parse_ref(fig, s.str(lk + "ref", lk), l, s.sub(lk + "ref"));
      // Paper and domain positions do not depend on the range, so they must not widen it.
      if (!r.axis || r.domain) continue;
      Axis& a = const_cast<Axis&>(*r.axis);
      auto lin = [&](const char* k) {
        const auto v = s.get(k);
        if (!v) return 0.0;
        // Must turn numbers into axis units as ref_to_px does for shapes: on a log axis a data
        // value of 100 counts as 2.
        if (a.type == AxisType::log && v->is_number()) {
          const double d = v->get<double>();
          return d > 0 ? std::log10(d) : static_cast<double>(NAN);
        }
        return a.value_to_lin(*v, false);
      };
      const double v0 = lin((lk + "0").c_str()), v1 = lin((lk + "1").c_str());
      // A position that cannot be placed is passed over here for this axis; ref_to_px is what
      // reports it when the shape is drawn.
      if (!std::isfinite(v0) || !std::isfinite(v1)) continue;
      a.extents.push_back({std::min(v0, v1), std::max(v0, v1), pad, pad, false, false, false});
    }
  }
}

}  // namespace tvx::render::detail
