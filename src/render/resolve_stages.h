#pragma once
// The stages of `resolve`, in the order it runs them; each reads what the stages before it filled
// in. Internal to the renderer.
#include <nlohmann/json.hpp>
#include <string>

#include "render/figure.h"

namespace tvx::render::detail {

// "xaxis2" -> 'x' and "x2"; false for keys that name no cartesian axis (also "xaxis1").
bool axis_key(const std::string& key, char& letter, std::string& id);

// The stages that read the document take either JSON type (nlohmann::json or ordered_json); what
// they fill in is the same for both.

// `over` merged into `base`, objects key by key (templates.cpp).
template <class J>
void deep_merge(nlohmann::json& base, const J& over);
// The layout merged over its template (a name or a template object) and the template's trace
// defaults (templates.cpp).
template <class J>
void apply_template(Figure& fig, const J& layout_in);
// Picture size, margins as given, fonts, backgrounds, the colour sequence and the bar, box and
// violin modes.
void read_layout(Figure& fig);
// Every trace made from its type and loaded, read over its template entry.
template <class J>
void read_traces(Figure& fig, const J* data, bool text_round_trip);
// The axes the traces use and those the layout declares.
void collect_axes(Figure& fig);
// Axis types the layout leaves open: the first trace with data on an axis decides.
void type_axes(Figure& fig);
// Categories of category axes in trace order, then ordered as asked.
void collect_categories(Figure& fig);
// Given ranges and tick values, in the now known axis types.
void read_axis_ranges(Figure& fig);
// Each trace's own computation, then bars and boxes placed across traces.
void calc_traces(Figure& fig);
// Which legends show, their entries and measured boxes (legend.cpp).
void resolve_legends(Figure& fig);
// Margins pushed by legends and colour bars outside the plot area, fitted into the picture; the
// plot area (margins.cpp).
void set_margins(Figure& fig);
// With RenderOptions::legends_inside: legends the picture would cut laid out in rows at its foot,
// the bottom margin grown for them (legend.cpp); the margins and plot area set again.
void keep_legends_inside(Figure& fig);
// Each axis's pixels along the plot area and the position of its line.
void place_axes(Figure& fig);
// Auto-range extents of traces and shapes, the ranges (matching axes share one) and the ticks.
void set_ranges_and_ticks(Figure& fig);
// The ranges and ticks again from the extents already collected (after the plot area changed).
void set_ranges(Figure& fig);
// Margins widened for the tick labels and titles of axes with `automargin` (margins.cpp); true
// when they changed, and the plot area with them.
bool fit_axis_margins(Figure& fig);
// With RenderOptions::titles_inside, once the margins are settled: a title the picture would cut
// broken into lines that fit its width, made smaller down to a floor where that reads better
// (title.cpp). With `may_grow` the top margin grows for its lines as far as the plot area can
// give, and the margins and plot area are set again (true when they grew: the axes are then to
// be placed again).
bool keep_title_inside(Figure& fig, bool may_grow);

}  // namespace tvx::render::detail
