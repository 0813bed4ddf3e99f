// Box and violin placement, shapes on axis data and multi-line legend titles, checked by the
// resolved geometry (axis types, ranges, categories) and a few pixels at known places.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/inspect.h"
#include "render/render.h"
#include "render_checks.h"

namespace tvx::render {
namespace {

using checks::axis;
using checks::rgb;
using nlohmann::json;

json precomputed_box(const json& positions, const char* key, const std::string& name) {
  return {{"type", "box"}, {key, positions},       {"name", name},         {"q1", {2, 3}},      {"median", {3, 4}},
          {"q3", {4, 5}},  {"lowerfence", {1, 2}}, {"upperfence", {6, 8}}, {"boxpoints", false}};
}

TEST(RenderBox, PrecomputedStatisticsStandOnTheirPositions) {
  struct Case {
    const char* key;  // where the positions are given
    std::string layout_boxmode;
    std::string pos_axis, val_axis;
  };
  const Case cases[] = {
      {"x", "overlay", "x", "y"},  // x positions: upright boxes, values along y
      {"x", "group", "x", "y"},
      {"y", "overlay", "y", "x"},  // y positions: boxes lying along x
  };
  for (const auto& c : cases) {
    const json fig = {
        {"data",
         {precomputed_box({"2022-01", "2022-02"}, c.key, "control"),
          precomputed_box({"2022-01", "2022-02"}, c.key, "dose")}},
        {"layout", {{"boxmode", c.layout_boxmode}, {std::string(c.pos_axis) + "axis", {{"type", "category"}}}}}};
    const FigureSummary s = inspect(fig);
    const std::string what = std::string(c.key) + " " + c.layout_boxmode;
    // The positions are the categories; the trace names are not.
    EXPECT_EQ(axis(s, c.pos_axis).categories, (std::vector<std::string>{"2022-01", "2022-02"})) << what;
    EXPECT_EQ(axis(s, c.val_axis).type, "linear") << what;
    // The value axis spans the fences with room to spare.
    EXPECT_LT(axis(s, c.val_axis).range0, 1) << what;
    EXPECT_GT(axis(s, c.val_axis).range1, 8) << what;
    EXPECT_GT(axis(s, c.val_axis).range0, 0) << what;
    EXPECT_LT(axis(s, c.val_axis).range1, 9) << what;
  }
}

TEST(RenderBox, SampleBoxesInGroupModeKeepTheirPositions) {
  const json fig = {{"data",
                     {{{"type", "box"}, {"x", {"a", "a", "b", "b"}}, {"y", {1, 2, 3, 4}}, {"name", "first"}},
                      {{"type", "box"}, {"x", {"a", "a", "b", "b"}}, {"y", {2, 3, 4, 5}}, {"name", "second"}}}},
                    {"layout", {{"boxmode", "group"}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_EQ(axis(s, "x").categories, (std::vector<std::string>{"a", "b"}));
  EXPECT_NEAR(axis(s, "x").range0, -0.5, 1e-9);
  EXPECT_NEAR(axis(s, "x").range1, 1.5, 1e-9);
}

TEST(RenderBox, PositionAxisReachesHalfWayToTheNextPosition) {
  struct Case {
    std::string name;
    json trace;
    double lo, hi;      // expected position range (when exact)
    bool beyond_lo;     // points drawn beside the box push the low end further out
    double vmin, vmax;  // the data's value span
  };
  const json samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 30};
  const Case cases[] = {
      {"one box", {{"type", "box"}, {"y", samples}, {"x0", 0}}, -0.5, 0.5, false, 1, 30},
      {"one violin", {{"type", "violin"}, {"y", samples}, {"x0", 0}}, -0.5, 0.5, false, 1, 30},
      {"boxes at 1, 2, 4",
       {{"type", "box"}, {"x", {1, 1, 2, 2, 4, 4}}, {"y", {1, 2, 3, 4, 5, 6}}},
       0.5,
       4.5,
       false,
       1,
       6},
      {"all points beside", {{"type", "box"}, {"y", samples}, {"x0", 0}, {"boxpoints", "all"}}, NAN, 0.5, true, 1, 30},
  };
  for (const auto& c : cases) {
    const FigureSummary s = inspect(json{{"data", {c.trace}}});
    const AxisSummary& x = axis(s, "x");
    if (c.beyond_lo) {
      EXPECT_LT(x.range0, -0.5) << c.name;
    } else {
      EXPECT_NEAR(x.range0, c.lo, 1e-9) << c.name;
    }
    EXPECT_NEAR(x.range1, c.hi, 1e-9) << c.name;
    // The value axis is padded beyond the data (5 % of the axis on each side).
    EXPECT_LT(axis(s, "y").range0, c.vmin - 0.01) << c.name;
    EXPECT_GT(axis(s, "y").range1, c.vmax + 0.01) << c.name;
  }
}

TEST(RenderBox, ABoxFillsLessThanHalfItsSlot) {
  // One box at 0 on [-0.5, 0.5]: plotly.js draws it 0.49 of the slot wide (gap and group gap
  // of 0.3 each), centred. The box's fill colour is found only inside that width.
  const json fig = {
      {"data",
       {{{"type", "box"},
         {"y", {1, 2, 3, 4, 5}},
         {"x0", 0},
         {"fillcolor", "rgb(255, 0, 0)"},
         {"line", {{"color", "rgb(255, 0, 0)"}}}}}},
      {"layout", {{"width", 500}, {"height", 400}, {"margin", {{"l", 50}, {"r", 50}, {"t", 50}, {"b", 50}}}}}};
  const Pixels px = render_pixels(fig);
  const double y = 200;  // between the quartiles
  auto red = [&](double x) {
    const auto c = rgb(px, x, y);
    return c[0] > 200 && c[1] < 60 && c[2] < 60;
  };
  // Plot area 400 px for 1 unit: the box spans 0.245 each side = 98 px around x = 250.
  EXPECT_TRUE(red(250));
  EXPECT_TRUE(red(250 - 90));
  EXPECT_TRUE(red(250 + 90));
  EXPECT_FALSE(red(250 - 110));
  EXPECT_FALSE(red(250 + 110));
}

TEST(RenderBox, WithoutPointsTheWhiskersReachTheExtremes) {
  // 1..9 and 30: the upper fence stops at 9, so 30 is an outlier point; with the points turned
  // off the whisker runs up to 30 instead (plotly.js's rule), seen as the box's line colour at
  // a value between 9 and 30 on the box's centre line.
  auto fig = [](const json& points) {
    return json{{"data",
                 {{{"type", "box"},
                   {"y", {1, 2, 3, 4, 5, 6, 7, 8, 9, 30}},
                   {"x0", 0},
                   {"boxpoints", points},
                   {"line", {{"color", "rgb(0, 0, 255)"}, {"width", 3}}}}}},
                {"layout",
                 {{"width", 400},
                  {"height", 400},
                  {"margin", {{"l", 50}, {"r", 50}, {"t", 50}, {"b", 50}}},
                  {"yaxis", {{"range", {0, 32}}, {"showgrid", false}}}}}};
  };
  const double y20 = 50 + 300 * (1 - 20.0 / 32);
  auto blue_at_20 = [&](const json& points) {
    const auto c = rgb(render_pixels(fig(points)), 200, y20);
    return c[2] > 200 && c[0] < 80;
  };
  EXPECT_TRUE(blue_at_20(false));
  EXPECT_FALSE(blue_at_20("outliers"));
}

TEST(RenderShapes, DataShapesWidenTheAutoRangePaperShapesDoNot) {
  const json points = {{"type", "scatter"}, {"x", {0, 1}}, {"y", {0, 1}}, {"mode", "lines"}};
  const json on_data = {{"data", {points}},
                        {"layout", {{"shapes", {{{"type", "rect"}, {"x0", 2}, {"x1", 3}, {"y0", -4}, {"y1", 0.5}}}}}}};
  const FigureSummary d = inspect(on_data);
  EXPECT_GE(axis(d, "x").range1, 3);
  EXPECT_LE(axis(d, "y").range0, -4);
  const json on_paper = {
      {"data", {points}},
      {"layout",
       {{"shapes",
         {{{"type", "rect"}, {"xref", "paper"}, {"yref", "paper"}, {"x0", 2}, {"x1", 3}, {"y0", -4}, {"y1", 0.5}}}}}}};
  const FigureSummary p = inspect(on_paper);
  EXPECT_NEAR(axis(p, "x").range1, 1, 1e-9);
  EXPECT_GT(axis(p, "y").range0, -0.2);
  // A domain-referenced shape neither.
  const json on_domain = {
      {"data", {points}},
      {"layout", {{"shapes", {{{"type", "line"}, {"xref", "x domain"}, {"x0", 0}, {"x1", 5}, {"y0", 0}, {"y1", 0}}}}}}};
  EXPECT_NEAR(axis(inspect(on_domain), "x").range1, 1, 1e-9);
}

TEST(RenderShapes, DataShapesAreCutAtTheAxisEnds) {
  // Fixed ranges, so the shapes overhang: a red line on the data, a blue line on the paper.
  const json fig = {
      {"data", {{{"type", "scatter"}, {"x", {0, 1}}, {"y", {0, 1}}, {"mode", "markers"}, {"marker", {{"size", 1}}}}}},
      {"layout",
       {{"width", 500},
        {"height", 400},
        {"margin", {{"l", 100}, {"r", 100}, {"t", 100}, {"b", 100}}},
        {"xaxis", {{"range", {0, 1}}, {"showgrid", false}, {"zeroline", false}}},
        {"yaxis", {{"range", {0, 1}}, {"showgrid", false}, {"zeroline", false}}},
        {"shapes",
         {{{"type", "line"},
           {"x0", -5},
           {"x1", 5},
           {"y0", 0.75},
           {"y1", 0.75},
           {"line", {{"color", "red"}, {"width", 6}}}},
          {{"type", "line"},
           {"xref", "paper"},
           {"x0", -0.3},
           {"x1", 1.3},
           {"y0", 0.25},
           {"y1", 0.25},
           {"line", {{"color", "blue"}, {"width", 6}}}}}}}}};
  const Pixels px = render_pixels(fig);
  const double red_y = 100 + 200 * 0.25, blue_y = 100 + 200 * 0.75;
  EXPECT_EQ(rgb(px, 250, red_y), (std::array<int, 3>{255, 0, 0}));      // inside the plot area
  EXPECT_EQ(rgb(px, 60, red_y), (std::array<int, 3>{255, 255, 255}));   // left margin: cut
  EXPECT_EQ(rgb(px, 440, red_y), (std::array<int, 3>{255, 255, 255}));  // right margin: cut
  EXPECT_EQ(rgb(px, 60, blue_y), (std::array<int, 3>{0, 0, 255}));      // the paper line overhangs
}

std::vector<std::pair<std::string, double>> svg_texts(const json& fig) {
  pugi::xml_document doc;
  const std::string svg = render_bytes(fig, Format::svg);
  EXPECT_TRUE(doc.load_string(svg.c_str()));
  std::vector<std::pair<std::string, double>> out;
  for (auto n : doc.select_nodes("//text"))
    out.emplace_back(n.node().child_value(), n.node().attribute("y").as_double());
  return out;
}

TEST(RenderLegend, NewlinesAndBreaksInTheTitleStartNewLines) {
  auto fig = [](const std::string& title) {
    return json{{"data",
                 {{{"type", "bar"}, {"x", {"a"}}, {"y", {1}}, {"name", "male"}},
                  {{"type", "bar"}, {"x", {"a"}}, {"y", {2}}, {"name", "female"}}}},
                {"layout", {{"legend", {{"title", {{"text", title}}}}}}}};
  };
  const double one_line = inspect(fig("Categories of sex")).legends.at(0).height;
  for (const std::string title : {"Categories of \nsex", "Categories of <br>sex", "Categories of \r\nsex"}) {
    double first = NAN, second = NAN;
    for (const auto& [t, y] : svg_texts(fig(title))) {
      EXPECT_EQ(t.find("  "), std::string::npos) << "two blanks in '" << t << "'";
      if (t.rfind("Categories of", 0) == 0) first = y;
      if (t == "sex") second = y;
    }
    EXPECT_GT(second - first, 10) << title;  // "sex" sits one line lower
    EXPECT_GT(inspect(fig(title)).legends.at(0).height, one_line + 10) << title;
  }
}

// The label's text element of a figure with one paper shape: its left end, baseline and rotation.
struct LabelText {
  double x = NAN, y = NAN;
  std::string transform;
};
LabelText shape_label(const json& shape) {
  const json fig = {
      {"data", {{{"type", "scatter"}, {"x", {0, 1}}, {"y", {0, 1}}, {"mode", "markers"}, {"marker", {{"size", 1}}}}}},
      {"layout",
       {{"width", 500},
        {"height", 400},
        {"margin", {{"l", 100}, {"r", 100}, {"t", 100}, {"b", 100}}},
        {"font", {{"size", 10}}},
        {"xaxis", {{"visible", false}}},
        {"yaxis", {{"visible", false}}},
        {"shapes", {shape}}}}};
  pugi::xml_document doc;
  const std::string svg = render_bytes(fig, Format::svg);
  EXPECT_TRUE(doc.load_string(svg.c_str()));
  LabelText out;
  for (auto n : doc.select_nodes("//text"))
    if (std::string(n.node().child_value()) == "Label") {
      out.x = n.node().attribute("x").as_double();
      out.y = n.node().attribute("y").as_double();
      out.transform = n.node().attribute("transform").as_string();
    }
  return out;
}

TEST(RenderShapes, LabelsStandWherePlotlyPutsThem) {
  // A rectangle over pixels x 100..300, y 100..200 (paper 0..2/3 by 0.5..1 of a 300 x 200 plot
  // area at (100, 100)); font size 10, so a line of text is 13 pixels high with its baseline 10
  // below its top. Inside the box the label stands padding + 3 = 6 pixels from a side and
  // padding = 3 pixels from the top or bottom.
  const json rect = {{"type", "rect"}, {"xref", "paper"}, {"yref", "paper"}, {"x0", 0},
                     {"x1", 2.0 / 3},  {"y0", 0.5},       {"y1", 1}};
  auto labelled = [](json shape, const json& label) {
    shape["label"] = label;
    shape["label"]["text"] = "Label";
    return shape;
  };
  const LabelText centre = shape_label(labelled(rect, {{"textposition", "top center"}}));
  const double half_width = 200 - centre.x;
  ASSERT_GT(half_width, 5);
  EXPECT_NEAR(centre.y, 103 + 10, 1e-9);  // hangs below the top edge
  struct Case {
    json label;
    double x, y;  // x of the text's left end as a function of its half width below
  };
  const std::vector<Case> cases = {
      {{{"textposition", "top left"}}, 106, 113},
      {{{"textposition", "top right"}}, 294 - 2 * half_width, 113},
      {{{"textposition", "bottom left"}}, 106, 197 - 13 + 10},
      {{{"textposition", "middle right"}}, 294 - 2 * half_width, 150 - 6.5 + 10},
      {{}, 200 - half_width, 150 - 6.5 + 10},  // "middle center" by default
      {{{"textposition", "top right"}, {"padding", 10}}, 287 - 2 * half_width, 120},
      {{{"textposition", "top right"}, {"yanchor", "bottom"}, {"xanchor", "left"}}, 294, 97 - 13 + 10},
  };
  for (const auto& c : cases) {
    const LabelText t = shape_label(labelled(rect, c.label));
    EXPECT_NEAR(t.x, c.x, 0.01) << c.label.dump();
    EXPECT_NEAR(t.y, c.y, 1e-9) << c.label.dump();
    EXPECT_TRUE(t.transform.empty()) << c.label.dump();
  }
  // A horizontal line from (100, 150) to (300, 150): the label stands 3 pixels above it, at its
  // middle by default and at either end on request; a rectangle's position name means its middle.
  const json line = {{"type", "line"}, {"xref", "paper"}, {"yref", "paper"}, {"x0", 0},
                     {"x1", 2.0 / 3},  {"y0", 0.75},      {"y1", 0.75}};
  const std::vector<Case> line_cases = {
      {{}, 200 - half_width, 147 - 13 + 10},
      {{{"textposition", "bottom right"}}, 200 - half_width, 147 - 13 + 10},
      {{{"textposition", "start"}}, 100, 147 - 13 + 10},
      {{{"textposition", "end"}}, 300 - 2 * half_width, 147 - 13 + 10},
  };
  for (const auto& c : line_cases) {
    const LabelText t = shape_label(labelled(line, c.label));
    EXPECT_NEAR(t.x, c.x, 0.01) << c.label.dump();
    EXPECT_NEAR(t.y, c.y, 1e-9) << c.label.dump();
  }
  // A line rising 45 degrees on the page: the label turns with it (-45) about its anchor, which
  // sits 3 pixels off the line's middle at right angles to it.
  const json rising = {{"type", "line"}, {"xref", "paper"}, {"yref", "paper"}, {"x0", 0},
                       {"x1", 1.0 / 3},  {"y0", 0},         {"y1", 0.5},       {"label", {{"text", "Label"}}}};
  const LabelText r = shape_label(rising);
  const double ax = 150 - 3 * std::sin(M_PI / 4), ay = 250 - 3 * std::cos(M_PI / 4);
  EXPECT_NEAR(r.y, ay - 3, 0.01);  // the picture writes two decimals
  double angle = 0, px = 0, py = 0;
  ASSERT_EQ(std::sscanf(r.transform.c_str(), "rotate(%lf,%lf,%lf)", &angle, &px, &py), 3) << r.transform;
  EXPECT_NEAR(angle, -45, 1e-9);
  EXPECT_NEAR(px, ax, 0.01);
  EXPECT_NEAR(py, ay, 0.01);
  // A fixed angle keeps the line's label level.
  json level = rising;
  level["label"]["textangle"] = 0;
  EXPECT_TRUE(shape_label(level).transform.empty());
}

// An annotation placed in data coordinates outside its axis's range is left out, as plotly.js
// leaves it out; inside the range, on paper, or with its arrow's tail on the axis inside the
// range, it is drawn.
TEST(RenderShapes, AnnotationsOutsideTheirAxisRangeAreLeftOut) {
  struct Case {
    json annotation;
    bool drawn;
  };
  const json base = {{"text", "WWW"}, {"font", {{"color", "red"}, {"size", 16}}}, {"showarrow", false}};
  auto with = [&](const json& extra) {
    json a = base;
    a.update(extra);
    return a;
  };
  const std::vector<Case> cases = {
      {with({{"x", 0.5}, {"y", 0.5}}), true},
      {with({{"x", -0.2}, {"y", 0.5}}), false},
      {with({{"x", 0.5}, {"y", 1.3}}), false},
      {with({{"x", 0.5}, {"xref", "paper"}, {"y", 0.5}, {"yref", "paper"}}), true},
      {with({{"x", 1.4}, {"y", 0.5}, {"showarrow", true}, {"axref", "x"}, {"ax", 0.5}, {"ay", 0}}), true},
      {with({{"x", 1.4}, {"y", 0.5}, {"showarrow", true}, {"ax", -200}, {"ay", 0}}), false},
  };
  for (const auto& c : cases) {
    const json fig = {{"data", {{{"type", "scatter"}, {"mode", "lines"}, {"x", {0, 1}}, {"y", {0, 1}}}}},
                      {"layout",
                       {{"width", 400},
                        {"height", 300},
                        {"xaxis", {{"range", {0, 1}}}},
                        {"yaxis", {{"range", {0, 1}}}},
                        {"annotations", {c.annotation}}}}};
    const Pixels px = render_pixels(fig);
    int red = 0;
    for (std::size_t k = 0; k + 3 < px.rgba.size(); k += 4)
      if (px.rgba[k] > 180 && px.rgba[k + 1] < 110 && px.rgba[k + 2] < 110) ++red;
    EXPECT_EQ(red > 10, c.drawn) << c.annotation.dump();
  }
}

}  // namespace
}  // namespace tvx::render

namespace {

nlohmann::json gallery_doc(const std::string& name) {
  std::ifstream in(std::string(TVX_SOURCE_DIR) + "/tests/render/gallery/" + name);
  if (!in) throw std::runtime_error(name + " not found");
  return nlohmann::json::parse(in);
}

}  // namespace

TEST(RenderBoxes, NotchesNarrowTheBoxAtTheMedian) {
  nlohmann::json fig = gallery_doc("box_notched.json");
  fig["layout"]["plot_bgcolor"] = "white";
  fig["data"][2]["notched"] = true;  // the precomputed box with its own notch span
  const tvx::render::FigureSummary s = tvx::render::inspect(fig);
  const tvx::render::Pixels px = tvx::render::render_pixels(fig, 1.0);
  // Box 3: q1 3, median 5, q3 8, half width 0.25 around position 2, notch to 1 - 2 * 0.25 of it.
  const double left_edge = s.to_pixel("x", 2 - 0.23);
  const auto fill_at = [&](double v) { return tvx::render::checks::rgb(px, left_edge, s.to_pixel("y", v)); };
  const std::array<int, 3> white{255, 255, 255};
  EXPECT_NE(fill_at(7.5), white);  // above the notch: the full box
  EXPECT_EQ(fill_at(5.0), white);  // at the median the outline has moved inwards
  fig["data"][2]["notched"] = false;
  const tvx::render::Pixels plain = tvx::render::render_pixels(fig, 1.0);
  EXPECT_NE(tvx::render::checks::rgb(plain, left_edge, s.to_pixel("y", 5.0)), white);
}

TEST(RenderBars, PatternsReplaceTheFillAndGridsTakeTheirDash) {
  nlohmann::json fig = gallery_doc("editor_styles.json");
  fig["data"].erase(1);  // the overlay bars and the line: the hatched bars alone
  fig["data"].erase(1);
  fig["data"][0]["y"] = {10, 10, 10, 10};
  fig["layout"]["yaxis"]["range"] = {0, 10};
  const tvx::render::FigureSummary s = tvx::render::inspect(fig);
  const tvx::render::Pixels px = tvx::render::render_pixels(fig, 1.0);
  // Inside the "-" bar (category c) some rows are the bar's grey and some the white plot area.
  int grey = 0, white = 0;
  for (double v = 2; v < 8; v += 0.05) {
    const auto p = tvx::render::checks::rgb(px, s.to_pixel("x", 2), s.to_pixel("y", v));
    grey += p == std::array<int, 3>{85, 85, 85};
    white += p == std::array<int, 3>{255, 255, 255};
  }
  EXPECT_GT(grey, 10);
  EXPECT_GT(white, 10);
  // A bar without a pattern shape is filled whole.
  fig["data"][0]["marker"]["pattern"]["shape"] = nlohmann::json::array({"", "", "", ""});
  const tvx::render::Pixels solid = tvx::render::render_pixels(fig, 1.0);
  for (double v = 2; v < 8; v += 0.5)
    EXPECT_EQ(tvx::render::checks::rgb(solid, s.to_pixel("x", 2), s.to_pixel("y", v)),
              (std::array<int, 3>{85, 85, 85}));
  fig["data"][0]["marker"]["pattern"]["shape"] = "?";
  EXPECT_THROW(tvx::render::render_pixels(fig, 1.0), tvx::render::FigureError);
}
