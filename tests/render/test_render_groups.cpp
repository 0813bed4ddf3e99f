// Legend groups with their titles, and bars and boxes placed by offset group, as plotly.js
// draws them (the gallery's legend_group_titles, bar_offsetgroup and box_offsetgroup).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "render/inspect.h"
#include "render/render.h"
#include "render_checks.h"

using namespace tvx::render;
using nlohmann::json;

namespace {

json gallery(const std::string& name) {
  std::ifstream in(std::string(TVX_SOURCE_DIR) + "/tests/render/gallery/" + name);
  if (!in) throw std::runtime_error(name + " not found");
  return json::parse(in);
}

}  // namespace

TEST(RenderGroups, LegendGroupsAreListedTogetherUnderTheirTitles) {
  json fig = gallery("legend_group_titles.json");
  // Interleaved in the document: the legend lists each group together all the same.
  std::swap(fig["data"][1], fig["data"][2]);
  const FigureSummary s = inspect(fig);
  ASSERT_FALSE(s.legends.empty());
  EXPECT_EQ(s.legends[0].entries,
            (std::vector<std::string>{"Treatment", "group 1", "group 2", "Sex", "female", "male", "median"}));
  // An explicit order keeps the documents' order and shows no group titles.
  fig["layout"]["legend"]["traceorder"] = "normal";
  EXPECT_EQ(inspect(fig).legends[0].entries,
            (std::vector<std::string>{"group 1", "female", "group 2", "male", "median"}));
}

TEST(RenderGroups, BarsOfOneOffsetGroupShareASlot) {
  const json fig = gallery("bar_offsetgroup.json");
  const FigureSummary s = inspect(fig);
  const Pixels px = render_pixels(fig, 1.0);
  const auto& x = checks::axis(s, "x");
  ASSERT_EQ(x.categories, (std::vector<std::string>{"A", "B", "C"}));
  // Two offset groups: the slot of 0.8 is halved, the first group left of the category, the
  // second right of it. The first group's bar on C stands left, although it is a trace of its own.
  const double y = s.to_pixel("y", 1);
  EXPECT_EQ(checks::rgb(px, s.to_pixel("x", 2 - 0.2), y), (std::array<int, 3>{20, 77, 117}));
  EXPECT_EQ(checks::rgb(px, s.to_pixel("x", 2 + 0.2), y), (std::array<int, 3>{255, 127, 14}));
  EXPECT_EQ(checks::rgb(px, s.to_pixel("x", 0 - 0.2), y), (std::array<int, 3>{31, 119, 180}));
}

TEST(RenderGroups, BoxesOfOneOffsetGroupShareASlot) {
  json fig = gallery("box_offsetgroup.json");
  fig["layout"]["plot_bgcolor"] = "white";
  const FigureSummary s = inspect(fig);
  const Pixels px = render_pixels(fig, 1.0);
  // Category c: the first group's box stands left of the category's centre, the second's right;
  // the centre itself, between the two halves, is no box's.
  const double y = s.to_pixel("y", 5);
  const auto left = checks::rgb(px, s.to_pixel("x", 2 - 0.2), y);
  const auto right = checks::rgb(px, s.to_pixel("x", 2 + 0.2), y);
  EXPECT_NE(left, (std::array<int, 3>{255, 255, 255}));
  EXPECT_NE(right, (std::array<int, 3>{255, 255, 255}));
  // Box fills take the line colour, which (as in plotly.js) is the marker's colour when the line
  // names none: the first group's trace on c is dark blue, the second group's orange.
  EXPECT_GT(left[2], left[0]);
  EXPECT_GT(right[0], right[1]);
  EXPECT_GT(right[0], right[2]);
}
