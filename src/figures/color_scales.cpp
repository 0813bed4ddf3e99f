/*
 * Looks named colour scales up in the renderer's table and hands them out as plain colours or as
 * [position, colour] pairs. The same table, behind a fixed list of first names, gives the names
 * offered for editing. Going back from stops to a name walks that list in order, so its order
 * decides which of two scales with equal colours is named.
 */
#include "figures/color_scales.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "figures/editor_colors.h"
#include "render/named_colorscales.h"

namespace tvx {

namespace {

const render::NamedColorScale& known_scale(std::string_view name) {
  const render::NamedColorScale* s = render::find_named_colorscale(name);
  if (!s) throw std::invalid_argument("unknown colour scale: '" + std::string(name) + "'");
  return *s;
}

std::string scale_lower_name(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<std::string> color_scale_colors(std::string_view name) {
  std::vector<std::string> colors;
  for (const auto& [pos, hex] : known_scale(name).stops) colors.emplace_back(hex);
  return colors;
}

FigureJson color_scale(std::string_view name) {
  FigureJson stops = FigureJson::array();
  for (const auto& [pos, hex] : known_scale(name).stops) stops.push_back(FigureJson::array({pos, std::string(hex)}));
  return stops;
}

const std::vector<std::string>& editor_scale_names() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{"Blues",   "Reds",   "Greens",   "Greys", "Oranges", "Purples",  "Viridis",
                               "Cividis", "Plasma", "Inferno",  "Magma", "YlGnBu",  "YlOrRd",   "RdBu",
                               "RdYlGn",  "Picnic", "Portland", "Jet",   "Hot",     "Electric", "Turbo"};
    std::vector<std::string> first_lower;
    for (const auto& s : n) first_lower.push_back(scale_lower_name(s));
    std::vector<std::string> rest;
    for (const auto& s : render::named_colorscales()) {
      std::string name = scale_lower_name(s.name);
      // Both sides are in lower case, so a scale already listed first is not added again under the
      // table's spelling.
      if (std::find(first_lower.begin(), first_lower.end(), name) != first_lower.end()) continue;
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      rest.push_back(std::move(name));
    }
    // Sorted before it is appended, so the hand-ordered names stay in front.
    std::sort(rest.begin(), rest.end());
    n.insert(n.end(), rest.begin(), rest.end());
    return n;
  }();
  return names;
}

std::optional<std::string> matching_scale_name(const FigureJson& stops) {
  if (!stops.is_array() || stops.empty()) return std::nullopt;
  std::vector<ped::PlainColor> colors;
  for (const auto& stop : stops) {
    // One malformed stop rejects the whole list; elements after the second are ignored.
    if (!stop.is_array() || stop.size() < 2 || !stop[1].is_string()) return std::nullopt;
    colors.push_back(ped::parse_color(stop[1].get<std::string>()));
  }
  for (const auto& name : editor_scale_names()) {
    const render::NamedColorScale* s = render::find_named_colorscale(name);
    if (!s || s->stops.size() != colors.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < colors.size() && same; ++i) {
      const ped::PlainColor c = ped::parse_color(std::string(s->stops[i].second));
      // The test of hex comes first because two unreadable colours would otherwise compare equal,
      // both having none.
      same = colors[i].hex && c.hex == colors[i].hex && c.alpha == colors[i].alpha;
    }
    if (same) return name;
  }
  return std::nullopt;
}

}  // namespace tvx
