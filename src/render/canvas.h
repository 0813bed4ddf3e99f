#pragma once
// The one drawing interface every back end implements: filled and stroked paths, text runs,
// images and clips (rectangles, or any path: a pie slice). Coordinates are CSS pixels of the figure, y downwards; the
// back end applies the output scale.
#include <cstdint>
#include <string>
#include <vector>

#include "render/color.h"

namespace tvx::render {

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
};

class Path {
 public:
  enum class Op : std::uint8_t { move, line, curve, close };
  void move_to(double x, double y) { add(Op::move, {x, y}); }
  void line_to(double x, double y) { add(Op::line, {x, y}); }
  void curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
    add(Op::curve, {x1, y1, x2, y2, x3, y3});
  }
  void close() { ops_.push_back(Op::close); }
  void rect(double x, double y, double w, double h);
  void circle(double cx, double cy, double r);
  // An elliptical arc from angle a0 to a1 (radians, clockwise on screen), as Bezier pieces.
  void arc(double cx, double cy, double r, double a0, double a1, bool start_new);
  bool empty() const { return ops_.empty(); }
  const std::vector<Op>& ops() const { return ops_; }
  const std::vector<double>& coords() const { return pts_; }

 private:
  void add(Op op, std::initializer_list<double> p) {
    ops_.push_back(op);
    pts_.insert(pts_.end(), p);
  }
  std::vector<Op> ops_;
  std::vector<double> pts_;
};

struct Stroke {
  Color color;
  double width = 1;
  std::vector<double> dash;  // on/off lengths in pixels; empty = solid
  bool round_join = false;
};

struct FontSpec {
  std::string family = "Arial";
  double size = 12;
  bool bold = false;
  bool italic = false;
};

// One piece of text in one font, its left end on the baseline at (x, y), turned by `angle`
// degrees (clockwise) around (px, py).
struct TextRun {
  std::string text;  // UTF-8, no markup
  FontSpec font;
  Color color;
  double x = 0, y = 0;
  double angle = 0, px = 0, py = 0;
};

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha
  std::string png;                 // the encoded source, when there is one (the SVG writer embeds it)
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void fill(const Path& path, const Color& color) = 0;
  virtual void stroke(const Path& path, const Stroke& stroke) = 0;
  virtual void text(const TextRun& run) = 0;
  virtual void image(const Image& img, const Rect& where) = 0;
  virtual void push_clip(const Rect& r) = 0;
  // Clips to the inside of a closed path (non-zero winding) until the matching pop_clip().
  virtual void push_clip(const Path& area) = 0;
  virtual void pop_clip() = 0;
  // Draws what follows, until the matching end_group(), into a layer laid on at `opacity` as a
  // whole, as plotly.js fades a trace: its parts that overlap do not show through each other.
  virtual void begin_group(double opacity) = 0;
  virtual void end_group() = 0;
  // Draws a small shape given around (0, 0) at (x, y): filled with `fill`, then outlined with
  // `outline` (each only when visible). Markers of scatter plots repeat one shape thousands of
  // times, so a back end may draw it from a cached picture of the shape.
  virtual void stamp(const Path& shape, double x, double y, const Color& fill, const Stroke& outline);
};

}  // namespace tvx::render
