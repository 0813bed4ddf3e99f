#pragma once
// How well a colour stands out from another: the contrast ratio of their relative luminances (the
// web accessibility guidelines' measure, 1 to 21), and a colour darkened until it reaches a ratio.
#include <string>

namespace tvx::ped {

// The contrast ratio of two "#rrggbb" colours; 1 when either is no such colour.
double contrast_ratio(const std::string& a, const std::string& b);

// `colour` ("#rrggbb") moved toward black just far enough that it stands `ratio` from `background`
// ("#rrggbb", a light one), its hue kept; unchanged when it already does or either is no colour.
std::string legible_on(const std::string& colour, const std::string& background, double ratio);

}  // namespace tvx::ped
