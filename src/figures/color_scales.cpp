#include "figures/color_scales.h"

#include <map>
#include <stdexcept>

namespace tvx {

namespace {

// ColorBrewer (Cynthia Brewer, colorbrewer2.org): Blues with 9 classes, the diverging scales with
// 11, the largest sets, as the chart libraries take them.
const std::map<std::string, std::vector<std::string>, std::less<>>& scales() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
      {"Blues",
       {"#f7fbff", "#deebf7", "#c6dbef", "#9ecae1", "#6baed6", "#4292c6", "#2171b5", "#08519c", "#08306b"}},
      {"Reds",
       {"#fff5f0", "#fee0d2", "#fcbba1", "#fc9272", "#fb6a4a", "#ef3b2c", "#cb181d", "#a50f15", "#67000d"}},
      {"Greens",
       {"#f7fcf5", "#e5f5e0", "#c7e9c0", "#a1d99b", "#74c476", "#41ab5d", "#238b45", "#006d2c", "#00441b"}},
      {"RdBu",
       {"#67001f", "#b2182b", "#d6604d", "#f4a582", "#fddbc7", "#f7f7f7", "#d1e5f0", "#92c5de", "#4393c3",
        "#2166ac", "#053061"}},
      {"RdYlBu",
       {"#a50026", "#d73027", "#f46d43", "#fdae61", "#fee090", "#ffffbf", "#e0f3f8", "#abd9e9", "#74add1",
        "#4575b4", "#313695"}},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& color_scale_colors(std::string_view name) {
  const auto& t = scales();
  const auto it = t.find(name);
  if (it == t.end()) throw std::invalid_argument("unknown colour scale: '" + std::string(name) + "'");
  return it->second;
}

FigureJson color_scale(std::string_view name) {
  const auto& colors = color_scale_colors(name);
  FigureJson stops = FigureJson::array();
  const double last = static_cast<double>(colors.size() - 1);
  for (std::size_t i = 0; i < colors.size(); ++i)
    stops.push_back(FigureJson::array({i == colors.size() - 1 ? 1.0 : static_cast<double>(i) / last, colors[i]}));
  return stops;
}

std::vector<std::string> color_scale_names() {
  std::vector<std::string> names;
  for (const auto& [k, v] : scales()) names.push_back(k);
  return names;
}

}  // namespace tvx
