#include "render/spline.h"

#include <cmath>
#include <utility>

namespace tvx::render::detail {

namespace {

// The control points before and after `at` on the curve from `prev` to `next`: along the
// difference of the two neighbours, each side scaled by the square roots of the distances.
std::pair<Pt, Pt> tangent(const Pt& prev, const Pt& at, const Pt& next, double smoothing) {
  const double d1x = prev.x - at.x, d1y = prev.y - at.y, d2x = next.x - at.x, d2y = next.y - at.y;
  const double a1 = std::pow(d1x * d1x + d1y * d1y, 0.25), a2 = std::pow(d2x * d2x + d2y * d2y, 0.25);
  const double nx = (a2 * a2 * d1x - a1 * a1 * d2x) * smoothing, ny = (a2 * a2 * d1y - a1 * a1 * d2y) * smoothing;
  const double before = 3 * a2 * (a1 + a2), after = 3 * a1 * (a1 + a2);
  return {{at.x + (before != 0 ? nx / before : 0), at.y + (before != 0 ? ny / before : 0)},
          {at.x - (after != 0 ? nx / after : 0), at.y - (after != 0 ? ny / after : 0)}};
}

// A quadratic piece from a to b with control q, as the cubic it equals.
void quadratic(Path& p, const Pt& a, const Pt& q, const Pt& b) {
  p.curve_to(a.x + 2 * (q.x - a.x) / 3, a.y + 2 * (q.y - a.y) / 3, b.x + 2 * (q.x - b.x) / 3, b.y + 2 * (q.y - b.y) / 3,
             b.x, b.y);
}

}  // namespace

void smooth_open(Path& p, const std::vector<Pt>& pts, double smoothing, bool start_new) {
  if (pts.empty()) return;
  start_new ? p.move_to(pts[0].x, pts[0].y) : p.line_to(pts[0].x, pts[0].y);
  const std::size_t n = pts.size();
  if (n < 3 || smoothing == 0) {
    for (std::size_t i = 1; i < n; ++i) p.line_to(pts[i].x, pts[i].y);
    return;
  }
  std::vector<std::pair<Pt, Pt>> t;  // t[i - 1] for point i, 0 < i < n - 1
  for (std::size_t i = 1; i + 1 < n; ++i) t.push_back(tangent(pts[i - 1], pts[i], pts[i + 1], smoothing));
  quadratic(p, pts[0], t[0].first, pts[1]);
  for (std::size_t i = 2; i + 1 < n; ++i)
    p.curve_to(t[i - 2].second.x, t[i - 2].second.y, t[i - 1].first.x, t[i - 1].first.y, pts[i].x, pts[i].y);
  quadratic(p, pts[n - 2], t[n - 3].second, pts[n - 1]);
}

void smooth_closed(Path& p, const std::vector<Pt>& pts, double smoothing) {
  const std::size_t n = pts.size();
  if (n == 0) return;
  p.move_to(pts[0].x, pts[0].y);
  if (n < 3 || smoothing == 0) {
    for (std::size_t i = 1; i < n; ++i) p.line_to(pts[i].x, pts[i].y);
    p.close();
    return;
  }
  std::vector<std::pair<Pt, Pt>> t;
  for (std::size_t i = 0; i < n; ++i) t.push_back(tangent(pts[(i + n - 1) % n], pts[i], pts[(i + 1) % n], smoothing));
  for (std::size_t i = 1; i <= n; ++i) {
    const Pt& to = pts[i % n];
    p.curve_to(t[i - 1].second.x, t[i - 1].second.y, t[i % n].first.x, t[i % n].first.y, to.x, to.y);
  }
  p.close();
}

}  // namespace tvx::render::detail
