#pragma once
// The colours of the plot editor: schema colour texts turned into plain colours ("#rrggbb" in
// lower case with an alpha from 0 to 1) and back. One implementation serves the editor's widgets
// and the figure model. Nothing here throws: a text that is not understood has no plain colour.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "figures/figure.h"

namespace tvx::ped {

struct PlainColor {
  std::optional<std::string> hex;  // "#rrggbb", lower case; none when the text is not a colour
  double alpha = 1.0;
  bool operator==(const PlainColor&) const = default;
};

// "#rgb", "#rrggbb", "#rrggbbaa" (hex digits only), "rgb(r, g, b)" / "rgba(r, g, b, a)" with plain
// decimal numbers (components truncated and clamped to 0..255, the alpha clamped to 0..1) and the
// 28 colour names the editor knows. Anything else, and any value that is not a text: no colour, 1.0.
PlainColor parse_color(std::string_view color);
PlainColor parse_color(const FigureJson& color);
inline PlainColor parse_color(const std::string& color) { return parse_color(std::string_view(color)); }
inline PlainColor parse_color(const char* color) { return parse_color(std::string_view(color)); }

// The schema text of a plain colour: the hex itself when the alpha is absent or at least 0.999,
// otherwise "rgba(r, g, b, a)" with the alpha rounded to three decimals (the exact binary value,
// halves to even) in its shortest form ("0.5", "0.0", "0.062"). None for no colour or a text that
// is not "#" with six hex digits.
std::optional<std::string> make_color(const std::optional<std::string>& hex, std::optional<double> alpha = {});

// A colour per point: a present value that is not a text and has a length (a list).
bool is_color_list(const FigureJson* value);
// A text whose alpha is exactly 0.
bool is_transparent(const FigureJson* value);
// A list with at least one element.
bool nonempty(const FigureJson* value);

}  // namespace tvx::ped
