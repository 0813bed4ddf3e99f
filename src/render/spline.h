#pragma once
// Lines through points drawn as smooth curves, as plotly.js smooths contour lines (and spline
// lines): cubic pieces whose control points lie along the centripetal Catmull-Rom tangent at each
// point, scaled by `smoothing` (0 gives straight segments; plotly.js allows up to 1.3).
#include <vector>

#include "render/canvas.h"

namespace tvx::render::detail {

struct Pt {
  double x = 0, y = 0;
};

// An open line from the first point to the last; a quadratic piece at either end. `start_new`
// starts a new subpath at the first point, else the line continues the current one.
void smooth_open(Path& p, const std::vector<Pt>& pts, double smoothing, bool start_new);
// A closed line through every point, back to the first.
void smooth_closed(Path& p, const std::vector<Pt>& pts, double smoothing);

}  // namespace tvx::render::detail
