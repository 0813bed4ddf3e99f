#include "render/round_step.h"

#include <cmath>
#include <cstddef>

namespace tvx::render::detail {

namespace {

// plotly.js's roundUp: a search that halves [low, high] until one entry is left, moving past
// entries at or below v (up) or stopping at the last of them (down).
double search_rounding(double v, std::span<const double> set, bool down) {
  const double* a = set.data();
  std::ptrdiff_t low = 0, high = static_cast<std::ptrdiff_t>(set.size()) - 1;
  for (int guard = 0; low < high && guard < 100; ++guard) {
    const std::ptrdiff_t mid = down ? (low + high + 1) / 2 : (low + high) / 2;
    if (a[mid] <= v) low = down ? mid : mid + 1;
    else high = down ? mid - 1 : mid;
  }
  return a[low];
}

}  // namespace

double round_up(double v, std::span<const double> set) { return search_rounding(v, set, false); }

double round_down(double v, std::span<const double> set) { return search_rounding(v, set, true); }

double decade_below(double v) { return std::pow(10.0, std::floor(std::log(v) / M_LN10)); }

double round_step(double rough, double base, std::span<const double> set) { return base * round_up(rough / base, set); }

double scale_tick_step(double span, double count) {
  double step = decade_below(span / count);
  const double err = count / span * step;
  if (err <= 0.15) step *= 10;
  else if (err <= 0.35) step *= 5;
  else if (err <= 0.75) step *= 2;
  return step;
}

double nice_step(double rough) {
  if (!(rough > 0) || !std::isfinite(rough)) return 1;
  return round_step(rough, decade_below(rough), kRoundBase10);
}

}  // namespace tvx::render::detail
