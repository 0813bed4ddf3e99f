/*
 * Turns rows of group statistics into figure documents: bars, markers, lines or a heatmap of
 * means, with intervals on all but the heatmap. The one-factor builders and mean_bar_groups walk
 * the rows once, fill parallel arrays of labels, means, texts and error arms in row order, and end
 * in finish_means. The two-factor builders first collect the distinct levels of both factors, then
 * look up the row of each pair, so a series has one entry per A level even where a pair has no
 * row. Within one figure the sorting of the levels and the lookup must both go by value or both by
 * text.
 */
#include "figures/plot_designer_means.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "figures/color_scales.h"
#include "figures/house_style.h"
#include "figures/plot_designer_contingency.h"
#include "figures/plot_types.h"
#include "stats/detail/value_order.h"

namespace tvx::PLotDesigner {

namespace {

using detail::number_or_null;
using detail::plain_category_axis;
using detail::round_to;

// The two arms of an error bar, each from its own bound: a bootstrap interval of a median is not
// symmetric about it, so the lower arm is centre - lower, not a copy of the upper one.
struct Arms {
  // Both arrays grow together, one entry per point, so index i in each belongs to the i-th mean of
  // the trace.
  FigureJson plus = FigureJson::array(), minus = FigureJson::array();

  // Each arm is a length measured from the centre, not a bound: a mean of 5 with the interval 4 to
  // 7 gives plus 2 and minus 1. A NaN bound empties its own arm only, a NaN centre empties both.
  void add(double centre, double lower, double upper) {
    plus.push_back(number_or_null(upper - centre));
    minus.push_back(number_or_null(centre - lower));
  }
  // A missing cell leaves both arms empty.
  void add(const CellStat* c) {
    // The return ends the call here, so a present cell does not get the null arms below as well.
    if (c) return add(c->mean, c->lower, c->upper);
    plus.push_back(nullptr);
    minus.push_back(nullptr);
  }
};

// With symmetric false the renderer reads arrayminus for the lower arm; otherwise it would mirror
// the upper arm downwards.
FigureJson error_bars(const Arms& arms) {
  return {{"type", "data"}, {"symmetric", false}, {"array", arms.plus}, {"arrayminus", arms.minus}, {"visible", true}};
}

// The parallel arrays of one trace: entry i of labels, means, texts and errors describes the same
// row, so they have to be filled together.
struct MeanSeries {
  std::vector<std::string> labels;  // escaped
  FigureJson means = FigureJson::array(), texts = FigureJson::array();
  Arms errors;
};

// Keeps the order of the rows, without sorting or merging them. Group 1 of a variable named dose
// becomes "dose: 1". The mean is stored at full precision and only its printed text is rounded, so
// 3.14159 is drawn at 3.14159 and labelled 3.14.
MeanSeries series_of(std::string_view v1_name, const std::vector<GroupStat>& rows) {
  MeanSeries s;
  const std::string name = escape_markup(v1_name);
  for (const GroupStat& g : rows) {
    s.labels.push_back(name + ": " + escape_markup(g.group));
    s.means.push_back(number_or_null(g.mean));
    s.errors.add(g.mean, g.lower, g.upper);
    s.texts.push_back(number_or_null(round_to(g.mean, 2)));
  }
  return s;
}

// Texts, category axis and inline style shared by the one-factor mean figures.
FigurePair finish_means(Figure& fig, const char* title, std::string_view xname, std::string_view v2_name,
                        const std::vector<std::string>& labels, int width, int height, const char* kind) {
  // xname goes into the title as it comes because the callers pass it already escaped, while
  // v2_name is escaped here; escaping it in a caller too would escape it twice.
  FigureJson xaxis = detail::category_axis(labels);
  xaxis["title"] = {{"text", "Categories of " + std::string(xname)}};
  fig.update_layout({{"title", {{"text", title}}},
                     {"xaxis", xaxis},
                     {"yaxis", {{"title", {{"text", "Mean " + escape_markup(v2_name)}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), kind};
}

// The min keeps the end iterator inside the palette: 12 bars against a palette of 10 would give an
// array of 10 colors, not a read past its end.
FigureJson first_colors(std::size_t n) {
  const auto& colors = default_colors();
  return FigureJson(std::vector<std::string>(colors.begin(),
                                             colors.begin() + static_cast<std::ptrdiff_t>(std::min(n, colors.size()))));
}

// Used alone by mean_error_bars and as the upper layer of mean_line. It carries the intervals and
// the printed means, so a figure that adds it must not attach the intervals to a second trace.
FigureJson marker_trace(const MeanSeries& s) {
  return {{"type", "scatter"},
          {"name", "Means with CIs"},
          {"x", s.labels},
          {"y", s.means},
          {"mode", "markers+text"},
          {"marker", {{"size", 10}, {"color", series_color(0)}}},
          {"error_y", error_bars(s.errors)},
          {"text", s.texts},
          {"textposition", "top center"}};
}

// Levels by value use the engine's one value order (numbers by value, NaN after them, then texts,
// dates): a strict weak order even when a level is NaN.
bool value_equal(const Value& a, const Value& b) { return stats::detail::compare_values(a, b) == 0; }

// Takes the levels of one factor, the first when the flag is set and else the second, with their
// repeats, then sorts and drops the repeats. The sort has to come before std::unique, which
// removes only neighbouring equals. Levels 10, 2, 10 become 2, 10 by value and "10", "2" by text.
std::vector<Value> distinct_sorted(const std::vector<CellStat>& rows, bool first, bool by_text) {
  std::vector<Value> levels;
  for (const CellStat& c : rows) levels.push_back(first ? c.first : c.second);
  if (by_text) {
    // Two values of different kinds with the same text count as one level here. The stable sort
    // leaves them in row order, so the one met first is kept.
    std::stable_sort(levels.begin(), levels.end(),
                     [](const Value& a, const Value& b) { return value_to_text(a) < value_to_text(b); });
    levels.erase(std::unique(levels.begin(), levels.end(),
                             [](const Value& a, const Value& b) { return value_to_text(a) == value_to_text(b); }),
                 levels.end());
  } else {
    // The sort and the equality test rest on the same order, so equal levels end up next to each
    // other. A plain == on doubles would never merge NaN levels, since NaN is unequal to itself.
    std::stable_sort(levels.begin(), levels.end(), stats::detail::ValueLess{});
    levels.erase(std::unique(levels.begin(), levels.end(), value_equal), levels.end());
  }
  return levels;
}

// A linear scan in which the first matching row wins if a pair occurs twice; nullptr means the
// pair has no row. The pointer leads into rows and is valid only while rows is unchanged. by_text
// must be the flag given to distinct_sorted: if levels were merged by text but looked up by value,
// rows of the dropped variant would not be found.
const CellStat* find_cell(const std::vector<CellStat>& rows, const Value& a, const Value& b, bool by_text) {
  for (const CellStat& c : rows) {
    const bool match = by_text
                           ? value_to_text(c.first) == value_to_text(a) && value_to_text(c.second) == value_to_text(b)
                           : value_equal(c.first, a) && value_equal(c.second, b);
    if (match) return &c;
  }
  return nullptr;
}

// Keeps the order of the levels, so text i labels entry i of the arrays built over the same
// levels.
std::vector<std::string> level_texts(const std::vector<Value>& levels) {
  std::vector<std::string> out;
  for (const Value& v : levels) out.push_back(escape_markup(value_to_text(v)));
  return out;
}

}  // namespace

// The labels go to the trace and to the category axis from the same array; the two must agree for
// each bar to find its place. Colors are given by row position, not by group, so reordering the
// rows recolors the bars.
FigurePair mean_bar(std::string_view v1_name, std::string_view v2_name, const std::vector<GroupStat>& rows, int width,
                    int height) {
  const MeanSeries s = series_of(v1_name, rows);
  Figure fig;
  fig.add_trace({{"type", "bar"},
                 {"name", "Means with CIs"},
                 {"x", s.labels},
                 {"y", s.means},
                 {"error_y", error_bars(s.errors)},
                 {"marker", {{"color", first_colors(rows.size())}}},
                 {"text", s.texts},
                 {"textposition", "auto"}});
  return finish_means(fig, "Bar Plot with Confidence Intervals", escape_markup(v1_name), v2_name, s.labels, width,
                      height, PlotTypes::MEAN_BAR);
}

FigurePair mean_error_bars(std::string_view v1_name, std::string_view v2_name, const std::vector<GroupStat>& rows,
                           int width, int height) {
  const MeanSeries s = series_of(v1_name, rows);
  Figure fig;
  fig.add_trace(marker_trace(s));
  return finish_means(fig, "Error Bar Plot", escape_markup(v1_name), v2_name, s.labels, width, height,
                      PlotTypes::MEAN_ERROR_BARS);
}

FigurePair mean_line(std::string_view v1_name, std::string_view v2_name, const std::vector<GroupStat>& rows, int width,
                     int height) {
  const MeanSeries s = series_of(v1_name, rows);
  Figure fig;
  // No mode: the renderer's default (lines and markers for short series).
  fig.add_trace({{"type", "scatter"},
                 {"name", "Means with CIs (line)"},
                 {"x", s.labels},
                 {"y", s.means},
                 {"line", {{"width", 2}, {"color", series_color(0)}}},
                 {"marker", {{"color", series_color(0)}}},
                 {"text", s.texts}});
  // Added after the line, so the markers and intervals are drawn over it. The line trace has no
  // error_y, which keeps the intervals from being drawn twice.
  fig.add_trace(marker_trace(s));
  return finish_means(fig, "Line Plot with Confidence Intervals", escape_markup(v1_name), v2_name, s.labels, width,
                      height, PlotTypes::MEAN_LINE);
}

// The first name is factor A on the x axis, the second is factor B in the legend, the third is the
// outcome. With A levels 1 and 2 and no row for (2, y), the series of y gets its mean at 1 and
// null at 2, which keeps its later entries under the right A level.
FigurePair group_bar_plot_means(std::string_view v1_name, std::string_view v2_name, std::string_view v3_name,
                                const std::vector<CellStat>& rows, int width, int height) {
  const std::vector<Value> a_levels = distinct_sorted(rows, true, false);
  const std::vector<Value> b_levels = distinct_sorted(rows, false, false);
  const std::vector<std::string> xs = level_texts(a_levels);
  // The traces are collected first because they are added to the figure in reverse order below.
  std::vector<FigureJson> traces;
  for (std::size_t k = 0; k < b_levels.size(); ++k) {
    FigureJson y = FigureJson::array(), text = FigureJson::array();
    Arms err;
    for (const Value& a : a_levels) {
      const CellStat* c = find_cell(rows, a, b_levels[k], false);
      // A pair without a row has no bar: a gap at that A level.
      y.push_back(c ? number_or_null(c->mean) : FigureJson(nullptr));
      err.add(c);
      text.push_back(c ? number_or_null(round_to(c->mean, 2)) : FigureJson(""));
    }
    traces.push_back({{"type", "bar"},
                      {"name", escape_markup(value_to_text(b_levels[k]))},
                      {"x", xs},
                      {"y", y},
                      {"error_y", error_bars(err)},
                      {"text", text},
                      {"marker", {{"color", series_color(k)}}}});
  }
  Figure fig;
  // The test k-- > 0 compares before it decrements, so the unsigned index runs from size - 1 to 0
  // and an empty list is skipped. Colors were fixed by level index while the traces were built, so
  // the first B level keeps the first series color although it is added last.
  for (std::size_t k = traces.size(); k-- > 0;) fig.add_trace(traces[k]);
  FigureJson xaxis = detail::category_axis(xs);
  xaxis["title"] = {{"text", "Categories of " + escape_markup(v1_name)}};
  const std::string outcome = escape_markup(v3_name);
  fig.update_layout({{"barmode", "group"},
                     {"title", {{"text", "Group Bar Plot for " + outcome + " (Means with CIs)"}}},
                     {"xaxis", xaxis},
                     {"yaxis", {{"title", {{"text", "Mean " + outcome}}}}},
                     {"legend", {{"title", {{"text", detail::categories_legend_title(v2_name)}}}}}});
  apply_inline_style(fig, width, height);
  return {fig.release(), PlotTypes::GROUP_BAR_MEANS};
}

// The label prefix comes from the row itself, not from v1_name_array, which serves only the axis
// title: a row (sex, f) gives "sex: f", and the names dose and sex give the title part "dose,
// sex".
FigurePair mean_bar_groups(const std::vector<std::string>& v1_name_array, std::string_view v2_name,
                           const std::vector<CellStat>& rows, int width, int height) {
  std::vector<std::string> labels;
  FigureJson means = FigureJson::array(), texts = FigureJson::array();
  Arms errors;
  for (const CellStat& c : rows) {
    labels.push_back(escape_markup(value_to_text(c.first)) + ": " + escape_markup(value_to_text(c.second)));
    means.push_back(number_or_null(c.mean));
    errors.add(c.mean, c.lower, c.upper);
    texts.push_back(number_or_null(round_to(c.mean, 2)));
  }
  std::string names;
  for (const std::string& n : v1_name_array) names += (names.empty() ? "" : ", ") + escape_markup(n);
  Figure fig;
  fig.add_trace({{"type", "bar"},
                 {"name", "Means with CIs"},
                 {"x", labels},
                 {"y", means},
                 {"error_y", error_bars(errors)},
                 {"marker", {{"color", first_colors(rows.size())}}},
                 {"text", texts},
                 {"textposition", "auto"}});
  return finish_means(fig, "Bar Plot with Confidence Intervals", names, v2_name, labels, width, height,
                      PlotTypes::MULTI_MEAN_BAR_GROUP);
}

// Each B level becomes one line over all A levels. The null of a missing pair breaks the line
// there instead of joining its neighbours across the gap.
FigurePair two_way_interaction_plot(std::string_view v2_name, std::string_view v3_name, std::string_view v1_name,
                                    const std::vector<CellStat>& rows, int width, int height) {
  const std::vector<Value> a_levels = distinct_sorted(rows, true, true);
  const std::vector<Value> b_levels = distinct_sorted(rows, false, true);
  const std::vector<std::string> xs = level_texts(a_levels);
  const std::string a_name = escape_markup(v2_name), b_name = escape_markup(v3_name), outcome = escape_markup(v1_name);
  Figure fig;
  for (std::size_t k = 0; k < b_levels.size(); ++k) {
    FigureJson y = FigureJson::array();
    Arms err;
    for (const Value& a : a_levels) {
      const CellStat* c = find_cell(rows, a, b_levels[k], true);
      y.push_back(c ? number_or_null(c->mean) : FigureJson(nullptr));
      err.add(c);
    }
    const std::string& color = series_color(k);
    // update adds the three style keys to the object from error_bars and leaves its arrays in
    // place. The intervals take the color of their line, so they can be told apart where they
    // overlap.
    FigureJson error_y = error_bars(err);
    error_y.update({{"color", color}, {"thickness", 1.5}, {"width", 6}});
    fig.add_trace({{"type", "scatter"},
                   {"mode", "lines+markers"},
                   {"name", b_name + ": " + escape_markup(value_to_text(b_levels[k]))},
                   {"x", xs},
                   {"y", y},
                   {"error_y", error_y},
                   {"line", {{"color", color}, {"width", 2.5}}},
                   {"marker", {{"color", color}, {"size", 9}}}});
  }
  // Explicit tick values give every A level its own tick, also where the renderer would thin out
  // the labels of a crowded axis.
  FigureJson xaxis = plain_category_axis(a_name, xs, false);
  xaxis["tickvals"] = xs;
  xaxis["ticktext"] = xs;
  FigureJson layout = make_layout(fmt::format("Interaction Plot: {} by {} and {}", outcome, a_name, b_name), a_name,
                                  "Mean " + outcome, width, height, false, true, {{"xaxis", xaxis}});
  layout["legend"] = {{"title", {{"text", b_name}}}};
  fig.update_layout(layout);
  return {fig.release(), PlotTypes::TWOANOVA_INTERACTION};
}

// z is built row by row with B outside and A inside, as the renderer expects it: 2 levels of A and
// 3 of B give 3 rows of 2 cells. The text matrix must keep the same shape, since the two are
// paired by position.
FigurePair two_way_means_heatmap(std::string_view v2_name, std::string_view v3_name, std::string_view v1_name,
                                 const std::vector<CellStat>& rows, int width, int height) {
  const std::vector<Value> a_levels = distinct_sorted(rows, true, true);
  const std::vector<Value> b_levels = distinct_sorted(rows, false, true);
  const std::vector<std::string> xs = level_texts(a_levels), ys = level_texts(b_levels);
  FigureJson z = FigureJson::array(), text = FigureJson::array();
  for (const Value& b : b_levels) {
    FigureJson zr = FigureJson::array(), tr = FigureJson::array();
    for (const Value& a : a_levels) {
      const CellStat* c = find_cell(rows, a, b, true);
      // The pointer is tested first, so a missing pair is never dereferenced. A row whose mean is
      // not finite is shown like a missing one: an empty cell reading "N/A".
      if (c && std::isfinite(c->mean)) {
        // The hover text formats this rounded value to four significant digits, so a mean of
        // 12.3456 is stored as 12.346, printed in the cell as 12.346 and shown on hover as 12.35.
        zr.push_back(round_to(c->mean, 3));
        tr.push_back(fmt::format("{:.3f}<br>(n={})", c->mean, c->n));
      } else {
        zr.push_back(nullptr);
        tr.push_back("N/A");
      }
    }
    z.push_back(zr);
    text.push_back(tr);
  }
  const std::string a_name = escape_markup(v2_name), b_name = escape_markup(v3_name), outcome = escape_markup(v1_name);
  Figure fig;
  // RdYlBu runs from red to blue, so reversescale gives low means blue and high means red. In the
  // hover template the doubled braces come out of fmt as single ones and leave %{x}, %{y} and
  // %{z:.4g} for the renderer to fill in.
  fig.add_trace({{"type", "heatmap"},
                 {"z", z},
                 {"x", xs},
                 {"y", ys},
                 {"text", text},
                 {"texttemplate", "%{text}"},
                 {"colorscale", color_scale("RdYlBu")},
                 {"reversescale", true},
                 {"hovertemplate", fmt::format("<b>{}=%{{x}}, {}=%{{y}}</b><br>Mean {}: %{{z:.4g}}<extra></extra>",
                                               a_name, b_name, outcome)}});
  fig.update_layout(make_layout(
      fmt::format("Means Heatmap: {} by {} × {}", outcome, a_name, b_name), a_name, b_name, width, height, false, true,
      {{"xaxis", plain_category_axis(a_name, xs, false)}, {"yaxis", plain_category_axis(b_name, ys, true)}}));
  return {fig.release(), PlotTypes::TWOANOVA_HEATMAP};
}

}  // namespace tvx::PLotDesigner
