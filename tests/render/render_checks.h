#pragma once
// Small readers the render tests share: an axis of a figure's summary, and the colour of one
// pixel of a rendered picture.
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "render/inspect.h"
#include "render/render.h"

namespace tvx::render::checks {

inline const AxisSummary& axis(const FigureSummary& s, const std::string& id) {
  const AxisSummary* a = s.axis(id);
  if (!a) throw std::runtime_error("no axis " + id);
  return *a;
}

// Red, green, blue and alpha of the pixel that holds (x, y).
inline std::array<int, 4> pixel(const Pixels& px, double x, double y) {
  const std::size_t k = (static_cast<std::size_t>(y) * px.width + static_cast<std::size_t>(x)) * 4;
  return {px.rgba[k], px.rgba[k + 1], px.rgba[k + 2], px.rgba[k + 3]};
}

inline std::array<int, 3> rgb(const Pixels& px, double x, double y) {
  const auto p = pixel(px, x, y);
  return {p[0], p[1], p[2]};
}

}  // namespace tvx::render::checks
