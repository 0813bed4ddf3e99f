#pragma once
// The part of the plot area that a trace or subplot without cartesian axes occupies: `domain.x`
// and `domain.y` as fractions (y upwards), or a cell of `layout.grid` by `row` and `column`.
#include "render/figure.h"

namespace tvx::render::detail {

struct Domain {
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  Rect rect(const Figure& fig) const {
    return {fig.plot.x + x0 * fig.plot.w, fig.plot.y + (1 - y1) * fig.plot.h, (x1 - x0) * fig.plot.w,
            (y1 - y0) * fig.plot.h};
  }
};

// Reads `domain` of `owner` (a trace or a polar subplot). Throws for fractions outside 0..1 or
// a pair that is not increasing.
Domain read_domain(const Obj& owner, const Figure& fig);

}  // namespace tvx::render::detail
