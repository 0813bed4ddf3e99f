/*
 * Each test builds a small figure as JSON, has it grouped into series, then checks two directions:
 * what series_tab_view reads from the figure, and what the editing functions write back into its
 * traces. Edits address a group by its index in m.series, while the checks address single traces
 * by their index in the figure's data, so the two differ once a group holds several traces. An
 * edit's result tells a plain change from a structural one and from none. Where a test reads a
 * series' colour or name after an edit, it refreshes the model first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/editor_presets.h"
#include "figures/figure_model.h"
#include "workspace/plot_editor_series_tab_model.h"

namespace tvx::ped {
namespace {

using J = FigureJson;

// A trace of a named group with a role, so the model groups it as written.
J member(const std::string& group, const std::string& role, J trace) {
  // Replaces the whole meta object, so meta already on the trace is lost. The trace is a by-value
  // copy and the caller's JSON stays as it was.
  trace["meta"] = {{"group", group}, {"role", role}};
  // A name given by the caller wins. Otherwise the group's name stands in, so main trace and
  // companions of one group share it.
  if (!trace.contains("name")) trace["name"] = group;
  return trace;
}

// Wraps the traces in a figure with an empty layout and refreshes once, so the groups and
// categories are ready to read. The data is taken by value: a caller that passes a variable can go
// on using it, as the first test does with data[0].
FigureModel plot_editor_series_model_of(J data) {
  FigureModel m(J{{"data", std::move(data)}, {"layout", J::object()}});
  m.refresh();
  return m;
}

// 75 groups go past the limit of 60 rows, so the view must cut its rows while still reporting the
// full count.
TEST(SeriesTabModel, SeventyFiveGroupsShowSixtyRowsAndHideAllHidesEveryGroup) {
  J data = J::array();
  for (int i = 0; i < 75; ++i)
    data.push_back({{"type", "scatter"},
                    {"mode", "lines"},
                    {"name", "s" + std::to_string(i)},
                    {"x", {1, 2}},
                    {"y", {i, i + 1}},
                    {"line", {{"color", "#112233"}}}});
  FigureModel m = plot_editor_series_model_of(data);
  ASSERT_EQ(m.series.size(), 75u);
  const SeriesTabView v = series_tab_view(m);
  EXPECT_EQ(v.rows.size(), 60u);
  EXPECT_EQ(v.total_groups, 75u);
  // Asserted rather than expected, because the next line dereferences the optional.
  ASSERT_TRUE(v.capped_line);
  EXPECT_EQ(*v.capped_line, "Showing the first 60 of 75 series; palette and show/hide apply to all.");

  // Hiding goes by the figure's traces, not by the rows on show: the 15 groups past the sixtieth
  // must change too.
  EXPECT_EQ(set_all_series_visible(m, false), TabChange::structural);
  for (const auto& t : m.fig()["data"]) EXPECT_EQ(t["visible"], false);
  set_all_series_visible(m, true);
  for (const auto& t : m.fig()["data"]) EXPECT_EQ(t["visible"], true);
  // One group is under the limit, so no line about a shortened list may appear.
  EXPECT_FALSE(series_tab_view(plot_editor_series_model_of(J::array({data[0]}))).capped_line);
}

// The first three traces carry no meta, yet they must land in one group, through what the traces
// themselves hold, such as the shared ending of their names. The bar forms the second group, so
// four traces give two series.
TEST(SeriesTabModel, NotesNameHiddenLegendsAndTraceCountWithRoleBoxes) {
  const J curve = {{"type", "scatter"}, {"mode", "lines"}, {"name", "Survival: A"}, {"x", {0, 1}}, {"y", {1, 0.5}}};
  const J band = {{"type", "scatter"},
                  {"mode", "lines"},
                  {"name", "95% CI: A"},
                  {"fill", "toself"},
                  {"x", {0, 1, 1, 0}},
                  {"y", {1, 1, 0, 0}},
                  {"line", {{"color", "rgba(0,0,0,0)"}}},
                  {"showlegend", false}};
  const J censor = {{"type", "scatter"}, {"mode", "markers"}, {"name", "Censored: A"},
                    {"x", {1}},          {"y", {0.5}},        {"showlegend", false}};
  const J hidden = {{"type", "bar"}, {"name", "B"}, {"x", {"p"}}, {"y", {1}}, {"showlegend", false}};
  FigureModel m = plot_editor_series_model_of(J::array({curve, band, censor, hidden}));
  ASSERT_EQ(m.series.size(), 2u);
  const SeriesTabView v = series_tab_view(m);
  // Two of these three traces are out of the legend, but the curve is in it, so the note gives the
  // trace count alone.
  EXPECT_EQ(v.rows[0].notes, "3 traces");
  // Only the two companions get a role box; the curve, as main trace, has none.
  ASSERT_EQ(v.rows[0].roles.size(), 2u);
  EXPECT_EQ(v.rows[0].roles[0].role, "band");
  EXPECT_EQ(v.rows[0].roles[0].label, "Confidence band");
  EXPECT_EQ(v.rows[0].roles[1].role, "censor");
  EXPECT_TRUE(v.rows[0].roles[1].ticked);
  EXPECT_EQ(v.rows[1].notes, "not in legend");
  EXPECT_TRUE(v.rows[1].roles.empty());
}

TEST(SeriesTabModel, StyleAndSizeControlsFollowTheMainTrace) {
  struct Case {
    J trace;
    std::string style_attribute, style_shown;  // empty: no style control
    std::string size_attribute;                // empty: no size control
    // Compared only when a size control is expected, so the 0 in rows without one is never
    // checked.
    double size_shown;
  };
  // The rows cover set values and fallbacks. A bar without a pattern still has the style control,
  // showing empty text. Lines win over markers when a trace draws both. Values the control can't
  // show fall back: symbol 5 shows as circle and size "big" as 6. A missing width shows as 2 on a
  // scatter trace but as 1 on a box.
  const std::vector<Case> cases = {
      {{{"type", "bar"}, {"marker", {{"pattern", {{"shape", "x"}}}}}}, "marker.pattern.shape", "x", "", 0},
      {{{"type", "bar"}}, "marker.pattern.shape", "", "", 0},
      {{{"type", "scatter"}, {"mode", "lines"}, {"line", {{"dash", "dot"}, {"width", 3}}}},
       "line.dash",
       "dot",
       "line.width",
       3},
      {{{"type", "scatter"}, {"fill", "tozeroy"}}, "line.dash", "solid", "line.width", 2},  // no mode, filled: lines
      {{{"type", "scatter"}}, "line.dash", "solid", "line.width", 2},                       // lines+markers
      {{{"type", "scattergl"}, {"mode", "markers"}, {"marker", {{"symbol", 5}, {"size", "big"}}}},
       "marker.symbol",
       "circle",
       "marker.size",
       6},
      {{{"type", "scatter"}, {"mode", "markers"}, {"marker", {{"symbol", "star"}, {"size", 9}}}},
       "marker.symbol",
       "star",
       "marker.size",
       9},
      {{{"type", "box"}, {"y", {1, 2, 3}}}, "", "", "line.width", 1},
      {{{"type", "violin"}, {"y", {1, 2, 3}}, {"line", {{"width", 2.5}}}}, "", "", "line.width", 2.5},
      {{{"type", "pie"}, {"labels", {"a"}}, {"values", {1}}}, "", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace.dump());
    J t = c.trace;
    t["name"] = "g";
    const FigureModel m = plot_editor_series_model_of(J::array({t}));
    // A trace may form no series at all. That is accepted only for a case that expects neither
    // control, which in this table is the pie.
    if (m.series.empty()) {
      EXPECT_TRUE(c.style_attribute.empty() && c.size_attribute.empty());
      continue;
    }
    // The row is copied out, since the model's view is a temporary that ends with this statement.
    const SeriesRow row = series_tab_view(m).rows.at(0);
    // Presence must match before the values are looked at; the check below would otherwise pass
    // silently over a missing control.
    ASSERT_EQ(row.style.has_value(), !c.style_attribute.empty());
    if (row.style) {
      EXPECT_EQ(row.style->attribute, c.style_attribute);
      EXPECT_EQ(row.style->shown, c.style_shown);
    }
    ASSERT_EQ(row.size.has_value(), !c.size_attribute.empty());
    if (row.size) {
      EXPECT_EQ(row.size->attribute, c.size_attribute);
      EXPECT_EQ(row.size->shown, c.size_shown);
    }
  }
}

TEST(SeriesTabModel, StyleEditsSkipCompanionsWhereTheyMust) {
  const J markers = member("A", "main", {{"type", "scatter"}, {"mode", "markers"}, {"x", {1, 2}}, {"y", {1, 2}}});
  const J trend = member("A", "trend", {{"type", "scatter"}, {"mode", "lines"}, {"x", {1, 2}}, {"y", {1, 2}}});
  FigureModel m = plot_editor_series_model_of(J::array({markers, trend}));
  ASSERT_EQ(m.series.size(), 1u);
  // A marker symbol goes to the main trace alone: the trend line must not even gain an empty
  // marker object.
  EXPECT_EQ(apply_series_style(m, 0, "marker.symbol", "diamond"), TabChange::plain);
  EXPECT_EQ(m.fig()["data"][0]["marker"]["symbol"], "diamond");
  EXPECT_FALSE(m.fig()["data"][1].contains("marker"));
  // Dashes go to every trace of the group, companions included; a non-map `line` is replaced.
  m.fig_mut()["data"][1]["line"] = 7;
  apply_series_style(m, 0, "line.dash", "dash");
  EXPECT_EQ(m.fig()["data"][0]["line"]["dash"], "dash");
  EXPECT_EQ(m.fig()["data"][1]["line"]["dash"], "dash");

  const J line = member("B", "main", {{"type", "scatter"}, {"mode", "lines"}, {"x", {1, 2}}, {"y", {1, 2}}});
  const J band = member(
      "B", "band", {{"type", "scatter"}, {"fill", "toself"}, {"x", {1, 2}}, {"y", {1, 2}}, {"line", {{"width", 0}}}});
  const J points = member("B", "points", {{"type", "scatter"}, {"mode", "markers"}, {"x", {1}}, {"y", {1}}});
  FigureModel b = plot_editor_series_model_of(J::array({line, band, points}));
  // Width reaches the whole group except the band, whose 0 means no outline. The points trace gets
  // 3 as well, although it draws markers only.
  apply_series_style(b, 0, "line.width", 3);
  EXPECT_EQ(b.fig()["data"][0]["line"]["width"], 3);
  EXPECT_EQ(b.fig()["data"][1]["line"]["width"], 0);  // the switched-off outline stays off
  EXPECT_EQ(b.fig()["data"][2]["line"]["width"], 3);
  // Null clears the width that the edit above had set to 3, instead of leaving the old number in
  // place.
  apply_series_style(b, 0, "line.width", nullptr);  // an emptied size box
  EXPECT_TRUE(b.fig()["data"][0]["line"]["width"].is_null());
}

TEST(SeriesTabModel, OpacityGoesToTheMainTraceOnly) {
  const J main = member("A", "main", {{"type", "scatter"}, {"mode", "lines"}, {"x", {1}}, {"y", {1}}});
  const J trend =
      member("A", "trend", {{"type", "scatter"}, {"mode", "lines"}, {"x", {1}}, {"y", {1}}, {"opacity", 0.8}});
  FigureModel m = plot_editor_series_model_of(J::array({main, trend}));
  struct Case {
    const char* text;
    TabChange change;
  };
  // All three texts go to the same model in turn. Empty or non-numeric text leaves it alone, and a
  // decimal comma is accepted, so "0,5" is written as the number 0.5 that the checks below find.
  for (const Case& c : {Case{"", TabChange::none}, Case{"half", TabChange::none}, Case{"0,5", TabChange::plain}})
    EXPECT_EQ(apply_series_opacity(m, 0, c.text), c.change) << c.text;
  EXPECT_EQ(m.fig()["data"][0]["opacity"], 0.5);
  // The trend keeps its own 0.8; an edit spread over the group would have made it 0.5.
  EXPECT_EQ(m.fig()["data"][1]["opacity"], 0.8);
  EXPECT_EQ(series_tab_view(m).rows[0].opacity, 0.5);
}

TEST(SeriesTabModel, HistogramBinsAndNormalisation) {
  // Groups a, b and c start with both an explicit bin size and a bin count, so the test can see
  // which of the two survives an edit.
  J data = J::array();
  for (const char* g : {"a", "b", "c"})
    data.push_back({{"type", "histogram"}, {"name", g}, {"x", {1, 2, 3}}, {"xbins", {{"size", 1}}}, {"nbinsx", 5}});
  data.push_back({{"type", "histogram"}, {"name", "h"}, {"y", {1, 2}}, {"ybins", {{"size", 1}}}});
  FigureModel m = plot_editor_series_model_of(data);
  ASSERT_EQ(m.series.size(), 4u);
  EXPECT_EQ(series_tab_view(m).rows[0].bins, 5);

  struct Case {
    const char* text;
    J written;  // what nbinsx holds afterwards
  };
  // Fractions are cut, not rounded: 12.7 gives 12. Zero and negative counts are written as null
  // and still count as a change. The order matters, as the final 40 is the value that the refused
  // text "lots" must leave standing.
  const std::vector<Case> cases = {{"12.7", 12}, {"0", nullptr}, {"-3", nullptr}, {"40", 40}};
  for (const auto& c : cases) {
    EXPECT_EQ(apply_histogram_bins(m, 0, c.text), TabChange::plain) << c.text;
    EXPECT_EQ(m.fig()["data"][0]["nbinsx"], c.written) << c.text;
    // Plotly lets an explicit bin size override the count, so a leftover xbins would make the new
    // nbinsx ineffective.
    EXPECT_FALSE(m.fig()["data"][0].contains("xbins")) << c.text;
  }
  EXPECT_EQ(apply_histogram_bins(m, 0, "lots"), TabChange::none);
  EXPECT_EQ(m.fig()["data"][0]["nbinsx"], 40);
  EXPECT_EQ(m.fig()["data"][1]["nbinsx"], 5);  // another group keeps its bins
  // A histogram of y values only takes nbinsy and loses its y bins.
  apply_histogram_bins(m, 3, "8");
  EXPECT_EQ(m.fig()["data"][3]["nbinsy"], 8);
  EXPECT_FALSE(m.fig()["data"][3].contains("ybins"));

  // Unlike the bin count, this takes no group index and applies to every histogram in the figure.
  apply_histogram_norm(m, NORM_PERCENT);
  for (const auto& t : m.fig()["data"]) EXPECT_EQ(t["histnorm"], "percent");
  EXPECT_EQ(series_tab_view(m).rows[2].histnorm, NORM_PERCENT);
  // Plain counts are stored as null, and the view must turn that null back into NORM_COUNT.
  apply_histogram_norm(m, NORM_COUNT);
  for (const auto& t : m.fig()["data"]) EXPECT_TRUE(t["histnorm"].is_null());
  EXPECT_EQ(series_tab_view(m).rows[2].histnorm, NORM_COUNT);
}

TEST(SeriesTabModel, BoxAndViolinOptionsShowAndWrite) {
  struct Case {
    J boxpoints;
    std::string shown;
  };
  // Two different inputs show as outliers: the "suspectedoutliers" setting and no setting at all.
  // The null case stands for the latter.
  for (const Case& c : {Case{"all", POINTS_ALL}, Case{false, POINTS_NONE}, Case{"suspectedoutliers", POINTS_OUTLIERS},
                        Case{nullptr, POINTS_OUTLIERS}}) {
    J box = {{"type", "box"}, {"name", "g"}, {"y", {1, 2}}};
    // Leaves the key out for the null case, so the default is tested on a missing key and not on a
    // stored null.
    if (!c.boxpoints.is_null()) box["boxpoints"] = c.boxpoints;
    EXPECT_EQ(series_tab_view(plot_editor_series_model_of(J::array({box}))).rows[0].points, c.shown)
        << c.boxpoints.dump();
  }
  const J box = member("A", "main", {{"type", "box"}, {"y", {1, 2}}, {"boxmean", "sd"}});
  const J points = member("A", "points", {{"type", "scatter"}, {"mode", "markers"}, {"x", {0}}, {"y", {1}}});
  FigureModel m = plot_editor_series_model_of(J::array({box, points}));
  // Taken before the edits below, so it describes the box as built.
  const SeriesRow row = series_tab_view(m).rows[0];
  EXPECT_EQ(row.options, SeriesOptions::box);
  EXPECT_TRUE(row.mean);  // "sd" is a true value
  // points_value turns the shown choice into what the figure stores, here the JSON value false
  // instead of a text.
  apply_series_option(m, 0, "boxpoints", points_value(POINTS_NONE));
  apply_series_option(m, 0, "notched", true);
  EXPECT_EQ(m.fig()["data"][0]["boxpoints"], false);
  EXPECT_EQ(m.fig()["data"][0]["notched"], true);
  EXPECT_FALSE(m.fig()["data"][1].contains("boxpoints"));  // only traces of the main trace's type

  FigureModel v =
      plot_editor_series_model_of(J::array({{{"type", "violin"}, {"name", "v"}, {"y", {1, 2}}, {"box", 3}}}));
  // The violin starts with the number 3 where an object belongs, so this write has to replace it
  // before it can set the nested key.
  apply_series_option(v, 0, "box.visible", true);
  apply_series_option(v, 0, "meanline.visible", true);
  const SeriesRow vr = series_tab_view(v).rows[0];
  EXPECT_TRUE(vr.inner_box);
  EXPECT_TRUE(vr.mean);
  EXPECT_EQ(vr.points, POINTS_OUTLIERS);
}

TEST(SeriesTabModel, GreyscalePaletteSetsStylesAndUnknownPaletteChangesNothing) {
  J data = J::array();
  for (int i = 0; i < 3; ++i)
    data.push_back({{"type", "scatter"},
                    {"mode", "lines+markers"},
                    {"name", "s" + std::to_string(i)},
                    {"x", {1, 2}},
                    {"y", {i, i}},
                    {"line", {{"color", "#ff0000"}}}});
  FigureModel m = plot_editor_series_model_of(data);
  // A full copy of the figure, so that the unknown palette is shown to change nothing anywhere,
  // not just in the colours.
  const J before = m.fig();
  EXPECT_EQ(apply_series_palette(m, "nonesuch"), TabChange::none);
  EXPECT_EQ(m.fig(), before);
  EXPECT_EQ(apply_series_palette(m, "greys"), TabChange::structural);
  // The series colours compared below are the model's own record, so they are read again from the
  // recoloured traces first.
  m.refresh();
  const auto& greys = palette("greys");
  // Each group has a single trace, so group, trace and palette entry share one index: the second
  // trace takes the second grey, dash and symbol.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.series[i].color, greys[i]);
    EXPECT_EQ(m.fig()["data"][i]["line"]["dash"], bw_dashes()[i]);
    EXPECT_EQ(m.fig()["data"][i]["marker"]["symbol"], bw_symbols()[i]);
  }
  // Compares the order of the keys as well as their names.
  EXPECT_EQ(series_palette_keys(), (std::vector<std::string>{"plotly", "safe", "dark", "pastel", "greys"}));
}

TEST(SeriesTabModel, PieSlicesMoveInsideTheListAndTreemapCategoriesDoNot) {
  const J pie = {{"type", "pie"},
                 {"labels", {"A", "B", "C"}},
                 {"values", {1, 2, 3}},
                 {"marker", {{"colors", {"#ff0000", "#00ff00", "#0000ff"}}}}};
  FigureModel m = plot_editor_series_model_of(J::array({pie}));
  ASSERT_TRUE(m.categories);
  const SeriesTabView v = series_tab_view(m);
  ASSERT_EQ(v.categories.size(), 3u);
  EXPECT_TRUE(v.categories[0].movable);
  const J before = m.fig();
  // The first slice can't go up nor the last one down. Both calls must leave the figure wholly
  // untouched, without even the sort flag that a real move writes.
  EXPECT_EQ(move_pie_slice(m, 0, -1), TabChange::none);
  EXPECT_EQ(move_pie_slice(m, 2, +1), TabChange::none);
  EXPECT_EQ(m.fig(), before);
  // Moves B one place down, past C. Labels and values have to travel together: A, B, C with 1, 2,
  // 3 becomes A, C, B with 1, 3, 2.
  EXPECT_EQ(move_pie_slice(m, 1, +1), TabChange::structural);
  EXPECT_EQ(m.fig()["data"][0]["labels"], J({"A", "C", "B"}));
  EXPECT_EQ(m.fig()["data"][0]["values"], J({1, 3, 2}));
  // Plotly orders pie slices by value unless told otherwise, so without this flag the new list
  // order would not show.
  EXPECT_EQ(m.fig()["data"][0]["sort"], false);

  // A treemap has categories to list too, but they are marked as not movable, and a move asked for
  // anyway must be refused.
  const J treemap = {{"type", "treemap"}, {"labels", {"A", "B"}}, {"parents", {"", ""}}, {"values", {1, 2}}};
  FigureModel t = plot_editor_series_model_of(J::array({treemap}));
  ASSERT_TRUE(t.categories);
  for (const auto& c : series_tab_view(t).categories) EXPECT_FALSE(c.movable);
  EXPECT_EQ(move_pie_slice(t, 0, +1), TabChange::none);
}

TEST(SeriesTabModel, NarrowAlphaBoxKeepsTheColourAndNeedsOne) {
  const J one = {{"type", "bar"}, {"name", "a"}, {"x", {"p"}}, {"y", {1}}, {"marker", {{"color", "#ff0000"}}}};
  const J per_point = {{"type", "bar"},
                       {"name", "b"},
                       {"x", {"p", "q"}},
                       {"y", {1, 2}},
                       {"marker", {{"color", {"#ff0000", "#00ff00"}}}}};
  FigureModel m = plot_editor_series_model_of(J::array({one, per_point}));
  ASSERT_EQ(m.series.size(), 2u);
  ASSERT_TRUE(m.series[0].color);
  // Two bars with two colours have no single colour to report, so the series' colour stays empty.
  ASSERT_FALSE(m.series[1].color);
  // No colour is passed, only the alpha, so the series' own red is kept: #ff0000 at 0.5 becomes
  // rgba(255, 0, 0, 0.5).
  EXPECT_EQ(apply_series_color(m, 0, std::nullopt, 0.5), TabChange::plain);
  EXPECT_EQ(m.fig()["data"][0]["marker"]["color"], "rgba(255, 0, 0, 0.5)");
  const J before = m.fig()["data"][1];
  // With neither a picked colour nor one of its own, the alpha has nothing to apply to, and the
  // list of point colours must survive.
  EXPECT_EQ(apply_series_color(m, 1, std::nullopt, 0.5), TabChange::none);
  EXPECT_EQ(m.fig()["data"][1], before);
  EXPECT_EQ(apply_series_color(m, 1, "#0000ff", 1.0), TabChange::plain);  // a picked colour paints it
  // Text that is not a colour is refused, even though this series has a colour to fall back on.
  EXPECT_EQ(apply_series_color(m, 0, "no colour", 1.0), TabChange::none);
}

TEST(SeriesTabModel, NamesAndLabelsShowDecoded) {
  FigureModel m = plot_editor_series_model_of(
      J::array({{{"type", "bar"}, {"name", "a &lt; b &amp; c"}, {"x", {"p"}}, {"y", {1}}}}));
  // The figure stores the name with its signs as entities, and the row must show the plain
  // characters.
  EXPECT_EQ(series_tab_view(m).rows[0].name, "a < b & c");
  // What the user types is written as figure text again: literal signs escaped, tags kept.
  EXPECT_EQ(rename_series(m, 0, "x < y<br>z"), TabChange::plain);
  EXPECT_EQ(m.fig()["data"][0]["name"], "x &lt; y<br>z");
  // The rename wrote to the figure. Refreshing brings the series' name up to date, so the row
  // shows exactly what was typed.
  m.refresh();
  EXPECT_EQ(series_tab_view(m).rows[0].name, "x < y<br>z");
}

}  // namespace
}  // namespace tvx::ped
