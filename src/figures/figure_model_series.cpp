/*
 * Edits whole series, where one series may span several traces with different roles, such as
 * points, a fitted line and a band. Changes go into each trace's JSON and, for colour and name,
 * into the SeriesGroup record as well, since later steps read the record. Moving a series
 * rearranges the figure's trace list and ends with refresh(). Applying a palette first fixes the
 * colours of series that had none of their own, then repaints series and categories through the
 * single-item setters.
 */
#include <algorithm>
#include <map>
#include <utility>

#include "figures/figure_model.h"
#include "figures/figure_model_detail.h"
#include "figures/house_style.h"

namespace tvx::ped {

using namespace read;
using namespace model_detail;

// --- series edits -------------------------------------------------------------------------------

void FigureModel::set_series_color(std::size_t gi, const std::string& hex, std::optional<double> alpha) {
  // A colour that cannot be parsed is refused before any trace is touched, which also makes the
  // later dereference of make_color valid.
  if (gi >= series.size() || !make_color(hex)) return;
  SeriesGroup& g = series[gi];
  for (const TraceRef& t : g.traces) {
    J& tr_ = trace_mut(t.index);
    if (!tr_.is_object()) continue;
    if (t.role == ROLE_BAND) {
      // A band keeps its own transparency and ignores `alpha`. An opaque fill, or one with no
      // colour set, gets 0.25.
      const double fa = fill_alpha(tr_);
      tr_["fillcolor"] = *make_color(hex, fa < 1 ? fa : 0.25);
    } else {
      set_trace_color(tr_, hex, alpha);
    }
  }
  g.color = lower(hex);
  g.alpha = alpha.value_or(1.0);
}

void FigureModel::set_series_name(std::size_t gi, const std::string& name) {
  if (gi >= series.size()) return;
  SeriesGroup& g = series[gi];
  const std::string old = g.name;
  const int main_index = g.main().index;
  for (const TraceRef& t : g.traces) {
    J& tr_ = trace_mut(t.index);
    if (!tr_.is_object()) continue;
    const std::string cur = text(get(tr_, "name"));
    // Companion traces carry the series name at the end of their own, so only that ending is
    // swapped: "95% CI A" becomes "95% CI B" when A is renamed to B. An empty old name would match
    // everything and is excluded.
    if (!old.empty() && ends_with(cur, old) && cur != old) tr_["name"] = cur.substr(0, cur.size() - old.size()) + name;
    else if (t.index == main_index) tr_["name"] = name;
  }
  J& m = trace_mut(main_index);
  // The legend group title follows only if it still equals the old name; any other heading is
  // kept.
  if (m.is_object() && is_str(get(m, "legendgrouptitle", "text")) && str(get(m, "legendgrouptitle", "text")) == old)
    m["legendgrouptitle"]["text"] = name;
  g.name = name;
}

void FigureModel::set_series_visible(std::size_t gi, bool visible) {
  if (gi >= series.size()) return;
  for (const TraceRef& t : series[gi].traces)
    if (J& tr_ = trace_mut(t.index); tr_.is_object()) tr_["visible"] = visible;
}

void FigureModel::set_role_visible(std::size_t gi, std::string_view role, bool visible) {
  if (gi >= series.size()) return;
  for (const TraceRef& t : series[gi].traces)
    if (t.role == role)
      if (J& tr_ = trace_mut(t.index); tr_.is_object()) tr_["visible"] = visible;
}

bool FigureModel::role_visible(std::size_t gi, std::string_view role) const {
  if (gi >= series.size()) return false;
  // One visible trace of the role is enough.
  return std::any_of(series[gi].traces.begin(), series[gi].traces.end(),
                     [&](const TraceRef& t) { return t.role == role && trace_visible(t.index); });
}

void FigureModel::move_series(std::size_t gi, int delta) {
  // Signed arithmetic lets a move up from the first place come out as -1 and be refused.
  const long j = static_cast<long>(gi) + delta;
  if (gi >= series.size() || j < 0 || j >= static_cast<long>(series.size())) return;
  std::swap(series[gi], series[static_cast<std::size_t>(j)]);
  J& d = data();
  std::vector<bool> used(d.size(), false);
  J out = J::array();
  for (const SeriesGroup& g : series)
    for (const TraceRef& t : g.traces) {
      // Traces follow the new group order. If A owns traces 0 and 1, B owns 2, and 3 belongs to no
      // series, moving B up gives 2, 0, 1, 3. The value is moved out, so a trace must belong to
      // one group only.
      out.push_back(std::move(d[static_cast<std::size_t>(t.index)]));
      used[static_cast<std::size_t>(t.index)] = true;
    }
  // Traces outside every series keep their relative order at the end.
  for (std::size_t i = 0; i < d.size(); ++i)
    if (!used[i]) out.push_back(std::move(d[i]));
  d = std::move(out);
  // The groups still hold positions in the old list, so this has to come after the new list is in
  // place.
  refresh();
}

std::optional<std::string> FigureModel::drawn_series_color(std::size_t gi) const {
  if (gi >= series.size()) return std::nullopt;
  const SeriesGroup& g = series[gi];
  const int index = g.main().index;
  // There is an answer only for a series without a colour of its own, and not for the trace whose
  // colours belong to categories.
  if (g.color || !trace_is_map(index) || (categories && categories->trace_index == index)) return std::nullopt;
  const J& t = trace(index);
  const std::string type = trace_type(t);
  if (!is_scatter(type) && type != "bar" && type != "histogram" && !is_box_like(type)) return std::nullopt;
  // A list of colours (one per point or bar, or values of a colour scale) is no series colour.
  if (is_list(get(t, "marker", "color")) || is_list(get(t, "line", "color"))) return std::nullopt;
  const J* way = get(fig_, "layout", "colorway");
  const std::size_t at = static_cast<std::size_t>(index);
  // The sequence repeats by trace position: trace 5 with four colours takes entry 1.
  if (is_list(way) && !way->empty()) return parse_color((*way)[at % way->size()]).hex;
  return parse_color(default_colors()[at % default_colors().size()]).hex;
}

void FigureModel::set_drawn_series_colors() {
  for (std::size_t gi = 0; gi < series.size(); ++gi)
    if (const auto c = drawn_series_color(gi)) set_series_color(gi, *c, series[gi].alpha);
}

void FigureModel::apply_palette(const std::vector<std::string>& colors) {
  if (colors.empty()) return;
  // A series drawn in the colour sequence is painted as one with a colour of its own.
  set_drawn_series_colors();
  // A line drawn in the colour of points before it in its panel (the line fitted to them) belongs
  // to them: it keeps their colour, the palette's for the points.
  const auto drawn_as = [&](const SeriesGroup& g, const char* mode) {
    // Filled traces never match, and a missing mode counts as "lines+markers", so it is neither
    // pure lines nor pure markers.
    const J& t = trace(g.main().index);
    const std::string fill = str(get(t, "fill"));
    return g.color && is_scatter(trace_type(t)) && (fill.empty() || fill == "none") &&
           mode_of(t, "lines+markers") == mode;
  };
  // Maps a panel and the points' old colour to their new palette colour, so a match in another
  // panel has no effect.
  std::map<std::pair<int, std::string>, std::string> points;
  std::size_t k = 0;
  for (std::size_t gi = 0; gi < series.size(); ++gi) {
    const SeriesGroup& g = series[gi];
    // Reference lines outside the legend keep their colour and use up none of the palette.
    if (!g.in_legend && g.main().role == ROLE_REFERENCE) continue;
    if (!categories && !g.color) continue;
    if (drawn_as(g, "lines"))
      if (const auto it = points.find({g.panel, *g.color}); it != points.end()) {
        // The line takes the points' new colour without advancing k. Blue points, their blue line
        // and red points thus get palette entries 0, 0 and 1.
        set_series_color(gi, it->second, g.alpha);
        continue;
      }
    const std::string& colour = colors[k % colors.size()];
    // Must come before the repaint below, which overwrites g.color and with it the old colour used
    // as key. If two point series share a colour, the first one's entry stays.
    if (drawn_as(g, "markers")) points.emplace(std::pair{g.panel, *g.color}, colour);
    set_series_color(gi, colour, g.alpha);
    ++k;
  }
  if (categories)
    for (std::size_t i = 0; i < categories->labels.size(); ++i)
      set_category_color(i, colors[i % colors.size()], categories->alphas[i]);
}

}  // namespace tvx::ped
