#pragma once
// Stand-ins for the Quick Statistics, Custom Statistics, Multiple Comparisons and Plot Combiner
// tabs until their real frames exist: each keeps the lists it is handed, as the real tab does,
// and says in its frame that the tab is still to come, so navigation, the result hand-back and
// the rebuild after a settings change can be used and tested now.
#include <functional>
#include <memory>

#include "gui/tab_host.h"

namespace tvx::gui {

struct TabContext {
  tk::Widget parent;
  std::function<void()> mark_dirty;
  // Called by the Quick Statistics tab when a run has finished, with its new list.
  std::function<void(const ResultList&)> on_stats_updated;
};

std::unique_ptr<ContentTab> make_placeholder_tab(NavOption nav, const TabContext& ctx, const VarList& variables,
                                                 const ResultList& qstats, const ResultList& cstats);

}  // namespace tvx::gui
