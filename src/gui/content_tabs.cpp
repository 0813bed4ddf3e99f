/*
 * Picks the tab class for a navigation option, builds it from the shared context and lists, and
 * hands its ownership to the caller.
 */
#include "gui/content_tabs.h"

#include <stdexcept>

#include "gui/custom_statistics_tab.h"
#include "gui/data_summary_tab.h"
#include "gui/multiple_comparisons_tab.h"
#include "gui/quick_statistics_tab.h"

namespace tvx::gui {

std::unique_ptr<ContentTab> make_content_tab(NavOption nav, const TabContext& ctx, const VarList& variables,
                                             const ResultList& qstats, const ResultList& cstats) {
  // This tab takes its parent and two callbacks instead of the whole context, so the progress bar
  // has to be set separately.
  if (nav == NavOption::DESC) {
    auto tab = std::make_unique<DataSummaryTab>(ctx.parent, variables, ctx.mark_dirty, ctx.data_changed);
    tab->set_progress_bar(ctx.progressbar);
    return tab;
  }
  if (nav == NavOption::QSTAT) return std::make_unique<QstatsContentFrameWidget>(ctx, qstats, variables);
  if (nav == NavOption::CSTAT) return std::make_unique<CstatsContentFrameWidget>(ctx, cstats, variables);
  // Works over both result lists at once and takes no variables, unlike the two tabs before it.
  if (nav == NavOption::MCORR) return std::make_unique<MultiplicityContentFrameWidget>(ctx, qstats, cstats);
  // The Plot Combiner needs the combined figures as well: make_plot_combiner_tab builds it.
  throw std::logic_error("make_content_tab: the Plot Combiner is built by make_plot_combiner_tab");
}

}  // namespace tvx::gui
