/*
 * Turns colour texts into three channels from 0 to 255, weighs them into a luminance and compares
 * two luminances as a ratio that does not depend on the order of the arguments. The darkening
 * search measures each candidate with the same ratio.
 */
#include "figures/color_contrast.h"

#include <fmt/format.h>
#include <array>
#include <cmath>
#include <optional>

#include "figures/editor_colors.h"

namespace tvx::ped {

namespace {

std::optional<std::array<double, 3>> channels(const std::string& colour) {
  const PlainColor c = parse_color(colour);
  if (!c.hex) return std::nullopt;
  // The text after '#' is read as one hexadecimal number: "#ff8000" gives 255, 128 and 0.
  const unsigned long v = std::stoul(c.hex->substr(1), nullptr, 16);
  return std::array<double, 3>{static_cast<double>(v >> 16), static_cast<double>((v >> 8) & 255),
                               static_cast<double>(v & 255)};
}

double relative_luminance(const std::array<double, 3>& rgb) {
  const auto linear = [](double c) {
    c /= 255;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

double ratio_of(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  // The 0.05 keeps the divisor above zero for black: white on black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

double contrast_ratio(const std::string& a, const std::string& b) {
  const auto ca = channels(a), cb = channels(b);
  return ca && cb ? ratio_of(*ca, *cb) : 1.0;
}

std::string legible_on(const std::string& colour, const std::string& background, double ratio) {
  const auto c = channels(colour), bg = channels(background);
  if (!c || !bg || ratio_of(*c, *bg) >= ratio) return colour;
  // Each channel scaled toward black by one factor: the smallest darkening (in steps of a
  // hundredth) that reaches the ratio.
  for (int step = 1; step <= 100; ++step) {
    const double keep = 1 - step / 100.0;
    // Rounding down here means the colour tested is exactly the one written out: 255 at step 1 is
    // 252.45, so 252.
    const std::array<double, 3> d{std::floor((*c)[0] * keep), std::floor((*c)[1] * keep), std::floor((*c)[2] * keep)};
    if (ratio_of(d, *bg) >= ratio) return fmt::format("#{:02x}{:02x}{:02x}", int(d[0]), int(d[1]), int(d[2]));
  }
  // Step 100 has already tried black, so this background is out of reach of the ratio.
  return "#000000";
}

}  // namespace tvx::ped
