// The SVG writer: paths as <path>, texts kept as <text> (so they stay selectable and searchable),
// images as embedded PNG data.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "render/backend.h"

namespace tvx::render::detail {
namespace {

// Formats a coordinate, size or opacity with at most two decimals and no trailing zeros, which
// keeps path data short: 12.50 becomes "12.5" and 3.00 becomes "3".
std::string num(double v) {
  // SVG has no number syntax for NaN or infinity, so such values are written as 0.
  if (!std::isfinite(v)) v = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // Zero stripping stops at the decimal point, so "100.00" has become "100." here and keeps its
  // integer zeros.
  if (!s.empty() && s.back() == '.') s.pop_back();
  // Small negatives round to "-0.00", which the stripping leaves as "-0".
  if (s == "-0") s = "0";
  return s;
}

// Makes text fit for both element content and double-quoted attributes. Apostrophes pass through,
// since the attributes here are always delimited by double quotes.
std::string escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Encodes raw bytes for a data URI, three bytes to four characters, without line breaks. For
// example "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    // The casts to unsigned char stop bytes from 0x80 up from sign-extending and spilling into the
    // neighbouring bits.
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += t[v & 63];
  }
  // One or two bytes are left over: the missing ones count as zero bits, and '=' pads the group to
  // four characters.
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// color_hex drops the alpha, so a translucent colour gets a separate attribute named after the
// paint, such as fill-opacity="0.5".
void paint_attr(std::ostringstream& o, const char* name, const Color& c) {
  o << ' ' << name << "=\"" << color_hex(c) << '"';
  if (c.a < 1) o << ' ' << name << "-opacity=\"" << num(c.a) << '"';
}

// Appends one element per call to a stream owned by svg(), so call order is paint order. It does
// not override stamp(), so markers arrive through the base class as ordinary fill and stroke
// calls.
class SvgCanvas final : public Canvas {
 public:
  explicit SvgCanvas(std::ostringstream& o) : o_(o) {}
  void fill(const Path& path, const Color& c) override {
    if (!c.visible() || path.empty()) return;
    o_ << "<path d=\"" << d(path) << '"';
    paint_attr(o_, "fill", c);
    o_ << "/>\n";
  }
  void stroke(const Path& path, const Stroke& s) override {
    if (!s.color.visible() || s.width <= 0 || path.empty()) return;
    // fill="none" is needed because SVG fills a path with black by default.
    o_ << "<path d=\"" << d(path) << "\" fill=\"none\"";
    paint_attr(o_, "stroke", s.color);
    o_ << " stroke-width=\"" << num(s.width) << '"';
    if (s.round_join) o_ << " stroke-linejoin=\"round\"";
    if (!s.dash.empty()) {
      o_ << " stroke-dasharray=\"";
      for (std::size_t i = 0; i < s.dash.size(); ++i) o_ << (i ? "," : "") << num(s.dash[i]);
      o_ << '"';
    }
    o_ << "/>\n";
  }
  void text(const TextRun& r) override {
    if (r.text.empty() || !r.color.visible()) return;
    o_ << "<text x=\"" << num(r.x) << "\" y=\"" << num(r.y) << "\" font-family=\"" << escape(r.font.family)
       << "\" font-size=\"" << num(r.font.size) << "px\"";
    if (r.font.bold) o_ << " font-weight=\"bold\"";
    if (r.font.italic) o_ << " font-style=\"italic\"";
    paint_attr(o_, "fill", r.color);
    // SVG rotates clockwise for positive angles when y points down, which matches TextRun, so the
    // angle is passed on unchanged.
    if (r.angle != 0) o_ << " transform=\"rotate(" << num(r.angle) << ',' << num(r.px) << ',' << num(r.py) << ")\"";
    // Without xml:space="preserve" a viewer would collapse repeated spaces and trim those at the
    // ends.
    o_ << " xml:space=\"preserve\">" << escape(r.text) << "</text>\n";
  }
  void image(const Image& img, const Rect& w) override {
    // Only the encoded PNG is used here; an image that carries just rgba pixels draws nothing.
    if (img.png.empty()) return;
    // preserveAspectRatio="none" stretches the picture to fill the rectangle exactly instead of
    // letterboxing it.
    o_ << "<image x=\"" << num(w.x) << "\" y=\"" << num(w.y) << "\" width=\"" << num(w.w) << "\" height=\"" << num(w.h)
       << "\" preserveAspectRatio=\"none\" href=\"data:image/png;base64," << base64(img.png) << "\"/>\n";
  }
  // Defines the clip and opens a group that uses it, which stays open until pop_clip(). Nested
  // clips intersect, because the inner group lies inside the outer one.
  void push_clip(const Rect& r) override {
    // Ids are never reused within a document, even after pop_clip(), because the earlier
    // definitions remain in the output.
    const int id = ++clips_;
    o_ << "<clipPath id=\"c" << id << "\"><rect x=\"" << num(r.x) << "\" y=\"" << num(r.y) << "\" width=\"" << num(r.w)
       << "\" height=\"" << num(r.h) << "\"/></clipPath>\n<g clip-path=\"url(#c" << id << ")\">\n";
  }
  void push_clip(const Path& area) override {
    const int id = ++clips_;
    o_ << "<clipPath id=\"c" << id << "\"><path d=\"" << d(area) << "\"/></clipPath>\n<g clip-path=\"url(#c" << id
       << ")\">\n";
  }
  // Writes the same tag as end_group(), so clips and groups must be closed in the reverse order of
  // their opening.
  void pop_clip() override { o_ << "</g>\n"; }
  void begin_group(double opacity) override { o_ << "<g opacity=\"" << num(opacity) << "\">\n"; }
  void end_group() override { o_ << "</g>\n"; }

 private:
  // Turns a path into SVG path data. The k index walks the flat coordinate list: move and line
  // take two numbers, curve six and close none. A 10 by 5 rectangle at the origin gives
  // "M0,0L10,0L10,5L0,5Z".
  static std::string d(const Path& path) {
    std::string s;
    const auto& c = path.coords();
    std::size_t k = 0;
    for (Path::Op op : path.ops()) {
      switch (op) {
        case Path::Op::move:
          s += 'M' + num(c[k]) + ',' + num(c[k + 1]);
          k += 2;
          break;
        case Path::Op::line:
          s += 'L' + num(c[k]) + ',' + num(c[k + 1]);
          k += 2;
          break;
        case Path::Op::curve:
          s += 'C' + num(c[k]) + ',' + num(c[k + 1]) + ' ' + num(c[k + 2]) + ',' + num(c[k + 3]) + ' ' + num(c[k + 4]) +
               ',' + num(c[k + 5]);
          k += 6;
          break;
        case Path::Op::close: s += 'Z'; break;
      }
    }
    return s;
  }
  std::ostringstream& o_;
  int clips_ = 0;
};

}  // namespace

// Only the outer size is scaled; the viewBox keeps figure pixels, so paint draws in unscaled
// coordinates. A 700 by 450 figure at scale 2 gets width 1400, height 900 and viewBox "0 0 700
// 450". The canvas lives only for the duration of the paint call.
std::string svg(double width, double height, double scale, const std::function<void(Canvas&)>& paint) {
  std::ostringstream o;
  o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << num(width * scale) << "\" height=\""
    << num(height * scale) << "\" viewBox=\"0 0 " << num(width) << ' ' << num(height) << "\">\n";
  SvgCanvas canvas(o);
  paint(canvas);
  o << "</svg>\n";
  return o.str();
}

}  // namespace tvx::render::detail
