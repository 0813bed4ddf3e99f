// The regressions of one predictor hold their outcome in the first slot; their figures draw the
// predictor on x and the outcome on y, as their axis titles say. A correlation keeps its slots'
// order. A width that is not whole keeps the height of the unrounded width.
#include <gtest/gtest.h>

#include "analysis/stat_analysis.h"

#include "analysis_test_support.h"

using namespace tvx;
using namespace tvx::analysis_test;
using SA = StatAnalysis;

namespace {

StatvarPtr regression_figure_var(std::string name, std::vector<double> values) {
  auto v = variable(std::move(name), "continuous", floats(std::move(values)));
  v->record_descriptive("N", static_cast<std::int64_t>(12));
  return v;
}

std::string x_title(const FigureJson& f) { return f.at("layout").at("xaxis").at("title").at("text"); }

TEST(RegressionFigureAxes, PredictorOnX) {
  const auto outcome =
      regression_figure_var("mpg", {21, 22.8, 21.4, 18.7, 18.1, 14.3, 24.4, 22.8, 19.2, 17.8, 16.4, 17.3});
  const auto predictor =
      regression_figure_var("wt", {2.62, 2.32, 3.215, 3.44, 3.46, 3.57, 3.19, 3.15, 3.44, 3.44, 4.07, 3.73});
  struct Case {
    std::string_view test;
    std::string x;
  };
  const Case cases[] = {
      {SA::TEST_SIMPLELINEARREG, "wt"}, {SA::TEST_THEILSEN, "wt"}, {SA::TEST_PEARSONCORRELATION, "mpg"}};
  for (const Case& c : cases) {
    SA a(outcome, predictor);
    ASSERT_EQ(a.run_specifc_test(c.test, 858.888, 0.6), true) << c.test << ": " << a.result_text;
    ASSERT_TRUE(a.figure) << c.test;
    EXPECT_NE(x_title(*a.figure_document()).find(c.x), std::string::npos)
        << c.test << ": " << x_title(*a.figure_document());
    // The first trace's x values are the predictor's.
    const auto& xs = a.figure_document()->at("data").at(0).at("x");
    EXPECT_DOUBLE_EQ(xs.at(0).get<double>(), c.x == "wt" ? 2.62 : 21.0) << c.test;
    // Redrawn as the plot editor redraws it, the axes stay.
    const FigurePair again = a.generate_plot_for_type("ScatterPlot + Trendline", 600, 400);
    EXPECT_NE(x_title(again.figure).find(c.x), std::string::npos) << c.test;
    EXPECT_EQ(a.figure_document()->at("layout").at("width"), 858);
    EXPECT_EQ(a.figure_document()->at("layout").at("height"), 515);
  }
}

}  // namespace
