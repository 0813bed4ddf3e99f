#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/statvar.h"
#include "core/language.h"
#include "core/value.h"
#include "figures/figure.h"
#include "figures/plot_types.h"

#include "analysis_test_support.h"
#include "statvar_saved_fields.h"

namespace tvx {
namespace {

using namespace analysis_test;

Column day_column(int n) {
  std::vector<std::int64_t> days;
  for (int i = 0; i < n; ++i) days.push_back(19'000 + i * i);
  return Column::dates(days);
}

std::vector<std::string> many_labels(int n) {
  std::vector<std::string> t;
  for (int i = 0; i < n; ++i) t.push_back("id" + std::to_string(i));
  return t;
}

bool is_placeholder(const FigureJson& doc) {
  // A drawn figure need not have annotations (or data may be absent): look, never index blindly.
  if (!doc.contains("layout") || !doc["layout"].contains("annotations")) return false;
  const auto& a = doc["layout"]["annotations"];
  return (!doc.contains("data") || doc["data"].empty()) && a.is_array() && !a.empty() &&
         a[0]["text"].get<std::string>().find("Not enough data to plot") != std::string::npos;
}

TEST(StatvarFigure, DefaultKindFollowsTheType) {
  struct Case {
    Column data;
    std::string type;
    std::string kind;
    std::string title_start;
  };
  const Case cases[] = {
      {floats_nan_missing({1, 2, 3, 4, 5, 6}), "continuous", PlotTypes::DESC_HIST, "Histogram of x"},
      {day_column(12), "datetime", PlotTypes::TIME_AREA, "Frequency of x"},
      {Column::texts(many_labels(40)), "label", PlotTypes::LABEL_TOP_BAR, "<b>x</b>"},
      {Column::texts({"a", "b", "a", "c"}), "categorical", PlotTypes::CATEG_BAR, "Bar Plot of x"},
      {Column::ints({0, 1, 1, 0}), "binary", PlotTypes::CATEG_BAR, "Bar Plot of x"},
      // An untyped variable (one whose descriptives never ran) is drawn as counts.
      {Column::texts({"a", "b", "a"}), "", PlotTypes::CATEG_BAR, "Bar Plot of x"},
  };
  for (const auto& c : cases) {
    Statvar v = statvar_of(c.data, c.type);
    v.draw_desc_plot(300, 0.75);
    ASSERT_TRUE(v.figure()) << c.type;
    ASSERT_TRUE(v.fig_type()) << c.type;
    EXPECT_EQ(*v.fig_type(), c.kind) << c.type;
    EXPECT_EQ(figure_title(*v.figure()).rfind(c.title_start, 0), 0u) << c.type << ": " << figure_title(*v.figure());
    EXPECT_FALSE(v.figure()->at("data").empty()) << c.type;
    // Height 300 at aspect 0.75: four thirds as wide.
    EXPECT_EQ((*v.figure())["layout"]["width"], 400) << c.type;
    EXPECT_EQ((*v.figure())["layout"]["height"], 300) << c.type;
    // The default kind is the first of the kinds offered for the type.
    if (!c.type.empty()) {
      EXPECT_EQ(variable_plot_kinds(c.type).front(), c.kind) << c.type;
    }
  }
}

TEST(StatvarFigure, SizeIsTruncatedAndRemembered) {
  Statvar v = statvar_of(floats_nan_missing({1, 2, 3, 4}), "continuous");
  const auto setting = std::make_shared<const int>(7);
  v.draw_desc_plot(301, 0.7, setting);  // 430.0...
  EXPECT_EQ((*v.figure())["layout"]["width"], 430);
  EXPECT_EQ((*v.figure())["layout"]["height"], 301);
  EXPECT_EQ(v.fig_height(), 301.0);
  EXPECT_EQ(v.fig_aspect_ratio(), 0.7);
  EXPECT_EQ(v.setting(), setting);
  v.draw_desc_plot(100, 0.3);  // 333.33 -> 333
  EXPECT_EQ((*v.figure())["layout"]["width"], 333);
}

TEST(StatvarFigure, NonsenseSizesAreRefusedAndChangeNothing) {
  Statvar v = statvar_of(floats_nan_missing({1, 2, 3, 4}), "continuous");
  v.draw_desc_plot(300, 0.75);
  const auto before = v.figure();
  for (const auto& [h, a] : std::vector<std::pair<double, double>>{
           {300, 0}, {300, -1}, {0, 0.75}, {-5, 0.75}, {std::nan(""), 0.75}, {300, INFINITY}, {300, 1e-9}}) {
    EXPECT_THROW(v.draw_desc_plot(h, a), std::invalid_argument) << h << " " << a;
  }
  EXPECT_EQ(v.figure(), before);
  EXPECT_EQ(v.fig_height(), 300.0);
  EXPECT_EQ(v.fig_aspect_ratio(), 0.75);
}

TEST(StatvarFigure, PlaceholderForAtMostOneValueWhateverTheType) {
  struct Case {
    Column data;
    std::string type;
    std::string amount;
  };
  const Case cases[] = {
      {floats_nan_missing({std::nan(""), 5, std::nan("")}), "continuous", "(1 value available)"},
      {floats_nan_missing({std::nan(""), std::nan("")}), "continuous", "(0 values available)"},
      {Column::dates({19'000}), "datetime", "(1 value available)"},
      {Column::texts({"only"}), "categorical", "(1 value available)"},
      {Column::texts({"only"}), "label", "(1 value available)"},
      {Column::ints({1}), "binary", "(1 value available)"},
  };
  for (const auto& c : cases) {
    Statvar v = statvar_of(c.data, c.type);
    test::restore_saved_fields(v, {{"has_outliers", true}});
    v.draw_desc_plot(300, 0.75);
    EXPECT_TRUE(is_placeholder(*v.figure())) << c.type;
    EXPECT_EQ(*v.fig_type(), PlotTypes::DESC_HIST) << c.type;
    EXPECT_FALSE(v.has_outliers()) << c.type;
    const std::string text = (*v.figure())["layout"]["annotations"][0]["text"];
    EXPECT_NE(text.find(c.amount), std::string::npos) << text;
    EXPECT_EQ((*v.figure())["layout"]["width"], 400);
  }
  // Two values are enough to draw.
  Statvar two = statvar_of(floats_nan_missing({1, 2}), "continuous");
  two.draw_desc_plot(300, 0.75);
  EXPECT_FALSE(is_placeholder(*two.figure()));
}

TEST(StatvarFigure, OutlierFlagComesFromTheDraw) {
  Statvar v = statvar_of(floats_nan_missing({1, 2, 3, 4, 100}), "continuous");
  v.draw_desc_plot(300, 0.75);
  EXPECT_TRUE(v.has_outliers());  // fences -1 and 7
  EXPECT_NE(figure_title(*v.figure()).find("with Outliers"), std::string::npos);
  // A value exactly on the fence is no outlier: 1, 2, 3, 4, 7 has Q1 2, Q3 4, upper fence 7.
  Statvar edge = statvar_of(floats_nan_missing({1, 2, 3, 4, 7}), "continuous");
  edge.draw_desc_plot(300, 0.75);
  EXPECT_FALSE(edge.has_outliers());
  // Only a continuous draw looks for outliers.
  Statvar cat = statvar_of(floats_nan_missing({1, 2, 3, 4, 100}), "categorical");
  cat.draw_desc_plot(300, 0.75);
  EXPECT_FALSE(cat.has_outliers());
}

TEST(StatvarFigure, SwitchedKindsAreReturnedNotStored) {
  Statvar v = statvar_of(floats_nan_missing({1, 2, 3, 4, 5, 6, 7}), "continuous");
  v.draw_desc_plot(300, 0.75);
  const auto stored = v.figure();
  // Each kind builds its own figure, returned with the kind drawn.
  const std::vector<std::pair<std::string, std::string>> trace_types = {
      {PlotTypes::DESC_HIST, "histogram"},   {PlotTypes::DESC_BOX, "box"},       {PlotTypes::DESC_VIOLIN, "violin"},
      {PlotTypes::DESC_ECDF, "scatter"},     {PlotTypes::DESC_STRIP, "scatter"}, {PlotTypes::CATEG_PIE, "pie"},
      {PlotTypes::CATEG_TREEMAP, "treemap"}, {PlotTypes::CATEG_BAR, "bar"}};
  for (const auto& [kind, trace] : trace_types) {
    const FigurePair p = v.generate_plot_for_type(kind, 500, 320);
    EXPECT_EQ(p.kind, kind);
    ASSERT_FALSE(p.figure["data"].empty()) << kind;
    EXPECT_EQ(p.figure["data"][0]["type"], trace) << kind;
    EXPECT_EQ(p.figure["layout"]["width"], 500) << kind;
    EXPECT_EQ(p.figure["layout"]["height"], 320) << kind;
  }
  EXPECT_EQ(v.figure(), stored);
  EXPECT_EQ(*v.fig_type(), PlotTypes::DESC_HIST);
  // The type is not checked: a date kind of a continuous variable draws what it can.
  EXPECT_NO_THROW(v.generate_plot_for_type(PlotTypes::TIME_LINE, 500, 320));
  // Each of the fifteen kinds is known; no other.
  int known = 0;
  for (const auto& e : all_plot_types()) {
    try {
      v.generate_plot_for_type(e.value, 500, 320);
      ++known;
    } catch (const std::invalid_argument& err) {
      EXPECT_EQ(std::string(err.what()), std::string("Unknown descriptive plot type: '") + e.value + "'");
    }
  }
  EXPECT_EQ(known, 15);
  try {
    v.generate_plot_for_type("histogram", 500, 320);
    ADD_FAILURE() << "a kind in the wrong case was accepted";
  } catch (const std::invalid_argument& err) {
    EXPECT_STREQ(err.what(), "Unknown descriptive plot type: 'histogram'");
  }
}

TEST(StatvarFigure, KindsOfferedPerType) {
  EXPECT_EQ(variable_plot_kinds("continuous").size(), 6u);
  EXPECT_EQ(variable_plot_kinds("categorical"), variable_plot_kinds("binary"));
  EXPECT_EQ(variable_plot_kinds("categorical").size(), 4u);
  EXPECT_EQ(variable_plot_kinds("datetime").back(), PlotTypes::TIME_BOX_PERIOD);
  EXPECT_EQ(variable_plot_kinds("label"), (std::vector<std::string_view>{PlotTypes::LABEL_TOP_BAR}));
  EXPECT_TRUE(variable_plot_kinds("numeric").empty());
}

TEST(StatvarFigure, TypeChangeRegeneratesAndRedrawsWithTheStoredSize) {
  Statvar v = statvar_of(floats_nan_missing({1, 2, 2, 3, 3, 3, 50}), "continuous");
  ASSERT_TRUE(v.generate_descriptives());
  v.draw_desc_plot(240, 0.8);
  EXPECT_TRUE(v.has_outliers());
  EXPECT_EQ(*v.fig_type(), PlotTypes::DESC_HIST);
  v.change_type(Statvar::TYPE_CATEGORICAL);
  EXPECT_FALSE(v.has_outliers());
  EXPECT_EQ(*v.fig_type(), PlotTypes::CATEG_BAR);
  EXPECT_EQ(figure_title(*v.figure()), "Bar Plot of x");
  EXPECT_EQ((*v.figure())["layout"]["width"], 300);
  EXPECT_EQ((*v.figure())["layout"]["height"], 240);
  ASSERT_NE(v.descriptives().find("nr_categ"), nullptr);
  EXPECT_EQ(std::get<std::int64_t>(*v.descriptives().find("nr_categ")), 4);
  // And back: the outlier flag is found again by the continuous draw.
  v.change_type(Statvar::TYPE_CONTINUOUS);
  EXPECT_TRUE(v.has_outliers());
  EXPECT_EQ(*v.fig_type(), PlotTypes::DESC_HIST);
  EXPECT_NE(v.descriptives().find("mean"), nullptr);
}

TEST(StatvarFigure, TypeChangeBeforeAnyDrawOnlyRegenerates) {
  Statvar v = statvar_of(floats_nan_missing({1, 2, 3}), "continuous");
  v.change_type(Statvar::TYPE_CATEGORICAL);
  EXPECT_EQ(v.figure(), nullptr);
  EXPECT_FALSE(v.fig_type().has_value());
  EXPECT_NE(v.descriptives().find("nr_categ"), nullptr);
}

// A column of numbers with a few stray texts was read as text; made continuous it would show
// "nan ± nan" and an empty figure. The change is refused with the values that are not numbers,
// and the variable stays categorical with its figure.
TEST(StatvarFigure, TextsMadeContinuousAreRefusedNamingTheValues) {
  set_language("en");
  std::vector<Value> cells{
      std::int64_t{3},      std::string("<5"),  4.5, std::string("?"), Value{}, std::string("<5"), std::int64_t{7},
      std::string(" 2.5 "), std::string("n.d.")};
  Statvar v = statvar_of(Column::mixed(cells), "categorical");
  ASSERT_TRUE(v.generate_descriptives());
  v.draw_desc_plot(300, 0.75);
  const auto fig = v.figure();
  try {
    v.change_type(Statvar::TYPE_CONTINUOUS);
    ADD_FAILURE() << "the change was accepted";
  } catch (const TypeChangeRefused& e) {
    EXPECT_STREQ(e.what(),
                 "'x' cannot be made continuous: 4 of its values are not numbers (\"<5\" 2 times, \"?\", "
                 "\"n.d.\"). Correct them in the data file, or leave the variable as it is.");
  }
  EXPECT_EQ(v.type, "categorical");
  EXPECT_EQ(v.figure(), fig);
  EXPECT_NE(v.descriptives().find("nr_categ"), nullptr);
  // Numbers, booleans and dates read as numbers: the change goes through.
  Statvar n = statvar_of(Column::from_values({std::int64_t{1}, 2.5, Value{}, true}), "categorical");
  n.change_type(Statvar::TYPE_CONTINUOUS);
  EXPECT_EQ(n.type, "continuous");
}

TEST(StatvarFigure, FailedTypeChangeLeavesTheVariableAsItWas) {
  // A stored size that cannot be drawn (a damaged project file holding aspect ratio 0) makes the
  // redraw fail; the variable keeps its type, descriptives and figure instead of ending with the
  // new type over the old type's figure.
  Statvar v = statvar_of(Column::texts({"a", "b", "a", "c"}), "categorical");
  ASSERT_TRUE(v.generate_descriptives());
  v.draw_desc_plot(300, 0.75);
  test::restore_saved_fields(v, {{"fig_aspect_ratio", 0.0}});
  const auto fig = v.figure();
  const auto data = v.data();
  EXPECT_THROW(v.change_type(Statvar::TYPE_LABEL), std::invalid_argument);
  EXPECT_EQ(v.type, "categorical");
  EXPECT_EQ(v.figure(), fig);
  EXPECT_EQ(*v.fig_type(), PlotTypes::CATEG_BAR);
  EXPECT_NE(v.descriptives().find("nr_categ"), nullptr);
  EXPECT_EQ(v.data(), data);
  // A datetime retype that fails keeps the dropped-missing column too: nothing is lost.
  Statvar d = statvar_of(Column::texts({"2024-01-01", "", "2024-01-03"}, {0, 1, 0}), "categorical");
  d.draw_desc_plot(300, 0.75);
  test::restore_saved_fields(d, {{"fig_height", -1.0}});
  const auto d_data = d.data();
  EXPECT_THROW(d.change_type(Statvar::TYPE_DATETIME), std::invalid_argument);
  EXPECT_EQ(d.data(), d_data);
  EXPECT_EQ(d.data()->size(), 3u);
}

TEST(StatvarFigure, OutlierActionsRedraw) {
  Statvar v = statvar_of(floats_nan_missing({1, 2, 3, 4, 100}), "continuous");
  ASSERT_TRUE(v.generate_descriptives());
  v.draw_desc_plot(300, 0.75);
  ASSERT_TRUE(v.has_outliers());
  v.delete_outliers();
  EXPECT_FALSE(v.has_outliers());
  EXPECT_EQ(figure_title(*v.figure()), "Histogram of x");
  EXPECT_EQ((*v.figure())["layout"]["width"], 400);
  // The redraw draws the kept values only: the histogram counts 4 of them.
  double counted = 0;
  for (const auto& trace : (*v.figure())["data"]) counted += static_cast<double>(trace["x"].size());
  EXPECT_EQ(counted, 4);
  v.restore_outliers();
  EXPECT_TRUE(v.has_outliers());
  EXPECT_NE(figure_title(*v.figure()).find("with Outliers"), std::string::npos);
}

}  // namespace
}  // namespace tvx
