// Where the parts of a figure land once the renderer has resolved its axes: documents that read
// right in the schema but place their parts on the wrong axis kind are caught here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "figures/plot_designer_groups.h"
#include "figures/plot_designer_scatter.h"
#include "figures/plot_designer_time.h"
#include "figures/plot_types.h"
#include "render/inspect.h"

using namespace tvx;
namespace PD = tvx::PLotDesigner;

namespace {

TEST(RaincloudLayout, PointsSitBesideTheirViolin) {
  std::vector<std::string> g;
  std::vector<double> v;
  for (int i = 0; i < 45; ++i) {
    g.push_back(i % 3 == 0 ? "control" : i % 3 == 1 ? "dose 1" : "dose 2");
    v.push_back(40 + (i * 37) % 25 + (i % 3) * 5);
  }
  const FigurePair p = PD::raincloud(Column::texts(g), "Arm", Column::floats(v), "Weight", 700, 450);
  ASSERT_EQ(p.kind, PlotTypes::RAINCLOUD);
  const FigureJson& doc = p.figure;
  ASSERT_EQ(doc["data"].size(), 9u);
  const render::FigureSummary s = render::inspect(nlohmann::json::parse(doc.dump()));
  for (int k = 1; k <= 3; ++k) {
    const std::string xa = k == 1 ? "x" : "x" + std::to_string(k);
    const auto& violin = doc["data"][3 * (k - 1)];
    const auto& box = doc["data"][3 * (k - 1) + 1];
    const auto& points = doc["data"][3 * (k - 1) + 2];
    ASSERT_EQ(violin["type"], "violin");
    ASSERT_EQ(box["type"], "box");
    ASSERT_EQ(points["type"], "scatter");
    EXPECT_EQ(violin["xaxis"], xa);
    EXPECT_EQ(points["xaxis"], xa);
    const render::AxisSummary* axis = s.axis(xa);
    ASSERT_NE(axis, nullptr) << xa;
    // A numeric axis: the offsets are positions, not one category each.
    EXPECT_NE(axis->type, "category") << xa;
    EXPECT_TRUE(axis->categories.empty()) << xa;
    // The violin and box stand at 0; every point lies left of it, within half a unit.
    ASSERT_TRUE(violin.contains("x0"));
    EXPECT_EQ(violin["x0"], 0);
    EXPECT_EQ(box["x0"], 0);
    const double at = s.to_pixel(xa, 0.0);
    const double lo = std::min(axis->range0, axis->range1), hi = std::max(axis->range0, axis->range1);
    EXPECT_LE(lo, -0.45) << xa;
    EXPECT_GT(hi, 0.0) << xa;
    EXPECT_LT(hi - lo, 2.0) << xa << ": the panel spans " << lo << " to " << hi;
    for (const auto& x : points["x"]) {
      const double px = s.to_pixel(xa, x.get<double>());
      EXPECT_LT(px, at) << xa;
      EXPECT_GT(px, axis->offset) << xa;  // inside this panel, not beyond its left edge
    }
  }
  // The panels stand side by side without overlapping.
  EXPECT_LT(s.axis("x")->offset + s.axis("x")->length, s.axis("x2")->offset);
}

TEST(BoxPerPeriodLayout, GroupedBoxesStandUprightAtThePeriods) {
  // Months January to March 2024, two groups; "b" has no date in February.
  const Column when = Column::dates({19'723, 19'730, 19'754, 19'760, 19'783, 19'790, 19'725, 19'785});
  const Column grp = Column::texts({"a", "a", "a", "a", "a", "a", "b", "b"});
  const FigurePair p = PD::time_box_period_grouped(when, "when", grp, "grp", 600, 400);
  ASSERT_EQ(p.kind, PlotTypes::TIME_BOX_PERIOD);
  const render::FigureSummary s = render::inspect(nlohmann::json::parse(p.figure.dump()));
  // The periods are the categories of the x axis; the dates (days since 1970) run up the y axis.
  const render::AxisSummary* x = s.axis("x");
  const render::AxisSummary* y = s.axis("y");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(x->type, "category");
  ASSERT_GE(x->categories.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(x->categories.begin(), x->categories.begin() + 3),
            (std::vector<std::string>{"2024-01", "2024-02", "2024-03"}));
  // The shown range holds the three periods.
  EXPECT_LT(std::min(x->range0, x->range1), 0);
  EXPECT_GT(std::max(x->range0, x->range1), 2);
  EXPECT_EQ(y->type, "linear");
  EXPECT_TRUE(y->categories.empty());
  EXPECT_LE(std::min(y->range0, y->range1), 19'723);
  EXPECT_GE(std::max(y->range0, y->range1), 19'790);
}

}  // namespace

TEST(DensityContourLayout, TheTrendsLegendStandsClearOfTheColourBar) {
  // Both stand at the top right; drawn over each other, the bar hid the legend's words.
  std::vector<double> x, y;
  for (int i = 0; i < 60; ++i) {
    x.push_back(1.5 + 0.04 * i);
    y.push_back(6 + 0.15 * i + (i * 7 % 11) * 0.3);
  }
  const FigurePair p = PD::scatter_kde_contour(Column::floats(x), "Bwt", Column::floats(y), "Hwt", 800, 480);
  ASSERT_EQ(p.kind, PlotTypes::SCATTER_KDE);
  const render::FigureSummary s = render::inspect(nlohmann::json::parse(p.figure.dump()));
  ASSERT_EQ(s.legends.size(), 1u);
  const render::LegendSummary& legend = s.legends[0];
  ASSERT_TRUE(legend.shown);
  EXPECT_EQ(legend.entries, std::vector<std::string>{"Trend"});
  const render::ColorBarSummary& bar = s.traces.at(0).colorbar;
  ASSERT_TRUE(bar.shown);
  const bool apart = legend.y + legend.height <= bar.y || bar.y + bar.height <= legend.y ||
                     legend.x + legend.width <= bar.x || bar.x + bar.width <= legend.x;
  EXPECT_TRUE(apart) << "legend " << legend.x << "," << legend.y << " " << legend.width << "x" << legend.height
                     << "; bar " << bar.x << "," << bar.y << " " << bar.width << "x" << bar.height;
  // The bar still spans most of the plot's height.
  EXPECT_GT(bar.height, 0.7 * s.plot_h);
}
