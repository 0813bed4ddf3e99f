/*
 * Covers the panels tab's model, which edits legends and titles per subplot and, for a combined
 * figure, shows the layout options of its mode. Most tests start from a generated 2 x 2 grid whose
 * row indexes follow reading order, so row 3 is the bottom-right panel. The combined plot is
 * passed as a pointer beside the figure, and null means an ordinary figure without that block.
 * Option collection is tested apart from any figure, from typed texts and tick boxes to the JSON
 * for one mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/combined_plot.h"
#include "figures/figure_model.h"
#include "workspace/plot_editor_panels_tab_model.h"

namespace tvx::ped {
namespace {

using J = FigureJson;

FigureModel plot_editor_panels_model_of(J data, J layout) {
  FigureModel m(J{{"data", std::move(data)}, {"layout", std::move(layout)}});
  m.refresh();
  return m;
}

// A 2 x 2 grid, panels in reading order: (x, y) top left ... (x4, y4) bottom right. With
// `own_legends` every panel's trace names its own legend ("legend", "legend2", ...).
FigureModel grid(bool own_legends, bool titles = true) {
  J data = J::array();
  J layout = J::object();
  J annotations = J::array();
  // These are the lower-left corners by panel index. Each panel is 0.45 wide and high, which
  // leaves a gap of 0.1: the left column spans 0 to 0.45 and the right one 0.55 to 1.
  const double x0[] = {0, 0.55, 0, 0.55}, y0[] = {0.55, 0.55, 0, 0};
  for (int k = 0; k < 4; ++k) {
    // The first axis and legend carry no number, so index 0 gives "x" and index 1 gives "x2".
    const std::string n = k == 0 ? "" : std::to_string(k + 1);
    J t = {{"type", "scatter"}, {"x", {1, 2}}, {"y", {1, 2}}, {"xaxis", "x" + n}, {"yaxis", "y" + n}};
    // The first panel needs no key, since a trace without one uses "legend". Without own legends,
    // all four traces share it.
    if (own_legends && k > 0) t["legend"] = "legend" + n;
    data.push_back(t);
    layout["xaxis" + n] = {{"domain", {x0[k], x0[k] + 0.45}}, {"anchor", "y" + n}};
    layout["yaxis" + n] = {{"domain", {y0[k], y0[k] + 0.45}}, {"anchor", "x" + n}};
    // A title is centred over its panel and rests on its top edge: for index 0, x is 0 + 0.225 and
    // y is 0.55 + 0.45.
    if (titles)
      annotations.push_back({{"text", "Group " + std::string(1, char('A' + k))},
                             {"xref", "paper"},
                             {"yref", "paper"},
                             {"x", x0[k] + 0.225},
                             {"y", y0[k] + 0.45},
                             {"showarrow", false},
                             {"yanchor", "bottom"}});
  }
  // The caption is added last, at index 4 when titles are on. It has no bottom anchor and lies
  // below the plot, so title edits must pass it by.
  annotations.push_back(
      {{"text", "caption"}, {"xref", "paper"}, {"yref", "paper"}, {"x", 0.5}, {"y", -0.2}, {"showarrow", false}});
  layout["annotations"] = annotations;
  return plot_editor_panels_model_of(data, layout);
}

TEST(PanelsTabModel, PerPanelLegendIsHiddenAndPlacedInItsOwnPanel) {
  FigureModel m = grid(true);
  ASSERT_EQ(m.panels.size(), 4u);
  const PanelsTabView v = panels_tab_view(m, nullptr);
  ASSERT_EQ(v.panels.size(), 4u);
  EXPECT_EQ(v.panels[2].label, "Panel 3");
  EXPECT_EQ(v.panels[2].legend, "legend3");
  EXPECT_EQ(set_panel_legend_visible(m, 2, false), TabChange::plain);
  EXPECT_EQ(m.fig()["layout"]["legend3"]["visible"], false);
  // Another legend may exist in the layout, but it must not have gained a `visible` key from the
  // edit on row 2.
  for (const char* other : {"legend", "legend2", "legend4"})
    EXPECT_FALSE(m.fig()["layout"].contains(other) && m.fig()["layout"][other].contains("visible")) << other;

  // Bottom left of the bottom-right panel (x 0.55 to 1.0, y 0.0 to 0.45).
  EXPECT_EQ(place_panel_legend(m, 3, 3), TabChange::plain);
  const J& l4 = m.fig()["layout"]["legend4"];
  // The legend is inset by 2 percent of the panel's size: 0.45 * 0.02 is 0.009, giving x 0.55 +
  // 0.009 and y 0 + 0.009. The tolerance absorbs floating-point rounding.
  EXPECT_NEAR(l4["x"].get<double>(), 0.559, 1e-12);
  EXPECT_NEAR(l4["y"].get<double>(), 0.009, 1e-12);
  EXPECT_EQ(l4["xanchor"], "left");
  EXPECT_EQ(l4["yanchor"], "bottom");
  // The view works the corner out from the stored anchors, so this closes the round trip.
  EXPECT_EQ(panels_tab_view(m, nullptr).panels[3].legend_position, 3u);
}

// With one legend for the whole figure, each row edits the same object. The row still matters for
// placing, because it picks the panel whose corner is used.
TEST(PanelsTabModel, SharedLegendIsEditedFromEveryRowAtTheRowsPanel) {
  FigureModel m = grid(false);
  const PanelsTabView v = panels_tab_view(m, nullptr);
  for (const auto& row : v.panels) EXPECT_EQ(row.legend, "legend");
  place_panel_legend(m, 1, 0);  // top right of the top-right panel
  // The right edge is inset by the same 2 percent: 0.55 + 0.441 gives 0.991.
  EXPECT_NEAR(m.fig()["layout"]["legend"]["x"].get<double>(), 0.55 + 0.45 * 0.98, 1e-12);
  EXPECT_NEAR(m.fig()["layout"]["legend"]["y"].get<double>(), 0.55 + 0.45 * 0.98, 1e-12);
  set_panel_legend_visible(m, 3, false);
  EXPECT_EQ(m.fig()["layout"]["legend"]["visible"], false);
}

// Without both x and y the answer is 0, top right. Otherwise right with top is 0, left with top is
// 1, right with another vertical anchor is 2, and what remains is 3. That is why "center" with
// "top" gives 3, as does a legend with no anchors.
TEST(PanelsTabModel, LegendPositionShownByAnchors) {
  struct Case {
    J legend;
    std::size_t shown;
  };
  const std::vector<Case> cases = {
      {J::object(), 0},
      {{{"x", 0.1}, {"xanchor", "left"}, {"yanchor", "bottom"}}, 0},  // no y: top right
      {{{"x", 0.1}, {"y", 0.9}, {"xanchor", "right"}, {"yanchor", "top"}}, 0},
      {{{"x", 0.1}, {"y", 0.9}, {"xanchor", "left"}, {"yanchor", "top"}}, 1},
      {{{"x", 0.1}, {"y", 0.9}, {"xanchor", "right"}, {"yanchor", "middle"}}, 2},
      {{{"x", 0.1}, {"y", 0.9}, {"xanchor", "center"}, {"yanchor", "top"}}, 3},
      {{{"x", 0.1}, {"y", 0.9}}, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_legend_position(c.legend), c.shown) << c.legend.dump();
}

TEST(PanelsTabModel, TitleSizeGoesToPanelTitlesOnly) {
  FigureModel m = grid(false);
  // The titles store no font yet, so 14 is a default and not a value from the figure.
  EXPECT_EQ(panels_tab_view(m, nullptr).title_size, 14);
  EXPECT_EQ(set_panel_title_size(m, 16), TabChange::plain);
  // This reference is read again after `set_panel_title` below, which relies on that edit changing
  // the annotations in place.
  const J& anns = m.fig()["layout"]["annotations"];
  for (int k = 0; k < 4; ++k) EXPECT_EQ(anns[k]["font"]["size"], 16);
  EXPECT_FALSE(anns[4].contains("font"));  // the caption
  EXPECT_EQ(panels_tab_view(m, nullptr).title_size, 16);
  EXPECT_EQ(set_panel_title(m, 1, "B & C"), TabChange::plain);
  EXPECT_EQ(anns[1]["text"], "B &amp; C");
  EXPECT_EQ(panels_tab_view(m, nullptr).panels[1].title, "B & C");
}

TEST(PanelsTabModel, PanelsWithoutTitleShowTheirKind) {
  // The bar takes its panel from the x axis and the pie from its own `domain`, so the two kinds of
  // panel are found by different routes.
  J data =
      J::array({{{"type", "bar"}, {"x", {"a"}}, {"y", {1}}},
                {{"type", "pie"}, {"labels", {"a"}}, {"values", {1}}, {"domain", {{"x", {0.55, 1}}, {"y", {0, 1}}}}}});
  FigureModel m = plot_editor_panels_model_of(data, {{"xaxis", {{"domain", {0, 0.45}}}}});
  ASSERT_EQ(m.panels.size(), 2u);
  const PanelsTabView v = panels_tab_view(m, nullptr);
  ASSERT_EQ(v.panels.size(), 2u);
  EXPECT_EQ(v.panels[0].title, "(no title)");
  EXPECT_EQ(v.panels[1].title, "(pie / treemap)");
  // The fallback texts are for display only. No annotation stands behind them, so there is nothing
  // to retitle or resize and both edits below return `none`.
  EXPECT_FALSE(v.panels[0].title_annotation);
  EXPECT_FALSE(v.title_size);
  EXPECT_EQ(set_panel_title(m, 0, "x"), TabChange::none);
  EXPECT_EQ(set_panel_title_size(m, 12), TabChange::none);
}

TEST(PanelsTabModel, CombinedFigureShowsItsModesOptions) {
  const pcomb::CombinedPlot overlay =
      pcomb::CombinedPlot::restored({.mode = "overlay", .options = {{"palette", "dark"}, {"secondary_y", true}}});
  FigureModel one = plot_editor_panels_model_of(J::array({{{"type", "scatter"}, {"x", {1}}, {"y", {1}}}}), J::object());
  EXPECT_FALSE(panels_tab_applies(one, nullptr));
  // One panel alone does not justify the tab, but a combined plot does, even with a single panel.
  EXPECT_TRUE(panels_tab_applies(one, &overlay));
  const PanelsTabView v = panels_tab_view(one, &overlay);
  ASSERT_TRUE(v.combined);
  EXPECT_TRUE(v.panels.empty());  // one panel: the combined block alone
  // The view carries the label to display, while the options store the key "dark".
  EXPECT_EQ(v.combined->palette_label, pcomb::palette_label("dark"));
  EXPECT_TRUE(v.combined->secondary_y);
  // Neither this option nor `show_legend` was stored, so these two lines pin their defaults, which
  // differ.
  EXPECT_FALSE(v.combined->keep_annotations);
  EXPECT_TRUE(v.combined->show_legend);

  // Empty options make each value checked below a default of the grid mode.
  const pcomb::CombinedPlot g = pcomb::CombinedPlot::restored({.mode = "grid", .options = J::object()});
  const PanelsTabView gv = panels_tab_view(grid(false), &g);
  EXPECT_EQ(gv.combined->columns, 2);
  EXPECT_TRUE(gv.combined->subplot_titles);
  EXPECT_EQ(gv.combined->cell_width, 520);
  EXPECT_EQ(gv.combined->cell_height, 420);
  EXPECT_EQ(gv.panels.size(), 4u);
  EXPECT_FALSE(panels_tab_view(grid(false), nullptr).combined);  // panels alone
}

TEST(PanelsTabModel, ApplyLayoutCollectsOnlyTheModesOptions) {
  CombinedLayoutInput in;
  // Numbers arrive as typed text and are fitted to a range: "0" is raised to 200 for the cell
  // width, and "640.9" is cut to 640, not rounded to 641.
  in.numbers = {{"columns", "8"}, {"cell_width", "0"}, {"cell_height", "640.9"}};
  // The boxes of both modes are supplied together, so the result shows which ones each mode picks.
  // A grid must ignore `secondary_y` and `keep_annotations`, and an overlay the sharing boxes.
  in.checks = {{"share_x", false},     {"share_y", true},     {"subplot_titles", true},
               {"show_legend", false}, {"secondary_y", true}, {"keep_annotations", true}};
  in.palette_label = pcomb::palette_label("pastel");
  const J grid_opts = collect_layout_options("grid", in);
  EXPECT_EQ(grid_opts, (J{{"columns", 8},
                          {"subplot_titles", true},
                          {"share_x", false},
                          {"share_y", true},
                          {"cell_width", 200},
                          {"cell_height", 640},
                          {"show_legend", false}}));
  const J overlay_opts = collect_layout_options("overlay", in);
  EXPECT_EQ(overlay_opts,
            (J{{"palette", "pastel"}, {"secondary_y", true}, {"keep_annotations", true}, {"show_legend", false}}));
  // The whole map is replaced, so no cell height is given this time. The width of 99999 is held to
  // the upper limit of 2000.
  in.numbers = {{"columns", "two"}, {"cell_width", "99999"}};
  const J odd = collect_layout_options("grid", in);
  EXPECT_FALSE(odd.contains("columns"));  // not a number: left out
  EXPECT_EQ(odd["cell_width"], 2000);
}

}  // namespace
}  // namespace tvx::ped
