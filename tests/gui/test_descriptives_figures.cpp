// The descriptives run of the main window draws every variable's figure at the size the window
// gives.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/progress.h"
#include "test_settings_fixture.h"
#include "workspace/descriptives_run.h"

namespace tvx::gui {
namespace {

using testing::interp;

class gui_descriptives_figures : public testing::MainWindowTest {};

TEST_F(gui_descriptives_figures, EveryVariableCarriesItsDefaultFigureAfterTheRun) {
  make_gui();
  ASSERT_TRUE(open_data());
  const auto& vars = gui_->desc_vars();
  ASSERT_EQ(vars.size(), 4u);
  const double h =
      desc_figure_height(interp().cmd("winfo", "height", top_).to_int(), gui_->top_bar().frame.winfo_height());
  ASSERT_GE(h, kMinFigureHeight);
  const std::map<std::string, std::string> kinds = {
      {"age", "Histogram"}, {"group", "Bar Plot"}, {"score", "Histogram"}, {"when", "Time-Area Plot"}};
  for (const auto& v : vars) {
    SCOPED_TRACE(v->name);
    ASSERT_NE(v->figure(), nullptr) << "no figure after the run";
    ASSERT_TRUE(v->fig_type().has_value());
    EXPECT_EQ(*v->fig_type(), kinds.at(v->name));
    // Four thirds as wide as high, the height the window gave when the run began.
    ASSERT_TRUE(v->fig_height().has_value());
    EXPECT_NEAR(*v->fig_height(), h, 1.0);
    EXPECT_DOUBLE_EQ(v->fig_aspect_ratio().value_or(0), kFigureAspectRatio);
    const auto& layout = v->figure()->at("layout");
    EXPECT_EQ(layout.at("height").get<int>(), static_cast<int>(*v->fig_height()));
    EXPECT_EQ(layout.at("width").get<int>(), static_cast<int>(std::trunc(*v->fig_height() / kFigureAspectRatio)));
    EXPECT_FALSE(v->figure()->at("data").empty());
  }
}

TEST(gui_desc_plot, DefaultHookDrawsTheVariableAndRefusesNoSize) {
  auto var = std::make_shared<Statvar>("v", Column::floats({1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_TRUE(var->generate_descriptives());
  default_desc_plot()(*var, 300.0, 0.75);
  ASSERT_NE(var->figure(), nullptr);
  EXPECT_EQ(var->figure()->at("layout").at("width").get<int>(), 400);
  EXPECT_EQ(var->figure()->at("layout").at("height").get<int>(), 300);
  // The window's rule keeps the height positive however small the window is.
  EXPECT_EQ(desc_figure_height(0, 0), kMinFigureHeight);
  EXPECT_EQ(desc_figure_height(100, 40), kMinFigureHeight);
  EXPECT_NO_THROW(default_desc_plot()(*var, desc_figure_height(1, 1), 0.75));
}

}  // namespace
}  // namespace tvx::gui
