#pragma once
// Named colour scales as explicit stop lists ([[0, "#f7fbff"], ..., [1, "#08306b"]]), so that a
// document draws the same in our pictures and in the HTML page, whatever a renderer's own table
// means by the name. The renderer and the figure editor read the same table.
//
// Which end is low (stop 0): "Blues" light (#f7fbff) -> dark blue (#08306b); "RdBu" dark red
// (#67001f) -> dark blue (#053061); "RdYlBu" dark red (#a50026) -> yellow -> dark blue (#313695).
// A reversed scale keeps these stops and sets the trace's `reversescale`.
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure.h"

namespace tvx {

// The ColorBrewer colours of a named scale, low end first. Throws std::invalid_argument for an
// unknown name.
const std::vector<std::string>& color_scale_colors(std::string_view name);

// The stop list of a named scale: colour i at i / (k - 1).
FigureJson color_scale(std::string_view name);

// The names the table knows, in a fixed order.
std::vector<std::string> color_scale_names();

}  // namespace tvx
