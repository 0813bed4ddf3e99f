/*
 * Presents one variable split by another as a Statvar of its own, so code that takes a variable
 * can hold the grouped figure. The constructor takes name, type and data from v1, stores the
 * figure it is given and counts v1 against v2 once into contingency_table. generate_plot_for_type
 * then picks a builder: the time kinds first, then, by the type of v1, either group comparisons
 * drawn from the two columns or charts drawn from that table. The result goes to the caller and
 * the proxy stays unchanged.
 */
#include "workspace/grouped_desc_proxy.h"

#include <stdexcept>

#include "figures/plot_designer_contingency.h"
#include "figures/plot_designer_groups.h"
#include "figures/plot_designer_time.h"
#include "figures/plot_types.h"
#include "workspace/variable_pane_model.h"

namespace tvx::gui {

namespace {

// Gives a column even when the variable or its data is absent, so callers need no null check. The
// empty column is static because a reference to a local one would dangle after the return.
const Column& column_of(const std::shared_ptr<Statvar>& v) {
  static const Column empty;
  return v && v->data() ? *v->data() : empty;
}

}  // namespace

GroupedDescProxy::GroupedDescProxy(std::shared_ptr<Statvar> variable, std::shared_ptr<Statvar> group_var,
                                   FigureJson fig, std::string kind)
    : Statvar(), v1(std::move(variable)), v2(std::move(group_var)) {
  // Must come before the lines below, which read through v1. The parameters have been moved from
  // by now, so the members are tested.
  if (!v1 || !v2) throw std::invalid_argument("GroupedDescProxy: a variable and a grouping variable are required");
  name = v1->name;
  type = v1->type;
  set_data(v1->data());
  set_figure(std::make_shared<const FigureJson>(std::move(fig)), std::move(kind));
  // Counted only here. The charts made from the table show the data as it was at construction,
  // while the other kinds read the columns again on every call.
  contingency_table = pane::count_table(column_of(v1), column_of(v2));
}

FigurePair GroupedDescProxy::generate_plot_for_type(std::string_view kind, int width, int height) const {
  namespace pd = PLotDesigner;
  const Column& values = column_of(v1);
  const Column& groups = column_of(v2);
  // The four time kinds are tested before the type, so they are reachable whatever type v1 has.
  if (kind == PlotTypes::TIME_AREA)
    return pd::time_area_plot_grouped(pane::as_dates(values), v1->name, groups, v2->name, width, height);
  if (kind == PlotTypes::TIME_HIST)
    return pd::time_hist_plot_grouped(pane::as_dates(values), v1->name, groups, v2->name, width, height);
  if (kind == PlotTypes::TIME_LINE)
    return pd::time_line_plot_grouped(pane::as_dates(values), v1->name, groups, v2->name, width, height);
  if (kind == PlotTypes::TIME_BOX_PERIOD)
    return pd::time_box_period_grouped(pane::as_dates(values), v1->name, groups, v2->name, width, height);

  if (v1->type == TYPE_CONTINUOUS) {
    // The grouping side is v2, the values v1: the result dispatch's order for a continuous first
    // variable.
    const std::string& gn = v2->name;
    // The grouping column goes first in the calls below, the reverse of the time builders above.
    // Both arguments are Columns, so the compiler would not notice a swap.
    const std::string& vn = v1->name;
    if (kind == PlotTypes::MULTI_BOX) return pd::multi_boxplot(groups, gn, values, vn, width, height);
    if (kind == PlotTypes::MULTI_VIOLIN) return pd::multi_violin(groups, gn, values, vn, width, height);
    if (kind == PlotTypes::MULTI_HIST_PLOT) return pd::multi_hist_plot(groups, gn, values, vn, width, height);
    if (kind == PlotTypes::MULTI_DIST_PLOT) return pd::multi_dist_plot(groups, gn, values, vn, width, height);
    if (kind == PlotTypes::MULTI_STRIP) return pd::multi_strip(groups, gn, values, vn, width, height);
    if (kind == PlotTypes::MULTI_ECDF) return pd::multi_ecdf(groups, gn, values, vn, width, height);
    if (kind == PlotTypes::RAINCLOUD) return pd::raincloud(groups, gn, values, vn, width, height);
    if (kind == PlotTypes::MEAN_BOX_JITTER) return pd::mean_box_jitter(groups, gn, values, vn, width, height);
    if (kind == PlotTypes::MEAN_VIOLIN_JITTER) return pd::mean_violin_jitter(groups, gn, values, vn, width, height);
  } else {
    const ContingencyTable& t = contingency_table;
    if (kind == PlotTypes::STACK_BAR_ABSOLUTE) return pd::stack_bar_plot_absolute(v1->name, v2->name, t, width, height);
    if (kind == PlotTypes::STACK_BAR_PERCENT) return pd::stack_bar_plot_percent(v1->name, v2->name, t, width, height);
    if (kind == PlotTypes::GROUP_BAR_ABSOLUTE) return pd::group_bar_plot_absolute(v1->name, v2->name, t, width, height);
    if (kind == PlotTypes::CHISQ_HEATMAP) return pd::contingency_heatmap(v1->name, v2->name, t, width, height);
    if (kind == PlotTypes::CHISQ_MOSAIC) return pd::mosaic_plot(v1->name, v2->name, t, width, height);
  }
  // Also reached by a kind from the other branch, such as MULTI_BOX for a variable that is not
  // continuous or CHISQ_MOSAIC for one that is.
  throw std::invalid_argument("GroupedDescProxy: no grouped figure of kind '" + std::string(kind) + "' for a " +
                              (v1->type.empty() ? std::string("untyped") : v1->type) + " variable");
}

}  // namespace tvx::gui
