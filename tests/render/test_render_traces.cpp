// Treemaps, polar scatter, parallel coordinates, scatter matrices, contours and the colour bar's
// room: checked by the geometry of what is drawn (SVG texts and paths, pixels at known places).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "render/contour_paths.h"
#include "render/inspect.h"
#include "render/render.h"
#include "render_checks.h"

namespace tvx::render {
namespace {

using nlohmann::json;

struct SvgText {
  std::string text;
  double x = 0, y = 0;
};

struct Svg {
  std::vector<SvgText> texts;
  std::vector<std::string> fills, strokes;  // colours of filled and stroked paths
  std::vector<std::string> stroke_widths;
  const SvgText* find(const std::string& t) const {
    for (const auto& s : texts)
      if (s.text == t) return &s;
    return nullptr;
  }
  int count(const std::string& t) const {
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const SvgText& s) { return s.text == t; }));
  }
};

Svg svg_of(const json& fig) {
  const std::string bytes = render_bytes(fig, Format::svg);
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(bytes.c_str()));
  Svg out;
  for (auto n : doc.select_nodes("//text"))
    out.texts.push_back(
        {n.node().child_value(), n.node().attribute("x").as_double(), n.node().attribute("y").as_double()});
  for (auto n : doc.select_nodes("//path")) {
    const std::string fill = n.node().attribute("fill").value();
    if (fill != "none" && !fill.empty()) out.fills.push_back(fill);
    if (const auto s = n.node().attribute("stroke")) {
      out.strokes.push_back(s.value());
      out.stroke_widths.push_back(n.node().attribute("stroke-width").value());
    }
  }
  return out;
}

std::string message_of(const json& fig) {
  try {
    render_png(fig);
  } catch (const FigureError& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- treemap ----

json treemap(const json& values, const std::string& textinfo) {
  return {{"data",
           {{{"type", "treemap"},
             {"labels", {"A", "B", "C", "D"}},
             {"parents", {"", "", "", ""}},
             {"values", values},
             {"textinfo", textinfo},
             {"marker", {{"colors", {"#ff0000", "#00ff00", "#0000ff", "#ffff00"}}}}}}},
          {"layout", {{"width", 400}, {"height", 200}, {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}}}};
}

struct TileProbe {
  double x, y;
  std::array<int, 3> rgb;
};

TEST(RenderTreemap, SquarifiedTilesAtTheirPlaces) {
  // 400 x 200 with values 40/30/20/10. The roots' frame keeps plotly.js's default padding (a
  // 24 px strip at the top, twice the 12 px font, and 6 px at the other sides) and the tiles
  // stand tiling.pad = 3 px apart: the 391 x 173 px tiled from (4.5, 22.5) give A a full-height
  // column of 156.4 px at the left, B the next 117.3, C and D share the last column, C above D
  // (two thirds of its height); each tile then gives up 1.5 px at every side. So A spans x 6 to
  // 159.4, B 162.4 to 276.7, C and D 279.7 to 394, C y 24 to 136.3, D 139.3 to 194.
  const Pixels px = render_pixels(treemap({40, 30, 20, 10}, "label"));
  const std::array<int, 3> paper = {255, 255, 255};
  const std::vector<TileProbe> probes = {{80, 100, {255, 0, 0}},    {150, 190, {255, 0, 0}},   {170, 100, {0, 255, 0}},
                                         {270, 30, {0, 255, 0}},    {340, 60, {0, 0, 255}},    {340, 133, {0, 0, 255}},
                                         {340, 141, {255, 255, 0}}, {390, 190, {255, 255, 0}}, {200, 12, paper},
                                         {3, 100, paper},           {397, 100, paper},         {80, 197, paper},
                                         {160.5, 100, paper},       {277.7, 100, paper},       {340, 137.6, paper}};
  for (const auto& p : probes) EXPECT_EQ(checks::rgb(px, p.x, p.y), p.rgb) << p.x << "," << p.y;
}

// `marker.pad` and `tiling.pad` as given: a 40 px strip and no other padding, tiles 10 px apart.
// 410 x 170 px tiled from (-5, 35): A spans x 0 to 154, B 164 to 277, C and D 287 to 400, C y 40
// to 143.3, D 153.3 to 200.
TEST(RenderTreemap, GivenPaddingAndGapsMoveTheTiles) {
  json fig = treemap({40, 30, 20, 10}, "none");
  fig["data"][0]["marker"]["pad"] = {{"t", 40}, {"l", 0}, {"r", 0}, {"b", 0}};
  fig["data"][0]["marker"]["line"] = {{"width", 0}};
  fig["data"][0]["tiling"] = {{"pad", 10}};
  const Pixels px = render_pixels(fig);
  const std::array<int, 3> paper = {255, 255, 255}, red = {255, 0, 0}, yellow = {255, 255, 0};
  const std::vector<TileProbe> probes = {
      {0, 100, red},           {0, 40, red},      {153, 199, red},         {100, 38, paper},  {159, 100, paper},
      {165, 100, {0, 255, 0}}, {282, 100, paper}, {288, 142, {0, 0, 255}}, {340, 148, paper}, {340, 154, yellow},
      {399, 199, yellow}};
  for (const auto& p : probes) EXPECT_EQ(checks::rgb(px, p.x, p.y), p.rgb) << p.x << "," << p.y;
}

TEST(RenderTreemap, UnsortedOrderKeepsTheLargestTileWhereItsValueSays) {
  // Values given smallest first: sorting still puts the largest (D) at the left.
  const Pixels px = render_pixels(treemap({10, 20, 30, 40}, "label"));
  EXPECT_EQ(checks::rgb(px, 80, 100), (std::array<int, 3>{255, 255, 0}));
}

TEST(RenderTreemap, PercentagesOfTheRootInTheTexts) {
  struct Case {
    json values;
    std::vector<std::string> expect;
  };
  const std::vector<Case> cases = {
      {{40, 30, 20, 10}, {"40%", "30%", "20%", "10%"}},
      // Whole percents, as plotly.js writes a tile's share, rounding halves up.
      {{1, 1, 1, 5}, {"13%", "63%"}},
      {{1, 2, 0, 0}, {"33%", "67%"}},
  };
  for (const auto& c : cases) {
    const Svg s = svg_of(treemap(c.values, "label+percent root"));
    for (const auto& e : c.expect) EXPECT_NE(s.find(e), nullptr) << e << " for " << c.values.dump();
    EXPECT_NE(s.find("A"), nullptr);
  }
}

TEST(RenderTreemap, ValuesAndParentPercentagesOfANestedTree) {
  const json fig = {{"data",
                     {{{"type", "treemap"},
                       {"labels", {"All", "N", "S", "a", "b", "c"}},
                       {"parents", {"", "All", "All", "N", "N", "S"}},
                       {"values", {0, 0, 0, 30, 10, 60}},
                       {"textinfo", "label+value+percent parent"}}}}};
  const Svg s = svg_of(fig);
  // Branches and the root are named in their strips, without the value and shares the textinfo
  // asks for: those are their tiles' below (plotly.js).
  for (const char* branch : {"N", "S", "All"}) EXPECT_NE(s.find(branch), nullptr) << branch;
  for (const char* shown : {"N 40 40%", "S 60 60%", "All 100 100%", "100", "40%", "60%"})
    EXPECT_EQ(s.find(shown), nullptr) << shown;
  // Leaves: a is 30 of N's 40, b 10 of it.
  EXPECT_NE(s.find("75%"), nullptr);
  EXPECT_NE(s.find("25%"), nullptr);
}

// A single root frames the other tiles: clear unless `root.color` says otherwise, with its label
// in the paper's contrast colour, and its children start the colour sequence, as in plotly.js.
TEST(RenderTreemap, ASingleRootIsClearAndItsChildrenTakeTheFirstColours) {
  json fig = {{"data",
               {{{"type", "treemap"},
                 {"labels", {"All", "N", "S"}},
                 {"parents", {"", "All", "All"}},
                 {"values", {0, 60, 40}}}}},
              {"layout", {{"width", 400}, {"height", 200}, {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}}}};
  const Pixels px = render_pixels(fig, 1.0);
  const std::array<int, 3> blue = {31, 119, 180}, orange = {255, 127, 14}, white = {255, 255, 255};
  EXPECT_EQ(checks::rgb(px, 100, 120), blue);    // N, the larger child, on the left
  EXPECT_EQ(checks::rgb(px, 330, 120), orange);  // S
  EXPECT_EQ(checks::rgb(px, 200, 3), white);     // the root's label strip shows the paper
  fig["data"][0]["root"] = {{"color", "#00ff00"}};
  EXPECT_EQ(checks::rgb(render_pixels(fig, 1.0), 200, 3), (std::array<int, 3>{0, 255, 0}));
}

// ---- polar ----

TEST(RenderPolar, CategoryLabelsAroundTheCircle) {
  // Default margins on 700 x 450: the circle is centred at (350, 235) with radius 135; the first
  // category sits due east, the others follow counter-clockwise.
  const json fig = {
      {"data",
       {{{"type", "scatterpolar"}, {"r", {1, 2, 3}}, {"theta", {"east", "upleft", "downleft"}}, {"fill", "toself"}}}},
      {"layout", {{"polar", {{"radialaxis", {{"range", {0, 4}}}}}}}}};
  const Svg s = svg_of(fig);
  const SvgText* e = s.find("east");
  const SvgText* ul = s.find("upleft");
  const SvgText* dl = s.find("downleft");
  ASSERT_TRUE(e && ul && dl);
  EXPECT_GT(e->x, 350 + 135);
  EXPECT_NEAR(e->y, 235, 8);
  EXPECT_LT(ul->x, 350);
  EXPECT_LT(ul->y, 235 - 100);
  EXPECT_LT(dl->x, 350);
  EXPECT_GT(dl->y, 235 + 100);
  // The radial range 0..4 is labelled with its ticks.
  for (const char* t : {"0", "1", "2", "3", "4"}) EXPECT_EQ(s.count(t), 1) << t;
}

TEST(RenderPolar, FillOfTheTracePolygon) {
  const json fig = {{"data",
                     {{{"type", "scatterpolar"},
                       {"r", {3, 3, 3, 3}},
                       {"theta", {"a", "b", "c", "d"}},
                       {"fill", "toself"},
                       {"fillcolor", "rgb(255,0,0)"},
                       {"mode", "lines"}}}},
                    {"layout", {{"polar", {{"radialaxis", {{"range", {0, 3}}}}}}}}};
  const Pixels px = render_pixels(fig);
  // The square through the four rim points covers the centre and stops short of the disc's
  // north-east edge.
  EXPECT_EQ(checks::rgb(px, 350, 235), (std::array<int, 3>{255, 0, 0}));
  const double d = 135 * 0.9 / std::sqrt(2.0);
  EXPECT_NE(checks::rgb(px, 350 + d, 235 - d), (std::array<int, 3>{255, 0, 0}));
}

TEST(RenderPolar, DomainsPlaceTwoSubplotsSideBySide) {
  const json fig = {{"data",
                     {{{"type", "scatterpolar"}, {"r", {1, 2}}, {"theta", {"p", "q"}}},
                      {{"type", "scatterpolar"}, {"r", {1, 2}}, {"theta", {"s", "t"}}, {"subplot", "polar2"}}}},
                    {"layout",
                     {{"showlegend", false},
                      {"polar", {{"domain", {{"x", {0, 0.5}}}}}},
                      {"polar2", {{"domain", {{"x", {0.5, 1}}}}}}}}};
  // Centres at 215 and 485 px, radius 135: "q" (due west) left of the first circle, "s" (due
  // east) right of the second.
  const Svg s = svg_of(fig);
  ASSERT_TRUE(s.find("q") && s.find("s"));
  EXPECT_LT(s.find("q")->x, 215 - 135);
  EXPECT_GT(s.find("s")->x, 485 + 135);
}

// ---- parallel coordinates ----

TEST(RenderParcoords, OneAxisPerDimensionWithLabelsAndTicks) {
  const json fig = {{"data",
                     {{{"type", "parcoords"},
                       {"line", {{"color", {0, 1, 1}}, {"colorscale", {{0, "#ff0000"}, {1, "#0000ff"}}}}},
                       {"dimensions",
                        {{{"label", "Height"}, {"values", {1, 5, 9}}, {"range", {0, 10}}},
                         {{"label", "Weight"}, {"values", {3, 2, 1}}, {"range", {0, 10}}},
                         {{"label", "Age"}, {"values", {7, 7, 7}}, {"range", {0, 10}}}}}}}}};
  const Svg s = svg_of(fig);
  const SvgText* h = s.find("Height");
  const SvgText* w = s.find("Weight");
  const SvgText* a = s.find("Age");
  ASSERT_TRUE(h && w && a);
  // Axes at the plot area's left end, middle and right end (80, 350, 620 px).
  EXPECT_LT(h->x, 80);
  EXPECT_LT(w->x, 350);
  EXPECT_GT(w->x, 300);
  EXPECT_GT(a->x, 580);
  // Each axis ticks 0..10 and writes its range's ends beyond its ends, as plotly.js does.
  EXPECT_EQ(s.count("10"), 6);
  EXPECT_EQ(s.count("0"), 6);
  EXPECT_EQ(std::count(s.strokes.begin(), s.strokes.end(), "#ff0000"), 1);
  EXPECT_EQ(std::count(s.strokes.begin(), s.strokes.end(), "#0000ff"), 2);
}

// As plotly.js draws them: the axis texts a size smaller than the layout's font (12 / 1.2 = 10
// px) and the axis lines black at a quarter's opacity (light grey on white, not dark grey).
TEST(RenderParcoords, AxisTextsAreSmallerAndAxisLinesLight) {
  const json fig = {
      {"data",
       {{{"type", "parcoords"},
         {"dimensions", {{{"label", "Height"}, {"values", {0, 10}}}, {{"label", "Weight"}, {"values", {10, 0}}}}}}}},
      {"layout", {{"width", 600}, {"height", 400}, {"paper_bgcolor", "white"}}}};
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
  int texts = 0;
  for (auto n : doc.select_nodes("//text")) {
    ++texts;
    EXPECT_STREQ(n.node().attribute("font-size").value(), "10px") << n.node().child_value();
  }
  EXPECT_GT(texts, 4);
  // Half-way up, where no tick stands and the two lines cross in the middle, the first thing left
  // to right is the first axis's line.
  const Pixels px = render_pixels(fig);
  for (int x = 0; x < px.width / 2; ++x) {
    const auto c = checks::rgb(px, static_cast<double>(x), px.height / 2.0);
    if (c[0] > 250 && c[1] > 250 && c[2] > 250) continue;
    EXPECT_GT(c[0], 150) << "x " << x;
    EXPECT_LT(c[0], 230) << "x " << x;
    break;
  }
}

// ---- traces that only stand in the legend ----

// As the multivariate figures write their group legends: a marker trace whose data is one gap.
json legend_proxy(const std::string& name) {
  return {{"type", "scatter"}, {"x", {nullptr}}, {"y", {nullptr}},
          {"mode", "markers"}, {"name", name},   {"showlegend", true}};
}

TEST(RenderLegendProxies, DrawNoCartesianPlotBesideParallelCoordinates) {
  const json parcoords = {
      {"type", "parcoords"},
      {"dimensions", {{{"label", "a"}, {"values", {1, 2, 3}}}, {{"label", "b"}, {"values", {3, 1, 2}}}}}};
  const std::string panel = "#e5ecf6";  // the default template's plot area
  struct Case {
    const char* what;
    json first_proxy;
  };
  const std::vector<Case> cases = {
      {"one gap", legend_proxy("g1")},
      {"legend only", {{"type", "scatter"}, {"x", {1, 2}}, {"y", {5, 9}}, {"visible", "legendonly"}, {"name", "g1"}}}};
  for (const auto& c : cases) {
    const json fig = {{"data", {parcoords, c.first_proxy, legend_proxy("g2")}}};
    const Svg s = svg_of(fig);
    EXPECT_EQ(std::count(s.fills.begin(), s.fills.end(), panel), 0) << c.what;
    // No empty axes: their default ranges would label -1 and 6.
    EXPECT_EQ(s.count("6"), 0) << c.what;
    EXPECT_EQ(s.count("\u22121"), 0) << c.what;
    EXPECT_EQ(s.count("g1"), 1) << c.what;
    EXPECT_EQ(s.count("g2"), 1) << c.what;
    EXPECT_EQ(inspect(fig).legends.at(0).entries, (std::vector<std::string>{"g1", "g2"})) << c.what;
  }
  // A trace of no points at all is, as in plotly.js, neither drawn nor listed: only [null] makes a
  // proxy.
  for (const char* type : {"scatter", "bar"}) {
    const json empty = {{"type", type}, {"x", json::array()}, {"y", json::array()}, {"name", "none"}};
    const json fig = {
        {"data", {{{"type", "scatter"}, {"x", {1, 2}}, {"y", {5, 9}}, {"name", "data"}}, empty, legend_proxy("g2")}},
        {"layout", {{"showlegend", true}}}};
    EXPECT_EQ(inspect(fig).legends.at(0).entries, (std::vector<std::string>{"data", "g2"})) << type;
    EXPECT_EQ(svg_of(fig).count("none"), 0) << type;
  }
  // A proxy beside a trace that draws on the same axes leaves them as they are.
  const json with_data = {
      {"data", {{{"type", "scatter"}, {"x", {1, 2}}, {"y", {5, 9}}, {"name", "data"}}, legend_proxy("g")}}};
  const Svg d = svg_of(with_data);
  EXPECT_EQ(std::count(d.fills.begin(), d.fills.end(), panel), 1);
  EXPECT_EQ(d.count("9"), 1);  // a y tick label
  // A pie hidden to the legend is no cartesian trace: nothing cartesian appears in its place.
  const Svg pie =
      svg_of({{"data", {{{"type", "pie"}, {"labels", {"a", "b"}}, {"values", {1, 2}}, {"visible", "legendonly"}}}}});
  EXPECT_EQ(std::count(pie.fills.begin(), pie.fills.end(), panel), 0);
  // Proxies alone still get the blank cartesian plot plotly.js draws for a figure of nothing.
  const Svg alone = svg_of({{"data", {legend_proxy("g1"), legend_proxy("g2")}}});
  EXPECT_EQ(std::count(alone.fills.begin(), alone.fills.end(), panel), 1);
  EXPECT_GE(alone.count("6"), 1);
}

// ---- scatter matrix ----

json splom(bool upper) {
  return {{"data",
           {{{"type", "splom"},
             {"dimensions",
              {{{"label", "one"}, {"values", {1, 2, 3}}},
               {{"label", "two"}, {"values", {10, 20, 30}}},
               {{"label", "three"}, {"values", {100, 200, 300}}}}},
             {"showupperhalf", upper}}}}};
}

TEST(RenderSplom, LowerHalfPanelsAndSharedAxes) {
  const json fig = splom(false);
  const FigureSummary s = inspect(fig);
  for (const char* id : {"x", "x2", "x3", "y", "y2", "y3"}) ASSERT_NE(s.axis(id), nullptr) << id;
  // Columns left to right, rows top to bottom, of equal size.
  EXPECT_LT(s.axis("x")->offset, s.axis("x2")->offset);
  EXPECT_LT(s.axis("x2")->offset, s.axis("x3")->offset);
  EXPECT_LT(s.axis("y")->offset, s.axis("y2")->offset);
  EXPECT_NEAR(s.axis("x")->length, s.axis("x3")->length, 1e-9);
  // Each dimension's range on its own axes.
  EXPECT_LT(s.axis("x2")->range0, 10);
  EXPECT_GT(s.axis("x2")->range1, 30);
  EXPECT_LT(s.axis("y3")->range0, 100);
  EXPECT_GT(s.axis("y3")->range1, 300);
  const Pixels px = render_pixels(fig);
  auto corner = [&](const char* xid, const char* yid) {
    return checks::rgb(px, s.axis(xid)->offset + 2, s.axis(yid)->offset + 2);
  };
  const std::array<int, 3> panel{229, 236, 246}, paper{255, 255, 255};
  EXPECT_EQ(corner("x", "y3"), panel);   // lower left
  EXPECT_EQ(corner("x2", "y2"), panel);  // diagonal
  EXPECT_EQ(corner("x3", "y"), paper);   // upper right: not drawn
  EXPECT_EQ(corner("x2", "y"), paper);
  // With the upper half the top-right panel is drawn too.
  const Pixels full = render_pixels(splom(true));
  EXPECT_EQ(checks::rgb(full, s.axis("x3")->offset + 2, s.axis("y")->offset + 2), panel);
  // Dimension labels title the outer axes.
  const Svg svg = svg_of(fig);
  for (const char* t : {"one", "two", "three"}) EXPECT_EQ(svg.count(t), 2) << t;
}

// ---- contours ----

int contour_line_count(const json& trace) {
  const Svg s = svg_of({{"data", {trace}}});
  int n = 0;
  for (std::size_t i = 0; i < s.strokes.size(); ++i) n += s.strokes[i] == "#123456";
  return n;
}

TEST(RenderContour, AutomaticAndGivenLevels) {
  struct Case {
    json z;
    json contours;
    int levels;
  };
  const std::vector<Case> cases = {
      // 0..20 in about 15 steps: step 2, the ends left out: 2, 4, ..., 18.
      {{{0, 10}, {10, 20}}, nullptr, 9},
      // 0..1: step 0.1: 0.1 ... 0.9.
      {{{0, 0.5}, {0.5, 1}}, nullptr, 9},
      // -3..7: 10 / 15 rounds up to 1: -2 ... 6.
      {{{-3, 0}, {2, 7}}, nullptr, 9},
      // 0..30: a rough step of exactly 2 rounds up to 5, as plotly.js rounds it: 5 ... 25.
      {{{0, 10}, {20, 30}}, nullptr, 5},
      // 0..15: a rough step of exactly 1 gives 2: 2 ... 14.
      {{{0, 5}, {10, 15}}, nullptr, 7},
      // Given levels 5, 10, 15.
      {{{0, 10}, {10, 20}}, {{"start", 5}, {"end", 15}, {"size", 5}}, 3},
  };
  for (const auto& c : cases) {
    // Without the colour bar, which draws the level lines across itself too.
    json tr = {{"type", "contour"}, {"z", c.z}, {"line", {{"color", "#123456"}, {"width", 1}}}, {"showscale", false}};
    if (!c.contours.is_null()) tr["contours"] = c.contours;
    EXPECT_EQ(contour_line_count(tr), c.levels) << c.z.dump();
  }
}

TEST(RenderContour, BandsFilledFromTheColourScaleAcrossCellCentres) {
  // z rises left to right; with a black-to-white scale the left edge is the darkest band and the
  // right edge the lightest, and the x axis spans the cell centres only.
  const json fig = {{"data",
                     {{{"type", "contour"},
                       {"z", {{0, 5, 10}, {0, 5, 10}}},
                       {"x", {0, 1, 2}},
                       {"colorscale", {{0, "#000000"}, {1, "#ffffff"}}},
                       {"showscale", false}}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_NEAR(s.axis("x")->range0, 0, 1e-9);
  EXPECT_NEAR(s.axis("x")->range1, 2, 1e-9);
  const Pixels px = render_pixels(fig);
  const double y = s.plot_y + s.plot_h / 2;
  EXPECT_EQ(checks::rgb(px, s.plot_x + 2, y), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(checks::rgb(px, s.plot_x + s.plot_w - 3, y), (std::array<int, 3>{255, 255, 255}));
  const auto mid = checks::rgb(px, s.plot_x + s.plot_w / 2 + 10, y);
  EXPECT_GT(mid[0], 60);
  EXPECT_LT(mid[0], 200);
}

TEST(RenderContour, HistogramContourCountsTheSamples) {
  // Forty samples at the origin and one at each far end of the axes: the highest band sits at
  // the origin's bin, one empty bin in from the field's corner, and the empty far corner is the
  // lowest.
  json x = json::array(), y = json::array();
  for (int i = 0; i < 40; ++i) {
    x.push_back(0);
    y.push_back(0);
  }
  x.push_back(2);
  y.push_back(0);
  x.push_back(0);
  y.push_back(2);
  const json fig = {{"data",
                     {{{"type", "histogram2dcontour"},
                       {"x", x},
                       {"y", y},
                       {"colorscale", {{0, "#000000"}, {1, "#ffffff"}}},
                       {"showscale", false},
                       {"line", {{"width", 0}}}}}}};
  const FigureSummary s = inspect(fig);
  const Pixels px = render_pixels(fig);
  // Bins of 2 from -0.5: the origin's bin is centred on 0.5.
  const auto origin = checks::rgb(px, s.to_pixel("x", 0.5), s.to_pixel("y", 0.5));
  const auto corner = checks::rgb(px, s.plot_x + 2, s.plot_y + s.plot_h - 3);
  const auto far = checks::rgb(px, s.plot_x + s.plot_w - 3, s.plot_y + 2);
  EXPECT_GT(origin[0], 200);
  EXPECT_EQ(corner, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(far, (std::array<int, 3>{0, 0, 0}));
}

// mtcars' weight and fuel use (R's datasets::mtcars, columns wt and mpg), as the 2D KDE Contour
// draws them: the field spanned only the bin centres, so the coloured area stopped short of the
// points and the densest region was cut at the edge. As in plotly.js the automatic bins get an
// empty bin on either side: the field reaches past every sample, and all around its border lies
// the lowest band, so every level closes inside it.
TEST(RenderContour, CountContoursCloseInsideAFieldPastTheSamples) {
  const std::vector<double> wt = {2.620, 2.875, 2.320, 3.215, 3.440, 3.460, 3.570, 3.190, 3.150, 3.440, 3.440,
                                  4.070, 3.730, 3.780, 5.250, 5.424, 5.345, 2.200, 1.615, 1.835, 2.465, 3.520,
                                  3.435, 3.840, 3.845, 1.935, 2.140, 1.513, 3.170, 2.770, 3.570, 2.780};
  const std::vector<double> mpg = {21.0, 21.0, 22.8, 21.4, 18.7, 18.1, 14.3, 24.4, 22.8, 19.2, 17.8,
                                   16.4, 17.3, 15.2, 10.4, 10.4, 14.7, 32.4, 30.4, 33.9, 21.5, 15.5,
                                   15.2, 13.3, 19.2, 27.3, 26.0, 30.4, 15.8, 19.7, 15.0, 21.4};
  const json fig = {{"data",
                     {{{"type", "histogram2dcontour"},
                       {"x", wt},
                       {"y", mpg},
                       {"colorscale", {{0, "#000000"}, {1, "#ffffff"}}},
                       {"showscale", false},
                       {"line", {{"color", "#ff0000"}, {"width", 1}}}}}},
                    {"layout", {{"width", 500}, {"height", 400}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_LT(checks::axis(s, "x").range0, 1.513);
  EXPECT_GT(checks::axis(s, "x").range1, 5.424);
  EXPECT_LT(checks::axis(s, "y").range0, 10.4);
  EXPECT_GT(checks::axis(s, "y").range1, 33.9);
  const Pixels px = render_pixels(fig);
  const std::array<int, 3> black{0, 0, 0};
  const int x0 = static_cast<int>(s.plot_x) + 1, x1 = static_cast<int>(s.plot_x + s.plot_w) - 2;
  const int y0 = static_cast<int>(s.plot_y) + 1, y1 = static_cast<int>(s.plot_y + s.plot_h) - 2;
  for (int x = x0; x <= x1; ++x) {
    ASSERT_EQ(checks::rgb(px, x, y0), black) << x;
    ASSERT_EQ(checks::rgb(px, x, y1), black) << x;
  }
  for (int y = y0; y <= y1; ++y) {
    ASSERT_EQ(checks::rgb(px, x0, y), black) << y;
    ASSERT_EQ(checks::rgb(px, x1, y), black) << y;
  }
  // Inside, the bands and the lines are drawn.
  bool lighter = false;
  for (int y = y0; y <= y1 && !lighter; ++y)
    for (int x = x0; x <= x1 && !lighter; ++x) lighter = checks::rgb(px, x, y)[1] > 100;
  EXPECT_TRUE(lighter);
}

// A value equal to a level lies below it, as in plotly.js: the mtcars 2D KDE Contour has whole
// counts on its levels, and counting them as above joined three clusters into one band. Here a
// middle column equal to the level parts two regions that touch along it; a hair below the level
// the whole field is one region.
TEST(RenderContour, AValueOnTheLevelLiesBelowIt) {
  const std::vector<std::vector<double>> z = {{2, 1, 2}, {2, 1, 2}, {2, 1, 2}};
  EXPECT_EQ(detail::level_outlines(detail::trace_level(z, 1), 3, 3).size(), 2u);
  EXPECT_EQ(detail::level_outlines(detail::trace_level(z, 0.999), 3, 3).size(), 1u);
  const std::vector<std::vector<double>> wide = {{2, 1, 1, 2}, {2, 1, 1, 2}, {2, 1, 1, 2}};
  EXPECT_EQ(detail::level_outlines(detail::trace_level(wide, 1), 3, 4).size(), 2u);
  // A saddle: the corners above are joined when the level is at or below the corners' mean
  // (1.5 here), each cut off on its own above it.
  const std::vector<std::vector<double>> saddle = {{2, 1}, {1, 2}};
  EXPECT_EQ(detail::level_outlines(detail::trace_level(saddle, 1.4), 2, 2).size(), 1u);
  EXPECT_EQ(detail::level_outlines(detail::trace_level(saddle, 1.6), 2, 2).size(), 2u);
  // The picture: between the two middle columns the band below the level is drawn.
  const json fig = {{"data",
                     {{{"type", "contour"},
                       {"z", wide},
                       {"contours", {{"start", 1}, {"end", 1}, {"size", 1}}},
                       {"colorscale", {{0, "#000000"}, {1, "#ffffff"}}},
                       {"line", {{"width", 0}}},
                       {"showscale", false}}}}};
  const FigureSummary s = inspect(fig);
  const Pixels px = render_pixels(fig);
  const double y = s.to_pixel("y", 1);
  EXPECT_EQ(checks::rgb(px, s.to_pixel("x", 0.5), y), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(checks::rgb(px, s.to_pixel("x", 2.5), y), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(checks::rgb(px, s.to_pixel("x", 1.5), y), (std::array<int, 3>{0, 0, 0}));
}

// Contour lines are smooth curves through their crossings (plotly.js's line.smoothing, default
// 1); with smoothing 0 they are straight segments. A peak in the middle of a 3 x 3 field gives
// one closed line of four crossings: drawn as curves it bulges past the straight square.
TEST(RenderContour, LinesAreSmoothedAsAskedFor) {
  auto doc = [](double smoothing) {
    json tr = {{"type", "contour"},
               {"z", {{0, 0, 0}, {0, 4, 0}, {0, 0, 0}}},
               {"contours", {{"start", 2}, {"end", 2}, {"size", 1}}},
               {"colorscale", {{0, "#000000"}, {1, "#ffffff"}}},
               {"line", {{"color", "#ff0000"}, {"width", 2}}},
               {"showscale", false}};
    if (smoothing >= 0) tr["line"]["smoothing"] = smoothing;
    return json{{"data", {tr}}};
  };
  // The crossings lie half way out from the peak: (0.5, 1), (1, 0.5), (1.5, 1), (1, 1.5). The
  // middle of a side of the straight square is (0.75, 0.75); the curve passes outside it.
  auto red_at_diagonal = [&](const json& fig, double t) {
    const FigureSummary s = inspect(fig);
    const Pixels px = render_pixels(fig);
    return checks::rgb(px, s.to_pixel("x", t), s.to_pixel("y", t))[0] > 200 &&
           checks::rgb(px, s.to_pixel("x", t), s.to_pixel("y", t))[1] < 100;
  };
  EXPECT_TRUE(red_at_diagonal(doc(0), 0.75));
  EXPECT_FALSE(red_at_diagonal(doc(-1), 0.75));
  EXPECT_FALSE(red_at_diagonal(doc(1), 0.75));
  const json bad = doc(2);
  EXPECT_THROW(inspect(bad), FigureError);
}

// ---- colour bar ----

TEST(RenderColorBar, WideTickLabelsStayInsideThePicture) {
  const json fig = {
      {"data",
       {{{"type", "heatmap"}, {"z", {{0, 1234567}, {2345678, 3456789}}}, {"colorbar", {{"tickformat", ",.2f"}}}}}},
      {"layout", {{"width", 600}, {"height", 400}}}};
  const Pixels px = render_pixels(fig);
  // The label column reaches into the last 40 px, but the last 8 columns stay paper white.
  bool ink_near_edge = false;
  for (int yy = 0; yy < px.height; ++yy) {
    for (int xx = px.width - 40; xx < px.width - 8; ++xx)
      if (checks::rgb(px, xx, yy)[0] < 128) ink_near_edge = true;
    for (int xx = px.width - 8; xx < px.width; ++xx)
      ASSERT_EQ(checks::rgb(px, xx, yy), (std::array<int, 3>{255, 255, 255})) << xx << "," << yy;
  }
  EXPECT_TRUE(ink_near_edge);
}

// A contour of z = 10 x over x 0..3 (two equal rows), levels 5, 10, ..., 25, in a blue-to-red
// scale: band j of the six lies between x = (5j - 5) / 10 and 5j / 10.
json ramp_contour(const std::string& coloring) {
  return {{"data",
           {{{"type", "contour"},
             {"z", {{0, 10, 20, 30}, {0, 10, 20, 30}}},
             {"x", {0, 1, 2, 3}},
             {"y", {0, 1}},
             {"contours", {{"start", 5}, {"end", 25}, {"size", 5}, {"coloring", coloring}}},
             {"colorscale", {{0, "rgb(0, 0, 255)"}, {1, "rgb(255, 0, 0)"}}}}}},
          {"layout", {{"width", 600}, {"height", 400}}}};
}

std::array<int, 3> color_at(const Pixels& px, const ColorBarSummary& bar, double z) {
  return checks::rgb(px, bar.x + bar.width / 2, bar.to_pixel(z));
}

TEST(RenderColorBar, FilledContoursShowTheirBandsColoursBetweenTheLevels) {
  // The bar holds one band per band of the plot, in the same colour, edged on the levels: band j
  // of the six takes the scale at j / 5, both in the plot and in the bar, and is one colour from
  // edge to edge.
  const json fig = ramp_contour("fill");
  const FigureSummary s = inspect(fig);
  const ColorBarSummary& bar = s.traces.at(0).colorbar;
  ASSERT_TRUE(bar.shown);
  EXPECT_FALSE(bar.gradient);
  ASSERT_EQ(bar.bands.size(), 6u);
  const Pixels px = render_pixels(fig);
  const double plot_row = s.to_pixel("y", 0.5);
  for (int j = 0; j < 6; ++j) {
    SCOPED_TRACE("band " + std::to_string(j));
    const auto& b = bar.bands[static_cast<std::size_t>(j)];
    EXPECT_DOUBLE_EQ(b.lo, j == 0 ? bar.lo : 5.0 * j);
    EXPECT_DOUBLE_EQ(b.hi, j == 5 ? bar.hi : 5.0 * (j + 1));
    const std::array<int, 3> expected{51 * j, 0, 255 - 51 * j};
    const auto in_plot = checks::rgb(px, s.to_pixel("x", (5.0 * j + 2.5) / 10), plot_row);
    const auto in_bar = color_at(px, bar, (b.lo + b.hi) / 2);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(in_plot[k], expected[k], 1);
      EXPECT_NEAR(in_bar[k], expected[k], 1);
    }
    // Near both of its edges (two pixels in) the band keeps its colour.
    EXPECT_EQ(checks::rgb(px, bar.x + bar.width / 2, bar.to_pixel(b.lo) - 2), in_bar);
    EXPECT_EQ(checks::rgb(px, bar.x + bar.width / 2, bar.to_pixel(b.hi) + 2), in_bar);
  }
  // Given levels: the bar spans them and half a step beyond, 2.5 .. 27.5. Black level lines
  // cross it at the levels, and its ticks stand on them.
  EXPECT_EQ(bar.lo, 2.5);
  EXPECT_EQ(bar.hi, 27.5);
  EXPECT_EQ(bar.line_values, (std::vector<double>{5, 10, 15, 20, 25}));
  EXPECT_EQ(bar.tick_texts, (std::vector<std::string>{"5", "10", "15", "20", "25"}));
  const auto on_line = color_at(px, bar, 15);
  EXPECT_LT(on_line[0] + on_line[2], 200);
}

TEST(RenderColorBar, HeatmapColouredContoursKeepTheGradient) {
  // Under heatmap colouring the plot is painted smoothly, z interpolated between the cell
  // centres, and the bar shows the same gradient.
  const json fig = ramp_contour("heatmap");
  const FigureSummary s = inspect(fig);
  const ColorBarSummary bar = s.traces.at(0).colorbar;
  ASSERT_TRUE(bar.shown);
  EXPECT_TRUE(bar.gradient);
  EXPECT_TRUE(bar.bands.empty());
  // Under given levels the heatmap's scale spans them and half a step beyond: 2.5 .. 27.5.
  EXPECT_EQ(bar.lo, 2.5);
  EXPECT_EQ(bar.hi, 27.5);
  // Three points between two levels take three colours, rising towards red.
  const Pixels px = render_pixels(fig);
  const auto a = color_at(px, bar, 11), b = color_at(px, bar, 12.5), c = color_at(px, bar, 14);
  EXPECT_LT(a[0], b[0]);
  EXPECT_LT(b[0], c[0]);
  EXPECT_NEAR(b[0], 255 * 10.0 / 25, 3);
  const double plot_row = s.to_pixel("y", 0.5);
  for (double z : {11.0, 12.5, 14.0}) {
    const auto in_plot = checks::rgb(px, s.to_pixel("x", z / 10), plot_row), in_bar = color_at(px, bar, z);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(in_plot[k], in_bar[k], 3) << "z " << z;
  }
}

TEST(RenderColorBar, ColouredLinesAndNoColouring) {
  // Coloured lines: no bands, each level's line in its colour, the scale spread from the first
  // level to the last. No colouring: no bar, and the level lines alone in their own colour.
  const ColorBarSummary lines = inspect(ramp_contour("lines")).traces.at(0).colorbar;
  ASSERT_TRUE(lines.shown);
  EXPECT_FALSE(lines.gradient);
  EXPECT_TRUE(lines.bands.empty());
  EXPECT_EQ(lines.line_colors, (std::vector<std::string>{"#0000ff", "#4000bf", "#800080", "#bf0040", "#ff0000"}));
  json none = ramp_contour("none");
  EXPECT_FALSE(inspect(none).traces.at(0).colorbar.shown);
  none["data"][0]["line"] = {{"color", "#123456"}};
  EXPECT_EQ(contour_line_count(none["data"][0]), 5);
}

// ---- wrong attribute kinds ----

TEST(RenderTraceErrors, WrongKindsNameTheirPath) {
  struct Case {
    json fig;
    std::string path;
  };
  const std::vector<Case> cases = {
      {{{"data", {{{"type", "parcoords"}, {"dimensions", "x"}}}}}, "data[0].dimensions: "},
      {{{"data", {{{"type", "parcoords"}, {"dimensions", {{{"values", {1}}, {"range", "abc"}}}}}}}},
       "data[0].dimensions[0].range: "},
      {{{"data", {{{"type", "parcoords"}, {"dimensions", {{{"values", 3}}}}}}}}, "data[0].dimensions[0].values: "},
      {{{"data", {{{"type", "splom"}, {"dimensions", {{{"values", {1}}}}}, {"xaxes", {5}}}}}}, "data[0].xaxes[0]: "},
      {{{"data", {{{"type", "splom"}, {"dimensions", {7}}}}}}, "data[0].dimensions[0]: "},
      {{{"data", {{{"type", "scatterpolar"}, {"r", {1}}, {"theta", {"a"}}}}},
        {"layout", {{"polar", {{"radialaxis", {{"range", "wide"}}}}}}}},
       "layout.polar.radialaxis.range: "},
      {{{"data", {{{"type", "scatterpolar"}, {"r", {1}}}}}, {"layout", {{"polar", {{"domain", {{"x", {0.6, 0.2}}}}}}}}},
       "layout.polar.domain.x: "},
      {{{"data", {{{"type", "scatterpolar"}, {"r", {1}}, {"subplot", "x"}}}}}, "data[0].subplot: "},
      {{{"data", {{{"type", "contour"}, {"z", {{1, 2}}}, {"contours", {{"start", 0}, {"end", 2}, {"size", -1}}}}}}},
       "data[0].contours.size: "},
      {{{"data", {{{"type", "contour"}, {"z", {{1, 2}}}, {"contours", {{"coloring", "paint"}}}}}}},
       "data[0].contours.coloring: "},
      {{{"data", {{{"type", "treemap"}, {"labels", {"a", "b"}}, {"parents", {"b", "a"}}}}}}, "data[0].parents: "},
      {{{"data", {{{"type", "treemap"}, {"labels", {"a"}}, {"parents", {""}}, {"textinfo", "label+size"}}}}},
       "data[0].textinfo: "},
      {{{"data", {{{"type", "treemap"}, {"labels", 4}}}}}, "data[0].labels: "},
  };
  for (const auto& c : cases) {
    const std::string m = message_of(c.fig);
    EXPECT_EQ(m.rfind(c.path, 0), 0u) << "got '" << m << "' for " << c.fig.dump();
  }
}

// As plotly.js lays a pie out: sorted by value, the slices without a colour take the colour
// sequence in that order, and counterclockwise the first slice stands right of 12 o'clock with
// the others following anticlockwise; clockwise, the first starts at 12 o'clock going right.
TEST(RenderPie, SortedSlicesTakeTheColoursInOrderAndTheFirstStandsRightOfTwelve) {
  const std::array<int, 3> blue = {31, 119, 180}, orange = {255, 127, 14}, green = {44, 160, 44};
  for (const char* direction : {"counterclockwise", "clockwise"}) {
    const nlohmann::json fig = {{"data",
                                 {{{"type", "pie"},
                                   {"labels", {"yes", "no", "maybe"}},
                                   {"values", {12, 30, 7}},
                                   {"direction", direction},
                                   {"textinfo", "none"}}}},
                                {"layout",
                                 {{"width", 400},
                                  {"height", 400},
                                  {"showlegend", false},
                                  {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}}}};
    const Pixels px = render_pixels(fig, 1.0);
    // Just right and just left of 12 o'clock, well inside the circle.
    const auto right = checks::rgb(px, 215, 60), left = checks::rgb(px, 185, 60);
    if (std::string(direction) == "counterclockwise") {
      EXPECT_EQ(right, blue);                       // "no", the largest, first colour
      EXPECT_EQ(left, orange);                      // "yes"
      EXPECT_EQ(checks::rgb(px, 110, 230), green);  // "maybe", lower left after "yes"
    } else {
      EXPECT_EQ(right, blue);
      EXPECT_EQ(left, green);  // the last slice closes the circle at 12 o'clock
    }
  }
}

// layout.uniformtext on bars, as plotly.js sizes them: off, each inside text shrinks to fit its own
// bar; "show" gives every text the smallest of those sizes; "hide" with a least size drops the
// texts that would have to be smaller and gives the others the smallest size left. The bars are
// wide and low, so that no text fits them turned a quarter either.
TEST(RenderBar, UniformTextGivesEveryTextOneSize) {
  const auto sizes = [](const json& uniformtext) {
    json fig = {{"data",
                 {{{"type", "bar"},
                   {"x", {"a", "b", "c"}},
                   {"y", {10, 10, 10}},
                   {"text", {"short", "a much much longer text", "the middle size text"}},
                   {"textposition", "inside"}}}},
                {"layout",
                 {{"width", 300},
                  {"height", 50},
                  {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}},
                  {"xaxis", {{"visible", false}}},
                  {"yaxis", {{"visible", false}}}}}};
    if (!uniformtext.is_null()) fig["layout"]["uniformtext"] = uniformtext;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
    std::map<std::string, double> out;
    for (auto n : doc.select_nodes("//text"))
      out[n.node().child_value()] = std::stod(n.node().attribute("font-size").value());
    return out;
  };
  const auto own = sizes(nullptr);
  ASSERT_EQ(own.size(), 3u);
  const double small = own.at("a much much longer text"), middle = own.at("the middle size text");
  EXPECT_EQ(own.at("short"), 12);
  ASSERT_LT(small, middle);
  ASSERT_LT(middle, 12);

  const auto shown = sizes({{"mode", "show"}});
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& [text, size] : shown) EXPECT_DOUBLE_EQ(size, small) << text;

  const double least = (small + middle) / 2;
  const auto hidden = sizes({{"mode", "hide"}, {"minsize", least}});
  EXPECT_EQ(hidden.count("a much much longer text"), 0u);
  ASSERT_EQ(hidden.size(), 2u);
  for (const auto& [text, size] : hidden) EXPECT_DOUBLE_EQ(size, middle) << text;

  // Off by false, as plotly.js writes it.
  EXPECT_EQ(sizes({{"mode", false}, {"minsize", 30}}), own);
}

// The font size of every text of an SVG picture, by its text.
std::map<std::string, double> text_sizes_of(const json& fig) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
  std::map<std::string, double> out;
  for (auto n : doc.select_nodes("//text"))
    out[n.node().child_value()] = std::stod(n.node().attribute("font-size").value());
  return out;
}

// Treemap tiles shrink their texts to fit; under layout.uniformtext they all take one size per
// kind of trace, as with bars: the smallest fitting size, or with "hide" and a least size, the
// texts that would have to be smaller are left out and the others take the smallest size left.
TEST(RenderTreemap, UniformTextGivesEveryTileOneSize) {
  const auto sizes = [](const json& uniformtext) {
    json fig = {{"data",
                 {{{"type", "treemap"},
                   {"labels", {"wide", "a rather longer label for a tile", "the longest label of them all, by far"}},
                   {"parents", {"", "", ""}},
                   {"values", {50, 30, 20}}}}},
                {"layout", {{"width", 300}, {"height", 200}, {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}}}};
    if (!uniformtext.is_null()) fig["layout"]["uniformtext"] = uniformtext;
    return text_sizes_of(fig);
  };
  const auto own = sizes(nullptr);
  ASSERT_EQ(own.size(), 3u);
  const double small = own.at("the longest label of them all, by far");
  const double middle = own.at("a rather longer label for a tile");
  EXPECT_EQ(own.at("wide"), 12);
  ASSERT_LT(small, middle);
  ASSERT_LT(middle, 12);

  const auto shown = sizes({{"mode", "show"}});
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& [text, size] : shown) EXPECT_DOUBLE_EQ(size, small) << text;

  const auto hidden = sizes({{"mode", "hide"}, {"minsize", (small + middle) / 2}});
  EXPECT_EQ(hidden.count("the longest label of them all, by far"), 0u);
  ASSERT_EQ(hidden.size(), 2u);
  for (const auto& [text, size] : hidden) EXPECT_DOUBLE_EQ(size, middle) << text;

  // Each kind of trace is sized apart: a bar's text beside the tiles keeps its own size.
  json mixed = {{"data",
                 {{{"type", "treemap"},
                   {"labels", {"wide", "the longest label of them all"}},
                   {"parents", {"", ""}},
                   {"values", {80, 20}},
                   {"domain", {{"x", {0, 0.5}}}}},
                  {{"type", "bar"},
                   {"x", {"a"}},
                   {"y", {1}},
                   {"text", {"bar text"}},
                   {"textposition", "inside"},
                   {"xaxis", "x"},
                   {"yaxis", "y"}}}},
                {"layout",
                 {{"width", 600},
                  {"height", 200},
                  {"uniformtext", {{"mode", "show"}}},
                  {"xaxis", {{"domain", {0.6, 1}}}},
                  {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}}}};
  const auto m = text_sizes_of(mixed);
  EXPECT_EQ(m.at("bar text"), 12);
  EXPECT_LT(m.at("wide"), 12);
  EXPECT_DOUBLE_EQ(m.at("wide"), m.at("the longest label of them all"));
}

// A pie's slice texts kept inside under layout.uniformtext: each text's fitting size is what fits
// in its own slice, so "show" draws every label, the sliver's too, at one size below the font's;
// "hide" with a least size leaves out the labels of slices too thin for it and draws the rest at
// one size no smaller than the least.
TEST(RenderPie, UniformTextGivesEverySliceOneSize) {
  const auto sizes = [](const json& uniformtext) {
    json fig = {{"data",
                 {{{"type", "pie"},
                   {"labels", {"the large slice", "thirty", "fifteen", "the four percent", "one"}},
                   {"values", {50, 30, 15, 4, 1}},
                   {"textinfo", "label"},
                   {"textposition", "inside"}}}},
                {"layout",
                 {{"width", 400},
                  {"height", 400},
                  {"showlegend", false},
                  {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}}}};
    if (!uniformtext.is_null()) fig["layout"]["uniformtext"] = uniformtext;
    return text_sizes_of(fig);
  };
  const auto own = sizes(nullptr);
  EXPECT_EQ(own.count("one"), 0u);  // too thin for its label at the font's size
  for (const auto& [text, size] : own) EXPECT_EQ(size, 12) << text;

  const auto shown = sizes({{"mode", "show"}});
  ASSERT_EQ(shown.size(), 5u);
  const double one_size = shown.begin()->second;
  EXPECT_LT(one_size, 8);  // the sliver's label, moved towards the rim, sets the size
  EXPECT_GT(one_size, 1);
  for (const auto& [text, size] : shown) EXPECT_DOUBLE_EQ(size, one_size) << text;

  const auto hidden = sizes({{"mode", "hide"}, {"minsize", 9}});
  EXPECT_EQ(hidden.count("one"), 0u);
  EXPECT_EQ(hidden.count("the four percent"), 0u);
  ASSERT_EQ(hidden.count("the large slice"), 1u);
  ASSERT_EQ(hidden.count("thirty"), 1u);
  const double hidden_size = hidden.at("thirty");
  EXPECT_GE(hidden_size, 9);
  EXPECT_LE(hidden_size, 12);
  for (const auto& [text, size] : hidden) EXPECT_DOUBLE_EQ(size, hidden_size) << text;
}

// By default ("auto") a text that does not fit its slice at the font's size stands beside the pie
// at its slice, as in plotly.js: in the uniform size's reckoning only the texts inside count, and
// of two thin neighbours the one pushed off its place is joined to its slice by a leader line.
TEST(RenderPie, TextsTooBigForTheirSliceStandOutside) {
  json fig = {{"data",
               {{{"type", "pie"},
                 {"labels", {"the large slice", "thirty", "fifteen", "the four percent", "one"}},
                 {"values", {50, 30, 15, 4, 1}},
                 {"textinfo", "label"}}}},
              {"layout",
               {{"width", 700},
                {"height", 500},
                {"showlegend", false},
                {"margin", {{"l", 150}, {"r", 150}, {"t", 50}, {"b", 50}}},
                {"uniformtext", {{"mode", "hide"}, {"minsize", 9}}}}}};
  const Svg s = svg_of(fig);
  const double cx = 350, cy = 250, r = 200;
  for (const char* thin : {"the four percent", "one"}) {
    const SvgText* t = s.find(thin);
    ASSERT_NE(t, nullptr) << thin;
    EXPECT_GT(std::hypot(t->x - cx, t->y - cy), r) << thin << " stands outside the pie";
  }
  const SvgText* big = s.find("the large slice");
  ASSERT_NE(big, nullptr);
  EXPECT_LT(std::hypot(big->x - cx, big->y - cy), r);
  const auto sizes = text_sizes_of(fig);
  EXPECT_EQ(sizes.at("one"), 12);     // outside texts keep the font's size
  EXPECT_EQ(sizes.at("thirty"), 12);  // the thin slices' texts did not shrink the rest
  EXPECT_EQ(std::count(s.stroke_widths.begin(), s.stroke_widths.end(), "1"), 1);  // one leader line
  fig["data"][0]["textposition"] = "inside";
  EXPECT_EQ(svg_of(fig).find("one"), nullptr);  // kept inside, a sliver's text is left out
}

// A slice whose hatch replaces its dark fill shows its text against the hatch's clear background,
// so the text takes the dark colour that reads on the paper, not the white one of the fill.
TEST(RenderPie, TextOverAReplacingHatchContrastsWithThePaper) {
  json fig = {{"data",
               {{{"type", "pie"},
                 {"labels", {"dark"}},
                 {"values", {1}},
                 {"textinfo", "label"},
                 {"marker", {{"colors", {"#222222"}}, {"pattern", {{"shape", "/"}}}}}}}},
              {"layout", {{"width", 400}, {"height", 400}, {"showlegend", false}}}};
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
  const auto text = doc.select_node("//text[text()='dark']");
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text.node().attribute("fill").value()), "#444444");
  fig["data"][0]["marker"].erase("pattern");
  ASSERT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
  EXPECT_EQ(std::string(doc.select_node("//text[text()='dark']").node().attribute("fill").value()), "#ffffff");
}

// Under layout.uniformtext a font below the least size is raised to it first (plotly.js), in every
// kind of trace that sizes its texts uniformly: with room for the texts, both modes draw them all
// at the least size, so a smaller font (a preset's text scaling) hides none of them under "hide".
TEST(RenderUniformText, AFontBelowTheLeastSizeIsRaisedToIt) {
  const json small_font = {{"size", 9}};
  struct Case {
    std::string kind;
    json trace;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {"bar",
       {{"type", "bar"}, {"x", {"a", "b"}}, {"y", {10, 8}}, {"text", {"east", "west"}}, {"textfont", small_font}},
       {"east", "west"}},
      {"horizontal bar",
       {{"type", "bar"},
        {"orientation", "h"},
        {"y", {"a", "b"}},
        {"x", {10, 8}},
        {"text", {"up", "down"}},
        {"textposition", "inside"},
        {"textfont", small_font}},
       {"up", "down"}},
      {"treemap",
       {{"type", "treemap"},
        {"labels", {"left", "right"}},
        {"parents", {"", ""}},
        {"values", {1, 1}},
        {"textfont", small_font}},
       {"left", "right"}},
      {"pie",
       {{"type", "pie"},
        {"labels", {"north", "south"}},
        {"values", {1, 1}},
        {"textinfo", "label"},
        {"textfont", small_font}},
       {"north", "south"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    json fig = {{"data", {c.trace}},
                {"layout",
                 {{"width", 400},
                  {"height", 400},
                  {"showlegend", false},
                  {"xaxis", {{"visible", false}}},
                  {"yaxis", {{"visible", false}}}}}};
    const auto own = text_sizes_of(fig);
    for (const auto& t : c.texts) {
      ASSERT_EQ(own.count(t), 1u) << t;
      EXPECT_EQ(own.at(t), 9) << t;
    }
    for (const char* mode : {"show", "hide"}) {
      SCOPED_TRACE(mode);
      fig["layout"]["uniformtext"] = {{"mode", mode}, {"minsize", 12}};
      const auto sizes = text_sizes_of(fig);
      EXPECT_EQ(sizes.size(), c.texts.size());
      for (const auto& t : c.texts) {
        ASSERT_EQ(sizes.count(t), 1u) << t << " is left out";
        EXPECT_EQ(sizes.at(t), 12) << t;
      }
    }
  }
}

// A bar's text placed "auto" is measured at the raised font: one that fits inside its bar only at
// the font's own size stands above the bar at the least size (the bar is too low for it even
// shrunk to the bar's width, and wide enough for it outside unshrunk).
TEST(RenderUniformText, ABarTextMeasuredAtTheRaisedFontMovesOutside) {
  json fig = {
      {"data",
       {{{"type", "bar"}, {"x", {"a"}}, {"y", {3}}, {"text", {"a rather long text"}}, {"textfont", {{"size", 9}}}}}},
      {"layout",
       {{"width", 600},
        {"height", 300},
        {"showlegend", false},
        {"margin", {{"l", 0}, {"r", 0}, {"t", 100}, {"b", 0}}},
        {"yaxis", {{"range", {0, 20}}, {"visible", false}}},
        {"xaxis", {{"visible", false}}}}}};
  // The bar is 480 px wide and 30 px high: the text fits it at 9 px but not at 48 px.
  const Svg own = svg_of(fig);
  const SvgText* inside = own.find("a rather long text");
  ASSERT_NE(inside, nullptr);
  const double bar_top = 100 + 200.0 * 17 / 20;  // y = 3 of 0 … 20 over the 200 px plot area
  EXPECT_GT(inside->y, bar_top);
  fig["layout"]["uniformtext"] = {{"mode", "hide"}, {"minsize", 48}};
  const Svg raised = svg_of(fig);
  const SvgText* outside = raised.find("a rather long text");
  ASSERT_NE(outside, nullptr) << "a text outside its bar is not hidden";
  EXPECT_LT(outside->y, bar_top);
  EXPECT_EQ(text_sizes_of(fig).at("a rather long text"), 48);
}

// Pies of one figure share a colour per label and list each label once in the legend, and their
// percentages take three significant digits without trailing zeros, as plotly.js prints them.
TEST(RenderPie, LabelsKeepOneColourAcrossPiesAndPercentagesTakeThreeDigits) {
  const json fig = {{"data",
                     {{{"type", "pie"},
                       {"labels", {"a", "b", "c", "d"}},
                       {"values", {1, 2, 3.5, 1.5}},
                       {"textinfo", "percent"},
                       {"domain", {{"x", {0, 0.45}}}}},
                      {{"type", "pie"},
                       {"labels", {"a", "b"}},
                       {"values", {1, 2}},
                       {"textinfo", "none"},
                       {"domain", {{"x", {0.55, 1}}}}}}},
                    {"layout", {{"width", 600}, {"height", 300}}}};
  const Svg svg = svg_of(fig);
  for (const char* t : {"43.8%", "25%", "18.8%", "12.5%"}) EXPECT_EQ(svg.count(t), 1) << t;
  for (const char* t : {"a", "b", "c", "d"}) EXPECT_EQ(svg.count(t), 1) << "legend entries of " << t;
  // Sorted by value: c, b, d, a take the first four colours; the second pie's b and a keep theirs.
  const std::vector<std::string> want = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#ff7f0e", "#d62728"};
  const auto at = std::search(svg.fills.begin(), svg.fills.end(), want.begin(), want.end());
  EXPECT_NE(at, svg.fills.end()) << "slice fills in drawing order";
}

// A pattern fills only its own slice: the hatch, laid over the whole pie's box, is clipped to the
// slice's outline (not to a rectangle), so the unpatterned slice beside it and the paper outside
// the circle keep their colours.
TEST(RenderPie, PatternFillsStayInsideTheirSlice) {
  const json fig = {
      {"data",
       {{{"type", "pie"},
         {"labels", {"hatched", "plain"}},
         {"values", {1, 1}},
         {"sort", false},
         {"textinfo", "none"},
         {"marker",
          {{"colors", {"#ff0000", "#00ff00"}},
           {"pattern", {{"shape", {"-", ""}}, {"bgcolor", "#0000ff"}, {"solidity", 0.5}}}}}}}},
      {"layout",
       {{"width", 400}, {"height", 400}, {"showlegend", false}, {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}}}};
  const Pixels px = render_pixels(fig, 1.0);
  const std::array<int, 3> red = {255, 0, 0}, blue = {0, 0, 255}, green = {0, 255, 0}, white = {255, 255, 255};
  int reds = 0, blues = 0;
  for (int y = 120; y < 280; ++y) {
    const auto c = checks::rgb(px, 300, y);  // the right half: the first slice, counterclockwise
    reds += c == red;
    blues += c == blue;
    EXPECT_EQ(checks::rgb(px, 100, y), green) << "hatch outside its slice at y " << y;
  }
  EXPECT_GT(reds, 30);   // the hatch's lines
  EXPECT_GT(blues, 30);  // its background between them
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {395, 5}, {5, 395}, {395, 395}})
    EXPECT_EQ(checks::rgb(px, x, y), white) << x << "," << y;

  // The SVG picture clips the hatch to the slice's path too.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
  EXPECT_FALSE(doc.select_nodes("//clipPath/path").empty());
}

// An overlaid hatch's colour and opacity as plotly.js chooses them: against the trace's colour
// when it is one colour, white when the colours come as a list (a pie's `marker.colors`, colours
// per bar), half opaque unless `fgopacity` says otherwise.
TEST(RenderPatterns, OverlaidHatchesContrastAsPlotlyDoes) {
  const json orange = "#ff7f0e";
  const json layout = {
      {"width", 300}, {"height", 300}, {"showlegend", false}, {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}};
  const auto pattern = [](double fgopacity) {
    json p = {{"shape", "-"}, {"fillmode", "overlay"}, {"solidity", 0.5}, {"size", 10}};
    if (fgopacity >= 0) p["fgopacity"] = fgopacity;
    return p;
  };
  const auto pie = [&](double fgopacity) {
    return json{{"data",
                 {{{"type", "pie"},
                   {"values", {1}},
                   {"textinfo", "none"},
                   {"marker", {{"colors", {orange}}, {"pattern", pattern(fgopacity)}}}}}},
                {"layout", layout}};
  };
  const auto bar = [&](const json& color) {
    json b = {{"type", "bar"},
              {"x", {"a"}},
              {"y", {1}},
              {"width", 1},
              {"marker", {{"color", color}, {"pattern", pattern(-1)}}}};
    json l = layout;
    l["yaxis"] = {{"range", {0, 1}}, {"visible", false}};
    l["xaxis"] = {{"visible", false}};
    return json{{"data", {b}}, {"layout", l}};
  };
  struct Case {
    const char* what;
    json fig;
    std::array<int, 3> hatch;
  };
  const std::vector<Case> cases = {
      {"pie slices", pie(-1), {255, 191, 135}},  // white at half over orange
      {"pie, opaque hatch", pie(1), {255, 255, 255}},
      {"one bar colour", bar(orange), {162, 98, 41}},  // #444 at half over orange
      {"bar colours as a list", bar(json::array({orange})), {255, 191, 135}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Pixels px = render_pixels(c.fig, 1.0);
    int hatch = 0, fill = 0;
    for (int y = 60; y < 240; ++y) {
      const auto p = checks::rgb(px, 150, y);
      const auto near = [&](const std::array<int, 3>& want) {
        for (int k = 0; k < 3; ++k)
          if (std::abs(p[k] - want[k]) > 2) return false;
        return true;
      };
      hatch += near(c.hatch);
      fill += near({255, 127, 14});
    }
    EXPECT_GT(hatch, 30);
    EXPECT_GT(fill, 30);  // the colour shows between the strokes
  }
}

}  // namespace
}  // namespace tvx::render
