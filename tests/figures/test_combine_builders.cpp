// The overlay, the grid and the combined figure record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <tuple>

#include "../test_data.h"
#include "combiner_fixtures.h"
#include "core/language.h"
#include "figures/combine_colors.h"
#include "figures/combined_plot.h"
#include "figures/editor_presets.h"
#include "figures/figure_model.h"
#include "figures/plot_combiner.h"
#include "figures/plot_designer_model_scatter.h"
#include "figures/plot_designer_models.h"
#include "render/inspect.h"
#include "render/render.h"

using namespace tvx;
using namespace tvx::pcomb;
using tvx::test_combiner::fixture;
using tvx::test_combiner::source;
using tvx::test_combiner::source_of;

namespace {

FigureJson doc(FigureJson data, FigureJson layout = FigureJson::object()) {
  return {{"data", std::move(data)}, {"layout", std::move(layout)}};
}

FigureJson scatter_doc(const std::string& xt, const std::string& yt, FigureJson layout_extra = FigureJson::object()) {
  FigureJson layout = {{"xaxis", {{"title", {{"text", xt}}}}}, {"yaxis", {{"title", {{"text", yt}}}}}};
  for (auto it = layout_extra.begin(); it != layout_extra.end(); ++it) layout[it.key()] = it.value();
  return doc(FigureJson::array({{{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {4, 5, 6}}, {"name", yt}}}), layout);
}

double num(const FigureJson& v) { return v.get<double>(); }

std::vector<const FigureJson*> traces_in(const FigureJson& fig, const std::string& group) {
  std::vector<const FigureJson*> out;
  for (const auto& t : fig["data"])
    if (t.value("legendgroup", "") == group) out.push_back(&t);
  return out;
}

// The colour a scatter trace is drawn in, as the renderer takes it: its marker's colour for
// markers, its line's for lines, and else the layout's colour sequence (plotly.js's default one)
// at its position.
std::optional<Rgb> drawn_scatter_colour(const FigureJson& fig, std::size_t index) {
  const FigureJson& t = fig["data"][index];
  const std::string part = t.value("mode", "") == "markers" ? "marker" : "line";
  if (t.contains(part) && t[part].contains("color")) return rgb_tuple(t[part]["color"].get<std::string>());
  const std::vector<std::string> way = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                        "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
  return rgb_tuple(way[index % way.size()]);
}

}  // namespace

TEST(CombinerOverlay, KaplanMeierGroupsTakeTintsOfTheSourceHue) {
  const FigureJson fig =
      build_overlay({source_of("km_a.json", "treatment"), source_of("km_b.json", "sex")}, FigureJson::object());
  const auto first = traces_in(fig, "src0");
  ASSERT_EQ(first.size(), 6u);  // two groups of band, curve and censor marks
  // Group 0 keeps the hue, group 1 is darkened by 0.35; the band fills at alpha 0.25 and its
  // outline of width 0 turns transparent.
  EXPECT_EQ((*first[0])["fillcolor"], "rgba(31, 119, 180, 0.25)");
  EXPECT_EQ((*first[0])["line"]["color"], "rgba(31, 119, 180, 0.0)");
  EXPECT_EQ((*first[1])["line"]["color"], darken("#1f77b4", 0.3));  // a line without markers
  EXPECT_EQ((*first[2])["marker"]["color"], "#1f77b4");
  EXPECT_EQ((*first[3])["fillcolor"], with_alpha(tint("#1f77b4", 1), 0.25));
  EXPECT_EQ((*first[5])["marker"]["color"], tint("#1f77b4", 1));
  // Two groups shown in the legend: the source's label becomes the group's title, names stay.
  EXPECT_EQ((*first[1])["legendgrouptitle"]["text"], "treatment");
  EXPECT_EQ((*first[1])["name"], "group 1");
  const auto second = traces_in(fig, "src1");
  ASSERT_EQ(second.size(), 6u);
  EXPECT_EQ((*second[2])["marker"]["color"], "#ff7f0e");
  EXPECT_EQ(fig["layout"]["xaxis"]["title"]["text"], "Time");
  EXPECT_EQ(fig["layout"]["barmode"], "group");
  EXPECT_EQ(fig["layout"]["legend"]["groupclick"], "toggleitem");
}

TEST(CombinerOverlay, SharedTracesAreDrawnOnceInTheirOwnColour) {
  const FigureJson fig =
      build_overlay({source_of("roc_a.json", "A", "ROC"), source_of("roc_b.json", "B", "ROC")}, FigureJson::object());
  const auto shared = traces_in(fig, "shared");
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ((*shared[0])["line"]["color"], "gray");
  EXPECT_EQ(fig["data"].size(), 3u);
  // One own trace per source: it is named after the source, with no group title.
  const auto a = traces_in(fig, "src0");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ((*a[0])["name"], "A");
  EXPECT_FALSE(a[0]->contains("legendgrouptitle"));
}

// A count beside a cumulative probability: each axis is labelled with round numbers of its own
// range, not the second with the positions of the first one's grid.
TEST(CombinerOverlay, TheSecondYAxisHasRoundTicksOfItsOwnRange) {
  const FigureJson counts = doc(FigureJson::array({{{"type", "bar"}, {"x", {1, 2, 3, 4}}, {"y", {3, 11, 17, 6}}}}),
                                {{"yaxis", {{"title", {{"text", "Count"}}}}}});
  const FigureJson cumulative =
      doc(FigureJson::array({{{"type", "scatter"}, {"x", {1, 2, 3, 4}}, {"y", {0.081, 0.378, 0.838, 1.0}}}}),
          {{"yaxis", {{"title", {{"text", "Cumulative probability"}}}}}});
  const FigureJson fig = build_overlay({source(counts, "n"), source(cumulative, "p")}, {{"secondary_y", true}});
  const render::FigureSummary s = render::inspect(fig);
  for (const char* id : {"y", "y2"}) {
    SCOPED_TRACE(id);
    const render::AxisSummary* axis = s.axis(id);
    ASSERT_NE(axis, nullptr);
    const std::vector<double>& ticks = axis->tick_values;
    ASSERT_GE(ticks.size(), 3u);
    const double step = ticks[1] - ticks[0];
    const double decade = std::pow(10, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / decade;
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
        << step;
    const double lo = std::min(axis->range0, axis->range1), hi = std::max(axis->range0, axis->range1);
    for (double t : ticks) {
      EXPECT_NEAR(t / step, std::round(t / step), 1e-6) << t;
      EXPECT_GE(t, lo - 1e-9);
      EXPECT_LE(t, hi + 1e-9);
    }
  }
}

TEST(CombinerOverlay, SecondYAxisOnlyForTwoSourcesAndItsShapesMoveWithIt) {
  const FigureJson line = {{"type", "line"}, {"xref", "paper"}, {"yref", "y"}, {"x0", 0},
                           {"x1", 1},        {"y0", 5},         {"y1", 5}};
  const FigureJson ann = {{"text", "note"}, {"xref", "paper"}, {"yref", "y"}, {"x", 0.5}, {"y", 5}};
  const FigureJson a = scatter_doc("Age", "Weight", {{"shapes", {line}}});
  const FigureJson b = scatter_doc("Age", "Height", {{"shapes", {line}}, {"annotations", {ann}}});
  const FigureJson opts = {{"secondary_y", true}, {"keep_annotations", true}};
  const FigureJson two = build_overlay({source(a, "w"), source(b, "h")}, opts);
  EXPECT_EQ(two["layout"]["yaxis2"]["overlaying"], "y");
  EXPECT_EQ(two["layout"]["yaxis2"]["side"], "right");
  EXPECT_EQ(two["layout"]["yaxis"]["title"]["text"], "Weight");
  EXPECT_EQ(two["layout"]["yaxis2"]["title"]["text"], "Height");
  EXPECT_EQ(two["layout"]["yaxis2"]["showgrid"], false);
  EXPECT_EQ(num(two["layout"]["legend"]["x"]), 1.12);
  EXPECT_EQ(two["layout"]["margin"]["r"], 140);
  EXPECT_EQ(two["data"][1]["yaxis"], "y2");
  // The second source's line stands on its own axis, so it is no duplicate of the first's.
  ASSERT_EQ(two["layout"]["shapes"].size(), 2u);
  EXPECT_EQ(two["layout"]["shapes"][0]["yref"], "y");
  EXPECT_EQ(two["layout"]["shapes"][1]["yref"], "y2");
  EXPECT_EQ(two["layout"]["annotations"][0]["yref"], "y2");

  const FigureJson three = build_overlay({source(a, "w"), source(b, "h"), source(b, "h2")}, opts);
  EXPECT_FALSE(three["layout"].contains("yaxis2"));
  EXPECT_EQ(three["layout"]["yaxis"]["title"]["text"], "Weight / Height");
  ASSERT_EQ(three["layout"]["shapes"].size(), 1u);  // the same line, drawn once
}

TEST(CombinerOverlay, SizesModesTitlesAndAnnotations) {
  const FigureJson narrow = scatter_doc("Age", "Weight", {{"width", 600}, {"annotations", {{{"text", "r = 1"}}}}});
  const FigureJson wide = scatter_doc("Age", "Weight", {{"width", 900}, {"height", 333}});
  FigureJson o = build_overlay({source(narrow, "a")}, FigureJson::object());
  EXPECT_EQ(o["layout"]["width"], 780);
  EXPECT_EQ(o["layout"]["height"], 420);
  EXPECT_FALSE(o["layout"].contains("annotations"));
  o = build_overlay({source(wide, "a"), source(narrow, "b")}, FigureJson::object());
  EXPECT_EQ(o["layout"]["width"], 900);
  EXPECT_EQ(o["layout"]["height"], 333);

  const FigureJson stacked =
      doc(FigureJson::array({{{"type", "bar"}, {"x", {"a"}}, {"y", {1}}}}), {{"barmode", "stack"}});
  const FigureJson hist = doc(FigureJson::array({{{"type", "histogram"}, {"x", {1, 2}}}}));
  o = build_overlay({source(hist, "h"), source(stacked, "s")}, FigureJson::object());
  EXPECT_EQ(o["layout"]["barmode"], "stack");
  EXPECT_EQ(o["data"][0]["offsetgroup"], "src0");
  EXPECT_EQ(o["data"][1]["alignmentgroup"], "pcomb");
  EXPECT_EQ(num(o["data"][0]["opacity"]), 0.6);
  o = build_overlay({source(hist, "h")}, FigureJson::object());
  EXPECT_EQ(o["layout"]["barmode"], "overlay");

  o = build_overlay({source(scatter_doc("Age", "W1"), "a"), source(scatter_doc("Age", "W2"), "b"),
                     source(scatter_doc("Weight", "W3"), "c")},
                    {{"title", "A & B"}, {"palette", "unknown"}});
  EXPECT_EQ(o["layout"]["xaxis"]["title"]["text"], "Age / Weight");
  EXPECT_EQ(o["layout"]["title"]["text"], "A &amp; B");
  EXPECT_EQ(o["data"][0]["marker"]["color"], "#1f77b4");  // an unknown palette is the standard one

  const FigureJson boxes = doc(FigureJson::array({{{"type", "box"}, {"y", {1, 2}}, {"marker", {{"color", "red"}}}}}));
  o = build_overlay({source(boxes, "<b>x</b>")}, {{"palette", "safe"}});
  EXPECT_EQ(o["data"][0]["fillcolor"], "rgba(230, 159, 0, 0.45)");
  EXPECT_EQ(o["data"][0]["name"], "&lt;b&gt;x&lt;/b&gt;");  // a data text, escaped once
  EXPECT_THROW(build_overlay({}, FigureJson::object()), std::invalid_argument);
}

TEST(CombinerGrid, FiveSourcesSizesAndGaps) {
  std::vector<SourceFigure> five;
  for (int i = 0; i < 5; ++i) five.push_back(source(scatter_doc("x", "y"), "v" + std::to_string(i)));
  FigureJson g = build_grid(five, FigureJson::object());
  const FigureJson& L = g["layout"];
  EXPECT_EQ(L["width"], 1040);
  EXPECT_EQ(L["height"], 1260);
  // Horizontal gap 0.22 / 2, vertical gap min(0.35, 0.42 / 3).
  EXPECT_NEAR(num(L["xaxis2"]["domain"][0]) - num(L["xaxis"]["domain"][1]), 0.11, 1e-12);
  EXPECT_NEAR(num(L["yaxis"]["domain"][0]) - num(L["yaxis3"]["domain"][1]), 0.14, 1e-12);
  EXPECT_EQ(L["annotations"].size(), 5u);  // the sixth cell is empty and untitled
  EXPECT_FALSE(L.contains("xaxis6"));
  EXPECT_EQ(L["margin"]["t"], 90);

  five[3] = source_of("heatmap.json", "corr", "Pearson");
  g = build_grid(five, FigureJson::object());
  EXPECT_NEAR(num(g["layout"]["xaxis2"]["domain"][0]) - num(g["layout"]["xaxis"]["domain"][1]), 0.17, 1e-12);
  // The heatmap's colour bar stands just right of its own cell, as tall as the cell.
  const FigureJson& heat = g["data"][3];
  const FigureJson& cell_x = g["layout"][heat["xaxis"].get<std::string>().replace(0, 1, "xaxis")];
  const FigureJson& cell_y = g["layout"][heat["yaxis"].get<std::string>().replace(0, 1, "yaxis")];
  EXPECT_NEAR(num(heat["colorbar"]["x"]), num(cell_x["domain"][1]) + 0.005, 1e-12);
  EXPECT_NEAR(num(heat["colorbar"]["len"]), num(cell_y["domain"][1]) - num(cell_y["domain"][0]), 1e-12);
  EXPECT_EQ(heat["colorbar"]["thickness"], 12);
}

TEST(CombinerGrid, OneSourceTitlesMarginsAndLegends) {
  FigureJson g = build_grid({source(scatter_doc("x", "y"), "a<b")}, {{"columns", 4}, {"subplot_titles", false}});
  EXPECT_EQ(g["layout"]["width"], 520);
  EXPECT_EQ(g["layout"]["height"], 420);
  EXPECT_EQ(g["layout"]["margin"]["t"], 40);
  EXPECT_FALSE(g["layout"].contains("annotations"));
  g = build_grid({source(scatter_doc("x", "y"), "a<b")}, {{"columns", 0}, {"title", "T"}, {"subplot_titles", false}});
  EXPECT_EQ(g["layout"]["margin"]["t"], 90);

  const FigureJson unnamed = doc(FigureJson::array({{{"type", "bar"}, {"x", {"a"}}, {"y", {1}}}}));
  g = build_grid({source(unnamed, "a<b"), source(unnamed, "c")}, {{"show_legend", false}});
  const FigureJson& L = g["layout"];
  EXPECT_EQ(L["annotations"][0]["text"], "a&lt;b");
  EXPECT_EQ(g["data"][0]["name"], "a&lt;b");
  EXPECT_EQ(g["data"][0]["legend"], "legend");
  EXPECT_EQ(g["data"][1]["legend"], "legend2");
  EXPECT_EQ(g["data"][1]["legendgroup"], "src1");
  EXPECT_NEAR(num(L["legend2"]["x"]), num(L["xaxis2"]["domain"][1]) - 0.004, 1e-12);
  EXPECT_EQ(L["legend2"]["visible"], false);
  EXPECT_EQ(L["legend2"]["bordercolor"], "#cccccc");
  EXPECT_FALSE(L.contains("legend3"));
  EXPECT_THROW(build_grid({}, FigureJson::object()), std::invalid_argument);
}

TEST(CombinerGrid, ShapesMoveIntoTheirCellAndAnnotationsFollowTheOption) {
  const FigureJson scatter = fixture("scatter.json");
  std::vector<SourceFigure> three = {source(scatter_doc("x", "y"), "a"), source(scatter_doc("x", "y"), "b"),
                                     source(scatter, "c")};
  FigureJson g = build_grid(three, FigureJson::object());
  ASSERT_EQ(g["layout"]["shapes"].size(), 1u);
  EXPECT_EQ(g["layout"]["shapes"][0]["xref"], "x3 domain");
  EXPECT_EQ(g["layout"]["shapes"][0]["yref"], "y3");
  EXPECT_EQ(g["layout"]["annotations"].size(), 3u);  // panel titles only, no caption
  g = build_grid(three, {{"keep_annotations", true}});
  ASSERT_EQ(g["layout"]["annotations"].size(), 4u);
  EXPECT_EQ(g["layout"]["annotations"][3]["text"], "r = 0.71");
  EXPECT_EQ(g["layout"]["annotations"][3]["yref"], "y3 domain");
  // The source's own axis styling is copied onto its cell, without its placement.
  EXPECT_EQ(g["layout"]["xaxis3"]["title"]["text"], "Age");
  EXPECT_EQ(g["layout"]["xaxis3"]["anchor"], "y3");
}

// A forest's interval lines name no axes: plotly.js places them on the figure's first axes (the
// categories on y). In a grid cell they became positions within the cell's box, where a category
// is no number, and in an overlay the second source's stayed on the first y axis.
TEST(CombinerGrid, ShapesWithoutReferencesStandOnTheCellsAxes) {
  const FigureJson interval = {{"type", "line"}, {"x0", 0.1}, {"x1", 0.5}, {"y0", "r1 vs r2"}, {"y1", "r1 vs r2"}};
  const FigureJson forest = scatter_doc("kappa", "", {{"shapes", {interval}}});
  const FigureJson g = build_grid({source(scatter_doc("x", "y"), "a"), source(forest, "b")}, FigureJson::object());
  ASSERT_EQ(g["layout"]["shapes"].size(), 1u);
  EXPECT_EQ(g["layout"]["shapes"][0]["xref"], "x2");
  EXPECT_EQ(g["layout"]["shapes"][0]["yref"], "y2");
  const FigureJson o =
      build_overlay({source(scatter_doc("x", "y"), "a"), source(forest, "b")}, {{"secondary_y", true}});
  ASSERT_EQ(o["layout"]["shapes"].size(), 1u);
  EXPECT_EQ(o["layout"]["shapes"][0]["yref"], "y2");
}

TEST(CombinerGrid, PicturedDomainAndPolarPanels) {
  FigureJson splom = doc(FigureJson::array({{{"type", "splom"}, {"dimensions", FigureJson::array()}}}));
  const std::vector<SourceFigure> srcs = {
      source_of("two_axes.json", "diag", "Regression"), source_of("pie.json", "answers", ""),
      source(doc(FigureJson::array({{{"type", "scatterpolar"}, {"r", {1, 2}}}}),
                 {{"polar", {{"domain", {{"x", {0, 1}}}}, {"angularaxis", {{"rotation", 90}}}}}}),
             "polar")};
  const FigureJson g = build_grid(srcs, FigureJson::object());
  const FigureJson& L = g["layout"];
  ASSERT_EQ(L["images"].size(), 1u);
  const FigureJson& img = L["images"][0];
  EXPECT_EQ(img["source"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(num(img["x"]), num(L["xaxis"]["domain"][0]));
  EXPECT_EQ(num(img["y"]), num(L["yaxis"]["domain"][1]));
  EXPECT_EQ(img["sizing"], "contain");
  EXPECT_EQ(L["xaxis"]["visible"], false);
  EXPECT_EQ(L["yaxis"]["visible"], false);
  EXPECT_FALSE(L.contains("legend"));  // a picture has no legend
  // The pie takes the second cell's domain; the polar trace the first polar subplot.
  ASSERT_EQ(g["data"].size(), 2u);
  EXPECT_EQ(g["data"][0]["type"], "pie");
  EXPECT_NEAR(num(g["data"][0]["domain"]["x"][0]), 0.555, 1e-12);
  EXPECT_EQ(g["data"][1]["subplot"], "polar");
  EXPECT_EQ(L["polar"]["angularaxis"]["rotation"], 90);
  EXPECT_TRUE(L["polar"].contains("domain"));

  // Scatter matrices and parallel coordinates are pictures too, not domain cells.
  EXPECT_TRUE(placed_as_picture(profile(splom)));
  EXPECT_TRUE(placed_as_picture(profile(doc(FigureJson::array({{{"type", "parcoords"}}})))));
  EXPECT_FALSE(placed_as_picture(profile(fixture("pie.json"))));
}

TEST(CombinerGrid, TenPanelsInAxisOrder) {
  std::vector<SourceFigure> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(source(scatter_doc("x", "y"), "v" + std::to_string(i)));
  const FigureJson g = build_grid(ten, {{"columns", 3}});
  std::vector<std::string> xaxes, legends;
  for (auto it = g["layout"].begin(); it != g["layout"].end(); ++it) {
    if (it.key().rfind("xaxis", 0) == 0) xaxes.push_back(it.key());
    if (it.key().rfind("legend", 0) == 0) legends.push_back(it.key());
  }
  EXPECT_EQ(xaxes, (std::vector<std::string>{"xaxis", "xaxis2", "xaxis3", "xaxis4", "xaxis5", "xaxis6", "xaxis7",
                                             "xaxis8", "xaxis9", "xaxis10"}));
  ASSERT_EQ(legends.size(), 10u);
  EXPECT_EQ(legends[9], "legend10");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(g["data"][i]["xaxis"], i == 0 ? "x" : "x" + std::to_string(i + 1));
    EXPECT_EQ(g["data"][i]["name"], "y");
  }
  // Panel 10 sits alone in the fourth row, first column.
  EXPECT_EQ(num(g["layout"]["xaxis10"]["domain"][0]), 0.0);
  EXPECT_LT(num(g["layout"]["yaxis10"]["domain"][1]), num(g["layout"]["yaxis7"]["domain"][0]));
}

// A Data Summary histogram with outliers: the normal values and the outliers as two histograms on
// one bin grid, stacked. The grid dropped the sources' barmode, so the two were set side by side
// at half width (and the outlier trace's empty bins left gaps). When every bar source agrees, the
// grid keeps it: each bar spans its whole bin; sources that disagree leave the default.
TEST(CombinerGrid, StackedHistogramSourcesStayStacked) {
  const auto histogram = [](const std::string& mode) {
    FigureJson layout = FigureJson::object();
    if (!mode.empty()) layout["barmode"] = mode;
    return doc(FigureJson::array({{{"type", "histogram"},
                                   {"x", {1, 2, 2, 3, 3, 3}},
                                   {"name", "Normal Data"},
                                   {"xbins", {{"start", 0.5}, {"end", 3.5}, {"size", 1}}},
                                   {"marker", {{"color", "#ff0000"}, {"line", {{"width", 0}}}}}},
                                  {{"type", "histogram"},
                                   {"x", {9}},
                                   {"name", "Outliers"},
                                   {"xbins", {{"start", 0.5}, {"end", 9.5}, {"size", 1}}},
                                   {"marker", {{"color", "#0000ff"}, {"line", {{"width", 0}}}}}}}),
               layout);
  };
  FigureJson g = build_grid({source(histogram("stack"), "a"), source(histogram("stack"), "b")}, FigureJson::object());
  EXPECT_EQ(g["layout"]["barmode"], "stack");
  const render::FigureSummary s = render::inspect(g);
  const render::Pixels px = render::render_pixels(g);
  for (const char* axis : {"x", "x2"}) {
    const double y = s.to_pixel(std::string(axis) == "x" ? "y" : "y2", 0.5);
    for (double at : {2.0 - 0.4, 2.0 + 0.4}) {
      const std::size_t k =
          (static_cast<std::size_t>(y) * px.width + static_cast<std::size_t>(s.to_pixel(axis, at))) * 4;
      EXPECT_EQ(px.rgba[k], 255) << axis << " " << at;
      EXPECT_EQ(px.rgba[k + 2], 0) << axis << " " << at;
    }
  }
  g = build_grid({source(histogram("stack"), "a"), source(scatter_doc("x", "y"), "c")}, FigureJson::object());
  EXPECT_EQ(g["layout"]["barmode"], "stack");
}

// Each panel keeps the bar mode of its source. A histogram without outliers (one trace, the
// default mode) beside one with them (stacked) made the sources disagree, and the grid fell back
// to bars side by side: the stacked panel's bars drew at half width. One bar trace looks the same
// in any mode, so the grid stacks; a source of several traces in another mode keeps it through
// offset groups.
TEST(CombinerGrid, EachPanelKeepsTheBarModeOfItsSource) {
  const FigureJson stacked = doc(
      FigureJson::array({{{"type", "histogram"},
                          {"x", {1, 2, 2}},
                          {"xbins", {{"start", 0.5}, {"end", 3.5}, {"size", 1}}},
                          {"marker", {{"color", "#ff0000"}, {"line", {{"width", 0}}}}}},
                         {{"type", "histogram"}, {"x", {9}}, {"xbins", {{"start", 0.5}, {"end", 9.5}, {"size", 1}}}}}),
      {{"barmode", "stack"}});
  const FigureJson single = doc(FigureJson::array({{{"type", "histogram"}, {"x", {1, 2, 2}}}}));
  FigureJson g = build_grid({source(stacked, "a"), source(single, "b")}, FigureJson::object());
  EXPECT_EQ(g["layout"]["barmode"], "stack");
  for (const auto& t : g["data"]) EXPECT_FALSE(t.contains("offsetgroup"));
  // The bin [1.5, 2.5) of the stacked panel is red across its whole width.
  const render::FigureSummary s = render::inspect(g);
  const render::Pixels px = render::render_pixels(g);
  const double y = s.to_pixel("y", 0.5);
  for (double at : {2.0 - 0.4, 2.0 + 0.4}) {
    const std::size_t k = (static_cast<std::size_t>(y) * px.width + static_cast<std::size_t>(s.to_pixel("x", at))) * 4;
    EXPECT_EQ(px.rgba[k], 255) << at;
    EXPECT_EQ(px.rgba[k + 2], 0) << at;
  }
  // Two bar traces side by side beside stacked ones: the grid stacks, and the grouped panel's
  // traces stand apart in offset groups of their own.
  const FigureJson grouped = doc(
      FigureJson::array({{{"type", "bar"}, {"x", {"a"}}, {"y", {1}}}, {{"type", "bar"}, {"x", {"a"}}, {"y", {2}}}}));
  g = build_grid({source(stacked, "a"), source(grouped, "b")}, FigureJson::object());
  EXPECT_EQ(g["layout"]["barmode"], "stack");
  EXPECT_FALSE(g["data"][0].contains("offsetgroup"));
  EXPECT_EQ(g["data"][2]["offsetgroup"], "src1-0");
  EXPECT_EQ(g["data"][3]["offsetgroup"], "src1-1");
  // Overlaid traces beside grouped ones: one offset group lays them over each other.
  const FigureJson overlaid = doc(grouped["data"], {{"barmode", "overlay"}});
  g = build_grid({source(grouped, "a"), source(overlaid, "b")}, FigureJson::object());
  EXPECT_EQ(g["layout"].value("barmode", "group"), "group");
  EXPECT_EQ(g["data"][2]["offsetgroup"], "src1");
  EXPECT_EQ(g["data"][3]["offsetgroup"], "src1");
  // Overlaid traces cannot lie over each other in a stacking grid: they stand side by side there,
  // which shows each count as it is (stacked, they would add up).
  g = build_grid({source(stacked, "a"), source(overlaid, "b"), source(scatter_doc("x", "y"), "c")},
                 FigureJson::object());
  EXPECT_EQ(g["layout"]["barmode"], "stack");
  EXPECT_EQ(g["data"][2]["offsetgroup"], "src1-0");
  EXPECT_EQ(g["data"][3]["offsetgroup"], "src1-1");
}

TEST(CombinedPlotRecord, ModesTitlesAndDescriptions) {
  set_language("en");
  const std::vector<SourceFigure> one = {source(scatter_doc("x", "y"), "a and b")};
  try {
    CombinedPlot("stack", one);
    FAIL() << "a mode other than grid and overlay was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown combine mode: 'stack'");
  }
  CombinedPlot titled("overlay", one, nullptr, "Comparison");
  EXPECT_EQ(titled.options()["title"], "Comparison");
  EXPECT_EQ((*titled.figure())["layout"]["title"]["text"], "Comparison");
  EXPECT_EQ(titled.fig_type(), "Combined Overlay");
  EXPECT_EQ(titled.mode_label(), "Overlay on shared axes");
  CombinedPlot from_options("grid", one, {{"title", "From options"}});
  EXPECT_EQ(from_options.title(), "From options");
  CombinedPlot untitled("grid", one, {{"columns", 3}});
  EXPECT_EQ(untitled.title(), "");
  EXPECT_EQ(untitled.options()["title"], "");
  EXPECT_EQ(untitled.options()["columns"], 3);
  EXPECT_EQ(untitled.fig_type(), "Combined Grid");
  EXPECT_TRUE(untitled.created().has_value());
  EXPECT_EQ(format_created(*untitled.created()).size(), 16u);

  std::vector<SourceFigure> two = {source(scatter_doc("x", "y"), "a and b", "T-Test"),
                                   source(scatter_doc("x", "y"), "a and b", "Mann-Whitney U Test")};
  two[0].plot_type = "Means Bar";
  two[1].plot_type = "";
  CombinedPlot rec("grid", two);
  EXPECT_EQ(rec.describe_sources(), "a and b (T-Test) — Means Bar\na and b (Mann-Whitney U Test)");
  EXPECT_EQ(rec.describe_variables(), "a and b (T-Test); a and b (Mann-Whitney U Test)");
  EXPECT_EQ(rec.source_keys(),
            (std::vector<std::string>{"qstat|T-Test|a and b#0", "qstat|Mann-Whitney U Test|a and b#0"}));

  // Regenerating discards an edit and rebuilds from the frozen sources.
  FigureJson edited = *rec.figure();
  edited["layout"]["title"]["text"] = "edited";
  rec.set_figure(std::make_shared<const FigureJson>(std::move(edited)), std::nullopt, "");
  rec.set_thumbnail("png");
  rec.regenerate();
  EXPECT_EQ((*rec.figure())["layout"]["title"]["text"], "");
  EXPECT_FALSE(rec.thumbnail_png());

  CombinedPlot stored = CombinedPlot::restored({});
  EXPECT_EQ(stored.mode(), "grid");
  EXPECT_FALSE(stored.created());
  EXPECT_FALSE(stored.figure());
  EXPECT_EQ(stored.options(), default_options());
}

TEST(CombinedPlotRecord, RebuildRefreshesLiveSourcesAndKeepsTheRest) {
  std::vector<SourceFigure> three = {source(scatter_doc("x", "old"), "a", "T-Test"),
                                     source(scatter_doc("x", "old"), "b", "T-Test"),
                                     source(scatter_doc("x", "kept"), "c", "T-Test")};
  CombinedPlot rec("grid", three);
  RebuildLookup lookup;
  lookup[three[0].key] = {scatter_doc("x", "new"), "Means Bar"};
  lookup[three[1].key] = {scatter_doc("x", "new"), ""};
  rec.set_thumbnail("png");
  EXPECT_EQ(rec.rebuild(lookup), (std::pair<int, int>{2, 1}));
  EXPECT_EQ(rec.sources()[0].profile.y_title, "new");
  EXPECT_EQ(rec.sources()[0].plot_type, "Means Bar");
  EXPECT_EQ(rec.sources()[1].plot_type, "Scatter");
  EXPECT_EQ(rec.sources()[2].profile.y_title, "kept");
  EXPECT_EQ((*rec.figure())["data"][2]["name"], "kept");  // the missing source is drawn as saved
  EXPECT_FALSE(rec.thumbnail_png());

  // A rebuild that fails (a pictured panel the renderer refuses) leaves sources and figure whole.
  const FigureJson before = *rec.figure();
  RebuildLookup broken;
  broken[three[0].key] = {
      doc(FigureJson::array({{{"type", "nonsense"}, {"xaxis", "x2"}, {"yaxis", "y2"}}, {{"type", "scatter"}}})),
      "Broken"};
  EXPECT_ANY_THROW(rec.rebuild(broken));
  EXPECT_EQ(*rec.figure(), before);
  EXPECT_EQ(rec.sources()[0].profile.y_title, "new");
  EXPECT_EQ(rec.sources()[0].plot_type, "Means Bar");
}

namespace {

// The fields of a record that differ from another's. The figure and the sources count as changed
// when they are other objects, equal or not: a rule that keeps them keeps the very same ones.
std::set<std::string> changed_fields(const CombinedPlot& before, const CombinedPlot& after) {
  std::set<std::string> changed;
  const auto note = [&changed](bool differs, const char* field) {
    if (differs) changed.insert(field);
  };
  note(after.mode() != before.mode(), "mode");
  note(after.shared_sources() != before.shared_sources(), "sources");
  note(after.options() != before.options(), "options");
  note(after.title() != before.title(), "title");
  note(after.fig_type() != before.fig_type(), "fig_type");
  note(after.figure() != before.figure(), "figure");
  note(after.thumbnail_png() != before.thumbnail_png(), "thumbnail_png");
  note(after.created() != before.created(), "created");
  return changed;
}

CombinedPlot two_source_plot() {
  CombinedPlot plot("grid", {source(scatter_doc("x", "y"), "a"), source(scatter_doc("u", "v"), "b")}, nullptr,
                    "Before");
  plot.set_thumbnail(std::string("\x89PNG", 4));
  return plot;
}

}  // namespace

// Every rule against every field of the record: what it changes, and that the rest stays (the
// figure and the sources the very same objects), the thumbnail going with the figure it shows.
TEST(CombinedPlotRecord, EachRuleChangesItsFieldsAndNoOthers) {
  set_language("en");
  const FigureJson edited = scatter_doc("edited x", "edited y");
  struct Case {
    const char* name;
    std::function<void(CombinedPlot&)> rule;
    std::set<std::string> changes;
  };
  const Case cases[] = {
      {"regenerate", [](CombinedPlot& p) { p.regenerate(); }, {"sources", "figure", "thumbnail_png"}},
      {"regenerate with options",
       [](CombinedPlot& p) {
         p.regenerate_with({{"columns", 1}});
       },
       {"sources", "options", "figure", "thumbnail_png"}},
      {"regenerate with no map",
       [](CombinedPlot& p) { p.regenerate_with(nullptr); },
       {"sources", "figure", "thumbnail_png"}},
      {"rebuild", [](CombinedPlot& p) { p.rebuild({}); }, {"sources", "figure", "thumbnail_png"}},
      {"save with kind and title",
       [&](CombinedPlot& p) { p.set_figure(std::make_shared<const FigureJson>(edited), "Combined Overlay", "Edited"); },
       {"figure", "fig_type", "title", "thumbnail_png"}},
      {"save without kind",
       [&](CombinedPlot& p) { p.set_figure(std::make_shared<const FigureJson>(edited), {}, "E"); },
       {"figure", "title", "thumbnail_png"}},
      {"save with empty title",
       [&](CombinedPlot& p) { p.set_figure(std::make_shared<const FigureJson>(edited), "Combined Overlay", ""); },
       {"figure", "fig_type", "thumbnail_png"}},
      {"retitle", [](CombinedPlot& p) { p.retitle("After"); }, {"options", "title", "figure"}},
      {"retitle to the same title", [](CombinedPlot& p) { p.retitle("Before"); }, {}},
      {"retitle to nothing", [](CombinedPlot& p) { p.retitle(""); }, {}},
      {"thumbnail", [](CombinedPlot& p) { p.set_thumbnail("other"); }, {"thumbnail_png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CombinedPlot plot = two_source_plot();
    const CombinedPlot before = plot;
    c.rule(plot);
    EXPECT_EQ(changed_fields(before, plot), c.changes);
    // What was shared before the rule is as it was: a rule makes new figures, never changes one.
    EXPECT_EQ((*before.figure())["layout"]["title"]["text"], "Before");
    EXPECT_EQ(before.sources()[0].figure, scatter_doc("x", "y"));
  }
}

// What each rule writes into the fields it changes.
TEST(CombinedPlotRecord, RulesWriteWhatTheyName) {
  set_language("en");
  CombinedPlot plot = two_source_plot();
  plot.retitle("A <b> title");
  EXPECT_EQ(plot.title(), "A <b> title");
  EXPECT_EQ(plot.options()["title"], "A <b> title");
  EXPECT_EQ((*plot.figure())["layout"]["title"]["text"], escape_markup("A <b> title"));
  EXPECT_EQ(plot.thumbnail_png(), std::string("\x89PNG", 4));  // the figure it shows is the same one

  plot.regenerate_with({{"columns", 1}, {"share_x", true}});
  EXPECT_EQ(plot.options()["columns"], 1);
  EXPECT_EQ(plot.options()["share_x"], true);
  EXPECT_EQ(plot.options()["title"], "A <b> title");
  EXPECT_FALSE(plot.thumbnail_png());
  plot.set_thumbnail("png");
  EXPECT_EQ(plot.thumbnail_png(), "png");

  const FigureJson edited = scatter_doc("edited x", "edited y");
  plot.set_figure(std::make_shared<const FigureJson>(edited), "Combined Overlay", "Edited");
  EXPECT_EQ(*plot.figure(), edited);
  EXPECT_EQ(plot.fig_type(), "Combined Overlay");
  EXPECT_EQ(plot.title(), "Edited");
  EXPECT_FALSE(plot.thumbnail_png());

  // A failed layout (a pictured panel the renderer refuses) leaves the record whole.
  const FigureJson nonsense =
      doc(FigureJson::array({{{"type", "nonsense"}, {"xaxis", "x2"}, {"yaxis", "y2"}}, {{"type", "scatter"}}}));
  CombinedPlot broken = CombinedPlot::restored(
      {.sources = {source(nonsense, "a")}, .figure = plot.figure(), .thumbnail_png = std::string("png")});
  const CombinedPlot kept = broken;
  EXPECT_ANY_THROW(broken.regenerate_with({{"columns", 2}}));
  EXPECT_ANY_THROW(broken.regenerate());
  EXPECT_TRUE(changed_fields(kept, broken).empty());

  try {
    (void)CombinedPlot::restored({.mode = "stack"});
    FAIL() << "a stored record of an unknown mode was restored";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown combine mode: 'stack'");
  }
}

// A copy of a record (a project save's) shares the figure and the sources and copies no figure;
// the rules count the figures they copy.
TEST(CombinedPlotRecord, CopiesShareTheFigureAndTheSources) {
  CombinedPlot plot = two_source_plot();
  std::size_t at = figure_copies();
  const CombinedPlot copy = plot;
  EXPECT_EQ(figure_copies(), at);
  EXPECT_EQ(copy.figure(), plot.figure());
  EXPECT_EQ(copy.shared_sources(), plot.shared_sources());
  struct Case {
    const char* name;
    std::function<void(CombinedPlot&)> rule;
    std::size_t copies;
  };
  const Case cases[] = {
      {"regenerate copies the sources", [](CombinedPlot& p) { p.regenerate(); }, 2},
      {"a rebuild copies the sources and the refreshed ones",
       [](CombinedPlot& p) {
         RebuildLookup lookup;
         lookup[p.sources()[0].key] = {scatter_doc("x", "new"), ""};
         p.rebuild(lookup);
       },
       3},
      {"retitle copies the figure", [](CombinedPlot& p) { p.retitle("After"); }, 1},
      {"a thumbnail copies none", [](CombinedPlot& p) { p.set_thumbnail("png"); }, 0},
      {"a save copies none", [](CombinedPlot& p) { p.set_figure(p.figure(), std::nullopt, ""); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CombinedPlot p = two_source_plot();
    at = figure_copies();
    c.rule(p);
    EXPECT_EQ(figure_copies() - at, c.copies);
  }
}

// A group's fitted line has the colour of its points: in the ANCOVA panels alone and in a grid
// beside another figure.
TEST(CombinerGrid, AnAncovaGroupsLineHasItsPointsColour) {
  namespace PD = tvx::PLotDesigner;
  const Column cyl = test_data::col("mtcars", "cyl"), mpg = test_data::col("mtcars", "mpg"),
               wt = test_data::col("mtcars", "wt");
  const struct {
    const char* kind;
    FigureJson figure;
  } panels[] = {
      {"group scatter", PD::group_scatter_plot(cyl, "cyl", mpg, "mpg", wt, "wt", 700, 450).figure},
      {"interaction lines", PD::ancova_interaction_plot(cyl, "cyl", mpg, "mpg", wt, "wt", 700, 450).figure},
  };
  for (const auto& p : panels) {
    SCOPED_TRACE(p.kind);
    const FigureJson grid =
        build_grid({source(scatter_doc("x", "y"), "other"), source(p.figure, "ancova")}, FigureJson::object());
    // And after each editor style, whose palette paints the points and the line alike.
    std::vector<std::pair<std::string, FigureJson>> styled;
    for (const std::string& key : ped::preset_keys()) {
      ped::FigureModel m(grid);
      ped::apply_preset(m, key);
      styled.emplace_back("in the grid, " + key, m.fig());
    }
    std::vector<std::tuple<std::string, const FigureJson&, std::size_t>> cases{{"alone", p.figure, 0},
                                                                               {"in the grid", grid, 1}};
    for (const auto& [key, fig] : styled) cases.emplace_back(key, fig, 1);
    for (const auto& [what, fig, first] : cases) {
      SCOPED_TRACE(what);
      std::set<Rgb> groups;
      std::size_t pairs = 0;
      for (std::size_t i = first; i + 1 < fig["data"].size(); i += 2) {
        const std::string name = fig["data"][i].value("name", "");
        ASSERT_NE(name.find("(data)"), std::string::npos) << name;
        ASSERT_EQ(fig["data"][i + 1].value("name", ""), name.substr(0, name.find("(data)")) + "(fit)");
        const auto points = drawn_scatter_colour(fig, i), line = drawn_scatter_colour(fig, i + 1);
        ASSERT_TRUE(points && line) << name;
        EXPECT_EQ(*points, *line) << name;
        groups.insert(*points);
        ++pairs;
      }
      EXPECT_EQ(pairs, 3u);
      EXPECT_EQ(groups.size(), 3u);  // and the groups told apart
    }
  }
}
