/*
 * Tests which plot kinds the editor offers and what it asks for when another is chosen. The offer
 * is computed first from whatever holds the figure, and that list alone then decides whether the
 * tab appears, which kind is shown as current and whether a request is valid. Fewer than two kinds
 * means there is no choice, so the tab is hidden.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/plot_type_offer.h"
#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "figures/combined_plot.h"
#include "figures/plot_types.h"
#include "workspace/editor_holder.h"
#include "workspace/grouped_desc_proxy.h"
#include "workspace/plot_editor_plottype_tab_model.h"

namespace tvx::ped {
namespace {

using P = PlotTypes;

TEST(PlotTypeTabModel, ShowsTheCurrentKindOrTheFirstOffered) {
  Statvar v;
  // The variable's own figure is handed back unchanged, because only the kind stored with it
  // matters here.
  v.set_figure(v.figure(), P::DESC_HIST);
  const auto offered = available_plot_types(plot_type_holder(v));
  ASSERT_TRUE(plot_type_tab_applies(offered));
  const PlotTypeTabView view = plot_type_tab_view(offered, P::DESC_HIST);
  EXPECT_EQ(view.kinds.size(), 6u);
  EXPECT_EQ(view.shown, P::DESC_HIST);
  EXPECT_TRUE(view.keep_general);
  EXPECT_EQ(plot_type_tab_view(offered, P::DESC_BOX).shown, P::DESC_BOX);
  EXPECT_EQ(plot_type_tab_view(offered, P::MULTI_BOX).shown, P::DESC_HIST);  // not offered: the first kind

  // A label variable's figure and a Mann-Whitney result without a second variable hide the tab.
  Statvar label;
  label.set_figure(label.figure(), P::LABEL_TOP_BAR);
  EXPECT_FALSE(plot_type_tab_applies(available_plot_types(plot_type_holder(label))));
  // Redrawing is allowed and the test is named, so the missing second variable is what leaves no
  // choice.
  PlotTypeHolder mw;
  mw.can_redraw = true;
  mw.test = "Mann-Whitney U Test";
  EXPECT_FALSE(plot_type_tab_applies(available_plot_types(mw)));
  EXPECT_FALSE(plot_type_tab_applies({P::DESC_HIST}));  // one kind is nothing to switch to
}

TEST(PlotTypeTabModel, ChangeAsksForTheKindShownWithTheKeepFlag) {
  const PlotTypeTabView view = plot_type_tab_view({P::MEAN_BAR, P::MEAN_LINE, P::MEAN_ERROR_BARS}, P::MEAN_BAR);
  const auto request = plot_type_request(view, P::MEAN_LINE, false);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, P::MEAN_LINE);
  EXPECT_FALSE(request->keep_general);
  // A kind outside the offered list yields no request, whatever the keep flag says.
  EXPECT_FALSE(plot_type_request(view, "Pie Chart", true));
}

// The same binary variable gets a different offer depending on what holds it: five grouped kinds
// through the proxy, four on its own. A combined plot and an empty holder offer nothing.
TEST(PlotTypeTabModel, TheHolderDecidesWhichRuleOffers) {
  auto binary = std::make_shared<Statvar>();
  binary->type = "binary";
  binary->set_figure(binary->figure(), P::CATEG_PIE);
  auto group = std::make_shared<Statvar>();
  group->type = "categorical";
  gui::GroupedDescProxy proxy(binary, group, FigureJson::object(), P::STACK_BAR_ABSOLUTE);
  const auto grouped = offered_plot_types(EditorHolder::of(proxy));
  ASSERT_EQ(grouped.size(), 5u);
  EXPECT_EQ(grouped.front(), P::STACK_BAR_ABSOLUTE);  // the grouped kinds, not the pie's
  EXPECT_EQ(offered_plot_types(EditorHolder::of(*binary)).size(), 4u);
  pcomb::CombinedPlot combined = pcomb::CombinedPlot::restored({});
  EXPECT_TRUE(offered_plot_types(EditorHolder::of(combined)).empty());
  EXPECT_TRUE(offered_plot_types(EditorHolder{}).empty());
}

// A one-outcome MANOVA can draw only its levels figure: the tab, which would offer the three
// outcome-comparing kinds only to refuse them, is not shown.
TEST(PlotTypeTabModel, AOneOutcomeManovaHasNoPlotTypeTab) {
  // Builds a variable whose column is moved into shared, read-only storage, so the temporary
  // passed in is not copied.
  const auto var = [](const char* name, const char* type, Column c) {
    auto v = std::make_shared<Statvar>();
    v->name = name;
    v->type = type;
    v->set_data(std::make_shared<const Column>(std::move(c)));
    return v;
  };
  // Six outcome values cross three soils with two sites, one value for each pair.
  StatAnalysis r(var("yield", "continuous", Column::floats({1, 2, 3, 4, 5, 6})),
                 StatvarList{var("soil", "categorical", Column::texts({"x", "x", "y", "y", "z", "z"})),
                             var("site", "categorical", Column::texts({"n", "s", "n", "s", "n", "s"}))});
  r.test = std::string(StatAnalysis::TEST_MANOVA);
  r.v1 = r.statvars[0];
  r.v2 = r.statvars[1];
  r.fig_type = P::MULTI_MEAN_BAR_GROUP;
  const auto offered = offered_plot_types(EditorHolder::of(r));
  // The offer still names the one kind that can be drawn. It is the tab's own rule of at least two
  // that hides it, not an empty list.
  EXPECT_EQ(offered, std::vector<std::string>{P::MULTI_MEAN_BAR_GROUP});
  EXPECT_FALSE(plot_type_tab_applies(offered));
}

}  // namespace
}  // namespace tvx::ped
