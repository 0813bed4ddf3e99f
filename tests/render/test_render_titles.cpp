// Figure titles in pictures too narrow for them: with RenderOptions::titles_inside a cut title is
// broken into lines (and made smaller within a floor) inside the picture, the top margin growing
// for its lines; a title that fits is drawn as the layout writes it. Checked by the title's box as
// the renderer lays it out and by the ink of the drawn picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "render/inspect.h"
#include "render/render.h"
#include "render_checks.h"

namespace tvx::render {
namespace {

using nlohmann::json;

// A histogram with its title as the Data Summary's figures write it: the plotly template's title
// at 5 % from the left, in the house margins.
json titled_histogram(const std::string& title, int title_size, int height = 440) {
  return {{"data", {{{"type", "histogram"}, {"x", {1, 2, 2, 3, 3, 3, 4}}, {"name", "Normal Data"}}}},
          {"layout",
           {{"width", 900},
            {"height", height},
            {"title", {{"text", title}, {"font", {{"family", "Arial"}, {"size", title_size}, {"color", "black"}}}}},
            {"font", {{"family", "Arial"}, {"size", title_size * 2 / 3}}},
            {"xaxis", {{"title", {{"text", "weight"}}}}},
            {"margin", {{"l", 80}, {"r", 80}, {"t", 100}, {"b", 80}}}}}};
}

bool inside(const TitleSummary& t, const FigureSummary& s) {
  return t.x >= 0 && t.y >= 0 && t.x + t.width <= s.width && t.y + t.height <= s.height;
}

std::string words_of(const std::vector<std::string>& lines, const std::string& sep) {
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : sep) + l;
  return out;
}

// Ink (dark pixels) in the box from (x0, y0) to (x1, y1).
int ink_in(const Pixels& px, double x0, double y0, double x1, double y1) {
  int ink = 0;
  for (int y = std::max(0, static_cast<int>(y0)); y < std::min(px.height, static_cast<int>(y1)); ++y)
    for (int x = std::max(0, static_cast<int>(x0)); x < std::min(px.width, static_cast<int>(x1)); ++x)
      ink += checks::rgb(px, x, y)[0] < 128;
  return ink;
}
int ink_in_rows(const Pixels& px, double y0, double y1) { return ink_in(px, 0, y0, px.width, y1); }

// In a picture 220 px wide the Data Summary's title reaches past the right edge. Kept inside, it
// is set in lines broken at its blanks, each inside the picture and above the plot area, at its
// own size where two lines hold it and smaller (never below 70 %) where they would not; every
// line is drawn and no ink reaches the picture's right edge. In a wide picture, and with the
// option off, the title is as the layout writes it.
TEST(RenderTitlesInside, ACutTitleWrapsIntoLinesAndAFittingOneStays) {
  const std::string text = "Histogram of weight with Outliers";
  for (const int size : {16, 24, 32, 40}) {
    SCOPED_TRACE(size);
    const json fig = titled_histogram(text, size);
    RenderOptions narrow(1.0, PageSize{220, 440});
    const FigureSummary plain = inspect(fig, narrow);
    ASSERT_TRUE(plain.title.shown);
    EXPECT_EQ(plain.title.lines, std::vector<std::string>{text});
    EXPECT_GT(plain.title.x + plain.title.width, plain.width) << "the plain layout cuts the title";
    const Pixels cut = render_pixels(fig, narrow);
    EXPECT_GT(ink_in(cut, 217, 0, 220, plain.plot_y), 0) << "the plain title runs off the right edge";
    narrow.titles_inside = true;
    const FigureSummary kept = inspect(fig, narrow);
    const TitleSummary& t = kept.title;
    ASSERT_TRUE(t.shown);
    EXPECT_GE(t.lines.size(), 2u);
    EXPECT_EQ(words_of(t.lines, " "), text) << "broken at its blanks, no word lost";
    EXPECT_TRUE(inside(t, kept)) << t.x << "," << t.y << " " << t.width << " x " << t.height;
    EXPECT_LE(t.y + t.height, kept.plot_y) << "above the plot area";
    EXPECT_GE(t.font_size, 0.7 * size - 1e-9);
    EXPECT_LE(t.font_size, size);
    if (t.lines.size() > 2 && t.font_size < size)
      EXPECT_GT(kept.plot_y, plain.plot_y) << "smaller and in more lines only where the top margin must grow";
    EXPECT_GE(kept.plot_h, 64);
    const Pixels px = render_pixels(fig, narrow);
    const double line_h = t.height / static_cast<double>(t.lines.size());
    EXPECT_GT(ink_in(px, t.x, t.y + t.height - line_h, t.x + t.width, t.y + t.height), 20) << "the last line is drawn";
    EXPECT_EQ(ink_in(px, 217, 0, 220, kept.plot_y), 0);

    RenderOptions wide(1.0, PageSize{900, 440});
    const FigureSummary as_given = inspect(fig, wide);
    wide.titles_inside = true;
    const FigureSummary same = inspect(fig, wide);
    EXPECT_EQ(same.title.lines, std::vector<std::string>{text});
    EXPECT_EQ(same.title.x, as_given.title.x);
    EXPECT_EQ(same.title.y, as_given.title.y);
    EXPECT_EQ(same.title.font_size, as_given.title.font_size);
    EXPECT_EQ(same.plot_h, as_given.plot_h);
  }
}

// A title only a little too wide for the picture stays on one line, a little smaller.
TEST(RenderTitlesInside, ATitleJustTooWideStaysOnOneLineALittleSmaller) {
  const std::string text = "Histogram of weight with Outliers";
  const json fig = titled_histogram(text, 24);
  const double width = inspect(fig, RenderOptions(1.0, PageSize{900, 440})).title.width;
  // 5 % from the left, the title runs 3 % of the picture past its right edge; kept as far from
  // the right edge, it fits at about 92 % of its size.
  RenderOptions tight(1.0, PageSize{1.02 * width, 440});
  const FigureSummary plain = inspect(fig, tight);
  ASSERT_GT(plain.title.x + plain.title.width, plain.width);
  tight.titles_inside = true;
  const FigureSummary s = inspect(fig, tight);
  EXPECT_EQ(s.title.lines, std::vector<std::string>{text});
  EXPECT_LT(s.title.font_size, 24);
  EXPECT_GE(s.title.font_size, 0.9 * 24);
  EXPECT_TRUE(inside(s.title, s));
  EXPECT_EQ(s.plot_y, plain.plot_y);
}

// At the largest title size three lines would not fit the house top margin of 100 px: the title
// takes two lines at a smaller size instead, or the margin grows; either way its lines stay above
// the plot area, whose top moves down by no more than the lines need. A picture too low for it
// leaves it out.
TEST(RenderTitlesInside, LinesTallerThanTheTopMarginGrowItWithinThePlotArea) {
  const json fig = titled_histogram("Histogram of weight with Outliers", 40);
  RenderOptions narrow(1.0, PageSize{200, 440});
  const FigureSummary plain = inspect(fig, narrow);
  narrow.titles_inside = true;
  const FigureSummary s = inspect(fig, narrow);
  EXPECT_TRUE(inside(s.title, s)) << s.title.y << " + " << s.title.height;
  EXPECT_LE(s.title.y + s.title.height, s.plot_y + 0.5);
  EXPECT_GE(s.plot_h, 64);
  EXPECT_LE(s.plot_y - plain.plot_y, std::max(0.0, s.title.height - plain.plot_y) + 1);

  // A low picture leaves the plot area no room to give: the title is made smaller and still fits
  // the top margin.
  const json low = titled_histogram("Histogram of weight with Outliers", 24, 240);
  RenderOptions flat(1.0, PageSize{200, 240});
  flat.titles_inside = true;
  const FigureSummary f = inspect(low, flat);
  EXPECT_TRUE(inside(f.title, f));
  EXPECT_GE(f.plot_h, 40);

  // A strip too low for any line of the title leaves it out, where the plain layout cuts it.
  const json strip = titled_histogram("Histogram of weight with Outliers", 24, 40);
  RenderOptions thin(1.0, PageSize{600, 40});
  EXPECT_LT(inspect(strip, thin).title.y, 0);
  thin.titles_inside = true;
  EXPECT_FALSE(inspect(strip, thin).title.shown);
}

// A name wider than the picture even at the smallest size is broken after its underscores (or,
// without any, anywhere); nothing of it is lost and every line stays inside. Markup that spans a
// break keeps its style: the bold words stay bold on their new line.
TEST(RenderTitlesInside, LongWordsBreakAfterTheirPunctuationAndMarkupSpansLines) {
  const std::string name = "systolic_blood_pressure_at_baseline_mmHg";
  for (const std::string& word : {name, std::string(40, 'W')}) {
    SCOPED_TRACE(word);
    const json fig = titled_histogram("Histogram of " + word, 24);
    RenderOptions narrow(1.0, PageSize{220, 440});
    narrow.titles_inside = true;
    const FigureSummary s = inspect(fig, narrow);
    EXPECT_TRUE(inside(s.title, s)) << s.title.x << " " << s.title.width;
    ASSERT_GE(s.title.lines.size(), 2u);
    EXPECT_EQ(s.title.lines[0], "Histogram of");
    std::vector<std::string> rest(s.title.lines.begin() + 1, s.title.lines.end());
    EXPECT_EQ(words_of(rest, ""), word);
    if (word == name)
      for (std::size_t i = 0; i + 1 < rest.size(); ++i) EXPECT_EQ(rest[i].back(), '_') << rest[i];
  }

  const json bold = titled_histogram("<b>Histogram of weight with Outliers</b>", 24);
  const json light = titled_histogram("Histogram of weight with Outliers", 24);
  RenderOptions narrow(1.0, PageSize{260, 440});
  narrow.titles_inside = true;
  const FigureSummary b = inspect(bold, narrow), l = inspect(light, narrow);
  ASSERT_GE(b.title.lines.size(), 2u);
  EXPECT_TRUE(inside(b.title, b));
  EXPECT_EQ(words_of(b.title.lines, " "), "Histogram of weight with Outliers");
  // Bold letters are wider: the last line of the bold title holds more ink than the light one's.
  const double bh = b.title.height / static_cast<double>(b.title.lines.size());
  const double lh = l.title.height / static_cast<double>(l.title.lines.size());
  if (b.title.lines.back() == l.title.lines.back())
    EXPECT_GT(ink_in_rows(render_pixels(bold, narrow), b.title.y + b.title.height - bh, b.title.y + b.title.height),
              ink_in_rows(render_pixels(light, narrow), l.title.y + l.title.height - lh, l.title.y + l.title.height));
}

}  // namespace
}  // namespace tvx::render
