#pragma once
// The one table of named colour scales: every name of the Python chart library, with its stops
// as explicit positions and "#rrggbb" colours. The data are generated (tools/named-colorscales);
// the renderer, the figure builders, the HTML page and the plot editor all read them here, so a
// name means the same colours everywhere.
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx::render {

struct NamedColorScale {
  std::string_view name;  // lower case
  std::vector<std::pair<double, std::string_view>> stops;
};

// Every named scale, by lower-case name in alphabetical order.
std::span<const NamedColorScale> named_colorscales();
// The scale of a name in any case ("RdYlBu", "rdylbu", "Rdylbu"); null for an unknown name.
const NamedColorScale* find_named_colorscale(std::string_view name);

}  // namespace tvx::render
