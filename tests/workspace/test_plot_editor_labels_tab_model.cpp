/*
 * Exercises the labels tab's model: data labels, error bars, shapes and annotations, each shown as
 * a separate block only when the figure has something for it. Tests build a figure, refresh it,
 * and compare the computed view or the JSON after an edit. Text and colours change form on the
 * way: markup is decoded for display and escaped on writing, and a colour may be split into a hex
 * value and an alpha. Edits with a bad index or an unreadable colour report `none`.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "figures/figure_model.h"
#include "workspace/plot_editor_labels_tab_model.h"

namespace tvx::ped {
namespace {

using J = FigureJson;

// The layout is a parameter because shapes and annotations live there. The refresh comes before
// the model is handed out, so derived state such as `error_bars` can be read at once.
FigureModel plot_editor_labels_model_of(J data, J layout = J::object()) {
  FigureModel m(J{{"data", std::move(data)}, {"layout", std::move(layout)}});
  m.refresh();
  return m;
}

// The texts are strings that read as numbers, which is what makes decimals meaningful for this
// trace. No template is set, so formatting starts from nothing.
const J kBar = {{"type", "bar"}, {"name", "b"}, {"x", {"p", "q"}}, {"y", {1.5, 2}}, {"text", {"1.5", "2"}}};
const J kPie = {{"type", "pie"}, {"labels", {"a", "b"}}, {"values", {1, 2}}, {"textinfo", "label+percent"}};

// A precision counts only as one digit between `:.` and a closing `f` or `%`. Thus ".2e" and
// ".12f" give nothing, while "%{a:.e} %{b:.3f}" gives 3, because the search goes on after a failed
// match. Texts that end right after `:.` or its digit must not be read past their end.
TEST(LabelsTabModel, DecimalsAreReadFromTemplates) {
  struct Case {
    const char* tmpl;
    std::optional<int> decimals;
  };
  const std::vector<Case> cases = {
      {"%{text:.2f}", 2}, {"%{label}<br>%{percent:.1%}", 1}, {"%{text}", std::nullopt},   {"", std::nullopt},
      {"%{y:.5f}", 5},    {"%{x:.2e}", std::nullopt},        {"%{x:.12f}", std::nullopt}, {"%{a:.e} %{b:.3f}", 3},
      {"%{x:.0f}", 0},    {"ends with :.", std::nullopt},    {":.4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(template_decimals(c.tmpl), c.decimals) << c.tmpl;

  // What the model's own format edit writes reads back as the decimals chosen.
  FigureModel bar = plot_editor_labels_model_of(J::array({kBar}));
  bar.set_data_label_format(2);
  EXPECT_EQ(labels_tab_view(bar).labels->decimals, 2);
  bar.set_data_label_format(std::nullopt);
  EXPECT_EQ(labels_tab_view(bar).labels->decimals, std::nullopt);
  FigureModel pie = plot_editor_labels_model_of(J::array({kPie}));
  pie.set_data_label_format(1);
  EXPECT_EQ(labels_tab_view(pie).labels->decimals, 1);
}

// The first trace with labels decides whether a position is offered, but one trace of plain words
// is enough to withdraw decimals for the whole figure.
TEST(LabelsTabModel, PositionAndDecimalsFollowTheFirstLabelTrace) {
  struct Case {
    J data;
    bool position;
    bool decimals;
  };
  J words = kBar;
  // These texts do not parse as numbers, so a decimal format could not apply to them.
  words["text"] = {"low", "high"};
  const std::vector<Case> cases = {
      {J::array({kBar}), true, true},
      {J::array({kPie, kBar}), false, true},   // a pie first: no position even with a bar after it
      {J::array({kPie}), false, true},         // a pie always offers decimals
      {J::array({kBar, words}), true, false},  // one trace of words: no decimals
      {J::array({{{"type", "heatmap"}, {"z", {{1}}}, {"text", {{"1"}}}, {"texttemplate", "%{text}"}}}), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.dump());
    const auto v = labels_tab_view(plot_editor_labels_model_of(c.data));
    // The optional must be filled before the lines below dereference it; a failed assertion leaves
    // the whole test, not just this case.
    ASSERT_TRUE(v.labels);
    EXPECT_EQ(v.labels->position.has_value(), c.position);
    EXPECT_EQ(v.labels->decimals_offered, c.decimals);
  }
  J outside = kBar;
  outside["textposition"] = "outside";
  EXPECT_EQ(labels_tab_view(plot_editor_labels_model_of(J::array({outside}))).labels->position, "outside");
  // A stored position that is not among the choices is displayed as "auto" instead of being passed
  // through.
  outside["textposition"] = "middle";
  EXPECT_EQ(labels_tab_view(plot_editor_labels_model_of(J::array({outside}))).labels->position, "auto");
}

// The two colour edits treat alpha in opposite ways. A label turns rgba(10, 20, 30, 0.4) into
// #0a141e and loses the 0.4, while an error bar takes the new red, green and blue and keeps its
// stored 0.5.
TEST(LabelsTabModel, LabelColourDropsAlphaErrorBarColourKeepsIt) {
  J bar = kBar;
  bar["error_y"] = {{"type", "data"}, {"array", {0.1, 0.2}}, {"color", "rgba(0, 0, 0, 0.5)"}};
  FigureModel m = plot_editor_labels_model_of(J::array({bar}));
  ASSERT_TRUE(m.error_bars);
  EXPECT_EQ(apply_label_color(m, "rgba(10, 20, 30, 0.4)"), TabChange::plain);
  EXPECT_EQ(m.fig()["data"][0]["textfont"]["color"], "#0a141e");
  EXPECT_EQ(apply_error_bar_color(m, "#ff0000"), TabChange::plain);
  EXPECT_EQ(m.fig()["data"][0]["error_y"]["color"], "rgba(255, 0, 0, 0.5)");
  const auto v = labels_tab_view(m);
  ASSERT_TRUE(v.error_bars);
  EXPECT_EQ(v.error_bars->color, "#ff0000");
  EXPECT_DOUBLE_EQ(v.error_bars->alpha, 0.5);
  // Nothing in the stored error bar says what it measures, and the view then reports "ci".
  EXPECT_EQ(v.error_bars->kind, "ci");
  EXPECT_EQ(apply_label_color(m, "not a colour"), TabChange::none);
}

// The alpha passed in applies to the outline, and the fill follows its own rule. With 1.0, a fill
// at 0.2 stays at 0.2 and an opaque fill becomes 0.3, so the shape does not cover the data. With
// 0.1, both fill and outline get 0.1.
TEST(LabelsTabModel, ShapeRecolourKeepsTheFillsAlpha) {
  struct Case {
    const char* fill;
    double alpha;
    std::string fill_after;
    std::string line_after;
  };
  const std::vector<Case> cases = {
      {"rgba(0, 0, 255, 0.2)", 1.0, "rgba(255, 0, 0, 0.2)", "#ff0000"},
      {"#0000ff", 1.0, "rgba(255, 0, 0, 0.3)", "#ff0000"},
      {"rgba(0, 0, 255, 0.2)", 0.1, "rgba(255, 0, 0, 0.1)", "rgba(255, 0, 0, 0.1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fill);
    J layout = {{"shapes", {{{"type", "rect"}, {"x0", 0}, {"x1", 1}, {"y0", 0}, {"y1", 1}, {"fillcolor", c.fill}}}}};
    FigureModel m = plot_editor_labels_model_of(J::array(), layout);
    // The figure has no traces at all; the shape alone is enough to produce a row.
    ASSERT_EQ(labels_tab_view(m).shapes.size(), 1u);
    EXPECT_EQ(set_shape_color(m, 0, "#ff0000", c.alpha), TabChange::plain);
    EXPECT_EQ(m.fig()["layout"]["shapes"][0]["fillcolor"], c.fill_after);
    EXPECT_EQ(m.fig()["layout"]["shapes"][0]["line"]["color"], c.line_after);
  }
  // A line without a fill gets no fill.
  FigureModel line = plot_editor_labels_model_of(
      J::array(), {{"shapes", {{{"type", "line"}, {"x0", 0}, {"x1", 1}, {"y0", 0}, {"y1", 1}}}}});
  set_shape_color(line, 0, "#00ff00", 1.0);
  EXPECT_FALSE(line.fig()["layout"]["shapes"][0].contains("fillcolor"));
}

TEST(LabelsTabModel, OneShapeAloneShowsTheShapeBlockAlone) {
  FigureModel m = plot_editor_labels_model_of(
      J::array(),
      {{"shapes", {{{"type", "line"}, {"x0", 2}, {"x1", 2}, {"y0", 0}, {"y1", 1}, {"xref", "x"}, {"yref", "paper"}}}}});
  EXPECT_TRUE(labels_tab_applies(m));
  const auto v = labels_tab_view(m);
  EXPECT_FALSE(v.labels);
  EXPECT_FALSE(v.error_bars);
  EXPECT_TRUE(v.annotations.empty());
  ASSERT_EQ(v.shapes.size(), 1u);
  // No line style is stored on this shape, so the dash and width shown here are the view's
  // defaults.
  EXPECT_EQ(v.shapes[0].dash, "solid");
  EXPECT_EQ(v.shapes[0].width, 1);
  set_shape_width(m, 0, std::nullopt);
  set_shape_dash(m, 0, "dot");
  set_shape_visible(m, 0, false);
  const J& s = m.fig()["layout"]["shapes"][0];
  // Clearing the width stores null under the key instead of removing it.
  EXPECT_TRUE(s["line"]["width"].is_null());
  EXPECT_EQ(s["line"]["dash"], "dot");
  EXPECT_EQ(s["visible"], false);
  EXPECT_FALSE(
      labels_tab_applies(plot_editor_labels_model_of(J::array({{{"type", "scatter"}, {"x", {1}}, {"y", {1}}}}))));
}

TEST(LabelsTabModel, PanelTitlesCarryTheirPanelLabelAndTextsAreDecodedAndEscaped) {
  const J data = J::array({{{"type", "scatter"}, {"x", {1}}, {"y", {1}}, {"xaxis", "x"}, {"yaxis", "y"}},
                           {{"type", "scatter"}, {"x", {1}}, {"y", {1}}, {"xaxis", "x2"}, {"yaxis", "y2"}}});
  // These properties mark a panel title: placed in paper coordinates, without an arrow, its bottom
  // edge resting on the top of the panel at y 1.0. The caption below lacks the anchor and sits at
  // -0.3, so it gets no panel label.
  const J title = {{"xref", "paper"}, {"yref", "paper"}, {"showarrow", false}, {"yanchor", "bottom"}, {"y", 1.0}};
  J t1 = title, t2 = title;
  // The title is matched to its panel by place: 0.2 lies within the first domain, 0 to 0.45, and
  // 0.8 within the second, 0.55 to 1.
  t1["x"] = 0.2;
  t1["text"] = "Left";
  t2["x"] = 0.8;
  t2["text"] = "a &lt; b";
  J caption = {{"xref", "paper"}, {"yref", "paper"}, {"showarrow", false}, {"x", 0.5}, {"y", -0.3}, {"text", "n = 4"}};
  const J layout = {{"xaxis", {{"domain", {0, 0.45}}}},
                    {"xaxis2", {{"domain", {0.55, 1}}, {"anchor", "y2"}}},
                    {"yaxis2", {{"anchor", "x2"}}},
                    {"annotations", {t1, t2, caption}}};
  FigureModel m = plot_editor_labels_model_of(data, layout);
  const auto v = labels_tab_view(m);
  ASSERT_EQ(v.annotations.size(), 3u);
  EXPECT_EQ(v.annotations[0].panel_label, "Panel 1: ");
  EXPECT_EQ(v.annotations[1].panel_label, "Panel 2: ");
  EXPECT_EQ(v.annotations[1].text, "a < b");
  EXPECT_EQ(v.annotations[2].panel_label, std::nullopt);
  // Escaping is selective: the lone `<` and `&` become entities, while the `<b>` tags survive as
  // formatting.
  EXPECT_EQ(set_annotation_text(m, 2, "n < 5 & <b>bold</b>"), TabChange::plain);
  EXPECT_EQ(m.fig()["layout"]["annotations"][2]["text"], "n &lt; 5 &amp; <b>bold</b>");
  set_annotation_size(m, 2, std::nullopt);
  EXPECT_TRUE(m.fig()["layout"]["annotations"][2]["font"]["size"].is_null());
  set_annotation_visible(m, 0, false);
  EXPECT_FALSE(labels_tab_view(m).annotations[0].visible);
  // Only three annotations exist, so index 9 is out of range and must be refused without touching
  // the figure.
  EXPECT_EQ(set_annotation_text(m, 9, "x"), TabChange::none);
}

}  // namespace
}  // namespace tvx::ped
