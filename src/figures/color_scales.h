#pragma once
// Named colour scales as explicit stop lists ([[0, "#f7fbff"], ..., [1, "#08306b"]]), so that a
// document draws the same in our pictures and in the HTML page, whatever a renderer's own table
// means by the name. The stops come from the one named-scale table of the renderer
// (render/named_colorscales.h); names are matched without regard to case.
//
// Which end is low (stop 0): "Blues" light (#f7fbff) -> dark blue (#08306b); "RdBu" dark red
// (#67001f) -> dark blue (#053061); "RdYlBu" dark red (#a50026) -> yellow -> dark blue (#313695).
// A reversed scale keeps these stops and sets the trace's `reversescale`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure.h"

namespace tvx {

// The colours of a named scale, low end first. Throws std::invalid_argument for an unknown name.
std::vector<std::string> color_scale_colors(std::string_view name);

// The stop list of a named scale, as the table places its colours. Throws std::invalid_argument
// for an unknown name.
FigureJson color_scale(std::string_view name);

// The scale names the plot editor offers: the 21 it lists first, then every other name of the
// table with a capital first letter and the rest in lower case, alphabetically.
const std::vector<std::string>& editor_scale_names();

// The first name of editor_scale_names() whose stops have the same colours as `stops` (a list of
// [position, colour] pairs), the positions not compared; none for anything else.
std::optional<std::string> matching_scale_name(const FigureJson& stops);

}  // namespace tvx
