// Bars and histograms as plotly.js places and labels them: no text on a bar of no length, a thin
// bar's text, offset groups side by side in every bar mode and across value axes, counts on log
// axes, the default bar gap and month bins' widths, and the colour of a scatter trace's error
// bars. Checked by the geometry of what is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "render/inspect.h"
#include "render/render.h"
#include "render_checks.h"

namespace tvx::render {
namespace {

using nlohmann::json;

std::vector<std::string> bar_texts_of(const json& fig) {
  const std::string bytes = render_bytes(fig, Format::svg);
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(bytes.c_str()));
  std::vector<std::string> out;
  for (auto n : doc.select_nodes("//text")) out.push_back(n.node().child_value());
  return out;
}

// Stroke colours of the paths of a given stroke width.
std::vector<std::string> stroke_colours_of(const json& fig, const std::string& width) {
  const std::string bytes = render_bytes(fig, Format::svg);
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(bytes.c_str()));
  std::vector<std::string> out;
  for (auto n : doc.select_nodes("//path"))
    if (std::string(n.node().attribute("stroke-width").value()) == width)
      out.push_back(n.node().attribute("stroke").value());
  return out;
}

// A Stack Bar (%) of two groups where one cell is empty: the empty cell's "0" stood over the
// text of the bar beside it ("16.67" read "16067"). As in plotly.js a bar of no length has no
// text inside or "auto"; placed outside, its text is drawn.
TEST(RenderBarTexts, ABarOfNoLengthHasNoTextInside) {
  struct Case {
    const char* textposition;
    const char* barmode;
    bool zero_drawn;
  };
  const std::vector<Case> cases = {{"auto", "stack", false}, {"inside", "stack", false}, {"outside", "group", true}};
  for (const auto& c : cases) {
    const json fig = {{"data",
                       {{{"type", "bar"},
                         {"x", {"a", "b"}},
                         {"y", {0, 16.67}},
                         {"text", {"0.00", "16.67"}},
                         {"textposition", c.textposition}},
                        {{"type", "bar"},
                         {"x", {"a", "b"}},
                         {"y", {100, 83.33}},
                         {"text", {"100", "83.33"}},
                         {"textposition", c.textposition}}}},
                      {"layout", {{"barmode", c.barmode}, {"width", 500}, {"height", 400}}}};
    const std::vector<std::string> texts = bar_texts_of(fig);
    const auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_EQ(has("0.00"), c.zero_drawn) << c.textposition;
    EXPECT_TRUE(has("16.67")) << c.textposition;
    EXPECT_TRUE(has("100")) << c.textposition;
  }
}

// A thin stacked bar under another: its text, too long for it, stood above it over the next bar;
// as in plotly.js it stays inside, shrunk, between the bar's ends. The bar on top keeps its text
// above it.
TEST(RenderBarTexts, AStackedBarWithABarOnTopKeepsItsTextInside) {
  const json fig = {
      {"data",
       {{{"type", "bar"}, {"x", {"a"}}, {"y", {3}}, {"text", {"3.00 %"}}, {"textposition", "auto"}},
        {{"type", "bar"}, {"x", {"a"}}, {"y", {2}}, {"text", {"2.00 %"}}, {"textposition", "auto"}}}},
      {"layout", {{"barmode", "stack"}, {"width", 500}, {"height", 400}, {"yaxis", {{"range", {0, 100}}}}}}};
  const FigureSummary s = inspect(fig);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
  double lower_size = 0, lower_y = 0, upper_y = 0;
  for (auto n : doc.select_nodes("//text")) {
    const std::string t = n.node().child_value();
    if (t == "3.00 %") {
      lower_size = std::stod(n.node().attribute("font-size").value());
      lower_y = n.node().attribute("y").as_double();
    }
    if (t == "2.00 %") upper_y = n.node().attribute("y").as_double();
  }
  ASSERT_GT(lower_size, 0);
  EXPECT_LT(lower_size, 12);
  EXPECT_LT(lower_y, s.to_pixel("y", 0));
  EXPECT_GT(lower_y, s.to_pixel("y", 3));
  EXPECT_LT(upper_y, s.to_pixel("y", 5));  // above the stack
}

// Bars 16 px wide, as in a histogram of many bins: their texts stood above them at the font's
// size, over the neighbours' texts. As in plotly.js, a text placed "auto" that fits a tall thin
// bar only shrunk is turned a quarter and shrunk until its height fits the bar's width less the
// 3 px pads, its end 3 px below the bar's top; beside a low thin bar the text stands above it,
// unturned, shrunk to the bar's width.
TEST(RenderBarTexts, AThinBarTurnsItsTextInsideOrShrinksItAbove) {
  const json fig = {{"data",
                     {{{"type", "bar"},
                       {"x", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                       {"y", {9, 0.5, 1, 1, 1, 1, 1, 1, 1, 1}},
                       {"text", {"1000", "2000"}},
                       {"textposition", "auto"}}}},
                    {"layout",
                     {{"width", 200},
                      {"height", 200},
                      {"showlegend", false},
                      {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}},
                      {"xaxis", {{"visible", false}}},
                      {"yaxis", {{"range", {0, 10}}, {"visible", false}}}}}};
  const FigureSummary s = inspect(fig);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
  const auto text = doc.select_node("//text[text()='1000']").node();
  ASSERT_TRUE(text);
  const double size = std::stod(text.attribute("font-size").value());
  double cx = 0, cy = 0;
  ASSERT_EQ(std::sscanf(text.attribute("transform").value(), "rotate(90,%lf,%lf)", &cx, &cy), 2)
      << text.attribute("transform").value();
  const double line = 1.3 * size;  // the text's height across the turned bar
  EXPECT_LE(line, 16 - 2 * 3 + 1e-6);
  EXPECT_GT(line, 16 - 2 * 3 - 0.5);
  EXPECT_NEAR(cx, s.to_pixel("x", 0), 1e-6);
  const double top = s.to_pixel("y", 9);
  EXPECT_GT(cy, top + 3 + 5);  // below the top by the pad and half the text's length (about 16 px)
  EXPECT_LT(cy, top + 3 + 12);

  const auto above = doc.select_node("//text[text()='2000']").node();
  ASSERT_TRUE(above);
  EXPECT_STREQ(above.attribute("transform").value(), "");
  const double above_size = std::stod(above.attribute("font-size").value());
  EXPECT_LT(above_size, 9);  // four digits are wider than 16 px at 9 px
  EXPECT_GT(above_size, 4);
  EXPECT_LT(above.attribute("y").as_double(), s.to_pixel("y", 0.5));
}

// The left and right ends, in pixels, of the bars filled in `fill`, left to right.
std::vector<std::pair<double, double>> bar_spans_of(const json& fig, const std::string& fill) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
  std::vector<std::pair<double, double>> out;
  for (auto n : doc.select_nodes("//path")) {
    if (std::string(n.node().attribute("fill").value()) != fill) continue;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (std::sscanf(n.node().attribute("d").value(), "M%lf,%lfL%lf,%lf", &x0, &y0, &x1, &y1) == 4)
      out.emplace_back(std::min(x0, x1), std::max(x0, x1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// plotly.js's default bar gap is one for the figure: none where a histogram stands on an axis
// that is no category axis, unless barmode "group" sets two bar traces side by side on one
// subplot (there, and beside a histogram of categories, 0.2). Grouped histograms stood gapless.
// Bins of 1 (or categories) of four values; the widths of the bars in units of the axis, as
// plotly.js 4.1.2 gives them for these documents.
TEST(RenderHistogram, TheDefaultBarGapIsPlotlysForTheFigure) {
  struct Case {
    const char* what;
    const char* barmode;
    int traces;
    bool categories;
    double width;
  };
  const std::vector<Case> cases = {{"one grouped", "group", 1, false, 1},
                                   {"two grouped", "group", 2, false, 0.4},
                                   {"two overlaid", "overlay", 2, false, 1},
                                   {"two stacked", "stack", 2, false, 1},
                                   {"categories", "group", 1, true, 0.8}};
  for (const auto& c : cases) {
    json fig = {{"data", json::array()},
                {"layout",
                 {{"barmode", c.barmode},
                  {"width", 400},
                  {"height", 300},
                  {"showlegend", false},
                  {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}}}};
    for (int k = 0; k < c.traces; ++k)
      fig["data"].push_back({{"type", "histogram"},
                             {"x", c.categories ? json{"a", "b", "b", "c"} : json{0.5, 1.5, 1.6, 2.5}},
                             {"marker", {{"color", k == 0 ? "#ff0000" : "#0000ff"}}}});
    if (!c.categories) fig["data"][0]["xbins"] = {{"start", 0}, {"end", 3}, {"size", 1}};
    const FigureSummary s = inspect(fig);
    const double unit = s.to_pixel("x", 1) - s.to_pixel("x", 0);
    const auto spans = bar_spans_of(fig, "#ff0000");
    ASSERT_EQ(spans.size(), 3u) << c.what;
    for (const auto& [x0, x1] : spans)
      EXPECT_NEAR((x1 - x0) / unit, c.width, 1.0 / unit) << c.what;  // gapless bars stand on whole pixels
  }
}

// Month bins differ in length, but as in plotly.js every bar takes one width, the distance of
// the nearest two bar centres: beside a bin longer than that a seam of paper stays between the
// bars (January to April: bins of 31, 28, 31 and 30 days).
TEST(RenderHistogram, MonthBinsTakeOneWidthAndLeaveSeams) {
  const json fig = {
      {"data",
       {{{"type", "histogram"},
         {"x", {"2023-01-10", "2023-02-10", "2023-03-10", "2023-04-10"}},
         {"xbins", {{"size", "M1"}}},
         {"marker", {{"color", "#ff0000"}}}}}},
      {"layout", {{"width", 400}, {"height", 300}, {"margin", {{"l", 0}, {"r", 0}, {"t", 0}, {"b", 0}}}}}};
  const auto spans = bar_spans_of(fig, "#ff0000");
  ASSERT_EQ(spans.size(), 4u);
  std::vector<double> centres;
  for (const auto& [x0, x1] : spans) centres.push_back((x0 + x1) / 2);
  double nearest = INFINITY;
  for (std::size_t i = 1; i < centres.size(); ++i) nearest = std::min(nearest, centres[i] - centres[i - 1]);
  double widest_seam = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_NEAR(spans[i].second - spans[i].first, nearest, 1.0) << "bar " << i;  // edges on whole pixels
    if (i > 0) widest_seam = std::max(widest_seam, spans[i].first - spans[i - 1].second);
  }
  // March's centre stands a day further from April's than the nearest two: a seam of a day, at
  // about 3.3 px a day, less a pixel for the edges' rounding. Bars of their own bins' widths meet.
  EXPECT_GE(widest_seam, 2.5);
}

// Means Line: a line trace and a marker trace with error bars, both in the first colour. The error
// bars took the colour sequence's next colour; as in plotly.js they take the line's colour when
// the trace draws lines, else its markers' colour, else the trace's own.
TEST(RenderErrorBars, ScatterErrorBarsTakeTheLineElseTheMarkerColour) {
  struct Case {
    const char* what;
    json trace;
    std::string colour;
  };
  const json err = {{"type", "data"}, {"array", {1, 1}}, {"thickness", 3}};
  const std::vector<Case> cases = {
      {"markers", {{"mode", "markers"}, {"marker", {{"color", "#123456"}}}}, "#123456"},
      {"lines",
       {{"mode", "lines+markers"}, {"line", {{"color", "#654321"}}}, {"marker", {{"color", "#123456"}}}},
       "#654321"},
      {"no colours", {{"mode", "markers"}}, "#ff7f0e"},
      {"given",
       {{"mode", "markers"}, {"marker", {{"color", "#123456"}}}, {"error_y", {{"color", "#00ff00"}}}},
       "#00ff00"},
  };
  for (const auto& c : cases) {
    json trace = {{"type", "scatter"}, {"x", {1, 2}}, {"y", {3, 4}}, {"error_y", err}};
    trace.update(c.trace);
    trace["error_y"].update(err);
    const json fig = {{"data", {{{"type", "scatter"}, {"x", {1, 2}}, {"y", {3, 4}}, {"mode", "lines"}}, trace}}};
    const std::vector<std::string> strokes = stroke_colours_of(fig, "3");
    ASSERT_FALSE(strokes.empty()) << c.what;
    for (const auto& s : strokes) EXPECT_EQ(s, c.colour) << c.what;
  }
}

// A histogram on a log count axis drew a count of 5 up to 100,000: its counts were taken for
// logarithms. The bar of 5 reaches 5, the empty bin draws nothing.
TEST(RenderHistogram, CountsOnALogAxisReachTheirCount) {
  const json fig = {
      {"data",
       {{{"type", "histogram"},
         {"x", {1, 1, 1, 1, 1, 3}},
         {"xbins", {{"start", 0.5}, {"end", 3.5}, {"size", 1}}},
         {"marker", {{"color", "#ff0000"}, {"line", {{"width", 0}}}}}}}},
      {"layout", {{"yaxis", {{"type", "log"}}}, {"width", 500}, {"height", 400}, {"plot_bgcolor", "white"}}}};
  const FigureSummary s = inspect(fig);
  const auto& y = checks::axis(s, "y");
  EXPECT_GT(y.range1, std::log10(5));
  EXPECT_LT(y.range1, 1);
  const Pixels px = render_pixels(fig);
  const auto at = [&](double x, double count) {
    return checks::rgb(px, s.to_pixel("x", x), s.to_pixel("y", std::log10(count)));
  };
  const std::array<int, 3> red{255, 0, 0}, white{255, 255, 255};
  EXPECT_EQ(at(1, 4.5), red);
  EXPECT_EQ(at(1, 5.3), white);
  EXPECT_EQ(at(3, 0.95), red);
  EXPECT_EQ(at(3, 1.2), white);
  EXPECT_EQ(at(2, 1.0), white);  // the empty bin
}

// Offset groups set bars side by side however they are laid: overlaid histograms with a group
// each, and bars on a second value axis with an offset group of their own (which stood on top of
// the first axis's bars). Left of each position the first group's colour, right of it the second's.
TEST(RenderGroups, OffsetGroupsStandSideBySideInOverlayAndAcrossValueAxes) {
  const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255};
  struct Case {
    const char* what;
    json data, layout;
    double at;  // a position both traces have a bar at
  };
  const std::vector<Case> cases = {
      {"overlaid histograms",
       {{{"type", "histogram"}, {"x", {1, 2, 2, 3}}, {"offsetgroup", "a"}, {"marker", {{"color", "#ff0000"}}}},
        {{"type", "histogram"}, {"x", {1, 2, 3, 3}}, {"offsetgroup", "b"}, {"marker", {{"color", "#0000ff"}}}}},
       {{"barmode", "overlay"}},
       2},
      {"second value axis",
       {{{"type", "bar"}, {"x", {"p", "q"}}, {"y", {4, 4}}, {"offsetgroup", "1"}, {"marker", {{"color", "#ff0000"}}}},
        {{"type", "bar"},
         {"x", {"p", "q"}},
         {"y", {40, 40}},
         {"offsetgroup", "2"},
         {"yaxis", "y2"},
         {"marker", {{"color", "#0000ff"}}}}},
       {{"yaxis2", {{"overlaying", "y"}, {"side", "right"}}}},
       1},
  };
  for (const auto& c : cases) {
    json layout = {{"width", 600}, {"height", 400}, {"bargap", 0.2}};
    layout.update(c.layout);
    json data = c.data;
    for (auto& t : data) t["marker"]["line"] = {{"width", 0}};
    const json fig = {{"data", data}, {"layout", layout}};
    const FigureSummary s = inspect(fig);
    const Pixels px = render_pixels(fig);
    // The bars fill 0.8 of the slot of 1 between them: each 0.4 wide, one each side of the position.
    const double y = s.plot_y + s.plot_h - 5;
    EXPECT_EQ(checks::rgb(px, s.to_pixel("x", c.at - 0.2), y), red) << c.what;
    EXPECT_EQ(checks::rgb(px, s.to_pixel("x", c.at + 0.2), y), blue) << c.what;
    EXPECT_NE(checks::rgb(px, s.to_pixel("x", c.at - 0.45), y), red) << c.what;
    EXPECT_NE(checks::rgb(px, s.to_pixel("x", c.at + 0.45), y), blue) << c.what;
  }
}

// plotly.js draws no grid along the position axis of bars, histograms, boxes and violins (the
// template's white lines would run up from every bar); a scatter on the same look keeps it, and
// a grid the document asks for stays.
TEST(RenderBars, ThePositionAxisOfBarsHasNoGridUnlessAskedFor) {
  struct Case {
    json trace;
    json xaxis;
    bool grid;
  };
  const json x = {"a", "b"}, y = {1.0, 0.2};
  const std::vector<Case> cases = {
      {{{"type", "bar"}, {"x", x}, {"y", y}}, json::object(), false},
      {{{"type", "histogram"}, {"x", {"a", "b", "b"}}}, json::object(), false},
      {{{"type", "box"}, {"x", {"a", "a", "b", "b"}}, {"y", {1, 2, 1, 2}}}, json::object(), false},
      {{{"type", "scatter"}, {"mode", "markers"}, {"x", x}, {"y", y}}, json::object(), true},
      {{{"type", "bar"}, {"x", x}, {"y", y}}, {{"showgrid", true}}, true},
  };
  for (const auto& c : cases) {
    const json fig = {{"data", {c.trace}}, {"layout", {{"width", 400}, {"height", 300}, {"xaxis", c.xaxis}}}};
    const FigureSummary s = inspect(fig);
    const Pixels px = render_pixels(fig);
    // Just below the top of the plot area, at the second category's tick.
    const auto at = checks::rgb(px, s.to_pixel("x", 1), s.plot_y + 3);
    const bool white = at[0] > 250 && at[1] > 250 && at[2] > 250;
    EXPECT_EQ(white, c.grid) << c.trace.dump();
  }
}

// plotly.js's pixel rule for bars: bars that meet without a gap have their edges on whole pixels,
// so no seam of the background shows between them where their common edge falls inside a pixel;
// an opaque bar thinner than a pixel is widened to a whole one instead of fading out.
TEST(RenderBars, BarsStandOnWholePixels) {
  struct Case {
    const char* what;
    json width;     // the bars' widths
    double bargap;  // the figure's gap between bars
  };
  for (const Case& c : {Case{"touching", {1, 1}, 0}, Case{"thin", {0.002, 0.002}, 0.2}}) {
    const json fig = {{"data",
                       {{{"type", "bar"},
                         {"x", {0, 1}},
                         {"y", {1, 1}},
                         {"width", c.width},
                         {"marker", {{"color", "rgb(255, 0, 0)"}, {"line", {{"width", 0}}}}}}}},
                      {"layout",
                       {{"width", 301},
                        {"height", 200},
                        {"bargap", c.bargap},
                        {"margin", {{"l", 50}, {"r", 50}, {"t", 20}, {"b", 20}}},
                        {"xaxis", {{"range", {-0.5, 1.5}}, {"automargin", false}}},
                        {"yaxis", {{"range", {0, 2}}, {"automargin", false}}}}}};
    const FigureSummary s = inspect(fig);
    const Pixels px = render_pixels(fig);
    const double y = s.to_pixel("y", 0.5);
    const std::array<int, 3> red = {255, 0, 0};
    if (std::string(c.what) == "touching") {
      const double edge = s.to_pixel("x", 0.5);
      ASSERT_NE(std::fmod(edge, 1.0), 0.0);  // the common edge inside a pixel
      for (int x = static_cast<int>(s.plot_x) + 1; x + 1 < static_cast<int>(s.plot_x + s.plot_w); ++x)
        EXPECT_EQ(checks::rgb(px, x, y), red) << c.what << " at x " << x;
    } else {
      for (double v : {0.0, 1.0}) EXPECT_EQ(checks::rgb(px, s.to_pixel("x", v), y), red) << c.what << " at " << v;
    }
  }
}

}  // namespace
}  // namespace tvx::render
