#pragma once
// Axes: reading their attributes, auto-typing, auto-range, tick steps and tick texts, following
// plotly.js's rules so that the same document shows the same ranges and ticks.
#include "render/figure.h"

namespace tvx::render::detail {

void read_axis(Axis& ax, const Figure& fig);
AxisType auto_type(const std::vector<const Data*>& values, const std::vector<std::string>& extra);
// Sorts categories by `categoryorder` (before the traces convert their data).
void order_categories(Axis& ax);
void compute_range(Axis& ax);
void compute_ticks(Axis& ax);
// Whether the axis takes its ticks from the axis it overlays (tickmode "sync", which plotly.js
// gives an overlaying axis by default); settles `tickmode` to "sync" or "auto" for it.
bool syncs_ticks(Axis& ax, const Figure& fig);
// Ticks where the overlaid axis has its ticks, labelled with this axis's values there. Both
// axes share one domain, so a tick's share of the range is the same on both.
void sync_ticks(Axis& ax, const Axis& main);
// A tick label for a value on the axis (also used for hover-free texts such as colour bars).
std::string tick_text(const Axis& ax, double v, bool first, std::string* prev_head);
std::vector<Tick> linear_ticks(double lo, double hi, double length_px, bool is_y, const std::string& tickformat);
// The text a value gets among those ticks (the ends of a parallel-coordinates axis).
std::string linear_tick_text(double lo, double hi, double length_px, bool is_y, const std::string& tickformat,
                             double v);
// The ticks of a polar subplot's radial axis of that radius: twice as many as an x axis of that
// length would get, as plotly.js places them.
std::vector<Tick> radial_ticks(double lo, double hi, double radius, const std::string& tickformat);
// The ticks every `dtick` from `tick0` of a y axis over [lo, hi] that long.
std::vector<Tick> stepped_ticks(double lo, double hi, double tick0, double dtick, double length_px,
                                const std::string& tickformat);
// The ticks of a parallel-coordinates axis of that height: about one per 50 px, at the steps of
// the d3 scale plotly.js draws those axes with.
std::vector<Tick> parcoords_ticks(double lo, double hi, double height, const std::string& tickformat);

}  // namespace tvx::render::detail
