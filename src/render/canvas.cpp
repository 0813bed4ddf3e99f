/*
 * Builds compound shapes from the basic path operations and supplies the default way to draw a
 * marker. Circles go through the arc code, which approximates them with cubic curves, so a back
 * end only has to handle moves, lines, curves and closes.
 */
#include "render/canvas.h"

#include <cmath>
#include <numbers>

namespace tvx::render {

void Path::rect(double x, double y, double w, double h) {
  move_to(x, y);
  line_to(x + w, y);
  line_to(x + w, y + h);
  line_to(x, y + h);
  close();
}

void Path::circle(double cx, double cy, double r) {
  arc(cx, cy, r, 0, 2 * std::numbers::pi, true);
  close();
}

void Path::arc(double cx, double cy, double r, double a0, double a1, bool start_new) {
  const double span = a1 - a0;
  // A piece spans at most a quarter turn, which keeps the cubic close to the true arc; a full
  // circle takes 4. A zero span still gets one piece, which avoids dividing by zero.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(span) / (std::numbers::pi / 2))));
  const double step = span / pieces;
  // Handle length relative to the radius, about 0.5523 for a quarter turn. It takes the sign of
  // step, so arcs with a1 below a0 run backwards correctly.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  if (start_new) move_to(cx + r * std::cos(a), cy + r * std::sin(a));
  else line_to(cx + r * std::cos(a), cy + r * std::sin(a));
  for (int i = 0; i < pieces; ++i) {
    const double b = a + step;
    const double x0 = cx + r * std::cos(a), y0 = cy + r * std::sin(a);
    const double x3 = cx + r * std::cos(b), y3 = cy + r * std::sin(b);
    curve_to(x0 - k * r * std::sin(a), y0 + k * r * std::cos(a), x3 + k * r * std::sin(b), y3 - k * r * std::cos(b), x3,
             y3);
    a = b;
  }
}

// Copies the shape shifted by (x, y), then fills before stroking so that the outline stays on top.
void Canvas::stamp(const Path& shape, double x, double y, const Color& fill_color, const Stroke& outline) {
  Path moved;
  const auto& c = shape.coords();
  std::size_t k = 0;
  for (Path::Op op : shape.ops()) {
    switch (op) {
      case Path::Op::move:
        moved.move_to(c[k] + x, c[k + 1] + y);
        k += 2;
        break;
      case Path::Op::line:
        moved.line_to(c[k] + x, c[k + 1] + y);
        k += 2;
        break;
      case Path::Op::curve:
        moved.curve_to(c[k] + x, c[k + 1] + y, c[k + 2] + x, c[k + 3] + y, c[k + 4] + x, c[k + 5] + y);
        k += 6;
        break;
      case Path::Op::close: moved.close(); break;
    }
  }
  if (fill_color.visible()) fill(moved, fill_color);
  if (outline.color.visible() && outline.width > 0) stroke(moved, outline);
}

}  // namespace tvx::render
