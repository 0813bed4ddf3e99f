// The plot editor's figure model on documents of each builder family: the layers it derives, the
// edits it carries, and its discipline over odd documents (reads never create keys or throw).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "combiner_fixtures.h"
#include "core/column.h"
#include "figures/color_contrast.h"
#include "figures/combined_plot.h"
#include "figures/editor_presets.h"
#include "figures/editor_sources.h"
#include "figures/figure_model.h"
#include "figures/house_style.h"
#include "figures/plot_designer_means.h"
#include "figures/plot_designer_survival.h"
#include "figures/plot_designer_variable.h"
#include "render/inspect.h"
#include "render/render.h"
#include "stats/kaplan_meier.h"

namespace tvx::ped {
namespace {

namespace PD = PLotDesigner;
using J = FigureJson;

J parse(const char* text) { return J::parse(text); }

// Packs a fit of times t and event flags e (1 an event, 0 censored) into the nested map that the
// plot builder takes. The label is itself a column key: "A" names the survival column and gives
// "A_lower_0.95" and "A_upper_0.95" for the band, so the label and these keys have to change
// together.
nlohmann::json km_estimate(const std::string& label, const std::vector<double>& t, const std::vector<double>& e) {
  const stats::KaplanMeierFit f = stats::kaplan_meier(t, e);
  return {{"label", label},
          {"survival_table", {{"time", f.time}, {label, f.survival}}},
          {"confidence_band", {{"time", f.time}, {label + "_lower_0.95", f.lower}, {label + "_upper_0.95", f.upper}}},
          {"event_table",
           {{"time", f.event_time}, {"at_risk", f.at_risk}, {"observed", f.observed}, {"censored", f.censored}}},
          {"median", f.median}};
}

// Two groups of three traces. A takes data[0] to data[2] as curve, band and censor marks, and B
// takes data[3] to data[5]; the tests below index the traces by these places. Both groups hold a
// time with event flag 0, which is what gives each of them censor marks.
J kaplan_meier() {
  return PD::kaplan_meier_plot(nlohmann::json::array({km_estimate("A", {2, 3, 5, 7, 11}, {1, 0, 1, 1, 0}),
                                                      km_estimate("B", {1, 4, 6, 8}, {1, 1, 1, 0})}),
                               600, 400)
      .figure;
}

// Values in the order group, n, mean, sd, se, lower, upper. The bounds do not lie evenly about the
// mean: for "a" the upper arm is 6.4 - 5.0 = 1.4 and the lower one 5.0 - 3.9 = 1.1, so a test can
// tell which of the two was used.
std::vector<GroupStat> group_stats() {
  return {{"a", 10, 5.0, 1.5, 0.47, 3.9, 6.4}, {"b", 12, 7.0, 2.0, 0.58, 5.7, 8.3}, {"c", 9, 4.0, 1.0, 0.33, 3.2, 4.8}};
}

// A one-factor result: its figure and the seven-value group statistics rows.
class StatsHolder : public FigureSource {
 public:
  // The width sets how many values a row reports: 7 is a plain one-factor row, 8 gives rows as
  // long as those of a two-factor result.
  explicit StatsHolder(std::vector<GroupStat> rows, std::size_t width = 7) : rows_(std::move(rows)), width_(width) {}
  // The tests hand the figure to FigureModel directly, so this source serves for its statistics
  // alone.
  const FigureJson* figure() const override { return nullptr; }
  std::string kind() const override { return "Means Bar"; }
  std::optional<std::vector<std::vector<FigureJson>>> group_statistics() const override {
    std::vector<std::vector<FigureJson>> out;
    for (const auto& g : rows_) {
      std::vector<FigureJson> r{g.group, g.n, g.mean, g.sd, g.se, g.lower, g.upper};
      // Cuts the row or fills it up with 0.0. At width 8 the row ends in an extra 0.0, which makes
      // it too long for a one-factor row without changing its first seven values.
      r.resize(width_, FigureJson(0.0));
      out.push_back(std::move(r));
    }
    return out;
  }

 private:
  std::vector<GroupStat> rows_;
  std::size_t width_;
};

// Panels A and B form the top row (y 0.55 to 1), C and D the lower one (y 0 to 0.45). The
// annotations stand in the order D, A, B, C, so a title can be matched to its panel by place but
// not by index: x 0.225 is the middle of 0 to 0.45, and y 0.46 lies 0.01 above the lower row's
// top.
J grid_2x2() {
  return parse(R"J({
    "data": [
      {"type": "scatter", "x": [1, 2], "y": [1, 2], "xaxis": "x", "yaxis": "y", "name": "a"},
      {"type": "scatter", "x": [1, 2], "y": [1, 2], "xaxis": "x2", "yaxis": "y2", "name": "b", "legend": "legend2"},
      {"type": "scatter", "x": [1, 2], "y": [1, 2], "xaxis": "x3", "yaxis": "y3", "name": "c"},
      {"type": "scatter", "x": [1, 2], "y": [1, 2], "xaxis": "x4", "yaxis": "y4", "name": "d"}],
    "layout": {
      "xaxis": {"domain": [0, 0.45], "anchor": "y"}, "yaxis": {"domain": [0.55, 1], "anchor": "x"},
      "xaxis2": {"domain": [0.55, 1], "anchor": "y2"}, "yaxis2": {"domain": [0.55, 1], "anchor": "x2"},
      "xaxis3": {"domain": [0, 0.45], "anchor": "y3"}, "yaxis3": {"domain": [0, 0.45], "anchor": "x3"},
      "xaxis4": {"domain": [0.55, 1], "anchor": "y4"}, "yaxis4": {"domain": [0, 0.45], "anchor": "x4"},
      "annotations": [
        {"text": "Group D", "xref": "paper", "yref": "paper", "x": 0.775, "y": 0.46, "showarrow": false, "yanchor": "bottom"},
        {"text": "Group A", "xref": "paper", "yref": "paper", "x": 0.225, "y": 1.01, "showarrow": false, "yanchor": "bottom"},
        {"text": "Group B", "xref": "paper", "yref": "paper", "x": 0.775, "y": 1.01, "showarrow": false, "yanchor": "bottom"},
        {"text": "Group C", "xref": "paper", "yref": "paper", "x": 0.225, "y": 0.46, "showarrow": false},
        {"text": "Too high", "xref": "paper", "yref": "paper", "x": 0.225, "y": 1.13, "showarrow": false},
        {"text": "An arrow", "xref": "paper", "yref": "paper", "x": 0.225, "y": 1.0}]}})J");
}

// Twelve slices, more than the eight colours of the "safe" palette, so that painting them has to
// start the palette again. Values run from 1 to 12, which leaves no slice empty.
J pie12() {
  J labels = J::array(), values = J::array();
  for (int i = 0; i < 12; ++i) {
    labels.push_back("s" + std::to_string(i));
    values.push_back(i + 1);
  }
  return J{{"data", J::array({J{{"type", "pie"}, {"labels", labels}, {"values", values}, {"textinfo", "percent"}}})},
           {"layout", J{{"width", 500}, {"height", 400}}}};
}

// One bar trace with a colour for each of its three bars, which is what makes the bars a category
// set. The third colour has alpha 0.5, and "b" and "c" share the height 5.
J per_bar() {
  return parse(R"J({"data": [{"type": "bar", "x": ["a", "b", "c"], "y": [2, 5, 5],
      "marker": {"color": ["#111111", "#222222", "rgba(1, 2, 3, 0.5)"]}, "text": ["2", "5", "5"]}], "layout": {}})J");
}

TEST(FigureModel, EmptyDocumentGetsLayoutDataAndOnePlainPanel) {
  FigureModel m(J::object());
  // Just the two containers are added to the document. The default panel and its two axes checked
  // below exist in the model and are not written back as layout keys.
  EXPECT_EQ(m.fig(), parse(R"J({"layout": {}, "data": []})J"));
  ASSERT_EQ(m.panels.size(), 1u);
  EXPECT_EQ(m.panels[0].kind, "xy");
  EXPECT_EQ(m.panels[0].xaxis, "xaxis");
  EXPECT_EQ(m.panels[0].yaxis, "yaxis");
  EXPECT_EQ(m.panels[0].domain, (std::array<double, 4>{0, 1, 0, 1}));
  ASSERT_EQ(m.axes.size(), 2u);
  EXPECT_EQ(m.axes[0].kind, "linear");
  EXPECT_EQ(m.axes[1].kind, "linear");
  EXPECT_EQ(m.axes[0].title, "");
  EXPECT_TRUE(m.series.empty());
  EXPECT_FALSE(m.categories);
  EXPECT_EQ(m.legends, std::vector<std::string>{"legend"});
}

// A pie has no axes, so its panel is of kind "domain" and the axis list stays empty. It still
// counts as one series, but without a colour of its own: the slices are reached through the
// category set instead.
TEST(FigureModel, PieOnlyGivesADomainPanelAndACategorySet) {
  FigureModel m(test_combiner::fixture("pie.json"));
  ASSERT_EQ(m.panels.size(), 1u);
  EXPECT_EQ(m.panels[0].kind, "domain");
  EXPECT_TRUE(m.axes.empty());
  ASSERT_TRUE(m.categories);
  EXPECT_EQ(m.categories->kind, "pie");
  ASSERT_EQ(m.series.size(), 1u);
  EXPECT_FALSE(m.series[0].color);
}

// Reading order is the top row from left to right, then the row below it. The titles come out as A
// to D although the annotations are stored in another order.
TEST(FigureModel, GridPanelsInReadingOrderWithTheirTitles) {
  FigureModel m(grid_2x2());
  ASSERT_EQ(m.panels.size(), 4u);
  const std::vector<std::string> xs{"xaxis", "xaxis2", "xaxis3", "xaxis4"};
  const std::vector<std::string> titles{"Group A", "Group B", "Group C", "Group D"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.panels[static_cast<std::size_t>(i)].xaxis, xs[static_cast<std::size_t>(i)]);
    EXPECT_EQ(m.panel_title(i), titles[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(m.panel_display_name(1), "Panel 2 — Group B");
  // The annotation 0.13 above a panel and the one without showarrow title nothing.
  ASSERT_EQ(m.annotations.size(), 6u);
  EXPECT_FALSE(m.annotations[4].panel);
  EXPECT_FALSE(m.annotations[5].panel);
  // Annotation 0 is "Group D". It belongs to panel 3 because x 0.775 is the middle of that panel's
  // 0.55 to 1 and y 0.46 is just above its top at 0.45.
  EXPECT_EQ(m.annotations[0].panel, 3);
  // "legend2" is known only from the "legend" key of trace "b"; the layout describes no legend at
  // all.
  EXPECT_EQ(m.legends, (std::vector<std::string>{"legend", "legend2"}));
  // Axes are listed panel by panel, x before y, so index 2 is the x axis of the second panel.
  EXPECT_EQ(m.axis_display_name(m.axes[2]), "X axis · Panel 2 — Group B");
}

// The layout names three x axes but the single trace draws on the first pair. An axis anchored
// "free", or one whose partner no trace uses, must not open an empty panel.
TEST(FigureModel, FreeAxesAndUnusedPairs) {
  FigureModel m(parse(R"J({"data": [{"x": [1], "y": [2]}],
      "layout": {"xaxis": {}, "xaxis2": {"anchor": "free"}, "xaxis3": {"anchor": "y3"}}})J"));
  ASSERT_EQ(m.panels.size(), 1u);
  EXPECT_EQ(m.panels[0].xaxis, "xaxis");
}

// With no axes in the layout there are no domains to sort by, so the panels keep the order in
// which the traces first name them: x3 comes before x2 in spite of the numbers.
TEST(FigureModel, PairsKnownOnlyFromTracesFollowFirstUse) {
  FigureModel m(parse(R"J({"data": [{"xaxis": "x3", "yaxis": "y3", "x": [1]}, {"xaxis": "x2", "yaxis": "y2", "x": [1]}],
      "layout": {}})J"));
  ASSERT_EQ(m.panels.size(), 2u);
  EXPECT_EQ(m.panels[0].xaxis, "xaxis3");
  EXPECT_EQ(m.panels[1].xaxis, "xaxis2");
}

// The grid holds the two_axes fixture as a picture and the scatter fixture as a live plot. Picture
// cells must still count as panels, while offering no axes to edit.
TEST(FigureModel, CombinedGridCellsThatArePictures) {
  using namespace test_combiner;
  const std::vector<pcomb::SourceFigure> two_pictures{source_of("two_axes.json", "a"), source_of("two_axes.json", "b")};
  FigureModel all(pcomb::build_grid(two_pictures, pcomb::merged_options(J::object())));
  ASSERT_EQ(all.panels.size(), 2u);
  EXPECT_EQ(all.panels[0].kind, "image");
  EXPECT_EQ(all.panels[1].kind, "image");
  EXPECT_TRUE(all.axes.empty());

  const std::vector<pcomb::SourceFigure> mixed{source_of("scatter.json", "s"), source_of("two_axes.json", "b")};
  FigureModel m(pcomb::build_grid(mixed, pcomb::merged_options(J::object())));
  ASSERT_EQ(m.panels.size(), 2u);
  EXPECT_EQ(m.panels[0].kind, "xy");
  EXPECT_EQ(m.panels[1].kind, "image");
  EXPECT_EQ(m.axes.size(), 2u);  // the picture's own pair is dropped
  // The label given to the source, "s", is found again as the title of its panel.
  EXPECT_EQ(m.panel_title(0), "s");
}

// Three traces per group must read as one series, and an edit of that series has to reach its
// curve, band and censor marks together.
TEST(FigureModel, KaplanMeierGroupsCurveBandAndCensorMarks) {
  FigureModel m(kaplan_meier());
  ASSERT_EQ(m.series.size(), 2u);
  const SeriesGroup& a = m.series[0];
  EXPECT_EQ(a.name, "A");
  ASSERT_EQ(a.traces.size(), 3u);
  EXPECT_EQ(a.main().index, 0);
  // roles() lists the companions of the main trace and leaves out the main trace itself, which is
  // why there are two roles for three traces.
  EXPECT_EQ(a.roles(), (std::vector<std::string>{"band", "censor"}));
  EXPECT_EQ(a.color, "#1f77b4");

  // The new name replaces just the part after the prefix, so "Survival: ", "95% CI: " and
  // "Censored: " survive the edit. The model's own entry follows at once, with no refresh() call
  // here.
  m.set_series_name(0, "Treated");
  EXPECT_EQ(m.fig()["data"][0]["name"], "Survival: Treated");
  EXPECT_EQ(m.fig()["data"][1]["name"], "95% CI: Treated");
  EXPECT_EQ(m.fig()["data"][2]["name"], "Censored: Treated");
  EXPECT_EQ(m.series[0].name, "Treated");

  // Taken before the recolouring: the band must change its hue but keep its transparency,
  // otherwise an opaque fill would cover what is drawn beneath it.
  const double band_alpha = parse_color(m.fig()["data"][1]["fillcolor"]).alpha;
  m.set_series_color(0, "#ff0000");
  EXPECT_EQ(parse_color(m.fig()["data"][1]["fillcolor"]), (PlainColor{"#ff0000", band_alpha}));
  EXPECT_EQ(m.fig()["data"][0]["line"]["color"], "#ff0000");
  EXPECT_EQ(m.fig()["data"][2]["marker"]["color"], "#ff0000");
  EXPECT_EQ(m.fig()["data"][1]["line"]["width"], 0);

  // Hiding goes by role within the group: the band's trace is switched off, and the censor marks,
  // which belong to the same series, stay on.
  m.set_role_visible(0, ROLE_BAND, false);
  EXPECT_FALSE(m.role_visible(0, ROLE_BAND));
  EXPECT_TRUE(m.role_visible(0, ROLE_CENSOR));
  EXPECT_EQ(m.fig()["data"][1]["visible"], false);
}

TEST(FigureModel, RolesFromMetaNamesAndModes) {
  // Pairs of a trace and its expected role. A known role in a meta map counts before the name; an
  // unknown role ("other") or a meta that is no map leaves the name to decide. "Mean" is a mean
  // line only with mode "lines", "my reference" needs a dash to be a reference, and a name that is
  // a number falls back to "main".
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"J({"type": "bar", "name": "Mean"})J", "main"},
      {R"J({"type": "scatter", "mode": "lines", "name": "Mean"})J", "meanline"},
      {R"J({"type": "scatter", "mode": "lines+markers", "name": "Mean"})J", "main"},
      {R"J({"name": "Data", "meta": {"role": "trend"}})J", "trend"},
      {R"J({"name": "Data", "meta": {"role": "other"}})J", "main"},
      {R"J({"name": "Data", "meta": "trend"})J", "main"},
      {R"J({"name": "Reference (AUC = 0.500)", "mode": "lines"})J", "reference"},
      {R"J({"name": "my reference", "mode": "lines", "line": {"dash": "dot"}})J", "reference"},
      {R"J({"name": "my reference", "mode": "lines"})J", "main"},
      {R"J({"name": "upper band", "fill": "tonexty", "line": {"width": 0}})J", "band"},
      {R"J({"name": "Trend line"})J", "trend"},
      {R"J({"name": "Data points"})J", "points"},
      {R"J({"name": 17})J", "main"},
  };
  for (const auto& [trace, role] : cases) EXPECT_EQ(trace_role(parse(trace)), role) << trace;
}

// Group "g" holds two main traces and falls apart into the series "x" and "y". Group "h" holds one
// main trace and its trend, so it stays together and takes the group title "H" in place of the
// trace name "z". Four traces thus give three series.
TEST(FigureModel, LegendGroupsWithTwoMainTracesAreNotGroups) {
  FigureModel m(parse(R"J({"data": [{"name": "x", "legendgroup": "g"}, {"name": "y", "legendgroup": "g"},
      {"name": "z", "legendgroup": "h", "legendgrouptitle": {"text": "H"}}, {"name": "Trend", "legendgroup": "h"}]})J"));
  ASSERT_EQ(m.series.size(), 3u);
  EXPECT_EQ(m.series[0].name, "x");
  EXPECT_EQ(m.series[1].name, "y");
  EXPECT_EQ(m.series[2].name, "H");
  EXPECT_EQ(m.series[2].traces.size(), 2u);
}

TEST(FigureModel, CategorySetsOfBars) {
  FigureModel m(per_bar());
  ASSERT_TRUE(m.categories);
  EXPECT_EQ(m.categories->kind, "bar");
  EXPECT_EQ(m.categories->labels, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(m.categories->alphas[2], 0.5);
  EXPECT_EQ(m.categories->axis_key, "xaxis");

  // Numbers along x make the axis numeric, so the same colour list no longer stands for
  // categories.
  J numeric = per_bar();
  numeric["data"][0]["x"] = J::array({1, 2, 3});
  EXPECT_FALSE(FigureModel(numeric).categories);
  // Two bars against three colours: the list must be as long as the categories, or no category set
  // is formed.
  J fewer = per_bar();
  fewer["data"][0]["x"] = J::array({"a", "b"});
  EXPECT_FALSE(FigureModel(fewer).categories);

  // Renaming changes what the axis shows and not the data. The tick at "b" is given the text "Bee"
  // while x keeps "b", so lookups and orderings go on using the original label.
  m.rename_category(1, "Bee");
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["tickvals"], J::array({"a", "b", "c"}));
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["ticktext"], J::array({"a", "Bee", "c"}));
  EXPECT_EQ(m.fig()["data"][0]["x"], J::array({"a", "b", "c"}));

  // Keyed by the labels in the data, so the renamed bar is still found under "b".
  const auto sums = m.category_values("xaxis");
  EXPECT_EQ(sums.at("b"), 5.0);
  // The order is given in original labels too and is stored as an explicit list on the axis;
  // axis_info() reports it straight afterwards.
  m.set_axis_category_order("xaxis", {"c", "a", "b"});
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["categoryorder"], "array");
  EXPECT_EQ(m.axis_info("xaxis")->categories, (std::vector<std::string>{"c", "a", "b"}));
}

// A vertical box without x values is placed by its trace name, so the x axis is a category axis.
// With horizontal boxes x holds the measurements, and the names move to the y axis.
TEST(FigureModel, VerticalBoxesWithoutXAreCategoriesByName) {
  FigureModel v(test_combiner::fixture("box.json"));
  ASSERT_GE(v.axes.size(), 1u);
  EXPECT_EQ(v.axes[0].kind, "category");
  EXPECT_EQ(v.axes[0].categories, (std::vector<std::string>{"G0", "G1", "G2"}));
  FigureModel h(parse(R"J({"data": [{"type": "box", "name": "p", "x": [1, 2], "orientation": "h"},
                                    {"type": "box", "name": "q", "x": [3, 4], "orientation": "h"}]})J"));
  EXPECT_EQ(h.axes[0].kind, "linear");
  EXPECT_EQ(h.axes[1].kind, "category");
  EXPECT_EQ(h.axes[1].categories, (std::vector<std::string>{"p", "q"}));
  // A box's opaque fill takes half the alpha when painted.
  J box = parse(R"J({"type": "box", "fillcolor": "#abcdef"})J");
  // The fill had no transparency, so the new one gets alpha 0.5: #102030 becomes 16, 32, 48 in
  // decimal. The outline takes the colour unchanged.
  set_trace_color(box, "#102030");
  EXPECT_EQ(box["fillcolor"], "rgba(16, 32, 48, 0.5)");
  EXPECT_EQ(box["line"]["color"], "#102030");
}

// Equal y ends make a line horizontal and equal x ends make it vertical; other lines are described
// by their end points. A shape without a type reads as a line, numbers keep three significant
// digits (1234 gives 1.23e+03), a text coordinate is shown as it is, and a kind with no wording of
// its own is named in brackets.
TEST(FigureModel, ShapeDescriptions) {
  FigureModel m(parse(R"J({"layout": {"shapes": [
      {"type": "line", "xref": "paper", "x0": 0, "x1": 1, "y0": 0.05, "y1": 0.05},
      {"type": "line", "x0": 1234, "x1": 1234, "y0": 0, "y1": 3, "yref": "y domain"},
      {"x0": 0, "x1": 1, "y0": 0, "y1": 2},
      {"type": "rect", "x0": 0.5, "x1": 2, "y0": "a", "y1": 3},
      {"type": "circle"}]}})J"));
  ASSERT_EQ(m.shapes.size(), 5u);
  EXPECT_EQ(m.shapes[0].description, "Horizontal line at y = 0.05");
  EXPECT_EQ(m.shapes[1].description, "Vertical line at x = 1.23e+03");
  EXPECT_EQ(m.shapes[2].description, "Line (0, 0) → (1, 2)");
  EXPECT_EQ(m.shapes[3].description, "Rectangle x 0.5–2, y a–3");
  EXPECT_EQ(m.shapes[4].description, "Shape (circle)");
}

TEST(FigureModel, ErrorBarsRecomputedFromOneFactorRows) {
  // The model receives the holder's address, so the holder is declared first and outlives it.
  const StatsHolder holder(group_stats());
  FigureModel m(PD::mean_bar("Score", "Group", group_stats(), 600, 400).figure, &holder);
  ASSERT_TRUE(m.error_bars);
  ASSERT_TRUE(m.error_bars->can_recompute);
  // Writes the sd column of the rows in bar order: 1.5, 2.0, 1.0.
  m.recompute_error_bars("sd");
  // A reference into the document, used only until the next recomputation; after that the path is
  // looked up afresh.
  const J& e = m.fig()["data"][m.error_bars->trace_indices[0]]["error_y"];
  EXPECT_EQ(e["array"], J::array({1.5, 2.0, 1.0}));
  EXPECT_EQ(e["type"], "data");
  EXPECT_EQ(e["visible"], true);
  m.recompute_error_bars("ci");
  // The arm of a confidence interval is upper minus mean, here 1.4. The distance to the lower
  // bound would be 1.1, so this value shows which side is taken.
  EXPECT_DOUBLE_EQ(m.fig()["data"][m.error_bars->trace_indices[0]]["error_y"]["array"][0].get<double>(), 6.4 - 5.0);

  // Rows of eight values do not have the one-factor shape, so the model refuses to recompute from
  // them even though the figure is the same.
  const StatsHolder eight(group_stats(), 8);
  EXPECT_FALSE(FigureModel(m.fig(), &eight).error_bars->can_recompute);
  // With the first trace doubled there is one set of rows for two traces, and recomputing is no
  // longer offered.
  J two = m.fig();
  two["data"].push_back(two["data"][0]);
  EXPECT_FALSE(FigureModel(two, &holder).error_bars->can_recompute);
  // Without a source there are no statistics to compute from. The error bars themselves are still
  // found, or reading the optional would fail.
  EXPECT_FALSE(FigureModel(m.fig()).error_bars->can_recompute);
}

// Each kind of trace hides its labels through another attribute: textinfo for the pie,
// texttemplate for the heatmap, textposition for the bar and mode for the scatters. The old value
// has to be set aside in the trace so that showing the labels brings it back.
TEST(FigureModel, DataLabelsHideAndShowRestoreExactly) {
  J doc = parse(R"J({"data": [
      {"type": "pie", "labels": ["a"], "values": [1], "textinfo": "value"},
      {"type": "heatmap", "z": [[1]], "text": [["1"]], "texttemplate": "%{text:.1f}"},
      {"type": "bar", "x": ["a"], "y": [1], "text": ["1"]},
      {"type": "scatter", "x": [1], "y": [1], "text": ["1"], "mode": "lines+markers+text", "meta": "kept"},
      {"type": "scatter", "x": [1], "y": [1], "text": ["1"], "mode": "text"}]})J");
  const J before = doc;
  FigureModel m(doc);
  EXPECT_EQ(m.data_label_traces, (std::vector<int>{0, 1, 2, 3, 4}));
  m.set_data_labels_visible(false);
  m.set_data_labels_visible(false);  // twice: the first saved value stays
  const J& d = m.fig()["data"];
  EXPECT_EQ(d[0]["textinfo"], "none");
  EXPECT_EQ(d[1]["texttemplate"], " ");
  EXPECT_EQ(d[2]["textposition"], "none");
  EXPECT_EQ(d[3]["mode"], "lines+markers");
  // A trace of text alone would be left with no mode once "text" is taken out, so it falls back to
  // markers and its points stay on the plot.
  EXPECT_EQ(d[4]["mode"], "markers");
  // This meta was a plain string. It is moved under "_value" to make room for the saved settings
  // beside it, and nothing of it is lost.
  EXPECT_EQ(d[3]["meta"]["_value"], "kept");
  EXPECT_FALSE(m.data_labels_shown());
  // Derives the layers again from the document alone, so the labels must be recognisable while
  // hidden.
  m.refresh();
  EXPECT_EQ(m.data_label_traces.size(), 5u);  // hidden labels still count as labels
  m.set_data_labels_visible(true);
  // t and want are copies because the non-const [] adds a null for a missing key. On copies this
  // leaves the model's document alone, and an attribute absent on both sides compares as null with
  // null.
  for (std::size_t i = 0; i < 5; ++i) {
    J t = m.fig()["data"][i];
    J want = before["data"][i];
    EXPECT_EQ(t["textinfo"], want["textinfo"]) << i;
    EXPECT_EQ(t["texttemplate"], want["texttemplate"]) << i;
    EXPECT_EQ(t["mode"], want["mode"]) << i;
    // The saved values are used up by the restore; the emptied map stays behind in meta.
    EXPECT_EQ(t["meta"]["_ped"], J::object()) << i;
  }
  // An absent attribute comes back as the value the table names for it.
  EXPECT_EQ(m.fig()["data"][2]["textposition"], "auto");
}

TEST(FigureModel, DecimalsAreOfferedOnlyWhenTheFirstHeatmapCellIsANumber) {
  // A heatmap's texts are rows: the first label is the first cell, not the first row. Counts with
  // their share ("3<br>(27.3%)") take no decimals (a number format would show them as NaN).
  struct Case {
    const char* text;
    bool numeric;
  };
  // Null cells and empty rows are passed over. In the second case "3<br>x" decides although "1"
  // follows it, and in the third "0.25" decides although "x" follows it.
  for (const Case& c : {Case{R"J([["3<br>(27.3%)", "5"]])J", false}, Case{R"J([[null, "3<br>x"], ["1"]])J", false},
                        Case{R"J([[], ["0.25", "x"]])J", true}, Case{R"J([["1.5", "2"]])J", true}}) {
    J fig = parse(R"J({"data": [{"type": "heatmap", "z": [[1, 2]], "texttemplate": "%{text}"}]})J");
    fig["data"][0]["text"] = parse(c.text);
    FigureModel m(fig);
    EXPECT_EQ(m.data_labels_numeric(), c.numeric) << c.text;
  }
}

TEST(FigureModel, DataLabelFormatsAndPositions) {
  FigureModel m(parse(R"J({"data": [{"type": "pie", "labels": ["a"], "textinfo": "percent"},
      {"type": "bar", "x": ["a"], "y": [1], "text": ["1"], "texttemplate": "x"},
      {"type": "heatmap", "z": [[1]], "text": [["1"]], "texttemplate": "%{text}"},
      {"type": "scatter", "text": ["1"], "mode": "text"}]})J"));
  EXPECT_FALSE(m.data_labels_numeric());
  // The same digit count is written in the form the trace needs: a percentage with the slice's
  // label for the pie, a fixed-point number for the bar, whose earlier template "x" is
  // overwritten.
  m.set_data_label_format(2);
  EXPECT_EQ(m.fig()["data"][0]["texttemplate"], "%{label}<br>%{percent:.2%}");
  EXPECT_EQ(m.fig()["data"][1]["texttemplate"], "%{text:.2f}");
  // No format means back to the plain label. The bar's template is removed altogether, while the
  // heatmap keeps "%{text}", since a heatmap draws its texts through the template.
  m.set_data_label_format(std::nullopt);
  EXPECT_TRUE(m.fig()["data"][0]["texttemplate"].is_null());
  EXPECT_FALSE(m.fig()["data"][1].contains("texttemplate"));
  EXPECT_EQ(m.fig()["data"][2]["texttemplate"], "%{text}");
  // "outside" is a position for bars. Scatter text has no such value, so it is translated to "top
  // center".
  m.set_data_label_position("outside");
  EXPECT_EQ(m.fig()["data"][3]["textposition"], "top center");
  EXPECT_EQ(m.fig()["data"][1]["textposition"], "outside");
  // A pie's template would draw its labels over textinfo "none": hiding sets it aside too.
  m.set_data_label_format(1);
  m.set_data_labels_visible(false);
  EXPECT_TRUE(m.fig()["data"][0]["texttemplate"].is_null());
  EXPECT_EQ(m.fig()["data"][0]["textinfo"], "none");
  m.set_data_labels_visible(true);
  // Both attributes return: the one-decimal template set just before hiding and the textinfo from
  // the start.
  EXPECT_EQ(m.fig()["data"][0]["texttemplate"], "%{label}<br>%{percent:.1%}");
  EXPECT_EQ(m.fig()["data"][0]["textinfo"], "percent");
}

// A reference line left out of the legend is still a series, but it takes no palette colour and
// does not use one up. The third trace therefore gets the second colour, #56B4E9.
TEST(FigureModel, PalettesSkipAHiddenReferenceAndCycle) {
  FigureModel roc(test_combiner::fixture("roc_a.json"));
  J doc = roc.fig();
  doc["data"][1]["showlegend"] = false;
  doc["data"][1]["name"] = "Reference (AUC = 0.500)";
  doc["data"].push_back(J{{"type", "scatter"}, {"name", "Other"}, {"line", {{"color", "#123456"}}}});
  FigureModel m(doc);
  ASSERT_EQ(m.series.size(), 3u);
  m.apply_palette(palette("safe"));
  EXPECT_EQ(m.fig()["data"][0]["line"]["color"], "#E69F00");
  EXPECT_EQ(m.fig()["data"][1]["line"]["color"], "gray");     // the diagonal keeps its colour
  EXPECT_EQ(m.fig()["data"][2]["line"]["color"], "#56B4E9");  // and the next group takes its place

  FigureModel pie(pie12());
  pie.apply_palette(palette("safe"));
  const J& colors = pie.fig()["data"][0]["marker"]["colors"];
  ASSERT_EQ(colors.size(), 12u);
  // Past the eighth slice the palette starts again: slice 8 has colour 0 and slice 11 has colour
  // 3.
  for (int i = 8; i < 12; ++i)
    EXPECT_EQ(colors[static_cast<std::size_t>(i)], palette("safe")[static_cast<std::size_t>(i - 8)]);
}

TEST(FigureModel, MovesKeepGroupsTogetherAndStopAtTheEnds) {
  FigureModel m(kaplan_meier());
  const J before = m.fig();
  // The first group cannot go further up nor the last further down. Both calls must leave the
  // document as it was and not wrap round.
  m.move_series(0, -1);
  m.move_series(1, +1);
  EXPECT_EQ(m.fig(), before);
  // A move shifts the group's three traces as a block, so B now fills data[0] to data[2] and A
  // begins at index 3. The series list is already in the new order with the new indices.
  m.move_series(0, +1);
  EXPECT_EQ(m.fig()["data"][0]["name"], "Survival: B");
  EXPECT_EQ(m.fig()["data"][3]["name"], "Survival: A");
  EXPECT_EQ(m.series[0].name, "B");
  EXPECT_EQ(m.series[1].traces[0].index, 3);
}

TEST(FigureModel, TitlesAndFontScaling) {
  FigureModel m(parse(R"J({"layout": {"title": "Plain", "font": {"size": 11},
      "xaxis": {"tickfont": {"size": 10}, "title": {"font": {"size": 9}}}, "legend": {"font": {"family": "x"}}}})J"));
  EXPECT_EQ(m.title_text(), "Plain");
  // Arguments left as nullopt keep what is there. Setting a size needs a map, so the plain string
  // title is turned into one and its text carried over.
  m.set_title(std::nullopt, 20);
  EXPECT_EQ(m.fig()["layout"]["title"], parse(R"J({"text": "Plain", "font": {"size": 20.0}})J"));
  // Done twice to show that the bold tags are not nested: a title that is bold already stays as it
  // is.
  m.set_title(std::nullopt, std::nullopt, true);
  m.set_title(std::nullopt, std::nullopt, true);
  EXPECT_EQ(m.title_text(), "<b>Plain</b>");
  EXPECT_TRUE(m.title_is_bold());
  // Bold off takes the tags away again. An alignment is written as three keys that belong together
  // (x, xanchor, xref), and the subtitle gets its own entry under the title.
  m.set_title(std::nullopt, std::nullopt, false, "right", "sub");
  EXPECT_EQ(m.title_text(), "Plain");
  EXPECT_EQ(m.fig()["layout"]["title"]["x"], 1.0);
  EXPECT_EQ(m.fig()["layout"]["title"]["xanchor"], "right");
  EXPECT_EQ(m.fig()["layout"]["title"]["xref"], "paper");
  EXPECT_EQ(m.fig()["layout"]["title"]["subtitle"], parse(R"J({"text": "sub"})J"));
  // Scaling multiplies the sizes that are present: 11 becomes 16.5 and 10 becomes 15. The legend's
  // font names just a family and must not gain a size.
  m.scale_fonts(1.5);
  EXPECT_EQ(m.fig()["layout"]["font"]["size"], 16.5);
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["tickfont"]["size"], 15.0);
  EXPECT_FALSE(m.fig()["layout"]["legend"]["font"].contains("size"));
  // The axis title went from 9 to 13.5 in the step before, so this one gives 3.375 and rounds to
  // one decimal.
  m.scale_fonts(0.25);
  EXPECT_EQ(m.fig()["layout"]["xaxis"]["title"]["font"]["size"], 3.4);  // 3.375 -> 3.4
  FigureModel halves(parse(R"J({"layout": {"font": {"size": 9}}})J"));
  halves.scale_fonts(0.25);  // 2.25: a tie, to the even neighbour
  EXPECT_EQ(halves.fig()["layout"]["font"]["size"], 2.2);
  // A document without any font size stays without one; scaling has nothing to start from.
  FigureModel none(J::object());
  none.scale_fonts(2);
  EXPECT_FALSE(none.fig()["layout"].contains("font"));
}

TEST(FigureModel, GeneralOverridesWithAnEmptyTitleKeepTheNewTitle) {
  FigureModel old(parse(R"J({"layout": {"title": {"text": ""}, "width": 900, "font": {"size": 14}, "margin": {}}})J"));
  FigureModel fresh(parse(R"J({"layout": {"title": {"text": "New"}, "width": 600, "margin": {"t": 5}}})J"));
  // Carries the general settings of an old figure over to a new one. An empty title or an empty
  // margin map on the old side must not wipe out what the new figure has, whereas a width that is
  // set (900) replaces the new one.
  fresh.apply_general_overrides(old.general_overrides());
  EXPECT_EQ(fresh.title_text(), "New");
  EXPECT_EQ(fresh.fig()["layout"]["width"], 900);
  EXPECT_EQ(fresh.fig()["layout"]["font"]["size"], 14);
  EXPECT_EQ(fresh.fig()["layout"]["margin"]["t"], 5);
}

TEST(FigureModel, OddDocumentsReadWithoutAThrowOrNewKeys) {
  // Containers of the wrong type, list entries that are no maps, numbers where text belongs, null
  // among the labels, booleans as domain bounds, and a y value near the largest double.
  const std::vector<const char*> docs = {
      R"J({"layout": [], "data": {}})J",
      R"J({"layout": {"title": 5, "xaxis": "x", "annotations": {"x": 1}, "shapes": [1, null], "images": "no"},
          "data": [null, 3, "x", {"type": 7, "marker": 4, "line": [], "meta": "m", "x": null, "error_y": []}]})J",
      R"J({"data": [{"type": "pie", "labels": "abc", "marker": {"colors": 3}},
                   {"type": "bar", "x": [null, "a"], "marker": {"color": [null, "red"]}, "text": {}}]})J",
      R"J({"data": [{"x": [true, false], "y": [1.5e308, -1], "showlegend": 0, "legendgroup": 1, "name": null}],
          "layout": {"xaxis": {"domain": [true, 1], "anchor": 3}, "yaxis": {"domain": "no"}}})J",
  };
  // Each document is first read twice and then taken through the edits and the presets on one and
  // the same model, so a later edit also meets what the earlier ones wrote.
  for (const char* text : docs) {
    SCOPED_TRACE(text);
    J doc = parse(text);
    ASSERT_NO_THROW({
      FigureModel m(doc);
      const J after_refresh = m.fig();
      m.refresh();
      EXPECT_EQ(m.fig(), after_refresh);  // a second read adds nothing
      for (std::size_t g = 0; g < m.series.size(); ++g) {
        m.set_series_color(g, "#123456", 0.5);
        m.set_series_name(g, "n");
      }
      m.apply_palette(palette("greys"));
      m.set_data_labels_visible(false);
      m.set_data_labels_visible(true);
      m.scale_fonts(2);
      m.set_title("t", 12, true, "left", "s", "#000000");
      for (const auto& key : preset_keys()) apply_preset(m, key);
      m.refresh();
      EXPECT_TRUE(m.fig().is_object());
    });
  }
  // Booleans are not numbers: a true size is left alone by scaling.
  FigureModel b(parse(R"J({"layout": {"font": {"size": true}}})J"));
  b.scale_fonts(2);
  EXPECT_EQ(b.fig()["layout"]["font"]["size"], true);
}

TEST(FigureModel, StashKeepsAMetaThatIsNoMap) {
  J t = parse(R"J({"meta": [1, 2]})J");
  // Reading treats a meta that is no map as an empty one and leaves the trace unchanged; the next
  // check relies on the list still being there.
  EXPECT_EQ(meta_of(t), J::object());
  // stash() returns a reference into the trace, so the assignment writes to the document. The list
  // moves under "_value", and the saved settings stand next to it under "_ped".
  stash(t)["x"] = 1;
  EXPECT_EQ(t["meta"], parse(R"J({"_value": [1, 2], "_ped": {"x": 1}})J"));
  J n = parse(R"J({"meta": {"role": "band"}})J");
  // A meta that is a map already keeps its keys, and the empty "_ped" map is just added to it.
  stash(n);
  EXPECT_EQ(n["meta"], parse(R"J({"role": "band", "_ped": {}})J"));
  EXPECT_FALSE(FigureModel::has_data_labels(parse(R"J({"type": "bar"})J")));
}

// --- presets --------------------------------------------------------------------------------------

TEST(EditorPresets, TablesAsTheEditorOffersThem) {
  // The order counts as well as the names, so the keys are gathered in a vector and not in a set.
  std::vector<std::string> keys;
  for (const auto& p : palettes()) keys.push_back(p.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"plotly", "safe", "dark", "pastel", "greys"}));
  EXPECT_EQ(palette("greys"), (std::vector<std::string>{"#000000", "#555555", "#8a8a8a", "#2b2b2b", "#949494",
                                                        "#404040", "#707070", "#1a1a1a"}));
  EXPECT_EQ(palette("plotly").front(), "#1f77b4");
  EXPECT_EQ(palette("pastel").size(), 11u);
  EXPECT_EQ(palette_label("greys"), "Greyscale");
  EXPECT_EQ(palette_label("safe"), "Colour-blind safe");
  EXPECT_EQ(preset_label("publication_bw"), "Publication (greyscale)");
  EXPECT_EQ(size_presets()[1].width, 2126);
  EXPECT_EQ(size_presets()[1].height, 1300);
  EXPECT_EQ(size_preset_label("slide"), "Slide 16:9");
  // An unknown key is an error, with no quiet fallback to some default palette.
  EXPECT_THROW(palette("nope"), std::invalid_argument);
}

TEST(EditorPresets, UnknownPresetLeavesTheDocumentByteIdentical) {
  FigureModel m(kaplan_meier());
  // The text form is compared because JSON equality is looser: it takes 1 and 1.0 as equal, while
  // the dump shows the difference.
  const std::string before = m.fig().dump();
  try {
    // The name must be checked before the first edit, otherwise a failed call would leave a
    // half-styled document. The try block is there to read the message; FAIL() ends the test if
    // nothing is thrown.
    apply_preset(m, "x");
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "unknown preset 'x'");
  }
  EXPECT_EQ(m.fig().dump(), before);
}

TEST(EditorPresets, PublicationAndPresentationStyles) {
  // The four grid traces keep the indices 0 to 3; the box becomes trace 4 and the confidence band
  // trace 5. Only trace 0 is given a colour of its own below, the others are drawn in the colour
  // sequence.
  J doc = grid_2x2();
  doc["data"].push_back(J{{"type", "box"}, {"y", {1, 2}}, {"name", "bx"}});
  doc["data"].push_back(J{{"type", "scatter"}, {"name", "95% CI: z"}, {"fill", "toself"}, {"line", {{"width", 0}}}});
  doc["layout"]["xaxis"]["title"] = "Plain";
  doc["data"][0]["line"] = J{{"color", "#123456"}};
  FigureModel pub(doc);
  apply_preset(pub, "publication");
  const J& L = pub.fig()["layout"];
  EXPECT_EQ(L["legend"]["font"]["size"], 10.0);
  EXPECT_EQ(L["legend2"]["font"]["size"], 10.0);
  EXPECT_EQ(L["legend2"]["bgcolor"], "rgba(255,255,255,0.8)");
  // A title given as plain text becomes a map so that it can hold the font size. The y axis has no
  // title and gets the size without an invented text.
  EXPECT_EQ(L["xaxis"]["title"], parse(R"J({"text": "Plain", "font": {"size": 12.0}})J"));
  EXPECT_EQ(L["yaxis"]["title"], parse(R"J({"font": {"size": 12.0}})J"));
  EXPECT_EQ(L["xaxis"]["showgrid"], false);
  // The box outline gets 1.125, three quarters of the 1.5 used for the scatter line. The band's
  // outline stays at 0, or its edge would appear as a line.
  EXPECT_EQ(pub.fig()["data"][4]["line"]["width"], 1.125);
  EXPECT_EQ(pub.fig()["data"][5]["line"]["width"], 0);
  EXPECT_EQ(pub.fig()["data"][0]["line"]["width"], 1.5);
  // The palette's orange, darkened until it stands 3:1 from the white plot area.
  EXPECT_EQ(pub.fig()["data"][0]["line"]["color"], "#c58800");
  // A series drawn in the colour sequence takes the palette's next colour as well (its sky blue,
  // darkened in the same way).
  EXPECT_EQ(parse_color(pub.fig()["data"][1]["line"]["color"]).hex,
            parse_color(legible_on("#56B4E9", "#ffffff", 3.0)).hex);
  // A trace that had no marker settings must not be given a marker size by the style.
  EXPECT_FALSE(pub.fig()["data"][0].contains("marker") && pub.fig()["data"][0]["marker"].contains("size"));
  EXPECT_EQ(L["annotations"][0]["font"]["size"], 10.0);

  FigureModel pres(doc);
  apply_preset(pres, "presentation");
  const J& P = pres.fig()["layout"];
  EXPECT_EQ(P["legend2"]["font"]["size"], 14.0);
  EXPECT_FALSE(P["legend2"].contains("bgcolor"));
  EXPECT_EQ(pres.fig()["data"][4]["line"]["width"], 2.25);
  // This style applies no palette: #123456 is dark enough on white and stays as it was.
  EXPECT_EQ(pres.fig()["data"][0]["line"]["color"], "#123456");
  // The colour sequence's orange, which "b" is drawn in, darkened as well; "c" keeps the sequence's green.
  EXPECT_EQ(parse_color(pres.fig()["data"][1]["line"]["color"]).hex,
            parse_color(legible_on("#ff7f0e", "#ffffff", 3.0)).hex);
  // The sequence's green already stands out enough, so no colour is written and the trace goes on
  // following the sequence.
  EXPECT_FALSE(pres.fig()["data"][2].contains("line") && pres.fig()["data"][2]["line"].contains("color"));
  EXPECT_EQ(P["font"], parse(R"J({"family": "Arial", "size": 16.0, "color": "black"})J"));
  EXPECT_EQ(P["title"]["font"]["size"], 22.0);
}

// Every series of every style stands at least 3:1 from the plot area (relative-luminance
// contrast): eight line series in the colours the builders give.
TEST(EditorPresets, EverySeriesOfAStyleCanBeSeenOnItsBackground) {
  J lines = J{{"data", J::array()}, {"layout", J::object()}};
  const std::vector<std::string> light = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                          "#9467bd", "#e377c2", "#bcbd22", "#17becf"};
  for (std::size_t k = 0; k < light.size(); ++k)
    lines["data"].push_back(J{{"type", "scatter"},
                              {"mode", "lines+markers"},
                              {"name", "s" + std::to_string(k)},
                              {"x", {1, 2}},
                              {"y", {1, 2}},
                              {"line", {{"color", light[k]}}},
                              {"marker", {{"color", light[k]}}}});
  // Runs over the keys the editor offers, so a style added later is tested here without a change
  // to the loop.
  for (const auto& key : preset_keys()) {
    SCOPED_TRACE(key);
    FigureModel m(lines);
    apply_preset(m, key);
    // contrast_ratio() is given hex colours here, so the name "white" is translated. A style with
    // another plot area gives "" and stops at the next line; the expected background would then
    // have to be worked out in this place.
    const std::string bg = m.fig()["layout"]["plot_bgcolor"] == "white" ? "#ffffff" : "";
    ASSERT_EQ(bg, "#ffffff");
    for (const J& t : m.fig()["data"])
      for (const char* part : {"line", "marker"}) {
        ASSERT_TRUE(t[part]["color"].is_string()) << t.dump();
        const std::string c = t[part]["color"].get<std::string>();
        EXPECT_GE(contrast_ratio(c, bg), 3.0) << t["name"] << " " << part << " " << c;
      }
  }
  // The greyscale palette itself, as the Series tab applies it.
  for (const std::string& grey : palette("greys")) EXPECT_GE(contrast_ratio(grey, "#ffffff"), 3.0) << grey;

  // Bars coloured one per category: every bar of a colour style (the publication palette's yellow
  // among them) stands 3:1 from the plot area; the greyscale style's light fills are outlined in
  // black, which does.
  const std::vector<std::string> labels = {"a", "b", "c", "d", "e", "f", "g", "h"};
  // Reuses the eight series colours as the colours of eight bars in a single trace. List and
  // labels are equally long, as a category set requires.
  const J bars =
      J{{"data", {{{"type", "bar"}, {"x", labels}, {"y", {1, 2, 3, 4, 5, 6, 7, 8}}, {"marker", {{"color", light}}}}}},
        {"layout", J::object()}};
  for (const auto& key : preset_keys()) {
    SCOPED_TRACE(key + " bars");
    FigureModel m(bars);
    ASSERT_TRUE(m.categories);
    apply_preset(m, key);
    const J& marker = m.fig()["data"][0]["marker"];
    ASSERT_TRUE(marker["color"].is_array()) << marker.dump();
    ASSERT_EQ(marker["color"].size(), labels.size());
    // Darkening could push two similar colours onto the same value. The set shrinks in that case
    // and the size check below fails.
    std::set<std::string> distinct;
    for (const J& c : marker["color"]) {
      ASSERT_TRUE(c.is_string()) << marker.dump();
      distinct.insert(c.get<std::string>());
      if (key != "publication_bw") {
        EXPECT_GE(contrast_ratio(c.get<std::string>(), "#ffffff"), 3.0) << c;
      }
    }
    EXPECT_EQ(distinct.size(), labels.size());  // still one colour per bar
    if (key == "publication_bw") {
      EXPECT_EQ(marker["line"]["color"], "#000000");
    }
  }
  // The publication palette's yellow on one such bar, darkened in its own place only.
  FigureModel yellow(J{{"data",
                        {{{"type", "bar"},
                          {"x", {"p", "q", "r", "s", "t"}},
                          {"y", {1, 2, 3, 4, 5}},
                          {"marker", {{"color", {"red", "red", "red", "red", "red"}}}}}}}});
  apply_preset(yellow, "publication");
  const J& five = yellow.fig()["data"][0]["marker"]["color"];
  ASSERT_EQ(five.size(), 5u);
  const std::vector<std::string>& safe = palette("safe");
  // Pins the yellow to place 3. If the palette is reordered the test stops here, before the checks
  // on five[3] look at the wrong colour.
  ASSERT_EQ(safe[3], "#F0E442");
  EXPECT_NE(parse_color(five[3]).hex, parse_color(safe[3]).hex);
  EXPECT_GE(contrast_ratio(*parse_color(five[3]).hex, "#ffffff"), 3.0);
  // The bars whose palette colour has enough contrast come back from legible_on() unchanged, so
  // one comparison covers the darkened bar and the untouched ones.
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(parse_color(five[i]).hex, parse_color(legible_on(safe[i], "#ffffff", 3.0)).hex) << i;
}

// Series drawn in the colour sequence (no colour of their own) are painted by a palette as the
// others are: in greyscale no line is left in colour.
TEST(EditorPresets, SeriesInTheDefaultColoursTakeThePalette) {
  J doc = J{{"data", J::array()}, {"layout", J::object()}};
  for (int k = 0; k < 6; ++k)
    doc["data"].push_back(J{{"type", "scatter"},
                            {"mode", "lines+markers"},
                            {"name", "s" + std::to_string(k)},
                            {"x", {1, 2, 3}},
                            {"y", {k, k + 1, k}}});
  // Once with the built-in sequence and once with a two-colour colorway in the layout. The second
  // has to repeat over six series: even ones red, odd ones green.
  for (const J& layout : {J::object(), J{{"colorway", {"#ff0000", "#00aa00"}}}}) {
    SCOPED_TRACE(layout.dump());
    doc["layout"] = layout;
    FigureModel drawn(doc);
    // Writes into each trace the colour it would be drawn in anyway, for the line and the marker
    // alike, so that later steps have a colour to work on.
    drawn.set_drawn_series_colors();
    for (int k = 0; k < 6; ++k) {
      const std::string want = layout.empty() ? *parse_color(series_color(static_cast<std::size_t>(k))).hex
                                              : (k % 2 ? "#00aa00" : "#ff0000");
      EXPECT_EQ(parse_color(drawn.fig()["data"][k]["line"]["color"]).hex, want) << k;
      EXPECT_EQ(parse_color(drawn.fig()["data"][k]["marker"]["color"]).hex, want) << k;
    }
    FigureModel grey(doc);
    apply_preset(grey, "publication_bw");
    std::set<std::string> greys;
    for (const J& t : grey.fig()["data"])
      for (const char* part : {"line", "marker"}) {
        ASSERT_TRUE(t[part]["color"].is_string()) << t.dump();
        const std::string c = *parse_color(t[part]["color"]).hex;
        // A grey has equal red, green and blue parts, so the three pairs of hex digits must match,
        // as in #555555.
        EXPECT_TRUE(c.substr(1, 2) == c.substr(3, 2) && c.substr(3, 2) == c.substr(5, 2)) << t["name"] << " " << c;
        greys.insert(c);
      }
    // Six different greys for six series: the palette moves on per series, and line and marker of
    // one series share their grey.
    EXPECT_EQ(greys.size(), 6u);
    // In every style each of them, drawn in its own colour or the sequence's, can be seen; the
    // sequence's colours dark enough already are left to it.
    for (const auto& key : preset_keys()) {
      SCOPED_TRACE(key);
      FigureModel styled(doc);
      apply_preset(styled, key);
      for (std::size_t k = 0; k < 6; ++k) {
        const J& line = styled.fig()["data"][k]["line"];
        const std::string sequence =
            layout.empty() ? *parse_color(series_color(k)).hex : (k % 2 ? "#00aa00" : "#ff0000");
        // The colour actually seen: the trace's own if the style wrote one, else its place in the
        // sequence.
        const std::string c = line.contains("color") ? *parse_color(line["color"]).hex : sequence;
        EXPECT_GE(contrast_ratio(c, "#ffffff"), 3.0) << k << " " << c;
        // Presentation steps in just where the sequence's colour is too pale. Writing the others
        // as well would cut those series off from the colour sequence.
        if (key == "presentation" && contrast_ratio(sequence, "#ffffff") >= 3.0) {
          EXPECT_FALSE(line.contains("color")) << k;
        }
      }
    }
  }
  // A colour list (one per point) and a heatmap are no series colour: left as they are.
  const J other = J{{"data",
                     {{{"type", "scatter"},
                       {"mode", "markers"},
                       {"x", {1, 2}},
                       {"y", {1, 2}},
                       {"marker", {{"color", {"#123456", "#654321"}}}}},
                      {{"type", "heatmap"}, {"z", {{1, 2}, {3, 4}}}}}}};
  FigureModel kept(other);
  // Compared with the untouched input as a whole, so an added key would be noticed as well as a
  // changed colour.
  kept.set_drawn_series_colors();
  EXPECT_EQ(kept.fig()["data"], other["data"]);
}

TEST(EditorPresets, ContrastRatiosAreTheGuidelinesOnes) {
  // White has luminance 1 and black 0, which gives (1 + 0.05) / (0 + 0.05) = 21. Two equal colours
  // give 1, the smallest possible ratio.
  EXPECT_NEAR(contrast_ratio("#000000", "#ffffff"), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio("#ffffff", "#ffffff"), 1.0, 1e-9);
  EXPECT_NEAR(contrast_ratio("#d9d9d9", "#ffffff"), 1.42, 0.01);
  EXPECT_NEAR(contrast_ratio("#767676", "#ffffff"), 4.54, 0.01);
  const std::string darker = legible_on("#F0E442", "#ffffff", 3.0);
  EXPECT_GE(contrast_ratio(darker, "#ffffff"), 3.0);
  EXPECT_LT(contrast_ratio(darker, "#ffffff"), 3.2);  // no darker than it needs to be
  // A colour that meets the ratio already is returned in its own spelling.
  EXPECT_EQ(legible_on("#1f77b4", "#ffffff", 3.0), "#1f77b4");
}

// Lines and bars count separately: the lines take "solid" and "dash" while the bars start at the
// empty pattern. Traces with a style of their own, such as the pattern list or the dotted
// reference, keep it.
TEST(EditorPresets, GreyscaleCountersAdvancePerGroup) {
  FigureModel m(parse(R"J({"data": [
      {"type": "scatter", "mode": "lines", "name": "l1"}, {"type": "scatter", "mode": "lines", "name": "l2"},
      {"type": "bar", "name": "b1"}, {"type": "bar", "name": "b2"},
      {"type": "bar", "name": "b3", "marker": {"pattern": {"shape": ["x"]}}}, {"type": "bar", "name": "b4"},
      {"type": "scatter", "name": "Reference line", "mode": "lines", "line": {"dash": "dot"}},
      {"type": "bar", "name": "e", "error_y": {"array": [1]}}]})J"));
  apply_bw_styles(m);
  const J& d = m.fig()["data"];
  EXPECT_EQ(d[0]["line"]["dash"], "solid");
  EXPECT_EQ(d[1]["line"]["dash"], "dash");
  EXPECT_EQ(d[2]["marker"]["pattern"]["shape"], "");
  EXPECT_EQ(d[3]["marker"]["pattern"]["shape"], "/");
  EXPECT_EQ(d[4]["marker"]["pattern"]["shape"], J::array({"x"}));
  EXPECT_EQ(d[5]["marker"]["pattern"]["shape"], "\\");  // the kept list did not advance the counter
  EXPECT_EQ(d[6]["line"]["dash"], "dot");
  EXPECT_EQ(d[7]["error_y"]["color"], "#000000");

  J bars = per_bar();
  J x = J::array(), colours = J::array();
  // Ten bars against eight patterns, with as many colours as labels so that they still form a
  // category set. Bars 8 and 9 begin the cycle again with "" and "/".
  for (int i = 0; i < 10; ++i) {
    x.push_back("c" + std::to_string(i));
    colours.push_back("#000000");
  }
  bars["data"][0]["x"] = x;
  bars["data"][0]["marker"]["color"] = colours;
  FigureModel c(bars);
  apply_bw_styles(c);
  EXPECT_EQ(c.fig()["data"][0]["marker"]["pattern"]["shape"],
            J::array({"", "/", "\\", "x", "-", "|", "+", ".", "", "/"}));

  // The counter moves on once per group and not per trace: B's curve is data[3] but takes the
  // second dash and the second grey.
  FigureModel km(kaplan_meier());
  apply_preset(km, "publication_bw");
  EXPECT_EQ(km.fig()["data"][0]["line"]["color"], "#000000");
  EXPECT_EQ(km.fig()["data"][3]["line"]["color"], "#555555");
  EXPECT_EQ(km.fig()["data"][0]["line"]["dash"], "solid");
  EXPECT_EQ(km.fig()["data"][3]["line"]["dash"], "dash");
  EXPECT_EQ(km.fig()["data"][2]["marker"]["symbol"], "cross");  // censor marks keep theirs
}

using Rgb = std::array<double, 3>;

// Pixels lie row by row with four bytes each, the fourth being left out here. Coordinates are cut
// down to whole pixels: in a picture 600 wide, (10.7, 2.3) is pixel 2 * 600 + 10 = 1210 and starts
// at byte 4840. The point has to lie inside the picture.
Rgb pixel_at(const render::Pixels& px, double x, double y) {
  const auto k = (static_cast<std::size_t>(y) * static_cast<std::size_t>(px.width) + static_cast<std::size_t>(x)) * 4;
  return {double(px.rgba[k]), double(px.rgba[k + 1]), double(px.rgba[k + 2])};
}
// Straight-line distance in RGB, from 0 for equal colours to about 442 between black and white.
double distance(const Rgb& a, const Rgb& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
// The contrast ratio of two colours by their relative luminance (1 the same, 21 black on white).
double contrast(const Rgb& a, const Rgb& b) {
  // Relative luminance: each channel is brought to 0 to 1, freed of the sRGB curve and weighted.
  // The weights add up to 1, so white gives 1 and black 0.
  const auto lum = [](const Rgb& c) {
    double l = 0;
    const double w[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      const double v = c[static_cast<std::size_t>(i)] / 255;
      l += w[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return l;
  };
  const double la = lum(a), lb = lum(b);
  // Taking the larger luminance on top makes the result independent of the order of the two
  // colours.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every preset keeps what stands on a bar visible against it, in the picture: the error bar's arm
// inside the bar (the greyscale preset drew it black on a solid black bar) and the value text
// (drawn white on grey hatching).
TEST(EditorPresets, ErrorBarsAndValueTextsShowOnTheirBars) {
  const std::vector<GroupStat> rows = {
      {"a", 10, 5, 1, 0.3, 4, 6}, {"b", 10, 4, 1, 0.3, 3, 5}, {"c", 10, 6, 1, 0.3, 5, 7}};
  for (const std::string& key : preset_keys()) {
    SCOPED_TRACE(key);
    FigureModel m(PD::mean_bar("Score", "Group", rows, 600, 400).figure);
    apply_preset(m, key);
    const nlohmann::json fig(m.fig());
    // The same figure without its value texts. Where the two pictures differ, the text was drawn,
    // and the bare one shows what lies beneath it.
    nlohmann::json bare = fig;
    bare["data"][0].erase("text");
    bare["data"][0].erase("texttemplate");
    const render::Pixels px = render::render_pixels(fig), plain = render::render_pixels(bare);
    const render::FigureSummary s = render::inspect(fig);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].group);
      // Bar i is centred on the category position i. The half width covers 0.3 of a category step,
      // so that the samples are taken within the bar and not in the gap beside it.
      const double cx = s.to_pixel("x", double(i)), half = std::abs(s.to_pixel("x", i + 0.3) - cx);
      // Pixel rows count downwards, so top is the smaller number and the loops below run from top
      // to base.
      const double top = s.to_pixel("y", rows[i].mean), base = s.to_pixel("y", 0);
      // The lower arm, halfway down inside the bar, against the bar beside it.
      const double y = (top + s.to_pixel("y", rows[i].lower)) / 2;
      // Averages seven pixel rows on both sides of the arm, starting 8 pixels away from it. A
      // single pixel would not do: on a hatched bar it could fall on a stroke or between two. The
      // half width must reach 8 pixels, or there is nothing to average.
      Rgb beside{0, 0, 0};
      int n = 0;
      for (double yy = y - 3; yy <= y + 3; ++yy)
        for (double dx = 8; dx <= half; ++dx)
          for (double xx : {cx - dx, cx + dx}) {
            const Rgb c = pixel_at(plain, xx, yy);
            for (std::size_t k = 0; k < 3; ++k) beside[k] += c[k];
            ++n;
          }
      for (double& v : beside) v /= n;
      double arm = 0;
      // The strongest of three neighbouring columns counts, since the arm may fall a pixel to one
      // side of the computed centre.
      for (double dx = -1; dx <= 1; ++dx) arm = std::max(arm, distance(pixel_at(plain, cx + dx, y), beside));
      EXPECT_GT(arm, 100) << "the error bar's arm is lost in its bar";
      // The value text: the pixels the text changes, its ink against what lies under it.
      double ink_change = 0;
      Rgb ink{}, under{};
      // Searches the bar's inside, without its edges, for the pixel that the text changed most.
      // That pixel is taken as the ink, because the rims of letters are blended with the bar.
      for (double yy = top + 1; yy < base - 1; ++yy)
        for (double xx = cx - half + 2; xx < cx + half - 2; ++xx) {
          const double d = distance(pixel_at(px, xx, yy), pixel_at(plain, xx, yy));
          if (d > ink_change) {
            ink_change = d;
            ink = pixel_at(px, xx, yy);
            under = pixel_at(plain, xx, yy);
          }
        }
      // With no changed pixel there is no ink to judge, and the average below would have nothing
      // to divide by.
      ASSERT_GT(ink_change, 0) << "no value text";
      // The ground is averaged over the pixels the text clearly changed (by more than 30), so on
      // hatching it reflects strokes and gaps under the letters together.
      Rgb around{0, 0, 0};
      n = 0;
      for (double yy = top + 1; yy < base - 1; ++yy)
        for (double xx = cx - half + 2; xx < cx + half - 2; ++xx)
          if (distance(pixel_at(px, xx, yy), pixel_at(plain, xx, yy)) > 30) {
            const Rgb c = pixel_at(plain, xx, yy);
            for (std::size_t k = 0; k < 3; ++k) around[k] += c[k];
            ++n;
          }
      for (double& v : around) v /= n;
      EXPECT_GT(contrast(ink, around), 3.0) << "text " << ink[0] << " over " << around[0];
    }
  }
}

}  // namespace
}  // namespace tvx::ped

namespace tvx::ped {
namespace {

TEST(EditorSources, GroupStatisticsRowsAndCombinedFigures) {
  const auto one = group_statistics_rows(group_stats());
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[0].size(), 7u);
  EXPECT_EQ(one[0][0], "a");
  EXPECT_EQ(one[0][6], 6.4);
  // A two-factor cell with an integer as its second level and a lower bound that is not a number.
  const std::vector<CellStat> cells{{Value(std::string("x")), Value(std::int64_t{2}), 5, 1.0, 0.5, 0.2, NAN, 1.4}};
  const auto two = group_statistics_rows(cells);
  // Two factor levels and six numbers make eight values, against seven with one factor. This
  // length is what tells the two kinds of rows apart.
  ASSERT_EQ(two[0].size(), 8u);
  // Factor levels are written as text, so the integer 2 becomes "2".
  EXPECT_EQ(two[0][1], "2");
  EXPECT_TRUE(two[0][6].is_null());  // a bound that could not be computed

  using namespace test_combiner;
  pcomb::CombinedPlot plot("grid", {source_of("scatter.json", "s"),
                                    source(PD::mean_bar("Score", "Group", group_stats(), 600, 400).figure, "m")});
  // The source is built on the plot, so the plot is declared before it and outlives it.
  const CombinedPlotSource src(plot);
  EXPECT_EQ(src.kind(), "Combined Grid");
  // Has to stop the test on null, because the next step dereferences the pointer.
  ASSERT_NE(src.figure(), nullptr);
  FigureModel m(*src.figure(), &src);
  // The bar chart's error bars are still found inside the combined figure; what is missing is the
  // data to recompute them.
  ASSERT_TRUE(m.error_bars);
  EXPECT_FALSE(m.error_bars->can_recompute);  // a combined figure has no group statistics
}

}  // namespace
}  // namespace tvx::ped
