// The steps the renderer picks where a document leaves them open (histogram bins from nbinsx or
// from the data's spread, 2-D histogram bins, contour levels, tick steps) against those plotly.js
// picks for the same documents, so that a picture and its HTML page show the same bars and ticks.
// The documents and plotly.js's answers are in plotly_steps.json, written by
// tools/plotly-reference/steps.mjs from plotly.js in headless Chromium; many sit at exact steps
// (a rough step of exactly 2, 5 or 1000), where rounding up must move to the next nice step, and
// a few just off them, where nothing moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "render/inspect.h"
#include "render/render.h"
#include "render_checks.h"

using namespace tvx::render;
using nlohmann::json;

namespace {

std::vector<std::string> drawn_svg_texts(const json& figure) {
  const std::string svg = render_bytes(figure, Format::svg);
  pugi::xml_document doc;
  if (!doc.load_string(svg.c_str())) throw std::runtime_error("unreadable SVG");
  std::vector<std::string> texts;
  for (auto node : doc.select_nodes("//text")) {
    const std::string t = node.node().child_value();
    if (!t.empty()) texts.push_back(t);
  }
  return texts;
}

const json& plotly_cases() {
  static const json doc = [] {
    std::ifstream in(std::string(TVX_SOURCE_DIR) + "/tests/render/plotly_steps.json");
    if (!in) throw std::runtime_error("plotly_steps.json not found");
    return json::parse(in);
  }();
  return doc.at("cases");
}

// Equal up to rounding noise of the values' own size (bin edges such as 0.2 * 7).
void expect_step_close(double ours, double theirs, const std::string& what) {
  EXPECT_NEAR(ours, theirs, 1e-9 * std::max(1.0, std::abs(theirs))) << what;
}

// Uniform edges from plotly.js's start, size and end against ours.
void expect_step_edges(const std::vector<double>& edges, const json& bins, const std::string& what) {
  ASSERT_GE(edges.size(), 2u) << what;
  const double start = bins.at("start"), size = bins.at("size"), end = bins.at("end");
  expect_step_close(edges.front(), start, what + " start");
  expect_step_close(edges[1] - edges[0], size, what + " size");
  expect_step_close(edges.back(), end, what + " end");
}

}  // namespace

TEST(RenderSteps, TheTableCoversExactAndInexactSteps) {
  // The table holds the cases the rest of this file relies on (a regenerated table that dropped
  // them would pass without checking them).
  std::vector<std::string> names;
  for (const json& c : plotly_cases()) names.push_back(c.at("name"));
  for (const char* n : {"nbins 12 over 10..70", "warpbreaks breaks, nbins 12", "[0, 1] on a small figure",
                        "[0, 1] with nticks 5", "nbins 12 over 10..73", "nbins 12 over 0..2.4", "contour over 0..15000",
                        "2-D histogram, nbins 30 over 0..60 by 0..3"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

TEST(RenderSteps, HistogramBinsAreThoseOfPlotly) {
  int checked = 0;
  for (const json& c : plotly_cases()) {
    const json& theirs = c.at("plotly").at("traces").at(0);
    if (theirs.at("type") != "histogram") continue;
    SCOPED_TRACE(c.at("name").get<std::string>() + " (" + c.at("note").get<std::string>() + ")");
    const FigureSummary s = inspect(c.at("figure"));
    ASSERT_EQ(s.traces.size(), 1u);
    const TraceSummary& t = s.traces[0];
    const json& bars = theirs.at("bars");
    ASSERT_EQ(t.positions.size(), bars.size());
    for (std::size_t k = 0; k < bars.size(); ++k) {
      expect_step_close(t.positions[k], bars[k][0], "centre of bar " + std::to_string(k));
      EXPECT_EQ(t.values[k], bars[k][1].get<double>()) << "count of bar " << k;
    }
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

TEST(RenderSteps, WarpbreaksInTwelveBinsCountsAsPlotlyDoes) {
  // 60 units over 12 bins is a rough size of exactly 5, which rounds up to bins of 10: seven
  // bars, not the thirteen bins of 5 (4 12 8 13 3 ...) that rounding to 5 itself drew.
  for (const json& c : plotly_cases()) {
    if (c.at("name") != "warpbreaks breaks, nbins 12") continue;
    const TraceSummary t = inspect(c.at("figure")).traces.at(0);
    EXPECT_EQ(t.values, (std::vector<double>{16, 21, 8, 4, 3, 1, 1}));
    ASSERT_GE(t.positions.size(), 2u);
    EXPECT_DOUBLE_EQ(t.positions[1] - t.positions[0], 10);
    return;
  }
  FAIL() << "case missing";
}

TEST(RenderSteps, TwoDimensionalBinsAndContourLevelsAreThoseOfPlotly) {
  int checked = 0;
  for (const json& c : plotly_cases()) {
    const json& theirs = c.at("plotly").at("traces").at(0);
    const std::string type = theirs.at("type");
    if (type != "histogram2d" && type != "contour" && type != "histogram2dcontour") continue;
    SCOPED_TRACE(c.at("name").get<std::string>() + " (" + c.at("note").get<std::string>() + ")");
    const TraceSummary t = inspect(c.at("figure")).traces.at(0);
    if (type == "histogram2d") {
      expect_step_edges(t.x_edges, theirs.at("xbins"), "x bins");
      expect_step_edges(t.y_edges, theirs.at("ybins"), "y bins");
    } else {
      expect_step_edges(t.levels, theirs.at("contours"), "levels");
    }
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

namespace {

// Red, green and blue of "#rrggbb" or "rgb(r, g, b)".
std::array<int, 3> rgb_of(const std::string& text) {
  std::array<int, 3> c{};
  if (text.size() == 7 && text[0] == '#') {
    for (int k = 0; k < 3; ++k) c[k] = std::stoi(text.substr(1 + 2 * k, 2), nullptr, 16);
    return c;
  }
  if (std::sscanf(text.c_str(), "rgb(%d, %d, %d)", &c[0], &c[1], &c[2]) == 3) return c;
  throw std::runtime_error("not a colour: " + text);
}

void expect_color_near(const std::string& ours, const std::string& theirs, const std::string& what) {
  const auto a = rgb_of(ours), b = rgb_of(theirs);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 2) << what << ": " << ours << " against " << theirs;
}

}  // namespace

TEST(RenderSteps, ContourColourBarsAreThoseOfPlotly) {
  // plotly.js draws a filled contour's colour bar as one band per level's colour between the
  // levels, with the level lines across it and ticks on the levels; coloured lines alone for
  // coloured lines, the gradient for a heatmap and no bar without colouring. Its band edges and
  // lines stand on whole pixels, so they are compared to a pixel and a half (two for a band of
  // no height, which plotly.js draws 2 px high).
  int checked = 0, stepped = 0;
  for (const json& c : plotly_cases()) {
    const json& theirs = c.at("plotly").at("traces").at(0);
    if (!theirs.contains("colorbar")) continue;
    SCOPED_TRACE(c.at("name").get<std::string>() + " (" + c.at("note").get<std::string>() + ")");
    const ColorBarSummary bar = inspect(c.at("figure")).traces.at(0).colorbar;
    ++checked;
    const json& cb = theirs.at("colorbar");
    if (cb.is_null()) {
      EXPECT_FALSE(bar.shown);
      continue;
    }
    ASSERT_TRUE(bar.shown);
    expect_step_close(bar.lo, cb.at("range")[0], "bar's low end");
    expect_step_close(bar.hi, cb.at("range")[1], "bar's high end");
    const double px = (bar.hi - bar.lo) / bar.height;
    const json& bands = cb.at("bands");
    const bool gradient = bands.size() == 1 && bands[0][1] == "gradient";
    EXPECT_EQ(bar.gradient, gradient);
    if (!gradient) {
      ASSERT_EQ(bar.bands.size(), bands.size());
      for (std::size_t k = 0; k < bands.size(); ++k) {
        const std::string what = "band " + std::to_string(k);
        const auto& b = bar.bands[k];
        EXPECT_NEAR(b.lo, bands[k][0].get<double>(), (b.hi - b.lo < px ? 2 : 1.5) * px) << what;
        expect_color_near(b.color, bands[k][1], what);
        if (k > 0) {
          EXPECT_DOUBLE_EQ(b.lo, bar.bands[k - 1].hi) << what << " starts where the one below ends";
        }
      }
      if (!bands.empty()) {
        EXPECT_EQ(bar.bands.front().lo, bar.lo);
        EXPECT_EQ(bar.bands.back().hi, bar.hi);
        ++stepped;
      }
    }
    const json& lines = cb.at("lines");
    ASSERT_EQ(bar.line_values.size(), lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_NEAR(bar.line_values[k], lines[k][0].get<double>(), 1.5 * px) << "line " << k;
      expect_color_near(bar.line_colors[k], lines[k][1], "line " + std::to_string(k));
    }
    EXPECT_EQ(bar.tick_texts, cb.at("ticks").get<std::vector<std::string>>());
  }
  EXPECT_GE(checked, 12);
  EXPECT_GE(stepped, 8);
}

TEST(RenderSteps, TickStepsAreThoseOfPlotly) {
  int checked = 0;
  for (const json& c : plotly_cases()) {
    const json& plotly_axes = c.at("plotly").at("axes");
    if (!plotly_axes.contains("x")) continue;  // polar and parallel-coordinates cases below
    SCOPED_TRACE(c.at("name").get<std::string>() + " (" + c.at("note").get<std::string>() + ")");
    const FigureSummary s = inspect(c.at("figure"));
    for (const char* id : {"x", "y"}) {
      const json& theirs = c.at("plotly").at("axes").at(id);
      const AxisSummary& ours = checks::axis(s, id);
      // The rough step divides the range by a count read from the axis length: about the same
      // length first, or the steps are not comparable (margins pushed by two-line date labels
      // come out a pixel or two apart, as the texts are measured by different libraries).
      ASSERT_NEAR(ours.length, theirs.at("length").get<double>(), 3) << id;
      const json& ticks = theirs.at("ticks");
      ASSERT_EQ(ours.tick_values.size(), ticks.size()) << id << " ticks";
      for (std::size_t k = 0; k < ticks.size(); ++k)
        expect_step_close(ours.tick_values[k], ticks[k], std::string(id) + " tick " + std::to_string(k));
      ++checked;
    }
  }
  EXPECT_GE(checked, 40);
}

TEST(RenderSteps, RadialTicksAreThoseOfPlotly) {
  // plotly.js gives a radial axis twice the automatic tick count of an x axis of its radius: over
  // 0..10 on a radius of 170 px a rough step of 1 and ticks every 2, where half the count would
  // give a rough step of exactly 2 and ticks every 5.
  int checked = 0;
  for (const json& c : plotly_cases()) {
    const json& axes = c.at("plotly").at("axes");
    if (!axes.contains("radial")) continue;
    SCOPED_TRACE(c.at("name").get<std::string>());
    // The radial labels are the texts without a degree sign (those stand around the circle).
    std::vector<std::string> labels;
    for (const std::string& t : drawn_svg_texts(c.at("figure")))
      if (t.find("\u00B0") == std::string::npos) labels.push_back(t);
    EXPECT_EQ(labels, axes.at("radial").at("texts").get<std::vector<std::string>>());
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

TEST(RenderSteps, ParallelCoordinatesTicksAreThoseOfPlotly) {
  // plotly.js draws these axes with d3's scale ticks, about one per 50 px: 0..8 over 300 px is a
  // rough step of 1.33, ticks every 2 (the cartesian rule's 8.5 ticks would put them every 1).
  int checked = 0;
  for (const json& c : plotly_cases()) {
    const json& axes = c.at("plotly").at("axes");
    if (!axes.contains("parcoords")) continue;
    SCOPED_TRACE(c.at("name").get<std::string>());
    const json& p = axes.at("parcoords");
    // Our texts less the axis headings and the range ends: the tick labels, in any order.
    std::vector<std::string> ticks = drawn_svg_texts(c.at("figure"));
    for (const char* key : {"headings", "extents"})
      for (const std::string t : p.at(key)) {
        const auto it = std::find(ticks.begin(), ticks.end(), t);
        ASSERT_NE(it, ticks.end()) << key << " " << t;
        ticks.erase(it);
      }
    std::vector<std::string> theirs = p.at("ticks");
    std::sort(ticks.begin(), ticks.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ticks, theirs);
    ++checked;
  }
  EXPECT_GE(checked, 1);
}

TEST(RenderSteps, ColourBarTicksAreThoseOfPlotly) {
  // A colour bar ticks as a y axis of its length: nine ticks along 320 px, so a z span of 18 is a
  // rough step of exactly 2 and ticks every 5. The documents hide the axes' labels, so the colour
  // bar's are the only texts.
  int checked = 0;
  for (const json& c : plotly_cases()) {
    const json& axes = c.at("plotly").at("axes");
    if (!axes.contains("colorbar")) continue;
    SCOPED_TRACE(c.at("name").get<std::string>());
    EXPECT_EQ(drawn_svg_texts(c.at("figure")), axes.at("colorbar").at("texts").get<std::vector<std::string>>());
    ++checked;
  }
  EXPECT_GE(checked, 2);
}
