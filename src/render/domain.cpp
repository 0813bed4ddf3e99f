/*
 * Resolves the `domain` of a trace or subplot to fractions of the plot area, from explicit pairs
 * or from a cell of the layout grid.
 */
#include "render/domain.h"

#include <algorithm>

namespace tvx::render::detail {

Domain read_domain(const Obj& owner, const Figure& fig) {
  Domain d;
  Obj dom = owner.obj("domain");
  if (!dom.present()) return d;
  auto pair = [&](const char* key, double& a, double& b) {
    const auto v = dom.get(key);
    if (!v) return;
    if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
      fail(dom.sub(key), "expected an array of 2 numbers between 0 and 1");
    const double lo = (*v)[0].get<double>(), hi = (*v)[1].get<double>();
    // Negated as a whole so that a NaN, which fails any comparison, is refused too.
    if (!(lo >= 0 && hi <= 1 && lo < hi)) fail(dom.sub(key), "expected an increasing pair between 0 and 1");
    a = lo;
    b = hi;
  };
  pair("x", d.x0, d.x1);
  pair("y", d.y0, d.y1);
  // A cell of the layout grid, when the domain names one instead of fractions.
  Obj grid = fig.layout.obj("grid");
  // An explicit `x` or `y` turns the cell off for both directions.
  if (grid.present() && !dom.has("x") && !dom.has("y") && (dom.has("row") || dom.has("column"))) {
    const double rows = std::max(1.0, grid.num("rows", 1)), cols = std::max(1.0, grid.num("columns", 1));
    const double xgap = grid.num("xgap", 0.1), ygap = grid.num("ygap", 0.1);
    const double r = dom.num("row", 0), c = dom.num("column", 0);
    const double step_x = 1 / cols, step_y = 1 / rows;
    // Half the gap is taken off each side: with 2 columns and a gap of 0.1, column 1 spans 0.525
    // to 0.975.
    d.x0 = c * step_x + xgap * step_x / 2;
    d.x1 = (c + 1) * step_x - xgap * step_x / 2;
    const bool bottom_up = grid.str("roworder", "top to bottom") == "bottom to top";
    // y grows upwards, so by default row 0 of 2 becomes 1, the upper half.
    const double rr = bottom_up ? r : rows - 1 - r;
    d.y0 = rr * step_y + ygap * step_y / 2;
    d.y1 = (rr + 1) * step_y - ygap * step_y / 2;
  }
  return d;
}

}  // namespace tvx::render::detail
