#pragma once
// Nice steps: tick steps, histogram bin sizes and contour level steps rounded from a rough step
// as plotly.js rounds them, so that a document shows the same ticks and bins in our pictures and
// on its HTML page.
//
// A rough step equal to one of the rounding values rounds past it: a rough step of exactly 5 (60
// units in 12 bins) gives bins of 10, one of exactly 0.2 gives ticks every 0.5. The decade of a
// step is read as log(v) / ln 10, whose rounding puts 1000 in the decade of 100 (2.9999999999999996),
// so a rough step of 1000 stays 1000.
#include <span>

namespace tvx::render::detail {

// The first of the ascending `set` above v, or its last entry.
double round_up(double v, std::span<const double> set);
// The last of the ascending `set` at or below v, or its first entry.
double round_down(double v, std::span<const double> set);
// The power of ten at or below v (v > 0), in the reading above.
double decade_below(double v);
// Rounding sets: 2, 5 or 10 times a decade; hours (1, 2, 3, 6, 12) and months; minutes and
// seconds; days (a week, two weeks).
inline constexpr double kRoundBase10[] = {2, 5, 10};
inline constexpr double kRoundBase24[] = {1, 2, 3, 6, 12};
inline constexpr double kRoundBase60[] = {1, 2, 5, 10, 15, 30};
inline constexpr double kRoundDays[] = {1, 2, 3, 7, 14};
// `base` times rough / base rounded up in `set`.
double round_step(double rough, double base, std::span<const double> set);
// The step of about `count` ticks over `span` on a parallel-coordinates axis (the d3 scale rule
// plotly.js draws those axes with): the decade of span / count, times 10, 5 or 2 where that many
// ticks at the decade would be more than 1 / 0.15, 1 / 0.35 or 1 / 0.75 times the count.
double scale_tick_step(double span, double count);
// A linear step: 2, 5 or 10 times the decade of `rough`, the first above it (1 for a rough step
// that is not a positive finite number).
double nice_step(double rough);

}  // namespace tvx::render::detail
