// Heatmaps: cells coloured through a colour scale, optional cell texts in a contrasting colour,
// gaps between cells and a colour bar.
#include "render/trace_heatmap.h"

namespace tvx::render::detail {

void register_histogram2d() {
  register_trace("histogram2d", [] { return std::make_unique<Histogram2d>(); });
}

void register_heatmap() {
  register_trace("heatmap", [] { return std::make_unique<Heatmap>(); });
}

}  // namespace tvx::render::detail
