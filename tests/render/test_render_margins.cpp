// Margins that grow for long tick labels and axis titles (`automargin`, which the default
// template switches on): checked by where the ink of the labels and titles lands in the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

const std::vector<std::string> kLikert = {"Strongly disagree", "Disagree", "Neutral", "Agree", "Strongly agree"};

// An agreement heatmap of Likert categories on both axes, as a kappa figure draws it, with both
// axis titles in `title_color` on white paper.
json likert_heatmap(const std::string& title_color, const json& xaxis_extra, const json& yaxis_extra) {
  json z = json::array();
  for (std::size_t r = 0; r < kLikert.size(); ++r) {
    json row = json::array();
    for (std::size_t c = 0; c < kLikert.size(); ++c) row.push_back(r == c ? 5 : 1);
    z.push_back(row);
  }
  json xaxis = {{"title", {{"text", "Rater 1"}, {"font", {{"color", title_color}, {"size", 16}}}}}};
  json yaxis = {{"title", {{"text", "Rater 2"}, {"font", {{"color", title_color}, {"size", 16}}}}}};
  xaxis.update(xaxis_extra);
  yaxis.update(yaxis_extra);
  return {{"data", {{{"type", "heatmap"}, {"x", kLikert}, {"y", kLikert}, {"z", z}, {"showscale", false}}}},
          {"layout",
           {{"width", 480},
            {"height", 380},
            {"paper_bgcolor", "white"},
            {"font", {{"size", 13}}},
            {"xaxis", xaxis},
            {"yaxis", yaxis}}}};
}

bool is_white(const Pixels& px, int x, int y) { return checks::rgb(px, x, y) == std::array<int, 3>{255, 255, 255}; }

// The box of the pixels where two pictures of one size differ; none when they are the same.
struct InkBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};
InkBox difference(const Pixels& a, const Pixels& b) {
  InkBox box;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (checks::pixel(a, x, y) != checks::pixel(b, x, y)) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
  return box;
}

// The kappa heatmap of Likert categories showed "ongly disagree" and lost both axis titles: the
// labels ran past the 80-pixel margins. The margins now grow on whichever side the axes stand:
// no label is cut at the picture's edge, and each title is drawn whole inside the picture (its ink
// is what a black title adds to the same figure with a white one).
TEST(RenderAutomargin, LongCategoryLabelsAndTitlesStayInsideThePicture) {
  struct Case {
    const char* what;
    json xaxis, yaxis;
  };
  const std::vector<Case> cases = {
      {"bottom and left", json::object(), json::object()},
      {"top and right", {{"side", "top"}}, {{"side", "right"}}},
  };
  for (const auto& c : cases) {
    const json fig = likert_heatmap("black", c.xaxis, c.yaxis);
    const Pixels px = render_pixels(fig);
    for (int y = 0; y < px.height; ++y)
      for (int x : {0, 1, px.width - 2, px.width - 1})
        ASSERT_TRUE(is_white(px, x, y)) << c.what << " at " << x << "," << y;
    for (int x = 0; x < px.width; ++x)
      for (int y : {0, 1, px.height - 2, px.height - 1})
        ASSERT_TRUE(is_white(px, x, y)) << c.what << " at " << x << "," << y;
    // Each title's ink on its own: the same figure with that title white.
    const FigureSummary s = inspect(fig);
    for (const char* axis : {"xaxis", "yaxis"}) {
      json hidden = fig;
      hidden["layout"][axis]["title"]["font"]["color"] = "white";
      const InkBox ink = difference(px, render_pixels(hidden));
      ASSERT_FALSE(ink.empty()) << c.what << " " << axis;
      EXPECT_GE(ink.x0, 2) << c.what << " " << axis;
      EXPECT_GE(ink.y0, 2) << c.what << " " << axis;
      EXPECT_LE(ink.x1, px.width - 3) << c.what << " " << axis;
      EXPECT_LE(ink.y1, px.height - 3) << c.what << " " << axis;
      // Outside the plot area, beyond the labels.
      const bool in_plot =
          ink.x1 > s.plot_x && ink.x0 < s.plot_x + s.plot_w && ink.y1 > s.plot_y && ink.y0 < s.plot_y + s.plot_h;
      EXPECT_FALSE(in_plot) << c.what << " " << axis;
    }
  }
}

// plotly.js's own default is no automargin: without the chart library's template (and where the
// document switches it off) the margins stay as given, however long the labels.
TEST(RenderAutomargin, OnlyAxesWithAutomarginWidenTheMargins) {
  struct Case {
    const char* what;
    json layout;
    bool grows;
  };
  const std::vector<Case> cases = {
      {"default template", json::object(), true},
      {"no template", {{"template", "none"}}, false},
      {"switched off", {{"xaxis", {{"automargin", false}}}, {"yaxis", {{"automargin", false}}}}, false},
      {"only the left side", {{"xaxis", {{"automargin", false}}}, {"yaxis", {{"automargin", "left"}}}}, true},
  };
  for (const auto& c : cases) {
    json fig = likert_heatmap("black", json::object(), json::object());
    for (auto it = c.layout.begin(); it != c.layout.end(); ++it) {
      if (it.value().is_object()) fig["layout"][it.key()].update(it.value());
      else fig["layout"][it.key()] = it.value();
    }
    const FigureSummary s = inspect(fig);
    EXPECT_EQ(s.plot_x > 80, c.grows) << c.what;
    EXPECT_EQ(s.plot_x + s.plot_w, 480 - 80) << c.what;  // the right margin is not pushed
  }
}

// Thirty long category labels: turned by 30 degrees they still cross their neighbours, so, as
// plotly.js picks its automatic angle, they stand upright (90 degrees); the bottom margin grows to
// hold them and the axis title below them.
TEST(RenderAutomargin, CrowdedLongLabelsStandUprightInsideTheMargin) {
  json x = json::array(), y = json::array();
  for (int i = 0; i < 30; ++i) {
    x.push_back("Category with a rather long name " + std::to_string(i + 1));
    y.push_back(1 + i % 5);
  }
  const json fig = {{"data", {{{"type", "bar"}, {"x", x}, {"y", y}}}},
                    {"layout", {{"width", 900}, {"height", 600}, {"xaxis", {{"title", {{"text", "Category"}}}}}}}};
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(render_bytes(fig, Format::svg).c_str()));
  int upright = 0;
  for (auto n : doc.select_nodes("//text")) {
    const std::string t = n.node().child_value();
    if (t.rfind("Category with", 0) != 0) continue;
    EXPECT_EQ(std::string(n.node().attribute("transform").value()).rfind("rotate(90,", 0), 0u) << t;
    ++upright;
  }
  EXPECT_EQ(upright, 30);
  const FigureSummary s = inspect(fig);
  EXPECT_GT(600 - s.plot_y - s.plot_h, 180);  // the labels are about 190 px long
  const Pixels px = render_pixels(fig);
  for (int xx = 0; xx < px.width; ++xx) ASSERT_TRUE(is_white(px, xx, px.height - 1)) << xx;
}

// Short labels that fit leave the margins as given.
TEST(RenderAutomargin, LabelsThatFitLeaveTheMarginsAlone) {
  const json fig = {{"data", {{{"type", "bar"}, {"x", {"a", "b"}}, {"y", {1, 2}}}}},
                    {"layout",
                     {{"width", 500},
                      {"height", 400},
                      {"xaxis", {{"title", {{"text", "x"}}}}},
                      {"yaxis", {{"title", {{"text", "y"}}}}}}}};
  const FigureSummary s = inspect(fig);
  EXPECT_EQ(s.plot_x, 80);
  EXPECT_EQ(s.plot_y, 100);
  EXPECT_EQ(s.plot_w, 500 - 160);
  EXPECT_EQ(s.plot_h, 400 - 180);
}

// A second y axis on the right, as an overlay of two figures draws it: plotly.js puts its title's
// capitals the standoff (15 px) past the tick labels, with the baseline of the turned text on the
// far side, so the title stays clear of a legend beside it.
TEST(RenderMargins, TheRightAxisTitleStandsTheStandoffPastItsLabels) {
  const json fig = {{"data",
                     {{{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {1, 3, 2}}},
                      {{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {100, 300, 200}}, {"yaxis", "y2"}}}},
                    {"layout",
                     {{"width", 600},
                      {"height", 400},
                      {"showlegend", false},
                      {"paper_bgcolor", "white"},
                      {"yaxis2",
                       {{"title", {{"text", "RATE"}, {"font", {{"color", "red"}, {"size", 14}}}}},
                        {"overlaying", "y"},
                        {"side", "right"}}}}}};
  const FigureSummary s = inspect(fig);
  const Pixels px = render_pixels(fig);
  const int x0 = static_cast<int>(s.plot_x + s.plot_w) + 1;
  int labels_end = -1, title_start = -1, title_end = -1;
  for (int x = x0; x < static_cast<int>(px.width); ++x)
    for (int y = static_cast<int>(s.plot_y); y < static_cast<int>(s.plot_y + s.plot_h); ++y) {
      const auto c = checks::rgb(px, x, y);
      const bool red = c[0] > 180 && c[1] < 110 && c[2] < 110;
      const bool ink = c[0] < 140 && c[1] < 160;  // the tick labels' blue-grey
      if (ink && title_start < 0) labels_end = x;
      if (red) {
        if (title_start < 0) title_start = x;
        title_end = x;
      }
    }
  ASSERT_GT(labels_end, 0);
  ASSERT_GT(title_start, labels_end);
  EXPECT_GE(title_start - labels_end, 14);
  EXPECT_LE(title_start - labels_end, 17);
  // The inspection's baseline is the far edge of the capitals.
  EXPECT_NEAR(checks::axis(s, "y2").title_baseline, title_end + 0.5, 1.5);
}

// Crowded category labels turn 30 degrees clockwise, as plotly.js turns them: each reads down to
// the right from its tick, so none reaches left of the first tick.
TEST(RenderMargins, CrowdedCategoryLabelsReadDownToTheRight) {
  const json fig = {{"data",
                     {{{"type", "bar"},
                       {"x",
                        {"Strongly disagree", "Disagree", "Neutral somewhat", "Agree a lot", "Strongly agree",
                         "Other answer", "No answer"}},
                       {"y", {3, 5, 2, 6, 4, 1, 2}}}}},
                    {"layout", {{"width", 400}, {"height", 350}, {"paper_bgcolor", "white"}}}};
  const FigureSummary s = inspect(fig);
  const Pixels px = render_pixels(fig);
  int leftmost = -1, lowest = -1;
  // Rows below the y axis's lowest label.
  for (int y = static_cast<int>(s.plot_y + s.plot_h) + 12; y < static_cast<int>(px.height); ++y)
    for (int x = 0; x < static_cast<int>(px.width); ++x) {
      const auto c = checks::rgb(px, x, y);
      if (c[0] + c[1] + c[2] > 450) continue;
      if (leftmost < 0 || x < leftmost) leftmost = x;
      lowest = y;
    }
  ASSERT_GE(leftmost, 0);
  EXPECT_GE(leftmost, s.to_pixel("x", 0) - 4);
  // Turned, the labels reach well below one line of text.
  EXPECT_GT(lowest - (s.plot_y + s.plot_h), 40);
}

// plotly.js draws the axis titles after the legends: a second y axis's title that reaches under
// a legend beside the plot stays readable on top of the legend's box.
TEST(RenderMargins, AnAxisTitleUnderALegendStaysOnTop) {
  const json fig = {
      {"data",
       {{{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {1, 3, 2}}, {"name", "a rather long first name"}},
        {{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {100, 300, 200}}, {"yaxis", "y2"}, {"name", "second"}}}},
      {"layout",
       {{"width", 600},
        {"height", 400},
        {"paper_bgcolor", "white"},
        {"legend", {{"x", 1.0}, {"xanchor", "left"}, {"y", 0.5}, {"yanchor", "middle"}, {"bgcolor", "white"}}},
        {"yaxis2",
         {{"title", {{"text", "RATE"}, {"font", {{"color", "red"}, {"size", 14}}}}},
          {"overlaying", "y"},
          {"side", "right"}}}}}};
  const FigureSummary s = inspect(fig);
  ASSERT_EQ(s.legends.size(), 1u);
  const LegendSummary& lg = s.legends[0];
  const double baseline = checks::axis(s, "y2").title_baseline;
  ASSERT_GT(baseline, lg.x);  // the title's capitals lie inside the legend's box
  const Pixels px = render_pixels(fig);
  int red = 0;
  for (int x = static_cast<int>(lg.x); x < static_cast<int>(baseline) + 1; ++x)
    for (int y = static_cast<int>(s.plot_y); y < static_cast<int>(s.plot_y + s.plot_h); ++y) {
      const auto c = checks::rgb(px, x, y);
      if (c[0] > 180 && c[1] < 110 && c[2] < 110) ++red;
    }
  EXPECT_GT(red, 20);
}

// A one-line figure title stands with its baseline in the middle of the top margin, where
// plotly.js writes it (not its middle, which put it about 5 px lower).
TEST(RenderMargins, TheTitleHasItsBaselineInTheTopMarginsMiddle) {
  const json fig = {{"data", {{{"type", "scatter"}, {"x", {1, 2}}, {"y", {1, 2}}}}},
                    {"layout",
                     {{"width", 500},
                      {"height", 400},
                      {"margin", {{"t", 100}}},
                      {"title", {{"text", "HHH"}, {"font", {{"color", "red"}, {"size", 20}}}}}}}};
  const Pixels px = render_pixels(fig);
  int top = -1, bottom = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < static_cast<int>(px.width); ++x) {
      const auto c = checks::rgb(px, x, y);
      if (!(c[0] > 180 && c[1] < 110 && c[2] < 110)) continue;
      if (top < 0) top = y;
      bottom = y;
    }
  ASSERT_GE(top, 0);
  EXPECT_NEAR(bottom + 1, 50, 1.5);              // the baseline
  EXPECT_NEAR(bottom + 1 - top, 0.7 * 20, 2.5);  // capitals above it
}

// Legends and colour bars beside the plot area push the right margin as plotly.js pushes it: by
// their box and a pad of 12 pixels, or of the smallest requested margin when that is less.
TEST(RenderMargins, PartsBesideThePlotAreaPushByTheirBoxAndAPad) {
  struct Case {
    int top_margin;
    double pad;
  };
  for (const Case& c : {Case{100, 12}, Case{5, 5}}) {
    const json layout = {{"width", 600},
                         {"height", 400},
                         {"margin", {{"l", 80}, {"r", 20}, {"t", c.top_margin}, {"b", 60}}},
                         {"xaxis", {{"automargin", false}}},
                         {"yaxis", {{"automargin", false}}}};
    const json fig = {{"data",
                       {{{"type", "scatter"}, {"x", {1, 2}}, {"y", {1, 2}}, {"name", "first"}},
                        {{"type", "scatter"}, {"x", {1, 2}}, {"y", {2, 1}}, {"name", "second"}}}},
                      {"layout", layout}};
    const FigureSummary s = inspect(fig);
    ASSERT_TRUE(s.legends.at(0).shown);
    // The legend at x = 1.02 of the plot area ends its box and pad at the picture's edge.
    EXPECT_NEAR(s.plot_w, (600 - 80 - s.legends[0].width - c.pad) / 1.02, 1) << c.top_margin;
  }
}

// A vertical colour bar as plotly.js lays it out: the bar `xpad` right of its x, `ypad` short of
// both ends of its length; its box (both pads, the bar with its outline, the widest label) pushes
// the margin with the same 12-pixel pad as any part.
TEST(RenderMargins, AColourBarKeepsItsPaddingInsideItsBox) {
  auto figure = [](double xpad, double ypad, int top_margin) {
    return json{
        {"data",
         {{{"type", "heatmap"},
           {"z", {{0, 1}, {2, 3}}},
           {"colorbar", {{"xpad", xpad}, {"ypad", ypad}, {"outlinewidth", 2}, {"outlinecolor", "rgb(255, 0, 0)"}}}}}},
        {"layout",
         {{"width", 600},
          {"height", 400},
          {"paper_bgcolor", "white"},
          {"margin", {{"l", 80}, {"r", 20}, {"t", top_margin}, {"b", 60}}},
          {"xaxis", {{"automargin", false}}},
          {"yaxis", {{"automargin", false}}}}}};
  };
  struct Case {
    double xpad, ypad;
  };
  for (const Case& c : {Case{10, 10}, Case{30, 25}}) {
    const json fig = figure(c.xpad, c.ypad, 100);
    const FigureSummary s = inspect(fig);
    const Pixels px = render_pixels(fig);
    int x0 = -1, y0 = -1, y1 = -1;
    for (int y = 0; y < px.height; ++y)
      for (int x = static_cast<int>(s.plot_x + s.plot_w); x < px.width; ++x) {
        const auto p = checks::rgb(px, x, y);
        if (!(p[0] > 200 && p[1] < 60 && p[2] < 60)) continue;
        if (x0 < 0 || x < x0) x0 = x;
        if (y0 < 0) y0 = y;
        y1 = y;
      }
    ASSERT_GE(x0, 0) << c.xpad;
    EXPECT_NEAR(x0 + 1, s.plot_x + 1.02 * s.plot_w + c.xpad, 1.5) << c.xpad;
    EXPECT_NEAR(y0 + 1, s.plot_y + c.ypad, 1.5) << c.ypad;
    EXPECT_NEAR(y1, s.plot_y + s.plot_h - c.ypad, 1.5) << c.ypad;
  }
  // Each pixel more of padding on both sides, and each pixel less of the pad that the smallest
  // margin allows, moves the plot area's end by 1 / 1.02 of a pixel.
  const double wide = inspect(figure(10, 10, 100)).plot_w;
  EXPECT_NEAR(inspect(figure(30, 10, 100)).plot_w, wide - 40 / 1.02, 1);
  EXPECT_NEAR(inspect(figure(10, 10, 5)).plot_w, wide + 7 / 1.02, 1);
}

}  // namespace
}  // namespace tvx::render

namespace tvx::render {
namespace {

// Two stacked histograms named as the Data Summary's, in its house margins and its largest text
// size, laid out for a wide picture.
json two_histograms(int font_size, const std::string& second_name = "Outliers") {
  return {{"data",
           {{{"type", "histogram"}, {"x", {1, 2, 2, 3, 3, 3, 4}}, {"name", "Normal Data"}},
            {{"type", "histogram"}, {"x", {9, 10}}, {"name", second_name}}}},
          {"layout",
           {{"barmode", "stack"},
            {"width", 900},
            {"height", 600},
            {"font", {{"size", font_size}}},
            {"xaxis", {{"title", {{"text", "weight"}}}}},
            {"margin", {{"l", 80}, {"r", 80}, {"t", 100}, {"b", 80}}}}}};
}

bool inside(const LegendSummary& lg, const FigureSummary& s) {
  return lg.x >= 0 && lg.y >= 0 && lg.x + lg.width <= s.width && lg.y + lg.height <= s.height;
}

// Laid out in a narrow picture, the legend beside the plot would be cut at the right edge (its
// push would leave the plot area less than plotly.js's least width, so the margin stays). Asked to
// keep legends inside, the renderer sets its entries in rows across the foot of the picture,
// below the axis title, the plot area giving up that height and keeping its width; where the
// legend fits (the smallest text size, or a wide picture), the option changes nothing.
TEST(RenderLegendsInside, ACutLegendMovesBelowThePlotAndAFittingOneStays) {
  {
    RenderOptions narrow(1.0, PageSize{260, 440});
    const FigureSummary plain = inspect(two_histograms(8), narrow);
    narrow.legends_inside = true;
    const FigureSummary same = inspect(two_histograms(8), narrow);
    ASSERT_TRUE(inside(plain.legends[0], plain));
    EXPECT_EQ(same.legends[0].x, plain.legends[0].x);
    EXPECT_EQ(same.legends[0].y, plain.legends[0].y);
    EXPECT_EQ(same.plot_w, plain.plot_w);
  }
  for (const int size : {12, 16, 24}) {
    SCOPED_TRACE(size);
    const json fig = two_histograms(size);
    RenderOptions narrow(1.0, PageSize{260, 440});
    const FigureSummary as_given = inspect(fig, narrow);
    ASSERT_EQ(as_given.legends.size(), 1u);
    EXPECT_FALSE(inside(as_given.legends[0], as_given)) << "the plain layout cuts the legend";
    narrow.legends_inside = true;
    const FigureSummary kept = inspect(fig, narrow);
    ASSERT_EQ(kept.legends.size(), 1u);
    const LegendSummary& lg = kept.legends[0];
    ASSERT_TRUE(lg.shown);
    // Beside the plot the stacked bars' entries read upwards; in a row they read in trace order.
    EXPECT_EQ(as_given.legends[0].entries, (std::vector<std::string>{"Outliers", "Normal Data"}));
    EXPECT_EQ(lg.entries, (std::vector<std::string>{"Normal Data", "Outliers"}));
    EXPECT_TRUE(inside(lg, kept)) << lg.x << "," << lg.y << " " << lg.width << " x " << lg.height;
    // Below the plot area and the axis title, and the plot area as wide as before.
    EXPECT_GE(lg.y, checks::axis(kept, "x").title_baseline);
    EXPECT_GE(lg.y, kept.plot_y + kept.plot_h);
    EXPECT_EQ(kept.plot_w, as_given.plot_w);
    EXPECT_NEAR(kept.plot_h, as_given.plot_h - lg.height, 2);  // margins are whole pixels
    // The picture drawn that way has ink in the legend's rows (its entries are drawn there).
    const Pixels px = render_pixels(fig, narrow);
    int ink = 0;
    for (int y = static_cast<int>(lg.y); y < static_cast<int>(lg.y + lg.height); ++y)
      for (int x = 0; x < px.width; ++x) ink += checks::rgb(px, x, y)[0] < 128;
    EXPECT_GT(ink, 20);

    RenderOptions wide(1.0, PageSize{900, 600});
    const FigureSummary plain = inspect(fig, wide);
    wide.legends_inside = true;
    const FigureSummary same = inspect(fig, wide);
    ASSERT_TRUE(inside(plain.legends[0], plain));
    EXPECT_EQ(same.legends[0].x, plain.legends[0].x);
    EXPECT_EQ(same.legends[0].y, plain.legends[0].y);
    EXPECT_EQ(same.plot_h, plain.plot_h);
  }
}

// A legend title of two lines (the grouped figures break long names) stands above the moved
// entries, on lines of its own: the legend grows by the title's height and keeps the entries' width.
TEST(RenderLegendsInside, AMovedLegendsTitleStandsAboveItsEntries) {
  json titled = two_histograms(16);
  titled["layout"]["legend"] = {{"title", {{"text", "Categories of<br>weight"}}}};
  RenderOptions narrow(1.0, PageSize{260, 440});
  narrow.legends_inside = true;
  const LegendSummary plain = inspect(two_histograms(16), narrow).legends[0];
  const FigureSummary s = inspect(titled, narrow);
  const LegendSummary& lg = s.legends[0];
  ASSERT_TRUE(lg.shown);
  EXPECT_TRUE(inside(lg, s));
  // Two lines of the title's 19 px font above the same rows.
  EXPECT_GE(lg.height - plain.height, 2 * 19);
  EXPECT_LE(lg.width, std::max(plain.width, 130.0));
}

// An entry wider than the whole picture, or rows that would leave the plot area too little
// height, cannot be kept inside: the legend is left out and the plot area keeps its room.
TEST(RenderLegendsInside, ALegendThatCannotFitIsLeftOut) {
  const json wide_entry = two_histograms(16, std::string(60, 'W'));
  RenderOptions narrow(1.0, PageSize{260, 440});
  narrow.legends_inside = true;
  const FigureSummary s = inspect(wide_entry, narrow);
  ASSERT_EQ(s.legends.size(), 1u);
  EXPECT_FALSE(s.legends[0].shown);
  const FigureSummary plain = inspect(two_histograms(16), RenderOptions(1.0, PageSize{260, 440}));
  EXPECT_EQ(s.plot_h, plain.plot_h);

  RenderOptions low(1.0, PageSize{260, 240});
  low.legends_inside = true;
  const FigureSummary flat = inspect(two_histograms(24), low);
  EXPECT_FALSE(flat.legends[0].shown);
}

}  // namespace
}  // namespace tvx::render
