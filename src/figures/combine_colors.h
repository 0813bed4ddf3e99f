#pragma once
// Colour arithmetic of the overlay: every source gets one hue, its colour groups tints of it.
// Two colour forms are understood, "#rrggbb"/"#rgb" and "rgb(...)"/"rgba(...)"; any other text
// (a colour name) has no triple and passes through unchanged.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "figures/figure.h"

namespace tvx::pcomb {

using Rgb = std::array<int, 3>;

std::optional<Rgb> rgb_tuple(std::string_view colour);
// "rgba(r, g, b, a)" with a written as Python's repr ("0.0", "0.25"); other texts unchanged.
std::string with_alpha(std::string_view colour, double alpha);
bool is_transparent(std::string_view colour);
// A marker colour that is a list of numbers (drives a colour scale).
bool is_color_array(const FigureJson& colour);
// Each channel moved toward `target` by `amount`, rounded half to even: "rgb(r, g, b)".
std::string mix(std::string_view colour, const Rgb& target, double amount);
std::string darken(std::string_view colour, double amount);
std::string lighten(std::string_view colour, double amount);
// Tint k of a hue: 0 the hue, odd k darker, even k lighter, by min(0.75, 0.35 * floor((k + 1) / 2)).
std::string tint(std::string_view hue, int k);

// The colour a trace was drawn in, as a triple; none for other trace types or colours.
std::optional<Rgb> trace_color_key(const FigureJson& trace);
// Recolours every visible part of one trace.
void recolor(FigureJson& trace, const std::string& colour);

}  // namespace tvx::pcomb
