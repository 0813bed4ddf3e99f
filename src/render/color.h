#pragma once
// Colours as the schema writes them: "#rgb", "#rrggbb", "rgb(...)", "rgba(...)", "hsl(...)",
// "transparent" and the CSS colour names; colour scales as stop lists or by name.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx::render {

struct Color {
  double r = 0, g = 0, b = 0, a = 1;  // components 0..1
  bool operator==(const Color&) const = default;
  Color with_alpha(double alpha) const { return {r, g, b, a * alpha}; }
  bool visible() const { return a > 0; }
};

std::optional<Color> parse_color(std::string_view text);
// "#rrggbb" (the alpha dropped), for the SVG writer.
std::string color_hex(const Color& c);
// Relative luminance by the sRGB rule, for choosing a contrasting text colour.
double luminance(const Color& c);
Color mix(const Color& a, const Color& b, double t);

struct ColorScale {
  std::vector<std::pair<double, Color>> stops;  // positions 0..1, ascending
  Color at(double t) const;                     // t clamped to 0..1
  ColorScale reversed() const;
};

// A named scale ("Blues", "RdBu", "Viridis", "Plasma"...; any case; "_r" reverses), or none.
std::optional<ColorScale> named_colorscale(std::string_view name);

// The scales of the looks for continuous colours that name none: `sequential` (heatmaps,
// contours, coloured lines, markers over values at or above 0; also values all below 0) and
// `diverging` (markers over values on both sides of 0), as the chart library's templates give them.
inline constexpr std::string_view kSequentialScale = "plasma";
inline constexpr std::string_view kDivergingScale = "piyg";

// The default colour sequence of traces.
const std::vector<std::string>& default_colorway();

}  // namespace tvx::render
