// Where our pictures once differed from plotly.js's on the same document: text formats, the
// violin's inner box and mean line, dash lengths, when legends show, in which order and how large, the ticks
// of an overlaying axis, and the range ends of parallel coordinates. Checked by what the SVG
// picture holds (texts, path colours and dashes) and by the resolved axes and legends.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "render/inspect.h"
#include "render/render.h"
#include "render/text.h"
#include "render_checks.h"

namespace tvx::render {
namespace {

using nlohmann::json;

struct SvgPath {
  std::vector<double> xs, ys;  // the points of its moves and lines
  bool closed = false;
  std::string fill, stroke, dash;
  double min_x() const { return *std::min_element(xs.begin(), xs.end()); }
  double max_x() const { return *std::max_element(xs.begin(), xs.end()); }
};

struct AnchoredText {
  std::string text;
  double x = 0, y = 0;  // its anchor: the start of its baseline
};

struct Picture {
  std::vector<std::string> texts;
  std::vector<AnchoredText> placed;  // the texts with their anchors, in drawing order
  std::vector<SvgPath> paths;
  bool has_text(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
};

Picture picture_of(const json& fig) {
  const std::string bytes = render_bytes(fig, Format::svg);
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(bytes.c_str()));
  Picture out;
  for (auto n : doc.select_nodes("//text")) {
    out.texts.push_back(n.node().child_value());
    out.placed.push_back(
        {n.node().child_value(), n.node().attribute("x").as_double(), n.node().attribute("y").as_double()});
  }
  for (auto n : doc.select_nodes("//path")) {
    SvgPath p;
    p.fill = n.node().attribute("fill").value();
    p.stroke = n.node().attribute("stroke").value();
    p.dash = n.node().attribute("stroke-dasharray").value();
    std::string d = n.node().attribute("d").value();
    p.closed = d.find('Z') != std::string::npos;
    if (d.find('C') != std::string::npos) continue;  // curves are not needed here
    for (char& ch : d)
      if (ch == 'M' || ch == 'L' || ch == 'Z' || ch == ',') ch = ' ';
    std::istringstream in(d);
    double x, y;
    while (in >> x >> y) {
      p.xs.push_back(x);
      p.ys.push_back(y);
    }
    if (!p.xs.empty()) out.paths.push_back(p);
  }
  return out;
}

json plain_layout(int w = 400, int h = 300) {
  return {
      {"width", w}, {"height", h}, {"margin", {{"l", 50}, {"r", 50}, {"t", 50}, {"b", 50}}}, {"plot_bgcolor", "white"}};
}

TEST(RenderTextFormats, TemplateFormatsReadTheTextAsANumber) {
  // "%{text:.2f}" formats the text as plotly.js does: read as a number first, ties rounded up
  // as JavaScript's toFixed rounds them, a text that is no number shown as "NaN"; without a
  // format the text stays as it is.
  struct Case {
    std::string tmpl, text, shown;
  };
  const std::vector<Case> cases = {{"%{text:.2f}", "3.14159", "3.14"},         {"%{text:.0f}", "2.5", "3"},
                                   {"%{text:.1f}", " 0x1A ", "26.0"},          {"%{text:.1%}", "0.25", "25.0%"},
                                   {"%{text:.2f}", "3 (27.3%)", "NaN"},        {"%{text}", "3 (27.3%)", "3 (27.3%)"},
                                   {"n = %{text:,.0f}", "12345", "n = 12,345"}};
  for (const auto& c : cases) {
    const json bar = {{"data",
                       {{{"type", "bar"},
                         {"x", {"a"}},
                         {"y", {1}},
                         {"text", {c.text}},
                         {"texttemplate", c.tmpl},
                         {"textposition", "inside"}}}},
                      {"layout", plain_layout()}};
    EXPECT_TRUE(picture_of(bar).has_text(c.shown)) << "bar " << c.tmpl << " on '" << c.text << "'";
    const json heat = {{"data", {{{"type", "heatmap"}, {"z", {{1}}}, {"text", {{c.text}}}, {"texttemplate", c.tmpl}}}},
                       {"layout", plain_layout()}};
    EXPECT_TRUE(picture_of(heat).has_text(c.shown)) << "heatmap " << c.tmpl << " on '" << c.text << "'";
  }
}

TEST(RenderViolin, InnerBoxAndMeanLineTakeTheViolinsColoursAndStayInTheBox) {
  // plotly.js fills the inner box with the violin's fill colour and outlines it in its line
  // colour; with a box the mean is a dashed line across the box only (dash 2w, gap w).
  const json fig = {{"data",
                     {{{"type", "violin"},
                       {"y", {1, 2, 2, 3, 3, 3, 4, 4, 5, 9}},
                       {"x0", 0},
                       {"fillcolor", "rgb(255, 0, 0)"},
                       {"line", {{"color", "rgb(0, 0, 255)"}, {"width", 2}}},
                       {"box", {{"visible", true}}},
                       {"meanline", {{"visible", true}}},
                       {"points", false}}}},
                    {"layout", plain_layout()}};
  const Picture pic = picture_of(fig);
  const SvgPath* box = nullptr;
  const SvgPath* mean = nullptr;
  for (const auto& p : pic.paths) {
    if (p.closed && p.xs.size() == 4 && p.fill != "none" && !p.fill.empty()) box = &p;
    if (!p.dash.empty()) mean = &p;
    EXPECT_NE(p.stroke, "#444444");
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->fill, "#ff0000");
  bool outlined = false;
  for (const auto& p : pic.paths)
    outlined = outlined || (p.closed && p.xs.size() == 4 && p.stroke == "#0000ff" && p.fill == "none" &&
                            std::abs(p.min_x() - box->min_x()) < 0.01 && std::abs(p.max_x() - box->max_x()) < 0.01);
  EXPECT_TRUE(outlined);
  ASSERT_NE(mean, nullptr);
  EXPECT_EQ(mean->dash, "4,2");
  EXPECT_EQ(mean->stroke, "#0000ff");
  EXPECT_NEAR(mean->min_x(), box->min_x(), 0.01);
  EXPECT_NEAR(mean->max_x(), box->max_x(), 0.01);
}

TEST(RenderViolin, AFadedViolinShowsItsBoxInTheSameColour) {
  // With the trace's opacity below 1 plotly.js fades the violin as a whole, so the box (filled
  // with the violin's colour) does not darken the body beneath it: along a row through the box
  // every red pixel is one red.
  json fig = {{"data",
               {{{"type", "violin"},
                 {"y", {1, 2, 2, 3, 3, 3, 4, 4, 5, 9}},
                 {"x0", 0},
                 {"fillcolor", "rgb(255, 0, 0)"},
                 {"opacity", 0.5},
                 {"line", {{"color", "rgb(0, 0, 255)"}, {"width", 1}}},
                 {"box", {{"visible", true}}},
                 {"points", false}}}},
              {"layout", plain_layout()}};
  fig["layout"]["yaxis"] = {{"showgrid", false}, {"zeroline", false}};
  const FigureSummary s = inspect(fig);
  const Pixels px = render_pixels(fig);
  const double y = s.to_pixel("y", 2.6);
  int lo = 255, hi = 0, reds = 0;
  for (double x = s.plot_x; x < s.plot_x + s.plot_w; x += 1) {
    const auto c = checks::rgb(px, x, y);
    if (c[0] < 200 || c[1] > 200 || std::abs(c[1] - c[2]) > 2) continue;  // not the red fill
    lo = std::min(lo, c[1]);
    hi = std::max(hi, c[1]);
    ++reds;
  }
  EXPECT_GT(reds, 20);
  EXPECT_LE(hi - lo, 3) << "reds from " << lo << " to " << hi;
}

TEST(RenderDashes, NamedDashesScaleWithTheWidthButNoLessThanThree) {
  struct Case {
    const char* dash;
    double width;
    const char* lengths;
  };
  for (const Case& c : {Case{"dash", 1.5, "9,9"}, Case{"dot", 1, "3,3"}, Case{"dot", 0.5, "3,3"},
                        Case{"dash", 4, "12,12"}, Case{"longdash", 2, "15,15"}, Case{"dashdot", 2, "9,3,3,3"},
                        Case{"longdashdot", 1, "15,6,3,6"}, Case{"5px,2px", 1, "5,2"}}) {
    const json fig = {{"data",
                       {{{"type", "scatter"},
                         {"mode", "lines"},
                         {"x", {0, 1}},
                         {"y", {0, 1}},
                         {"line", {{"dash", c.dash}, {"width", c.width}}}}}},
                      {"layout", plain_layout()}};
    std::vector<std::string> dashes;
    for (const auto& p : picture_of(fig).paths)
      if (!p.dash.empty()) dashes.push_back(p.dash);
    ASSERT_EQ(dashes.size(), 1u) << c.dash;
    EXPECT_EQ(dashes[0], c.lengths) << c.dash << " at width " << c.width;
  }
}

json lines_under_a_mean(int subjects) {
  json data = json::array();
  for (int i = 0; i < subjects; ++i)
    data.push_back({{"type", "scatter"}, {"mode", "lines"}, {"x", {1, 2}}, {"y", {i, i + 1}}, {"showlegend", false}});
  data.push_back({{"type", "scatter"}, {"mode", "lines"}, {"x", {1, 2}}, {"y", {1, 2}}, {"name", "Mean"}});
  return {{"data", data}, {"layout", plain_layout()}};
}

const LegendSummary& main_legend(const FigureSummary& s) {
  for (const auto& l : s.legends)
    if (l.id == "legend") return l;
  throw std::runtime_error("no legend");
}

TEST(RenderLegend, UnlistedTracesCountTowardsShowingTheLegend) {
  // One listed trace among lines that would be listed by default: plotly.js shows the legend.
  const LegendSummary many = main_legend(inspect(lines_under_a_mean(3)));
  EXPECT_TRUE(many.shown);
  EXPECT_EQ(many.entries, std::vector<std::string>{"Mean"});
  // Alone it shows none, and traces that have no entry by default (a heatmap) do not count.
  EXPECT_FALSE(main_legend(inspect(lines_under_a_mean(0))).shown);
  json with_heatmap = lines_under_a_mean(0);
  with_heatmap["data"].push_back({{"type", "heatmap"}, {"z", {{1, 2}}}, {"showscale", false}});
  EXPECT_FALSE(main_legend(inspect(with_heatmap)).shown);
}

TEST(RenderLegend, StackedHistogramsListTheTopTraceFirst) {
  json fig = {{"data",
               {{{"type", "histogram"}, {"x", {1, 2, 2}}, {"name", "first"}},
                {{"type", "histogram"}, {"x", {1, 1, 3}}, {"name", "second"}}}},
              {"layout", plain_layout()}};
  fig["layout"]["barmode"] = "stack";
  EXPECT_EQ(main_legend(inspect(fig)).entries, (std::vector<std::string>{"second", "first"}));
  fig["layout"]["barmode"] = "overlay";
  EXPECT_EQ(main_legend(inspect(fig)).entries, (std::vector<std::string>{"first", "second"}));
}

// A vertical legend measured as plotly.js measures it: 40 px before the widest entry text (the
// symbol between gaps of 5) and 5 after it, 5 px above and below the entries of 19 px each, the
// border twice, a title 2 px from the border either side and a line of its font high, all rounded
// up, and its push on the margin padded by 12 px. Our box was 5 px wider and 5 px lower, its push
// unpadded. plotly.js 4.1.2 draws these documents 71 and 90 px
// high; their widths it takes from Chromium's fonts, so the test takes ours.
TEST(RenderLegend, AVerticalLegendIsSizedAsPlotlyMeasuresIt) {
  struct Case {
    std::vector<std::string> names;
    double borderwidth;
    std::string title;
    double height;
  };
  const std::vector<Case> cases = {{{"a", "bb", "a longer name"}, 2, "", 71},
                                   {{"a", "bb", "a longer name"}, 2, "A very very long legend title here", 90},
                                   {{"first", "second"}, 0, "", 48}};
  const FontSpec font{"Arial", 12}, title_font{"Arial", 14};
  for (const auto& c : cases) {
    json fig = {{"data", json::array()},
                {"layout",
                 {{"width", 600},
                  {"height", 400},
                  {"font", {{"family", "Arial"}}},
                  {"legend", {{"borderwidth", c.borderwidth}, {"title", {{"text", c.title}}}}}}}};
    double widest = 0;
    for (const auto& n : c.names) {
      fig["data"].push_back({{"type", "scatter"}, {"x", {1, 2}}, {"y", {1, 2}}, {"name", n}});
      widest = std::max(widest, text_width(n, font));
    }
    double want = std::ceil(40 + widest + 5 + 2 * c.borderwidth);
    if (!c.title.empty()) want = std::max(want, std::ceil(text_width(c.title, title_font) + 2 * (c.borderwidth + 2)));
    const FigureSummary s = inspect(fig);
    const LegendSummary lg = main_legend(s);
    ASSERT_TRUE(lg.shown);
    EXPECT_DOUBLE_EQ(lg.width, want) << c.names.size() << " entries, title '" << c.title << "'";
    EXPECT_DOUBLE_EQ(lg.height, c.height) << c.names.size() << " entries, title '" << c.title << "'";
    // The legend at x = 1.02 pushes the right margin by its width and plotly.js's pad of 12 px:
    // with the left margin of 80 kept, (width + 12 + 0.02 * (600 - 80)) / 1.02.
    const double right = std::round((lg.width + 12 + 0.02 * (600 - 80)) / 1.02);
    EXPECT_DOUBLE_EQ(s.plot_w, 600 - 80 - right) << c.names.size() << " entries, title '" << c.title << "'";
  }
}

json two_y_axes(const json& y2) {
  json layout = plain_layout(500, 400);
  layout["yaxis2"] = y2;
  return {{"data",
           {{{"type", "scatter"}, {"x", {0, 1, 2}}, {"y", {0, 7, 13}}},
            {{"type", "scatter"}, {"x", {0, 1, 2}}, {"y", {0.31, 0.5, 0.77}}, {"yaxis", "y2"}}}},
          {"layout", layout}};
}

TEST(RenderAxes, AnOverlayingAxisPutsItsTicksOnTheMainAxissGridlines) {
  const FigureSummary s = inspect(two_y_axes({{"overlaying", "y"}, {"side", "right"}}));
  const AxisSummary& y = checks::axis(s, "y");
  const AxisSummary& y2 = checks::axis(s, "y2");
  ASSERT_GE(y.tick_values.size(), 3u);
  ASSERT_EQ(y2.tick_values.size(), y.tick_values.size());
  for (std::size_t i = 0; i < y.tick_values.size(); ++i)
    EXPECT_NEAR(s.to_pixel("y2", y2.tick_values[i]), s.to_pixel("y", y.tick_values[i]), 0.01) << i;
  // Labelled with its own values there, rounded as its own automatic ticks would be.
  EXPECT_EQ(y2.tick_texts.size(), y2.tick_values.size());
  EXPECT_NE(y2.tick_texts, y.tick_texts);
  // Its own step, or tickmode "auto", gives its own ticks as before.
  for (const json& own : {json{{"overlaying", "y"}, {"dtick", 0.1}}, json{{"overlaying", "y"}, {"tickmode", "auto"}}}) {
    const FigureSummary o = inspect(two_y_axes(own));
    const AxisSummary& a = checks::axis(o, "y2");
    ASSERT_FALSE(a.tick_values.empty());
    EXPECT_NEAR(std::remainder(a.tick_values.front(), 0.1), 0, 1e-9) << own.dump();
  }
}

TEST(RenderAxes, AnOverlayingAxissLabelsFollowItsMarkerPaddedRange) {
  // The main axis holds a line (5 % padding only), the overlaying one markers of size 6, which
  // plotly.js pads by 6 / 1.6 = 3.75 px besides the 5 % (15 px of 300): its range is its data's
  // span times 300 / (300 - 2 * 18.75). Its ticks stand on the main axis's gridlines at 2, 4, 6
  // and 8 and read the values there; the texts and range are those plotly.js 4.1 gives this
  // document in headless Chromium (its _fullLayout.yaxis2).
  json fig = two_y_axes({{"overlaying", "y"}, {"side", "right"}});
  fig["data"][0]["y"] = {1.3, 4.6, 9.2};
  fig["data"][0]["mode"] = "lines";
  fig["data"][1]["y"] = {-0.65, 0.2, 1.37};
  fig["data"][1]["mode"] = "markers";
  const FigureSummary s = inspect(fig);
  const AxisSummary& y2 = checks::axis(s, "y2");
  const double pad = 2.02 * 18.75 / 262.5;
  EXPECT_NEAR(y2.range0, -0.65 - pad, 1e-12);
  EXPECT_NEAR(y2.range1, 1.37 + pad, 1e-12);
  EXPECT_EQ(y2.tick_texts, (std::vector<std::string>{"\u22120.495", "0.031", "0.557", "1.083"}));
}

TEST(RenderAxes, AnOverlayingAxisInSyncDrawsNoGridOfItsOwn) {
  // Grid lines of the second axis in red: none is drawn, the main axis's grey ones stay.
  json fig = two_y_axes({{"overlaying", "y"}, {"gridcolor", "rgb(255, 0, 0)"}, {"showgrid", true}});
  fig["layout"]["yaxis"] = {{"gridcolor", "rgb(0, 200, 0)"}};
  for (const auto& p : picture_of(fig).paths) EXPECT_NE(p.stroke, "#ff0000");
  fig["layout"]["yaxis2"]["tickmode"] = "auto";
  bool red = false;
  for (const auto& p : picture_of(fig).paths) red = red || p.stroke == "#ff0000";
  EXPECT_TRUE(red);
}

TEST(RenderAxes, DecadeLabelsOfALogAxisWithADigitAtEveryTickStandApart) {
  // With a label at every digit ("D1") plotly.js moves the decade labels that start with 1 off
  // the row of small digits: on an x axis half a font size down and a quarter along (right), on
  // a y axis a quarter out (left) and a sixth up. With labels at 1, 2 and 5 ("D2") they stay.
  struct Case {
    const char* axis;
    double dx, dy;
  };
  for (const Case& c : {Case{"xaxis", 3, 6}, Case{"yaxis", -3, -2}}) {
    auto anchor_of = [&](const char* dtick, const char* text) {
      json layout = plain_layout(900, 700);
      for (const char* a : {"xaxis", "yaxis"})
        layout[a] = {{"type", "log"}, {"range", {-0.1, 1.5}}, {"automargin", false}};
      layout[c.axis]["dtick"] = dtick;
      layout[c.axis == std::string("xaxis") ? "yaxis" : "xaxis"]["showticklabels"] = false;
      const json fig = {{"data", {{{"type", "scatter"}, {"x", {1, 20}}, {"y", {1, 20}}}}}, {"layout", layout}};
      const Picture pic = picture_of(fig);
      const auto it =
          std::find_if(pic.placed.begin(), pic.placed.end(), [&](const AnchoredText& t) { return t.text == text; });
      EXPECT_NE(it, pic.placed.end()) << c.axis << " " << dtick << " " << text;
      return it == pic.placed.end() ? AnchoredText{} : *it;
    };
    for (const char* decade : {"1", "10"}) {
      const AnchoredText d1 = anchor_of("D1", decade), d2 = anchor_of("D2", decade);
      EXPECT_NEAR(d1.x - d2.x, c.dx, 0.01) << c.axis << " " << decade;
      EXPECT_NEAR(d1.y - d2.y, c.dy, 0.01) << c.axis << " " << decade;
    }
    // The small digits between decades stay where they were.
    const AnchoredText d1 = anchor_of("D1", "2"), d2 = anchor_of("D2", "2");
    EXPECT_NEAR(d1.x, d2.x, 0.01) << c.axis;
    EXPECT_NEAR(d1.y, d2.y, 0.01) << c.axis;
  }
}

TEST(RenderParcoords, EachAxisShowsItsRangeEnds) {
  // plotly.js writes the low and high ends of each dimension's range below and above its axis,
  // in the axis's tick format; a dimension with its own tick values has none.
  const json fig = {
      {"data",
       {{{"type", "parcoords"},
         {"dimensions",
          {{{"label", "a"}, {"values", {1.5, 7.25, 3}}, {"tickformat", ".2f"}},
           {{"label", "b"}, {"values", {12, 38, 20}}, {"tickformat", ".1f"}},
           {{"label", "c"}, {"values", {0, 1, 1}}, {"tickvals", {0, 1}}, {"ticktext", {"no", "yes"}}}}}}}},
      {"layout", plain_layout(600, 400)}};
  const Picture pic = picture_of(fig);
  for (const char* t : {"1.50", "7.25", "12.0", "38.0"}) EXPECT_TRUE(pic.has_text(t)) << t;
  EXPECT_EQ(std::count(pic.texts.begin(), pic.texts.end(), "no"), 1);
}

TEST(RenderHeatmap, CellsMeetOnWholePixelsWithNoSeamForTheGridToShowThrough) {
  // Rows 51.5 pixels high: their common edge fell inside a pixel row, which
  // both cells covered only in part, and the red grid line on that edge showed through. plotly.js
  // paints the cells on whole pixels.
  const json fig = {
      {"data",
       {{{"type", "heatmap"},
         {"z", {{1, 1}, {1, 1}}},
         {"colorscale", {{0, "rgb(0, 0, 255)"}, {1, "rgb(0, 0, 255)"}}},
         {"showscale", false}}}},
      {"layout",
       {{"width", 300},
        {"height", 203},
        {"margin", {{"l", 50}, {"r", 50}, {"t", 50}, {"b", 50}}},
        {"xaxis", {{"showgrid", true}, {"gridcolor", "rgb(255, 0, 0)"}, {"automargin", false}}},
        {"yaxis",
         {{"showgrid", true}, {"gridcolor", "rgb(255, 0, 0)"}, {"dtick", 1}, {"tick0", 0.5}, {"automargin", false}}}}}};
  const FigureSummary s = inspect(fig);
  ASSERT_NE(std::fmod(s.to_pixel("y", 0.5), 1.0), 0.0);  // the cells' edge inside a pixel row
  const Pixels px = render_pixels(fig);
  for (int y = static_cast<int>(s.plot_y) + 1; y + 1 < static_cast<int>(s.plot_y + s.plot_h); ++y)
    for (int x = static_cast<int>(s.plot_x) + 1; x + 1 < static_cast<int>(s.plot_x + s.plot_w); ++x)
      ASSERT_EQ(checks::rgb(px, x, y), (std::array<int, 3>{0, 0, 255})) << x << "," << y;
}

TEST(RenderAxes, ErrorBarEndsTakeThePaddingButNotTheMarkersRadius) {
  // Markers 20 px wide at 0 and 10 with error bars to -5 and 15: plotly.js pads the bars' ends by
  // the 5 % of the axis length only, the markers by their radius too; the bars' ends reach
  // further here, so the range is [-5, 15] widened by 5 % of the plot height on each side.
  const json fig = {{"data",
                     {{{"type", "scatter"},
                       {"mode", "lines+markers"},
                       {"x", {0, 1}},
                       {"y", {0, 10}},
                       {"marker", {{"size", 20}}},
                       {"error_y", {{"type", "data"}, {"array", {5, 5}}}}}}},
                    {"layout", plain_layout()}};
  const FigureSummary s = inspect(fig);
  const AxisSummary& y = checks::axis(s, "y");
  const double span = 20 / (1 - 2 * 0.05);
  EXPECT_NEAR(y.range0, -5 - 0.05 * span, 1e-6);
  EXPECT_NEAR(y.range1, 15 + 0.05 * span, 1e-6);
}

}  // namespace
}  // namespace tvx::render
