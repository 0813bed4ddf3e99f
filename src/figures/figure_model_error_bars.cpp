/*
 * Styles the error bars of all their traces, or refills the bar lengths from the source's group
 * statistics. Both do nothing when the figure has no error bars, and an option left unset keeps
 * its current value.
 */
#include <cmath>

#include "figures/figure_model.h"
#include "figures/figure_model_detail.h"

namespace tvx::ped {

using namespace read;
using namespace model_detail;

// --- error bars ---------------------------------------------------------------------------------

void FigureModel::set_error_bars(std::optional<bool> visible, std::optional<double> thickness,
                                 std::optional<double> width, std::optional<std::string> color) {
  if (!error_bars) return;
  for (int i : error_bars->trace_indices) {
    if (!trace_is_map(i)) continue;
    J& e = ensure_map(trace_mut(i), "error_y");
    if (visible) e["visible"] = *visible;
    if (thickness) e["thickness"] = *thickness;
    if (width) e["width"] = *width;
    if (color) e["color"] = *color;
  }
}

void FigureModel::recompute_error_bars(const std::string& kind) {
  if (!error_bars || !error_bars->can_recompute || !source_) return;
  const auto rows = source_->group_statistics();
  if (!rows) return;
  J values = J::array();
  for (const auto& r : *rows) {
    const auto v = [&](std::size_t k) { return num(&r[k]); };
    std::optional<double> x;
    if (kind == "ci") {
      const auto up = v(6), mean = v(2);
      // The bar length is the distance from mean to upper bound: a mean of 10 and a bound of 12.5
      // give 2.5.
      if (up && mean) x = *up - *mean;
    } else if (kind == "sd") {
      x = v(3);
    } else {
      x = v(4);
    }
    // A missing or non-finite length becomes null instead of being dropped, so later lengths stay
    // with their own groups.
    if (x && std::isfinite(*x)) values.push_back(*x);
    else values.push_back(nullptr);
  }
  // Only the first error bar trace receives the new lengths, and the index list must not be empty
  // here.
  J& e = ensure_map(trace_mut(error_bars->trace_indices.front()), "error_y");
  e["type"] = "data";
  e["symmetric"] = true;
  e["array"] = std::move(values);
  e["visible"] = true;
}

}  // namespace tvx::ped
